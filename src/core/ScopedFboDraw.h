#pragma once
// Makes a frame buffer the drawing target for one scope, with drawing coordinates in its
// pixels (origin upper left, y downwards) and the scissor test off. Everything it changes
// (frame buffer binding, viewport, scissor state, matrices) is read when the scope starts
// and restored when it ends, so scopes nest. Main thread, with a current GL context.
#include "platform/GlFbo.h"
#include "platform/GlScoped.h"
#include "platform/MatrixStack.h"

namespace gm {
namespace utils {

class ScopedFboDraw {
public:
    // Throws std::invalid_argument for a missing frame buffer.
    explicit ScopedFboDraw(const platform::FboRef& fbo);
    ~ScopedFboDraw() = default;
    ScopedFboDraw(const ScopedFboDraw&) = delete;
    ScopedFboDraw& operator=(const ScopedFboDraw&) = delete;

private:
    // Members end in reverse order: matrices, viewport, frame buffer, scissor state.
    platform::ScopedState mScissorOff;
    platform::ScopedFramebuffer mFramebuffer;
    platform::ScopedViewport mViewport;
    platform::ScopedMatrices mMatrices;
};

} // namespace utils
} // namespace gm
