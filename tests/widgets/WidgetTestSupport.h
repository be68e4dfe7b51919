#pragma once
// Events as the platform layer delivers them, and a panel-sized area for the widgets.
#include <cstdint>

#include "TestWidgets.h"
#include "UiGlTest.h"
#include "core/Focusable.h"
#include "core/Rect.h"

namespace lwtest {

inline gm::MouseEvent rightPressAt(int x, int y) { return mouseAt(x, y, platform::MouseEvent::Right); }
inline gm::MouseEvent releaseAt(int x, int y) { return gm::MouseEvent({x, y}, platform::MouseEvent::Left, 0, 0); }
inline gm::MouseEvent dragTo(int x, int y) {
    return gm::MouseEvent({x, y}, platform::MouseEvent::None, platform::MouseEvent::Left, 0);
}
inline gm::MouseEvent handled(gm::MouseEvent e) {
    e.setHandled();
    return e;
}
// A key that types a character, as SDL reports letters: the code is the lower-case letter.
inline gm::KeyEvent typed(uint32_t character, unsigned modifiers = 0) {
    const int code = character < 128 ? int(character) : 0;
    return gm::KeyEvent(code, character, modifiers);
}
inline gm::KeyEvent cmdKey(char letter) { return gm::KeyEvent(letter, uint32_t(letter), platform::Mod::Cmd); }

// Sends the event to the widget as a named value, as the panels do.
template <typename Widget>
void moveTo(Widget& w, int x, int y) {
    gm::MouseEvent e = mouseAt(x, y);
    w.mouseMove(e);
}
template <typename Widget>
void press(Widget& w, int x, int y) {
    gm::MouseEvent e = pressAt(x, y);
    w.mouseDown(e);
}
template <typename Widget>
void release(Widget& w, int x, int y) {
    gm::MouseEvent e = releaseAt(x, y);
    w.mouseUp(e);
}
template <typename Widget>
bool key(Widget& w, gm::KeyEvent e) {
    w.keyDown(e);
    return e.isHandled();
}

class WidgetTest : public UiGlTest {
protected:
    void SetUp() override {
        UiGlTest::SetUp();
        gm::Focusable::focusedId = -1;
    }
    gm::Rectf parent{0.0f, 0.0f, 400.0f, 300.0f};
    gm::Rectf clip{0.0f, 0.0f, 400.0f, 300.0f};
};

} // namespace lwtest
