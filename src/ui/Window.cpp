#include "ui/Window.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "core/Draw.h"
#include "core/DrawStack.h"
#include "core/GeometryUtils.h"
#include "core/ScopedClip.h"
#include "platform/App.h"
#include "platform/FrameRequest.h"
#include "platform/GlScoped.h"
#include "platform/MatrixStack.h"

namespace gm {

namespace {

platform::FboRef makeFbo(int width, int height, const platform::Fbo::Format& format = platform::Fbo::Format()) {
    // The driver refuses empty frame buffers; an empty area keeps drawing nothing instead.
    if (width <= 0 || height <= 0) return nullptr;
    return platform::Fbo::create(width, height, format);
}

// The application window's height in points; the window-sized drawing frame stands in where
// no application runs (tests, tools).
int applicationWindowHeight() {
    if (platform::App* app = platform::App::get()) return app->getWindow().getHeight();
    return int(DrawStack::getSize().y);
}

} // namespace

Window::Window(Rectf& parentRect)
    : parentRect(&parentRect), contentRect(parentRect), viewRect(parentRect) {}

Window::~Window() {
    currentContent.reset();
    texture.reset();
    fbo.reset();
}

void Window::update() { contents.update(); }

void Window::draw() {
    // A later pass of a frame drawn in parts shows what the first pass rendered: asked again,
    // a panel that changes every frame (the turning prop) would render once per pass.
    const bool firstPass = platform::App::drawPass() == 0;
    const bool screenPartOnly = pendingRender && pendingPartOnly;
    const Rectf screenPart = pendingPart;
    if (firstPass) pollRender();
    // The frame's screen part was chosen by an earlier poll: a change that widens the render
    // past it, to another part or the whole picture, shows on the screen in the next frame.
    if (screenPartOnly && (!pendingPartOnly || pendingPart != screenPart)) {
        const Rectf& r = pendingPartOnly ? pendingPart : *parentRect;
        platform::requestFrame(platform::FrameBox{r.x1 - 1.0f, r.y1 - 1.0f, r.x2 + 1.0f, r.y2 + 1.0f});
    }
    const bool partOnly = pendingPartOnly;
    pendingPartOnly = false;
    drawCached(firstPass && takeRender(), viewRect, -1, fbo, texture, partOnly ? &pendingPart : nullptr);
}

bool Window::pollRender() {
    Rectf part;
    bool partOnly = false;
    if (contents.newRender(part, partOnly)) {
        // Parts asked for in frames not yet drawn add up; one whole render covers them all.
        if (!pendingRender) {
            pendingPartOnly = partOnly;
            pendingPart = part;
        } else if (pendingPartOnly && partOnly) {
            pendingPart = utils::unionRect(pendingPart, part);
        } else {
            pendingPartOnly = false;
        }
        pendingRender = true;
    }
    // An invalidated window draws its panels straight to the screen in every frame.
    return pendingRender || invalidated;
}

bool Window::getPendingPart(Rectf& part) const {
    if (!pendingRender || !pendingPartOnly || invalidated) return false;
    part = pendingPart;
    return true;
}

void Window::resize() {
    contentRect = *parentRect;
    viewRect = *parentRect;
    if (!invalidated) updateFbo();
    contents.resize();
}

void Window::mouseMove(MouseEvent& e) { contents.mouseMove(e); }
void Window::mouseDrag(MouseEvent& e) { contents.mouseDrag(e); }
void Window::mouseDown(MouseEvent& e) { contents.mouseDown(e); }
void Window::mouseUp(MouseEvent& e) { contents.mouseUp(e); }
void Window::mouseWheel(MouseEvent& e) { contents.mouseWheel(e); }
void Window::keyDown(KeyEvent& e) { contents.keyDown(e); }
void Window::keyUp(KeyEvent& e) { contents.keyUp(e); }
void Window::mouseDoubleClick(MouseEvent& e) { contents.mouseDoubleClick(e); }
void Window::drawOverlay() { contents.drawOverlay(); }

void Window::updateFbo() { resizeFbo(fbo, viewRect); }

void Window::addContent(const ContentRef& content) {
    contents.push(content);
    selectContent(int(contents.size()) - 1);
}

void Window::selectContent(int index) {
    if (index >= 0) contents.select(unsigned(index));
    currentContent = index >= 0 ? contents.at(unsigned(index)) : ContentRef();
}

void Window::revalidate() {
    if (!invalidated) return;
    invalidated = false;
    updateFbo();
    contents.requestRedraw();
}

void Window::setRect(const Rectf& rect) {
    *parentRect = rect;
    resize();
    revalidate();
}

void Window::resizeFbo(platform::FboRef& target, const Rectf& rect) {
    const glm::ivec2 size = fboSize(rect);
    if (size.x <= 0 || size.y <= 0) return;
    if (target && target->getWidth() == size.x && target->getHeight() == size.y) return;
    // Made anew by the next render, at the size of then: start-up lays the windows out for the
    // splash and again for the final window before anything is drawn into them, and each
    // buffer is best made once, at the size it is drawn at.
    target.reset();
    contents.requestRedrawAll();
}

glm::ivec2 Window::fboSize(const Rectf& rect) {
    const Rectf d = utils::rectToDevicePixels(rect);
    return {int(d.x2 - d.x1), int(d.y2 - d.y1)};
}

platform::FboRef Window::makePictureFbo(const glm::ivec2& size) {
    platform::Fbo::Format format;
    format.colorTexture(platform::TextureFormat().internal(GL_RGBA8).wrap(GL_CLAMP_TO_EDGE).filter(GL_NEAREST));
    return makeFbo(size.x, size.y, format);
}

bool Window::shiftPicture(platform::FboRef& target, platform::FboRef& spare, TextureRef& picture, int dx) {
    if (!target || !picture || picture != target->getColorTexture()) return false;
    const int w = target->getWidth(), h = target->getHeight();
    if (dx == 0) return true;
    if (std::abs(dx) >= w) return false;
    if (!spare || spare->getSize() != target->getSize()) spare = makePictureFbo(target->getSize());
    if (!spare) return false;
    Draw::flush();
    {
        // A buffer cannot be copied onto itself where the two areas overlap: the spare takes it.
        platform::ScopedState scissorOff(GL_SCISSOR_TEST, false);
        platform::ScopedFramebuffer read(target, GL_READ_FRAMEBUFFER);
        platform::ScopedFramebuffer write(spare, GL_DRAW_FRAMEBUFFER);
        const int from = std::max(0, dx), to = std::max(0, -dx), width = w - std::abs(dx);
        glBlitFramebuffer(from, 0, from + width, h, to, 0, to + width, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    std::swap(target, spare);
    picture = target->getColorTexture();
    return true;
}

void Window::drawContents(int contentIndex) {
    if (contentIndex < 0)
        contents.draw();
    else
        contents.drawAt(unsigned(contentIndex));
}

void Window::drawCached(bool needsRender, const Rectf& rect, int contentIndex, platform::FboRef& target,
                        TextureRef& picture, const Rectf* part) {
    Draw::flush();
    if (invalidated) {
        drawDirect(rect, contentIndex);
        return;
    }
    if (needsRender) renderToFbo(rect, contentIndex, target, picture, part);
    // Nothing rendered yet (no panel, or an empty area): an empty texture would draw white.
    if (!picture) return;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const Rectf pixels = utils::rectToDevicePixels(rect);
    if (target && picture == target->getColorTexture() && target->getWidth() == int(pixels.getWidth()) &&
        target->getHeight() == int(pixels.getHeight())) {
        copyPicture(target, glm::ivec2(int(pixels.x1), int(pixels.y1)), viewport);
        return;
    }
    DrawStack::push(glm::vec2(float(viewport[2]), float(viewport[3])), glm::vec2(0.0f));
    Draw::texture(picture, pixels);
    Draw::flush();
    DrawStack::pop();
}

void Window::copyPicture(const platform::FboRef& source, const glm::ivec2& at, const GLint viewport[4]) {
    // A picture is opaque: every draw into it keeps the alpha of its clear. Copied at its own
    // pixels it shows what blending it would, and the software renderer copies a buffer of the
    // same format row by row, where a textured quad shades every pixel.
    const int x1 = viewport[0] + at.x, y1 = viewport[1] + viewport[3] - at.y - source->getHeight();
    const int x2 = x1 + source->getWidth(), y2 = y1 + source->getHeight();
    // Inside the viewport and the clip in force (a frame drawn in parts), which a plain copy
    // would not heed.
    int dx1 = std::max(x1, viewport[0]), dy1 = std::max(y1, viewport[1]);
    int dx2 = std::min(x2, viewport[0] + viewport[2]), dy2 = std::min(y2, viewport[1] + viewport[3]);
    platform::clipToScissor(dx1, dy1, dx2, dy2);
    if (dx2 <= dx1 || dy2 <= dy1) return;
    platform::ScopedState scissorOff(GL_SCISSOR_TEST, false);
    platform::ScopedFramebuffer read(source, GL_READ_FRAMEBUFFER);
    glBlitFramebuffer(dx1 - x1, dy1 - y1, dx2 - x1, dy2 - y1, dx1, dy1, dx2, dy2, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

void Window::renderToFbo(const Rectf& rect, int contentIndex, platform::FboRef& target, TextureRef& picture,
                         const Rectf* part) {
    Draw::flush();
    if (!target) target = makePictureFbo(fboSize(rect));
    if (!target) return;
    const Rectf e = utils::expandRectToDevicePixels(rect);
    DrawStack::push(e.getSize(), e.getUpperLeft());
    {
        // The screen's clip (a frame drawn in parts) means nothing in the picture's own pixels.
        platform::ScopedState scissorOff(GL_SCISSOR_TEST, false);
        platform::ScopedFramebuffer bound(target);
        platform::ScopedViewport viewport(0, 0, target->getWidth(), target->getHeight());
        platform::MatrixStack& matrices = platform::MatrixStack::get();
        matrices.pushMatrices();
        matrices.setMatricesWindow(int(e.getWidth()), int(e.getHeight()));
        matrices.translate({-e.x1, -e.y1});
        {
            // A part is drawn over the picture the buffer holds; a buffer not yet drawn into
            // holds none.
            std::optional<utils::ScopedClip> clip;
            if (part && picture && picture == target->getColorTexture()) clip.emplace(*part);
            Draw::clear(Color(0.0f, 0.0f, 0.0f));
            drawContents(contentIndex);
            Draw::flush();
        }
        DrawStack::pop();
        picture = target->getColorTexture();
        matrices.popMatrices();
    }
}

void Window::drawDirect(const Rectf& rect, int contentIndex) {
    Draw::flush();
    platform::MatrixStack& matrices = platform::MatrixStack::get();
    matrices.pushMatrices();
    {
        const float s = DrawStack::getContentScale();
        const int windowHeight = applicationWindowHeight();
        int x1 = int(rect.x1 * s), y1 = int(float(windowHeight - int(rect.y2)) * s);
        int x2 = x1 + int((rect.x2 - rect.x1) * s) + 1, y2 = y1 + int((rect.y2 - rect.y1) * s) + 1;
        // Inside a clip already in force (a frame drawn in parts) the two boxes intersect.
        platform::clipToScissor(x1, y1, x2, y2);
        platform::ScopedScissor scissor(x1, y1, std::max(0, x2 - x1), std::max(0, y2 - y1));
        drawContents(contentIndex);
        Draw::flush();
    }
    matrices.popMatrices();
}

} // namespace gm
