#include "core/ScopedFboDraw.h"

#include <stdexcept>

namespace gm {
namespace utils {

namespace {

const platform::FboRef& requireFbo(const platform::FboRef& fbo)
{
    // Without this check a missing buffer would silently draw into the window.
    if (!fbo)
        throw std::invalid_argument("Frame buffer must be provided for drawing.");
    return fbo;
}

} // namespace

ScopedFboDraw::ScopedFboDraw(const platform::FboRef& fbo)
    : mScissorOff(GL_SCISSOR_TEST, false), mFramebuffer(requireFbo(fbo)), mViewport(0, 0, fbo->getWidth(), fbo->getHeight())
{
    platform::MatrixStack::get().setMatricesWindow(fbo->getSize());
}

} // namespace utils
} // namespace gm
