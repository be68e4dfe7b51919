/*
 * Checks the text a key shortcut gives for menus or hints and that a shortcut without a key
 * matches no event.
 */
#include <gtest/gtest.h>

#include "platform/KeyCodes.h"
#include "ui/KeyShortcut.h"

using namespace gm;
using platform::KeyEvent;
namespace Key = platform::Key;

// Modifiers come out as Ctrl, Shift, Alt whatever the constant's name order, with cmd written as
// Ctrl. A key without a name adds nothing, so the modifiers keep their trailing plus sign. Letters
// are looked up by their lower-case code: 115 gives S, while 'Z' gives no name.
TEST(KeyShortcut, ModifiersInTheirOrderAndKeysOutsideTheNameMapGiveNoName) {
    const struct {
        KeyShortcut shortcut;
        const char* text;
    } cases[] = {
        {{KeyMod::cmdShift, 115}, "Ctrl+Shift+S"},
        {{KeyMod::alt, 63}, "Alt+"},
        {{KeyMod::none, Key::Backspace}, ""},
        {{KeyMod::cmdAltShift, Key::Tab}, "Ctrl+Shift+Alt+Tab"},
        {{KeyMod::altShift, ','}, "Shift+Alt+,"},
        {{KeyMod::cmdAlt, '['}, "Ctrl+Alt+["},
        {{KeyMod::none, ']'}, "]"},
        {{KeyMod::none, '-'}, "-"},
        {{KeyMod::none, '.'}, "."},
        {{KeyMod::none, '/'}, "/"},
        {{KeyMod::none, Key::Pause}, "Pause"},
        {{KeyMod::none, Key::Space}, "Space"},
        {{KeyMod::none, Key::Return}, "Enter"},
        {{KeyMod::none, Key::Left}, "Left"},
        {{KeyMod::none, Key::Right}, "Right"},
        {{KeyMod::none, 'Z'}, ""},
        {{KeyMod::none, Key::F1 + 1}, ""},
        {{KeyMod::none, Key::KpMinus}, ""},
        {{KeyMod::none, 0}, ""},
        {{KeyMod::shift, 0}, "Shift+"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shortcut.toString(), c.text) << c.shortcut.modifiers << " " << c.shortcut.key;
}

TEST(KeyShortcut, KeyZeroMatchesNoEvent) {
    const KeyShortcut none(KeyMod::none, 0);
    const KeyShortcut noneByChar(KeyMod::none, 0, true);
    // The first event is zero throughout, so a plain comparison of codes would match it; key 0 has
    // to be refused before that.
    for (const KeyEvent& e : {KeyEvent(0, 0, 0), KeyEvent(Key::Unknown, 'a', 0), KeyEvent('a', 0, 0)}) {
        EXPECT_FALSE(none.matches(e));
        EXPECT_FALSE(noneByChar.matches(e));
    }
}
