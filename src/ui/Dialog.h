#pragma once
// Base of every dialog: a modal frame in the middle of the application window over the dimmed
// rest of the interface, holding windows and a close button in its top-right corner. Not a
// UiComponent: DialogStack drives it. While visible it marks every mouse event and key-down it is
// given as handled, so nothing offered the event later acts on it; key-ups pass unmarked.
// Registered dialogs live in the stack for the whole run and are opened with open(); ad hoc ones
// are shown with show() and set `finished` when they close, which drops them from the stack.
// Always made with make_shared of the concrete class. Main thread only.
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "ui/DialogCloseButton.h"
#include "ui/Window.h"

namespace gm {

class Dialog : public std::enable_shared_from_this<Dialog> {
public:
    struct Format {
        glm::vec2 size{50.0f, 50.0f};     // percent of the application window
        glm::vec2 minSize{400.0f, 300.0f}; // points
        glm::vec2 closeButtonOffset{12.0f, 10.0f};
        bool fixedWidth = false;
        bool fixedHeight = false;

        Format& setSize(const glm::vec2& s) {
            size = s;
            return *this;
        }
        Format& setMinSize(const glm::vec2& s) {
            minSize = s;
            return *this;
        }
        Format& setCloseButtonOffset(const glm::vec2& o) {
            closeButtonOffset = o;
            return *this;
        }
        Format& setFixedWidth() {
            fixedWidth = true;
            return *this;
        }
        Format& setFixedHeight() {
            fixedHeight = true;
            return *this;
        }
    };

    explicit Dialog(const Format& format);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    virtual void resize();
    virtual void update();
    virtual void mouseDown(MouseEvent& e);
    virtual void mouseUp(MouseEvent& e);
    virtual void mouseDrag(MouseEvent& e);
    virtual void mouseMove(MouseEvent& e);
    virtual void mouseWheel(MouseEvent& e);
    virtual void mouseDoubleClick(MouseEvent& e);
    virtual void keyDown(KeyEvent& e);
    virtual void keyUp(KeyEvent& e);
    virtual void draw();
    virtual void drawOverlay();
    // Window::pollRender of every window; false while hidden.
    virtual bool pollRender();
    virtual void onShow() {}
    virtual void onClose() {}

    // The application window's size in points.
    static glm::ivec2 getWindowSize();
    // Centred, never below the minimum size, whole-point corners.
    Rectf updateRect();
    void close();
    // For a dialog already in DialogStack.
    void open();
    // Adds the dialog to DialogStack and opens it; throws std::bad_weak_ptr, changing nothing,
    // when the dialog is not owned by a shared pointer.
    void show();

    bool isVisible() const { return visible; }
    bool isFinished() const { return finished; }
    const Rectf& getRect() const { return rect; }
    DialogCloseButton& getCloseButton() { return *closeButton; }

    bool visible = false;
    bool finished = false;
    glm::vec2 relativeSize;
    glm::vec2 minSize;
    bool fixedWidth;
    bool fixedHeight;
    Rectf rect;
    std::vector<std::shared_ptr<Window>> windows;
    std::unique_ptr<DialogCloseButton> closeButton;
    bool showCloseButton = true;
    bool closeOnOutsideClick = true;

private:
    void openSteps();
};

} // namespace gm
