#pragma once
// A mouse press, release, move, drag or wheel turn. Positions are window points (the
// units of the window size), origin at the upper left. Handlers mark the event handled
// when they consume it; later receivers test the flag.
#include "platform/KeyCodes.h"

#include <glm/glm.hpp>

namespace platform {

class MouseEvent {
public:
    enum Button : unsigned { None = 0, Left = 1, Middle = 2, Right = 4 };

    MouseEvent() = default;
    // initiator: the button that was pressed or released (None for moves and wheel turns);
    // buttonsDown: the buttons held, a sum of Button values.
    MouseEvent(const glm::ivec2& pos, unsigned initiator, unsigned buttonsDown, unsigned modifiers,
               float wheelIncrement = 0.0f)
        : mPos(pos), mInitiator(initiator), mButtonsDown(buttonsDown), mModifiers(modifiers),
          mWheelIncrement(wheelIncrement) {}
    // Derived events (the timeline's own) are told apart by their run-time type.
    virtual ~MouseEvent() = default;
    MouseEvent(const MouseEvent&) = default;
    MouseEvent& operator=(const MouseEvent&) = default;

    const glm::ivec2& getPos() const { return mPos; }
    int getX() const { return mPos.x; }
    int getY() const { return mPos.y; }
    void setPos(const glm::ivec2& pos) { mPos = pos; }

    unsigned getInitiator() const { return mInitiator; }
    bool isLeft() const { return mInitiator == Left; }
    bool isRight() const { return mInitiator == Right; }
    bool isMiddle() const { return mInitiator == Middle; }
    bool isLeftDown() const { return mButtonsDown & Left; }
    bool isRightDown() const { return mButtonsDown & Right; }
    bool isMiddleDown() const { return mButtonsDown & Middle; }

    unsigned getModifiers() const { return mModifiers; }
    bool isShiftDown() const { return mModifiers & Mod::Shift; }
    bool isAltDown() const { return mModifiers & Mod::Alt; }
    bool isCmdDown() const { return mModifiers & Mod::Cmd; }

    // Wheel notches, positive away from the user (scroll up); fractions from touch pads.
    float getWheelIncrement() const { return mWheelIncrement; }

    // When the button went down or up, in seconds on the application's clock: the user's own
    // timing, however late a slow frame hands the event on. -1 for events the program makes.
    double getTime() const { return mTime; }
    void setTime(double seconds) { mTime = seconds; }

    bool isHandled() const { return mHandled; }
    void setHandled(bool handled = true) { mHandled = handled; }

private:
    glm::ivec2 mPos{0, 0};
    unsigned mInitiator = None;
    unsigned mButtonsDown = 0;
    unsigned mModifiers = 0;
    float mWheelIncrement = 0.0f;
    double mTime = -1.0;
    bool mHandled = false;
};

} // namespace platform
