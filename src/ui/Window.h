#pragma once
// One rectangular area of the application window or of a dialog, holding a stack of panels of
// which one is normally shown. The panels are rendered into the window's own frame buffer, at
// the area's size in device pixels, only in frames in which something reported a change; every
// other frame draws the cached picture as one quad. While invalidated (a splitter drag next to
// it) the window draws straight to the screen inside a scissor box instead, so that its frame
// buffer is not made anew on every step. Main thread, inside the application's draw for
// everything that touches the frame buffer.
#include <memory>

#include "core/TextureRef.h"
#include "platform/GlFbo.h"
#include "ui/ContentStack.h"

namespace gm {

class Window {
public:
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    virtual void update();
    virtual void draw();
    virtual void resize();
    virtual void mouseMove(MouseEvent& e);
    virtual void mouseDrag(MouseEvent& e);
    virtual void mouseDown(MouseEvent& e);
    virtual void mouseUp(MouseEvent& e);
    virtual void mouseWheel(MouseEvent& e);
    virtual void keyDown(KeyEvent& e);
    virtual void keyUp(KeyEvent& e);
    virtual void mouseDoubleClick(MouseEvent& e);
    virtual void drawOverlay();
    // Asks the shown panels whether they changed, once a frame; a yes is kept until the next
    // draw renders it. True when the next draw would show anything new.
    virtual bool pollRender();
    virtual void updateFbo();
    // Pushes the panel and makes it the shown, current one.
    virtual void addContent(const ContentRef& content);
    virtual void selectContent(int index);

    void invalidate() { invalidated = true; }
    // Fits the frame buffer again and redraws the shown panels; nothing unless invalidated.
    void revalidate();
    // The window's owner moved it: copies the rect into the parent rect and lays out.
    void setRect(const Rectf& rect);

    // For subclasses with several cached areas, each with its own frame buffer. A content
    // index of 0 or more draws only that panel, a negative one every panel. A buffer whose
    // size no longer fits is let go; the next render makes it at the rect's size.
    void resizeFbo(platform::FboRef& fbo, const Rectf& rect);
    // A part (window points) renders only that part of the picture anew, over what it held.
    void drawCached(bool needsRender, const Rectf& rect, int contentIndex, platform::FboRef& fbo,
                    TextureRef& texture, const Rectf* part = nullptr);
    void drawDirect(const Rectf& rect, int contentIndex);
    // Moves the kept picture dx device pixels to the left (to the right when negative) by a copy
    // into the spare buffer, which then becomes the picture's buffer; the columns that come
    // into view are left for a render of that part. False, and nothing moved, when there is no
    // kept picture or it would move out entirely.
    static bool shiftPicture(platform::FboRef& fbo, platform::FboRef& spare, TextureRef& texture, int dx);
    void renderToFbo(const Rectf& rect, int contentIndex, platform::FboRef& fbo, TextureRef& texture,
                     const Rectf* part = nullptr);

    bool isInvalidated() const { return invalidated; }
    // Whether the render pollRender found pending covers only part (window points).
    bool getPendingPart(Rectf& part) const;
    Rectf& getContentRect() { return contentRect; }
    Rectf& getViewRect() { return viewRect; }
    const Rectf& getParentRect() const { return *parentRect; }
    ContentStack& getContents() { return contents; }
    const ContentRef& getCurrentContent() const { return currentContent; }
    const platform::FboRef& getFbo() const { return fbo; }
    const TextureRef& getTexture() const { return texture; }

protected:
    // The first constructor steps of every window; the subclass then lays out (resize through
    // its own virtual table, which a base constructor cannot reach).
    explicit Window(Rectf& parentRect);
    void drawContents(int contentIndex);
    // The frame buffer size for a rect in window points: its device pixels.
    static glm::ivec2 fboSize(const Rectf& rect);
    // Nearest and clamped: the picture is drawn back one texel per device pixel.
    static platform::FboRef makePictureFbo(const glm::ivec2& size);
    // Copies the picture to the bound frame buffer, its upper left at `at` (device pixels from
    // the viewport's upper left), inside the viewport and the clip in force.
    static void copyPicture(const platform::FboRef& source, const glm::ivec2& at, const GLint viewport[4]);
    // The kept answer of pollRender, cleared.
    bool takeRender() {
        const bool r = pendingRender;
        pendingRender = false;
        return r;
    }

    platform::FboRef fbo;
    TextureRef texture;
    Rectf* parentRect;
    Rectf contentRect;
    Rectf viewRect;
    ContentStack contents;
    ContentRef currentContent;
    bool invalidated = false;
    bool pendingRender = false;
    // The pending render covers only pendingPart of the kept picture.
    bool pendingPartOnly = false;
    Rectf pendingPart;
};

} // namespace gm
