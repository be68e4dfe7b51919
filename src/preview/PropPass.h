#pragma once
// What every prop pass shares: programs kept per GL context and per fragment shader, the
// textured quad, and the state guard that puts back what a pass changes.
#include <memory>
#include <string>

#include "core/Rect.h"
#include "core/TextureRef.h"
#include "platform/GlScoped.h"
#include "platform/GlslProg.h"

namespace gm::propPass {

// "default.vert" with the fragment shader of the assets, built once per context; nullptr
// (logged once per context) when it cannot be built.
platform::GlslProgRef program(const std::string& fragmentFile);

// A picture asset loaded once per context with default settings; nullptr (logged) when missing.
TextureRef picture(const std::string& fileName);

// Clamps the texture while it lives and sets it back to repeat in both directions.
class ClampedTexture {
public:
    explicit ClampedTexture(const TextureRef& texture);
    ~ClampedTexture();
    ClampedTexture(const ClampedTexture&) = delete;
    ClampedTexture& operator=(const ClampedTexture&) = delete;

private:
    TextureRef texture;
};

// Blending (colour: source alpha, one minus source alpha; alpha: zero, one, so the target
// keeps its alpha) and the program bound for a pass; both restored when it ends.
class PassState {
public:
    explicit PassState(const platform::GlslProgRef& prog);

private:
    platform::ScopedBlend blend;
    platform::ScopedGlslProg bound;
};

// One quad over the rectangle with the bound program, texture coordinate (0, 1) at the upper
// left corner and (1, 0) at the lower right, in the top drawing frame (DrawStack), or under
// the current matrices when no frame is pushed.
void drawQuad(const platform::GlslProg& prog, const Rectf& rect);
// A triangle strip of count vertices (x, y, u, v each) in the same frame as drawQuad.
void drawStrip(const platform::GlslProg& prog, const float* vertices, size_t count);

} // namespace gm::propPass
