/*
 * Fades the hint from one text to the next and draws it line by line, centred across the clip
 * rect. Each update first notes a changed text as pending, then moves either a fade-in or a
 * fade-out by one step; draw only reads shownText and alpha.
 */
#include "firmware/ExternalTooltip.h"

#include <sstream>

#include "core/Draw.h"

namespace gm {

ExternalTooltip::ExternalTooltip(Rectf& parentRect, Rectf& clipRect) : UiComponent(parentRect, clipRect)
{
    resize();
}

ExternalTooltip::~ExternalTooltip() = default;

void ExternalTooltip::resize()
{
    setSize({parentRect->getWidth(), parentRect->getHeight()});
    updatePosition();
}

void ExternalTooltip::update()
{
    // Runs during a fade-in too, so the latest text wins: of two that arrive before the swap, only
    // the second is shown.
    if (text != lastText) {
        lastText = text;
        redraw = true;
        pendingText = text;
        changePending = true;
    }
    // A fade-in always runs to its end; a change waits for it.
    if (fadingIn) {
        alpha += 0.2f;
        if (alpha > 1.0f) {
            alpha = 1.0f;
            fadingIn = false;
        }
        redraw = true;
        return;
    }
    if (!changePending)
        return;
    // With nothing shown yet, alpha goes from 0 to -0.2 at once, so a first text is swapped in
    // within the same update.
    alpha -= 0.2f;
    if (alpha < 0.0f) {
        alpha = 0.0f;
        changePending = false;
        if (!pendingText.empty()) {
            shownText = pendingText;
            fadingIn = true;
        } else {
            shownText.clear();
        }
    }
    redraw = true;
}

void ExternalTooltip::draw()
{
    if (!isVisible() || shownText.empty())
        return;
    const ColorA colour(0.442f, 0.442f, 0.458f, alpha);
    const Rectf& clip = *clipRect;
    std::istringstream lines(shownText);
    std::string line;
    for (int index = 0; std::getline(lines, line); ++index) {
        const float width = Draw::measureText(line, fontSize).x;
        Draw::text(line, {clip.x1 + (clip.getWidth() - width) / 2.0f, clip.y1 + firstLineTop + lineSpacing * float(index)},
                   colour, fontSize);
    }
}

} // namespace gm
