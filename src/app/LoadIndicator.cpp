/*
 * Shows load progress as a thin bar with a status text above it. update() copies the fraction and
 * the text out of the shared LoadControl and asks for a redraw only when one of them changed;
 * draw() works from those copies and needs no lock.
 */
#include "app/LoadIndicator.h"

#include <mutex>

#include "core/ChangeCheck.h"
#include "core/Draw.h"
#include "core/Palette.h"
#include "core/TimeUtils.h"

namespace gm {

LoadIndicator::LoadIndicator(Rectf& outer, Rectf& inner, glm::vec2 offset_, std::shared_ptr<LoadControl> control_)
    : UiComponent(outer, inner, offset_), control(std::move(control_)) {
    resize();
}

LoadIndicator::~LoadIndicator() = default;

void LoadIndicator::resize() {
    setSize({getParentRect().getWidth(), 30.0f});
    // The position has to be current before barRect is derived from it. The bar takes the bottom 3
    // of the 30 units of height.
    updatePosition();
    barRect = Rectf(position.x, position.y + 27.0f, position.x + getWidth(), position.y + 30.0f);
    redraw = true;
}

void LoadIndicator::update() {
    if (!isVisible() || !enabled || !control)
        return;
    float fraction = 0.0f;
    {
        // Both counters are read under one lock so that they belong together, and it is released
        // before the status text is fetched. A total of zero leaves the fraction at 0 and avoids
        // the division; 30 of 120 gives 0.25.
        std::lock_guard<std::mutex> lock(control->mutex);
        if (control->workTotal != 0)
            fraction = float(control->workDone) / float(control->workTotal);
    }
    if (utils::updateIfChanged(progress, fraction)) redraw = true;
    std::string status = control->getStatusText();
    if (status != text) {
        text = std::move(status);
        redraw = true;
    }
}

void LoadIndicator::draw() {
    if (!isVisible())
        return;
    Draw::rect(barRect, ColorA(colGrey08, 1.0f));
    // At a progress of 0.25, a bar 330 wide is filled for 82.5.
    const Rectf filled(barRect.x1, barRect.y1, barRect.x1 + barRect.getWidth() * progress, barRect.y2);
    Draw::rect(filled, ColorA(colBlue, 1.0f));
    Draw::text(utils::truncateText(text, true, barRect.getWidth(), 13.0f), glm::vec2(barRect.x1, barRect.y1 - 12.0f),
               ColorA(colWhite, 1.0f), 13.0f);
}

} // namespace gm
