#pragma once
// The prop pictures of the preview: one GLSL pass over one quad per call. The animated passes
// show the light trail of a moving prop over a span of an element's pattern; the static
// passes show the pattern at one moment. Main thread, with a GL context current; each
// function builds its program once per context, on first use.
//
// A pass whose pattern width or column time is 0 (or whose speed is not positive) would
// hand the shader infinite values: it draws nothing. Every pass leaves the blending, the
// program, the texture bindings and the pattern texture's wrap mode as it found them, the
// wrap mode set back to repeat once the pass touched it.
#include <optional>

#include "core/Rect.h"
#include "core/TextureRef.h"

namespace gm {
namespace visualization {

// Uniforms shared by the animated passes.
struct AnimatedUniforms {
    float texPixWidth = 0;
    float columnWidth = 0;
    float spacingWidth = 0;
    float textureWidth = 0;
    float offset = 0;
    float startOffset = 0;
    float endOffset = 0;
    bool beginAndEnd = true;
};

// Uniforms shared by the static passes.
struct StaticUniforms {
    float pixelWidth = 0;
    float frameSpacingWidth = 0;
    float position = 0;
    float numOfPix = 1;
};

// Empty when the values would give infinite or undefined uniforms.
std::optional<AnimatedUniforms> animatedUniforms(float rpm, float columnTime, float spacing, float patternWidth,
                                                 float offset, float startOffset, float endOffset, bool beginAndEnd);
std::optional<StaticUniforms> staticUniforms(float columnTime, float spacing, float patternWidth, float t,
                                             bool columnBlending);

// Animated passes.
void drawPoiRing(const TextureRef& texture, const Rectf& rect, int ledCount, float rpm, float columnTime,
                 float spacing, float patternWidth, float offset, float startOffset, float endOffset,
                 bool beginAndEnd, float ringSize, bool blending, bool drawUpperHalf, bool drawLowerHalf);
void drawWandAnimated(const TextureRef& texture, const Rectf& rect, int ledCount, float rpm, float columnTime,
                      float spacing, float patternWidth, float offset, float startOffset, float endOffset,
                      bool beginAndEnd, bool animating, float radius);
void drawStaffAnimated(const TextureRef& texture, const Rectf& rect, int ledCount, float rpm, float columnTime,
                       float spacing, float patternWidth, float offset, float startOffset, float endOffset,
                       bool beginAndEnd, bool animating);
void drawCyrWheelAnimated(const TextureRef& texture, const Rectf& rect, int ledCount, float rpm, float columnTime,
                          float spacing, float patternWidth, float offset, float startOffset, float endOffset,
                          bool beginAndEnd, bool animating);
void drawHoopAnimated(const TextureRef& texture, const Rectf& rect, int ledCount, float rpm, float columnTime,
                      float spacing, float patternWidth, float offset, float startOffset, float endOffset,
                      bool beginAndEnd, bool animating, float hoopR);
void drawBuugengAnimated(const TextureRef& texture, const Rectf& rect, int ledCount, float rpm, float columnTime,
                         float spacing, float patternWidth, float offset, float startOffset, float endOffset,
                         bool beginAndEnd, bool animating, float bladeR, bool flip, bool duplicateBlade);

// Static passes; t is the milliseconds since the element's start at the moment shown.
void drawPoiColumn(const TextureRef& texture, const Rectf& rect, int ledCount, bool columnBlending, float columnTime,
                   float spacing, float patternWidth, float t);
void drawHoopCircle(const TextureRef& texture, const Rectf& rect, int ledCount, bool columnBlending,
                    float columnTime, float spacing, float patternWidth, float t, float thickness);
void drawBuugengStatic(const TextureRef& texture, const Rectf& rect, int ledCount, bool columnBlending,
                       float columnTime, float spacing, float patternWidth, float t, bool duplicateBlade);
// With flip the club and its mask ("clubMask.png") are drawn upside down in the same rectangle.
void drawClubStatic(const TextureRef& texture, const Rectf& rect, int ledCount, bool columnBlending,
                    float columnTime, float spacing, float patternWidth, float t, bool flip);

} // namespace visualization
} // namespace gm
