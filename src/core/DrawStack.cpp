/*
 * Keeps the stack of drawing frames and the content scale as file-level state. A push that changes
 * the frame flushes what is queued under the old one, stores the new one and then tells the
 * backend; a pop flushes, drops the top and announces the frame below. The snapping helpers only
 * read the scale and its inverse.
 */
#include "core/DrawStack.h"

#include <cmath>
#include <vector>

#include "core/Draw.h"
#include "core/DrawRealtime.h"

namespace gm {

namespace {

// The three vectors grow and shrink together, so one emptiness check covers them all. Translations
// hold the negated offset.
std::vector<glm::mat4> projections;
std::vector<glm::vec2> sizes;
std::vector<glm::vec2> translations;
float contentScale = 1.0f;
float inverseContentScale = 1.0f;

// The translation applies first, in points. With size (200, 100) and offset (50, 0), x = 50 maps
// to clip -1 and x = 250 to 1. Both sides of size are divisors and must not be zero.
glm::mat4 frameProjection(const glm::vec2& size, const glm::vec2& translation) {
    glm::mat4 m(0.0f);
    m[0][0] = 2.0f / size.x;
    m[1][1] = -2.0f / size.y;
    m[2][2] = -1.0f;
    m[3][0] = -1.0f;
    m[3][1] = 1.0f;
    m[3][3] = 1.0f;
    glm::mat4 t(1.0f);
    t[3][0] = translation.x;
    t[3][1] = translation.y;
    return m * t;
}

// Draw's flush does nothing when its own batch is empty, so the second call is needed for frames
// that queued only realtime quads.
void flushBoth() {
    Draw::flush();
    DrawRealtime::flush();
}

void announceTop() {
    if (DrawBackend* backend = Draw::getBackend(); backend && !sizes.empty())
        backend->applyFrame(sizes.back(), -translations.back());
}

} // namespace

void DrawStack::push(const glm::vec2& size, const glm::vec2& offset) {
    const glm::vec2 translation = -offset;
    const bool changed = sizes.empty() || sizes.back() != size || translations.back() != translation;
    if (!sizes.empty() && changed)
        flushBoth();
    // An unchanged frame is stored too, so that every push has its own pop.
    sizes.push_back(size);
    translations.push_back(translation);
    projections.push_back(frameProjection(size, translation));
    if (changed)
        announceTop();
}

void DrawStack::pop() {
    // Must come before the pop, while the projection the quads were queued under is still on top.
    flushBoth();
    if (sizes.empty())
        return;
    sizes.pop_back();
    translations.pop_back();
    projections.pop_back();
    announceTop();
}

size_t DrawStack::depth() { return sizes.size(); }

// The reference points into the vector, so a later push or pop can invalidate it; copy the matrix
// to keep it.
const glm::mat4& DrawStack::getProjection() {
    static const glm::mat4 identity(1.0f);
    return projections.empty() ? identity : projections.back();
}

const glm::vec2& DrawStack::getSize() {
    static const glm::vec2 none(0.0f);
    return sizes.empty() ? none : sizes.back();
}

glm::vec2 DrawStack::getOffset() { return translations.empty() ? glm::vec2(0.0f) : -translations.back(); }

void DrawStack::setContentScale(float scale) {
    contentScale = scale > 0.0f ? scale : 1.0f;
    inverseContentScale = 1.0f / contentScale;
}

float DrawStack::getContentScale() { return contentScale; }
float DrawStack::getInverseContentScale() { return inverseContentScale; }

// The scale is stored before the cache is emptied, so fonts loaded afterwards are rasterised for
// the new display.
void DrawStack::onDisplayChange(float windowContentScale) {
    setContentScale(windowContentScale);
    Draw::clearFontCache();
}

namespace utils {

glm::vec2 toDevicePixels(const glm::vec2& v) { return v * contentScale; }
float toDevicePixels(float v) { return v * contentScale; }
glm::vec2 fromDevicePixels(const glm::vec2& v) { return v * inverseContentScale; }
float fromDevicePixels(float v) { return v * inverseContentScale; }

// At scale 1.5, 10.5 becomes 15.75, then 15, and returns as 10.
glm::vec2 floorToDevicePixels(const glm::vec2& v) {
    return {std::floor(v.x * contentScale) * inverseContentScale, std::floor(v.y * contentScale) * inverseContentScale};
}

glm::vec2 roundToDevicePixels(const glm::vec2& v) { return {roundToDevicePixels(v.x), roundToDevicePixels(v.y)}; }
float roundToDevicePixels(float v) { return std::round(v * contentScale) * inverseContentScale; }

Rectf expandRectToDevicePixels(const Rectf& r) {
    const Rectf d = rectToDevicePixels(r);
    return Rectf(d.x1 * inverseContentScale, d.y1 * inverseContentScale, d.x2 * inverseContentScale,
                 d.y2 * inverseContentScale);
}

// Rounds outwards: at scale 1.5, x from 1 to 3 becomes 1.5 to 4.5, then 1 to 5. This expects x1 <=
// x2 and y1 <= y2; swapped edges would move inwards.
Rectf rectToDevicePixels(const Rectf& r) {
    return Rectf(std::floor(r.x1 * contentScale), std::floor(r.y1 * contentScale), std::ceil(r.x2 * contentScale),
                 std::ceil(r.y2 * contentScale));
}

} // namespace utils

} // namespace gm
