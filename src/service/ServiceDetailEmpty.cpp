/*
 * Shows a fixed message and holds no device, so init skips beginInit and only clears old state.
 */
#include "service/ServiceDetailEmpty.h"

#include "core/Draw.h"

namespace gm {

void ServiceDetailEmpty::init()
{
    children.clear();
    handle.reset();
    *title = "";
    finishInit();
}

void ServiceDetailEmpty::draw()
{
    if (!visible)
        return;
    fillBackground();
    const std::string text = "No device selected";
    const float width = Draw::measureText(text, fontSize).x;
    // Centred within 200 px: a text 120 px wide starts 40 px in.
    Draw::text(text, {layoutRect->x1 + (200.0f - width) * 0.5f, layoutRect->y1 + 250.0f}, ColorA(1, 1, 1, 1),
               fontSize);
}

} // namespace gm
