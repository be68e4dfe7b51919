/*
 * Shows a caller's percentage as a shader-drawn ring with text over it. update() compares the int
 * with the last value seen and asks for a redraw on a change. draw() loads the uniforms, paints
 * the ring over the square and then centres the text on top.
 */
#include "widgets/ProgressCircle.h"

#include <string>

#include "core/Draw.h"
#include "platform/GlslProg.h"
#include "core/ShaderCache.h"

namespace gm {

ProgressCircle::ProgressCircle(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, const int& percent,
                               const Format& format)
    : UiComponent(parentRect, clipRect, offset, format.align, format.verticalAlign), percent(&percent),
      fontSize(format.fontSize), textColour(format.textColour), fullColour(format.fullColour),
      emptyColour(format.emptyColour) {
    setSize({format.size, format.size});
    prog = ShaderCache::get("progressCircle.frag");
    updatePosition();
}

ProgressCircle::~ProgressCircle() = default;

void ProgressCircle::update() {
    // lastPercent starts at -1, so a first value of 0 or more asks for a redraw, while -1 does not
    // and would draw nothing anyway.
    if (*percent == lastPercent) return;
    lastPercent = *percent;
    redraw = true;
}

std::string ProgressCircle::getText() const { return std::to_string(*percent) + "%"; }

// A ring 200 wide gives 0.005; an empty rect gives 0 instead of a division by zero.
float ProgressCircle::getBorder() const { return rect.getWidth() > 0.0f ? 1.0f / rect.getWidth() : 0.0f; }

void ProgressCircle::draw() {
    if (!isVisible() || *percent < 0) return;
    // Quads queued before the ring belong below it.
    Draw::flush();
    // Other circles share this program, so each draw sets every uniform again.
    prog->uniform("iThickness", thickness);
    prog->uniform("iPercent", float(*percent));
    prog->uniform("iFullColor", glm::vec3(fullColour.r, fullColour.g, fullColour.b));
    prog->uniform("iEmptyColor", glm::vec3(emptyColour.r, emptyColour.g, emptyColour.b));
    prog->uniform("iBorder", getBorder());
    ShaderCache::drawRect(*prog, rect);

    const std::string text = getText();
    const glm::vec2 size = Draw::measureText(text, fontSize);
    // The 0.76 share of the font size leads from the text's top to its baseline: 15.2 at size 20.
    const glm::vec2 at(rect.x1 + (rect.getWidth() - size.x) * 0.5f,
                       rect.y1 + (rect.getHeight() - size.y) * 0.5f + 0.76f * fontSize);
    Draw::text(text, at, ColorA(textColour, 1.0f), fontSize);
}

} // namespace gm
