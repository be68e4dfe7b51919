#include "preview/Visualization.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Draw.h"
#include "platform/GlTexture.h"
#include "preview/PreviewTiming.h"
#include "preview/PropPass.h"

namespace gm::visualization {

namespace {

bool positive(float value) { return std::isfinite(value) && value > 0.0f; }

constexpr float kTau = 6.28318530718f;
// The ring's outer edge in the shader, as a share of the half side.
constexpr float kRingOuter = 0.95f;

// Runs one pass: the program bound with the pattern on unit 0, set(prog) for the pass's own
// uniforms, one quad, or the strip when one is given; every guard puts its state back, also when
// set throws.
template <typename Set>
void runPass(const char* fragmentFile, const TextureRef& texture, const Rectf& rect, Set set,
             const std::vector<float>* strip = nullptr) {
    if (!texture) return;
    platform::GlslProgRef prog = propPass::program(fragmentFile);
    if (!prog) return;
    // What the batched renderer holds lies beneath the pass.
    Draw::flush();
    propPass::ClampedTexture clamped(texture);
    propPass::PassState state(prog);
    platform::ScopedTextureBind bound(texture, 0);
    prog->uniform("tex0", 0);
    set(*prog);
    if (strip)
        propPass::drawStrip(*prog, strip->data(), strip->size() / 4);
    else
        propPass::drawQuad(*prog, rect);
}

// The arc a poi ring pass lights, in turns counter-clockwise from the right as the shader
// measures angles, from <= to; whole when it is the whole ring.
struct LitArc {
    float from = 0.0f, to = 1.0f;
    bool whole = true;
};

std::optional<LitArc> litRingArc(float offset, float startOffset, float endOffset, bool beginAndEnd) {
    // A point lit a rotations ago shows the pattern at offset - a, 0 <= a < 1; the interval
    // is widened a little, so that the shader's rounding never lights a pixel left out.
    // Far from 0 a float holds fewer digits of a turn.
    const float slack = 1e-3f + 1e-6f * std::max({std::fabs(offset), std::fabs(startOffset), std::fabs(endOffset)});
    float aLo = 0.0f, aHi = 1.0f;
    const bool finite = std::isfinite(offset) && std::isfinite(startOffset) && std::isfinite(endOffset);
    if (beginAndEnd && finite) {
        if (!(endOffset > startOffset)) return std::nullopt;
        aLo = std::max(0.0f, offset - endOffset - slack);
        aHi = std::min(1.0f, offset - startOffset + slack);
        if (aHi < aLo) return std::nullopt;
    }
    if (aHi - aLo >= 1.0f - 2.0f * slack) return LitArc();
    // From the angle lit longest ago to the newest one.
    const float turn = offset - std::floor(offset);
    return LitArc{turn - aHi, turn - aLo, false};
}

// The band of the ring that the arc lights, as a triangle strip over the rectangle with the
// quad's texture coordinates: the software renderer shades only what the strip covers, not the
// ring's middle and corners. Its outer edge lies past the ring's circle by the chords' sag and
// two points, its inner edge two points inside the inner circle, its ends a point past the arc:
// every pixel the shader lights is covered.
void ringBandStrip(const Rectf& rect, const LitArc& arc, float ringSize, std::vector<float>& strip) {
    const float cx = 0.5f * (rect.x1 + rect.x2), cy = 0.5f * (rect.y1 + rect.y2);
    const float hw = 0.5f * (rect.x2 - rect.x1), hh = 0.5f * (rect.y2 - rect.y1);
    const float point = 1.0f / std::max(1e-6f, std::min(std::fabs(hw), std::fabs(hh)));
    const float pad = arc.whole ? 0.0f : point / (kRingOuter * kTau);
    const float from = arc.from - pad, to = arc.whole ? arc.from + 1.0f : arc.to + pad;
    const int segments = std::max(1, int(std::ceil((to - from) * 32.0f)));
    const float sag = std::cos(0.5f * (to - from) * kTau / float(segments));
    const float outer = (kRingOuter + 2.0f * point) / std::max(sag, 0.5f);
    const float inner = std::max(0.0f, kRingOuter * (1.0f - std::clamp(ringSize, 0.0f, 1.0f)) - 2.0f * point);
    strip.clear();
    for (int i = 0; i <= segments; ++i) {
        const float angle = (from + (to - from) * float(i) / float(segments)) * kTau;
        const float c = std::cos(angle), s = std::sin(angle);
        for (const float radius : {outer, inner}) {
            const float px = radius * c, py = radius * s;
            strip.insert(strip.end(), {cx + px * hw, cy - py * hh, 0.5f * (px + 1.0f), 0.5f * (py + 1.0f)});
        }
    }
}

void setAnimated(const platform::GlslProg& prog, const AnimatedUniforms& u) {
    prog.uniform("texPixWidth", u.texPixWidth);
    prog.uniform("columnWidth", u.columnWidth);
    prog.uniform("spacingWidth", u.spacingWidth);
    prog.uniform("textureWidth", u.textureWidth);
    prog.uniform("offset", u.offset);
    prog.uniform("startOffset", u.startOffset);
    prog.uniform("endOffset", u.endOffset);
    prog.uniform("beginAndEnd", u.beginAndEnd ? 1 : 0);
}

void setStatic(const platform::GlslProg& prog, const StaticUniforms& u) {
    prog.uniform("pixelWidth", u.pixelWidth);
    prog.uniform("frameSpacingWidth", u.frameSpacingWidth);
    prog.uniform("position", u.position);
    prog.uniform("numOfPix", u.numOfPix);
}

} // namespace

std::optional<AnimatedUniforms> animatedUniforms(float rpm, float columnTime, float spacing, float patternWidth,
                                                 float offset, float startOffset, float endOffset, bool beginAndEnd) {
    if (!positive(rpm) || !positive(columnTime) || !positive(patternWidth) || !std::isfinite(spacing))
        return std::nullopt;
    AnimatedUniforms u;
    u.texPixWidth = 1.0f / patternWidth;
    u.columnWidth = columnTime / previewTiming::rotationMicroS(rpm);
    u.spacingWidth = spacing / patternWidth;
    u.textureWidth = u.columnWidth * patternWidth;
    u.offset = offset;
    u.startOffset = startOffset;
    u.endOffset = endOffset;
    u.beginAndEnd = beginAndEnd;
    return u;
}

std::optional<StaticUniforms> staticUniforms(float columnTime, float spacing, float patternWidth, float t,
                                             bool columnBlending) {
    if (!positive(columnTime) || !positive(patternWidth) || !std::isfinite(spacing) || !std::isfinite(t) ||
        !positive(patternWidth + spacing))
        return std::nullopt;
    StaticUniforms u;
    u.pixelWidth = 1.0f / patternWidth;
    u.frameSpacingWidth = 1.0f + spacing / patternWidth;
    const float c = std::max(0.0f, t) * 1000.0f / (columnTime * (patternWidth + spacing));
    u.position = (c - std::floor(c)) * u.frameSpacingWidth;
    const float n = std::round(20000.0f / columnTime);
    u.numOfPix = (columnBlending && n >= 1.0f) ? n : 1.0f;
    return u;
}

void drawPoiRing(const TextureRef& texture, const Rectf& rect, int ledCount, float rpm, float columnTime,
                 float spacing, float patternWidth, float offset, float startOffset, float endOffset,
                 bool beginAndEnd, float ringSize, bool blending, bool drawUpperHalf, bool drawLowerHalf) {
    auto u = animatedUniforms(rpm, columnTime, spacing, patternWidth, offset, startOffset, endOffset, beginAndEnd);
    if (!u) return;
    // A software renderer shades every pixel it is given: only the band of the ring that the
    // span lights is drawn (a span over a share of a turn lights only that arc).
    const std::optional<LitArc> arc = litRingArc(offset, startOffset, endOffset, beginAndEnd);
    if (!arc || !texture) return;
    thread_local std::vector<float> strip;
    ringBandStrip(rect, *arc, ringSize, strip);
    runPass("poiRing.frag", texture, rect, [&](const platform::GlslProg& p) {
        setAnimated(p, *u);
        p.uniform("ringSize", ringSize);
        p.uniform("resolution", float(ledCount));
        p.uniform("screen", 1);
        p.uniform("blending", blending ? 1 : 0);
        p.uniform("alphaAmount", 0.8f);
        p.uniform("drawLowerHalf", drawLowerHalf ? 1 : 0);
        p.uniform("drawUpperHalf", drawUpperHalf ? 1 : 0);
    }, &strip);
}

void drawWandAnimated(const TextureRef& texture, const Rectf& rect, int ledCount, float rpm, float columnTime,
                      float spacing, float patternWidth, float offset, float startOffset, float endOffset,
                      bool beginAndEnd, bool animating, float radius) {
    auto u = animatedUniforms(rpm, columnTime, spacing, patternWidth, offset, startOffset, endOffset, beginAndEnd);
    if (!u) return;
    runPass("wandAnimated.frag", texture, rect, [&](const platform::GlslProg& p) {
        setAnimated(p, *u);
        p.uniform("pixels", float(ledCount));
        p.uniform("radius", radius);
        p.uniform("trailLength", animating ? 0.5f : 0.75f);
    });
}

void drawStaffAnimated(const TextureRef& texture, const Rectf& rect, int ledCount, float rpm, float columnTime,
                       float spacing, float patternWidth, float offset, float startOffset, float endOffset,
                       bool beginAndEnd, bool /*animating*/) {
    auto u = animatedUniforms(rpm, columnTime, spacing, patternWidth, offset, startOffset, endOffset, beginAndEnd);
    if (!u) return;
    runPass("teskstaffAnimated.frag", texture, rect, [&](const platform::GlslProg& p) {
        setAnimated(p, *u);
        p.uniform("pixels", float(ledCount));
        p.uniform("trailLength", 0.5f);
    });
}

void drawCyrWheelAnimated(const TextureRef& texture, const Rectf& rect, int ledCount, float rpm, float columnTime,
                          float spacing, float patternWidth, float offset, float startOffset, float endOffset,
                          bool beginAndEnd, bool animating) {
    // A still wheel is shown half a turn back, so that its near half holds the moment.
    auto u = animatedUniforms(rpm, columnTime, spacing, patternWidth, animating ? offset : offset - 0.5f,
                              startOffset, endOffset, beginAndEnd);
    if (!u) return;
    runPass("cyrWheelAnimated.frag", texture, rect, [&](const platform::GlslProg& p) {
        setAnimated(p, *u);
        p.uniform("pixels", float(ledCount));
        p.uniform("trailLength", animating ? 0.2f : 0.5f);
        p.uniform("backAlpha", animating ? 0.4f : 0.0f);
    });
}

void drawHoopAnimated(const TextureRef& texture, const Rectf& rect, int ledCount, float rpm, float columnTime,
                      float spacing, float patternWidth, float offset, float startOffset, float endOffset,
                      bool beginAndEnd, bool animating, float hoopR) {
    auto u = animatedUniforms(rpm, columnTime, spacing, patternWidth, offset, startOffset, endOffset, beginAndEnd);
    if (!u) return;
    runPass("hoopAnimated.frag", texture, rect, [&](const platform::GlslProg& p) {
        setAnimated(p, *u);
        p.uniform("pixels", float(ledCount));
        p.uniform("hoopR", hoopR);
        p.uniform("trailLength", animating ? 0.5f : 0.75f);
    });
}

void drawBuugengAnimated(const TextureRef& texture, const Rectf& rect, int ledCount, float rpm, float columnTime,
                         float spacing, float patternWidth, float offset, float startOffset, float endOffset,
                         bool beginAndEnd, bool animating, float bladeR, bool flip, bool duplicateBlade) {
    auto u = animatedUniforms(rpm, columnTime, spacing, patternWidth, offset, startOffset, endOffset, beginAndEnd);
    if (!u) return;
    runPass("buugengAnimated.frag", texture, rect, [&](const platform::GlslProg& p) {
        setAnimated(p, *u);
        p.uniform("pixels", float(ledCount));
        p.uniform("bladeR", bladeR);
        p.uniform("flip", flip ? 1 : 0);
        p.uniform("duplicateBlade", duplicateBlade ? 1 : 0);
        p.uniform("trailLength", animating ? 0.3f : 0.5f);
    });
}

void drawPoiColumn(const TextureRef& texture, const Rectf& rect, int ledCount, bool columnBlending, float columnTime,
                   float spacing, float patternWidth, float t) {
    auto u = staticUniforms(columnTime, spacing, patternWidth, t, columnBlending);
    if (!u) return;
    runPass("poiColumn.frag", texture, rect, [&](const platform::GlslProg& p) {
        setStatic(p, *u);
        p.uniform("deviceResolution", float(ledCount));
    });
}

void drawHoopCircle(const TextureRef& texture, const Rectf& rect, int ledCount, bool columnBlending,
                    float columnTime, float spacing, float patternWidth, float t, float thickness) {
    auto u = staticUniforms(columnTime, spacing, patternWidth, t, columnBlending);
    if (!u) return;
    runPass("hoopCircle.frag", texture, rect, [&](const platform::GlslProg& p) {
        setStatic(p, *u);
        p.uniform("thickness", thickness);
        p.uniform("resolution", float(ledCount));
    });
}

void drawBuugengStatic(const TextureRef& texture, const Rectf& rect, int ledCount, bool columnBlending,
                       float columnTime, float spacing, float patternWidth, float t, bool duplicateBlade) {
    auto u = staticUniforms(columnTime, spacing, patternWidth, t, columnBlending);
    if (!u) return;
    runPass("buugengStatic.frag", texture, rect, [&](const platform::GlslProg& p) {
        setStatic(p, *u);
        p.uniform("resolution", float(ledCount));
        p.uniform("duplicateBlade", duplicateBlade ? 1 : 0);
    });
}

void drawClubStatic(const TextureRef& texture, const Rectf& rect, int ledCount, bool columnBlending,
                    float columnTime, float spacing, float patternWidth, float t, bool flip) {
    auto u = staticUniforms(columnTime, spacing, patternWidth, t, columnBlending);
    if (!u) return;
    const Rectf drawn = flip ? Rectf(rect.x1, rect.y2, rect.x2, rect.y1) : rect;
    runPass("clubStatic.frag", texture, drawn, [&](const platform::GlslProg& p) {
        setStatic(p, *u);
        p.uniform("deviceResolution", float(ledCount));
    });
    if (TextureRef mask = propPass::picture("clubMask.png")) {
        Draw::texture(mask, drawn);
    }
}

} // namespace gm::visualization
