#pragma once
// The application window with its OpenGL 3.3 core context (SDL 2). Sizes and positions
// are window points, the units of mouse positions; the drawable may be larger on
// high-density displays (getContentScale). Leaves out: several windows, full screen.
#include "platform/AppSettings.h"
#include "platform/Display.h"

#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <vector>

struct SDL_Window;

namespace platform {

// A box of the drawable in device pixels, GL's rows counted from the bottom.
struct PixelBox {
    int x = 0, y = 0, width = 0, height = 0;
};

class Window {
public:
    // Makes the window and its context and makes the context current.
    // Throws std::runtime_error with SDL's reason on failure.
    explicit Window(const AppSettings& settings);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    glm::ivec2 getSize() const;
    int getWidth() const { return getSize().x; }
    int getHeight() const { return getSize().y; }
    void setSize(const glm::ivec2& size);
    glm::ivec2 getPos() const;
    void setPos(const glm::ivec2& pos);
    std::string getTitle() const;
    void setTitle(const std::string& title);
    bool isBorderless() const;
    void setBorderless(bool borderless);
    bool isHidden() const;
    void show();
    void hide();

    glm::ivec2 getDrawableSize() const;
    // Device pixels per window point.
    float getContentScale() const;
    // The display that holds most of the window.
    Display getDisplay() const;

    void makeCurrent();
    void swapBuffers();
    // Whether showParts works here: an X11 window whose GLX copies parts of the back buffer to
    // the screen, on a software renderer, which spends a quarter of a playing frame copying the
    // whole window. Hardware keeps the swap, which follows the display's refresh.
    bool showsParts();
    // Puts these boxes of the back buffer on the screen and leaves the rest of the window's
    // picture as it was; the back buffer is not swapped. Only where showsParts is true.
    void showParts(const PixelBox* boxes, int count);

    // Called after the window moved to another display or its content scale changed.
    void connectDisplayChange(std::function<void()> callback);
    // Compares display and scale with the last check and runs the callbacks on a change;
    // the event loop calls it after moves and resizes.
    void checkDisplayChange();

    uint32_t getId() const { return mId; }
    SDL_Window* getNativeWindow() const { return mWindow; }

private:
    SDL_Window* mWindow = nullptr;
    void* mContext = nullptr;
    uint32_t mId = 0;
    int mLastDisplay = -1;
    float mLastScale = 1.0f;
    int mShowsParts = -1; // not yet known
    std::vector<std::function<void()>> mDisplayChange;
};

} // namespace platform
