/*
 * Pairs a Button, whose action inverts the caller's bool, with a drawing that reads the same bool.
 */
#include "widgets/ToggleSwitch.h"

#include "core/Draw.h"
#include "ui/PictureCache.h"

namespace gm {

ToggleSwitch::ToggleSwitch(Rectf& parentRect, Rectf& clipRect, bool& value, const glm::vec2& offset,
                           const Format& format)
    : Button(parentRect, clipRect, [&value] { value = !value; }, offset, format) {
    // A pointer and not a copy, so draw also shows a change made elsewhere.
    flag = &value;
}

void ToggleSwitch::draw() {
    if (!isVisible()) return;
    const bool on = *flag;
    Draw::textureTinted(PictureCache::get("toggleSwitchBckg.png"), rect, on ? colorPressedBackground : currentBackground);
    if (on) Draw::texture(PictureCache::get("toggleSwitchOn.png"), rect);
    else Draw::textureTinted(PictureCache::get("toggleSwitchOff.png"), rect, ColorA(1.0f, 1.0f, 1.0f, 0.5f));
}

} // namespace gm
