/*
 * Checks which event codes and action values a key press produces through Keyboard, both for every
 * entry of its two shortcut tables and for single key events. A press goes in through keyDown and
 * takes effect in update; event codes are then read from the global eventQueue, while the two
 * actions deliver their values to callbacks that write into one shared record. Queue, record and
 * the playing flag outlive a test, so the fixture resets them around each one. The tests compare
 * whole results, so an extra firing fails as surely as a missing one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Keyboard.h"
#include "core/Actions.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "platform/KeyCodes.h"
#include "platform/LogCaptureSink.h"

using namespace gm;
namespace Key = platform::Key;
using platform::KeyEvent;

namespace {

// What the shortcuts did: codes posted, then the values the two action lists received.
struct Fired {
    std::vector<int> codes;
    // Received from numberKeyAction: Ctrl+1 gives 1, Ctrl+9 gives 9.
    std::vector<double> numbers;
    // Received from viewFilterAction, one lower than the digit pressed: 1 gives 0, and 0 gives -1.
    std::vector<int> views;
    // Order and repeats count within each list, so {0, 0} differs from {0}. The order between a
    // code and an action value is not recorded.
    bool operator==(const Fired& o) const { return codes == o.codes && numbers == o.numbers && views == o.views; }
};

// gtest finds this operator and prints both sides of a failed comparison with it; without it a
// Fired would appear as raw bytes.
std::ostream& operator<<(std::ostream& os, const Fired& f) {
    os << "codes {";
    for (int c : f.codes) os << " " << c;
    os << " } numbers {";
    for (double n : f.numbers) os << " " << n;
    os << " } views {";
    for (int v : f.views) os << " " << v;
    return os << " }";
}

// Global because the registered callbacks stay for the whole program and write here, while each
// test gets a new fixture object.
Fired recorded;

// Observers cannot be removed, so the recorders are added once for the whole program.
void addRecorders() {
    // The static's initializer runs on the first call only. Registering again in each SetUp would
    // record every value several times, and a digit key expected to give {0, 0} would give four
    // values in the second test.
    static const bool added = [] {
        numberKeyAction.registerCallback([](double v) { recorded.numbers.push_back(v); });
        viewFilterAction.registerCallback([](int v) { recorded.views.push_back(v); });
        return true;
    }();
    (void)added;
}

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        addRecorders();
        // The loop ends only because consumeEvent takes the front code out of the queue that
        // getCodes shows.
        while (!eventQueue.getCodes().empty())
            consumeEvent(eventQueue.getCodes().front());
        recorded = {};
        playing = false;
        keyboard.setup();
    }
    // The test of keys handed on together ends with playing set to true, which would change what
    // Space and Enter fire in whatever runs next.
    void TearDown() override {
        playing = false;
        while (!eventQueue.getCodes().empty())
            consumeEvent(eventQueue.getCodes().front());
    }

    // Sends one key through one update and returns all it fired. The event is taken by value, so a
    // handled mark set by the caller arrives with the copy, but nothing done to the copy gets back
    // to the caller.
    Fired press(KeyEvent e) {
        recorded = {};
        keyboard.keyDown(e);
        // keyDown only puts the key in line; the firing happens here.
        keyboard.update();
        Fired fired = recorded;
        // The codes must be copied before the loop below empties the queue; the action values are
        // already in recorded.
        fired.codes = eventQueue.getCodes();
        while (!eventQueue.getCodes().empty())
            consumeEvent(eventQueue.getCodes().front());
        return fired;
    }

    // gtest builds a new fixture for each test, so a key left waiting by one test cannot fire in
    // another.
    Keyboard keyboard;
};

// The typed character of a key: letters follow Shift.
uint32_t typed(int key, unsigned mods) {
    if (key >= 'a' && key <= 'z' && (mods & platform::Mod::Shift))
        return uint32_t(key - 'a' + 'A');
    // Keys numbered 256 and up, such as 280 for PageUp, type no character and give 0.
    return key < 256 ? uint32_t(key) : 0;
}

} // namespace

// Every entry of both tables in order, its display text, and what the key it names fires.
TEST_F(KeyboardTest, EveryShortcutFiresWhatItIsFor) {
    // Modifiers are bits that add up: C | A | S is 88. S has to be the same bit as
    // platform::Mod::Shift, which typed() tests, or Shift+X would be sent with a small x.
    constexpr unsigned N = 0, C = 64, A = 16, S = 8;
    struct Row {
        unsigned mods;
        int key;
        bool byChar;
        // What toString returns. A key it has no name for adds nothing, so key 8 gives an empty
        // text and with Ctrl just "Ctrl+".
        const char* text;
        Fired fires; // pressing the key with the character it types
    };
    // Row i is held against entry i of getEventShortcuts, so a shortcut added in the middle needs
    // its row at the same place. Each row must list a code, because the loop below reads the first
    // one with at(0).
    const Row table1[] = {
        {N, 27, false, "Escape", {{2}, {}, {}}},
        {N, 280, false, "PageUp", {{39}, {}, {}}},
        {N, 281, false, "PageDown", {{38}, {}, {}}},
        {N, 278, false, "Home", {{20}, {}, {}}},
        {N, 279, false, "End", {{22}, {}, {}}},
        {N, 127, false, "Delete", {{11}, {}, {}}},
        {C, 127, false, "Ctrl+Delete", {{12}, {}, {}}},
        {N, 8, false, "", {{11}, {}, {}}},
        {C, 8, false, "Ctrl+", {{12}, {}, {}}},
        {A, 273, false, "Alt+Up", {{88}, {}, {}}},
        {A, 274, false, "Alt+Down", {{89}, {}, {}}},
        {A, 63, true, "Alt+", {{63}, {}, {}}},
        {C, 'z', true, "Ctrl+Z", {{83}, {}, {}}},
        {C | S, 'z', true, "Ctrl+Shift+Z", {{48}, {}, {}}},
        {C, 'y', true, "Ctrl+Y", {{48}, {}, {}}},
        {N, 282, false, "", {{63}, {}, {}}},
        {N, 'd', false, "D", {{65}, {}, {}}},
        {N, 'j', false, "J", {{72}, {}, {}}},
        {C, 'n', false, "Ctrl+N", {{31}, {}, {}}},
        {C, 'o', false, "Ctrl+O", {{37}, {}, {}}},
        {C, 'i', false, "Ctrl+I", {{29}, {}, {}}},
        {C, 't', false, "Ctrl+T", {{32}, {}, {}}},
        {C | S, 't', false, "Ctrl+Shift+T", {{36}, {}, {}}},
        {C, 'a', true, "Ctrl+A", {{6}, {}, {}}},
        {N, 's', false, "S", {{75}, {}, {}}},
        {C, 's', false, "Ctrl+S", {{56}, {}, {}}},
        {C | S, 's', false, "Ctrl+Shift+S", {{57}, {}, {}}},
        {N, 'r', false, "R", {{55}, {}, {}}},
        {C, 'r', false, "Ctrl+R", {{49}, {}, {}}},
        {N, 'x', false, "X", {{8}, {}, {}}},
        {S, 'x', false, "Shift+X", {{76}, {}, {}}},
        {N, 'v', false, "V", {{77}, {}, {}}},
        {S, 'v', false, "Shift+V", {{78}, {}, {}}},
        {N, 'h', false, "H", {{64}, {}, {}}},
        {N, 'u', false, "U", {{68}, {}, {}}},
        {N, 'p', false, "P", {{9}, {}, {}}},
        {N, 'k', false, "K", {{80}, {}, {}}},
        {N, 'l', false, "L", {{81}, {}, {}}},
        {N, 'c', false, "C", {{73}, {}, {}}},
        {C, 'g', false, "Ctrl+G", {{25}, {}, {}}},
        {N, 92, false, "", {{1}, {}, {}}},
        {N, 60, false, "", {{1}, {}, {}}},
        {C | A | S, 'p', false, "Ctrl+Shift+Alt+P", {{45}, {}, {}}},
    };
    // Keys 257 to 265 give the same numbers as the digits 1 to 9, the key less 256.
    const Row table2[] = {
        {C, '1', false, "Ctrl+1", {{}, {1}, {}}}, {C, '2', false, "Ctrl+2", {{}, {2}, {}}},
        {C, '3', false, "Ctrl+3", {{}, {3}, {}}}, {C, '4', false, "Ctrl+4", {{}, {4}, {}}},
        {C, '5', false, "Ctrl+5", {{}, {5}, {}}}, {C, '6', false, "Ctrl+6", {{}, {6}, {}}},
        {C, '7', false, "Ctrl+7", {{}, {7}, {}}}, {C, '8', false, "Ctrl+8", {{}, {8}, {}}},
        {C, '9', false, "Ctrl+9", {{}, {9}, {}}},
        {C, 257, false, "Ctrl+", {{}, {1}, {}}}, {C, 258, false, "Ctrl+", {{}, {2}, {}}},
        {C, 259, false, "Ctrl+", {{}, {3}, {}}}, {C, 260, false, "Ctrl+", {{}, {4}, {}}},
        {C, 261, false, "Ctrl+", {{}, {5}, {}}}, {C, 262, false, "Ctrl+", {{}, {6}, {}}},
        {C, 263, false, "Ctrl+", {{}, {7}, {}}}, {C, 264, false, "Ctrl+", {{}, {8}, {}}},
        {C, 265, false, "Ctrl+", {{}, {9}, {}}},
        {N, 96, true, "", {{}, {}, {-1}}},
        {N, 167, true, "", {{}, {}, {-1}}},
        // A digit of the main row matches its key-code entry and its character entry.
        {N, '0', false, "0", {{}, {}, {-1, -1}}},
        {N, '1', false, "1", {{}, {}, {0, 0}}}, {N, '2', false, "2", {{}, {}, {1, 1}}},
        {N, '3', false, "3", {{}, {}, {2, 2}}}, {N, '4', false, "4", {{}, {}, {3, 3}}},
        {N, '5', false, "5", {{}, {}, {4, 4}}}, {N, '6', false, "6", {{}, {}, {5, 5}}},
        {N, '7', false, "7", {{}, {}, {6, 6}}}, {N, '8', false, "8", {{}, {}, {7, 7}}},
        {N, '9', false, "9", {{}, {}, {8, 8}}},
        {N, '0', true, "0", {{}, {}, {-1, -1}}},
        {N, '1', true, "1", {{}, {}, {0, 0}}}, {N, '2', true, "2", {{}, {}, {1, 1}}},
        {N, '3', true, "3", {{}, {}, {2, 2}}}, {N, '4', true, "4", {{}, {}, {3, 3}}},
        {N, '5', true, "5", {{}, {}, {4, 4}}}, {N, '6', true, "6", {{}, {}, {5, 5}}},
        {N, '7', true, "7", {{}, {}, {6, 6}}}, {N, '8', true, "8", {{}, {}, {7, 7}}},
        {N, '9', true, "9", {{}, {}, {8, 8}}},
    };
    const auto& events = keyboard.getEventShortcuts();
    const auto& callbacks = keyboard.getCallbackShortcuts();
    // The loops index the tables by the keyboard's own counts, so a differing size must stop the
    // test here before a row past the end is read.
    ASSERT_EQ(events.size(), std::size(table1));
    ASSERT_EQ(callbacks.size(), std::size(table2));

    // Compares the stored entry field by field, then presses its key and compares everything that
    // fires, including what other entries matching the same key add.
    auto check = [&](const Row& row, const KeyShortcut& s, size_t index, const char* table) {
        SCOPED_TRACE(std::string(table) + " #" + std::to_string(index + 1) + " " + row.text);
        EXPECT_EQ(s.modifiers, row.mods);
        EXPECT_EQ(s.key, row.key);
        EXPECT_EQ(s.byChar, row.byChar);
        EXPECT_EQ(s.toString(), row.text);
        // A character entry is pressed as on a US layout, where "?" lies on the "/" key.
        const KeyEvent e = row.byChar ? KeyEvent(row.key == '?' ? '/' : row.key, uint32_t(row.key), row.mods)
                                      : KeyEvent(row.key, typed(row.key, row.mods), row.mods);
        EXPECT_EQ(press(e), row.fires);
    };
    for (size_t i = 0; i < events.size(); ++i) {
        check(table1[i], events[i].shortcut, i, "events");
        EXPECT_EQ(events[i].code, table1[i].fires.codes.at(0)) << "events #" << i + 1;
    }
    for (size_t i = 0; i < callbacks.size(); ++i) {
        check(table2[i], callbacks[i].shortcut, i, "callbacks");
        // The entry's own function, alone.
        recorded = {};
        callbacks[i].action();
        // Called directly, an entry gives a single value, even for a digit whose key press gives
        // two. The reset above is needed because the press inside check left its values in
        // recorded.
        EXPECT_EQ(recorded.numbers.size() + recorded.views.size(), 1u) << "callbacks #" << i + 1;
    }
}

// Modifiers of a table shortcut must match exactly: Shift+S and Super+S fire nothing although S
// and Ctrl+S do. Character entries go by what was typed, so key q typing a with Ctrl fires 6, the
// code of Ctrl+A. Key 2 typing 0xe9 matches only its key-code entry and gives one view value
// instead of two.
TEST_F(KeyboardTest, KeyEventsFireExactlyTheseCodes) {
    constexpr unsigned N = 0, C = 64, A = 16, S = 8;
    const struct {
        const char* name;
        KeyEvent event;
        bool playing;
        Fired fires;
    } cases[] = {
        {"Ctrl+Z", {'z', 'z', C}, false, {{83}, {}, {}}},
        {"Ctrl+Shift+Z", {'z', 'Z', C | S}, false, {{48}, {}, {}}},
        {"Z with Ctrl and Alt", {'z', 'z', C | A}, false, {}},
        {"S alone", {'s', 's', N}, false, {{75}, {}, {}}},
        {"Ctrl+S", {'s', 's', C}, false, {{56}, {}, {}}},
        {"Shift+S", {'s', 'S', S}, false, {}},
        {"Alt+? typed without Shift", {'/', '?', A}, false, {{63}, {}, {}}},
        {"Alt+Shift on the key that types ?", {'/', '?', A | S}, false, {}},
        {"Ctrl+A typed on a layout whose key code differs", {'q', 'a', C}, false, {{6}, {}, {}}},
        {"a digit key typing another character", {'2', 0xe9, N}, false, {{}, {}, {1}}},
        {"the section sign key", {0xa7, 0xa7, N}, false, {{}, {}, {-1}}},
        {"Super+S", {'s', 's', 128}, false, {}},
        // Fixed keys, whatever the modifiers.
        {"Space stopped", {Key::Space, ' ', N}, false, {{43}, {}, {}}},
        {"Space playing", {Key::Space, ' ', N}, true, {{41}, {}, {}}},
        {"Shift+Space stopped", {Key::Space, ' ', S}, false, {{44}, {}, {}}},
        {"Shift+Alt+Space stopped", {Key::Space, ' ', S | A}, false, {{44}, {}, {}}},
        {"Shift+Space playing", {Key::Space, ' ', S}, true, {{75}, {}, {}}},
        {"Ctrl+Space playing", {Key::Space, ' ', C}, true, {{41}, {}, {}}},
        {"Enter stopped", {Key::Return, '\r', N}, false, {{43}, {}, {}}},
        {"Enter playing", {Key::Return, '\r', N}, true, {{42}, {}, {}}},
        {"Ctrl+Enter playing", {Key::Return, '\r', C}, true, {{42}, {}, {}}},
        {"=", {'=', '=', N}, false, {{88}, {}, {}}},
        {"Shift+=", {'=', '+', S}, false, {{88}, {}, {}}},
        {"keypad minus", {Key::KpMinus, '-', N}, false, {{89}, {}, {}}},
        {"Ctrl+keypad minus", {Key::KpMinus, '-', C}, false, {{89}, {}, {}}},
        {"minus of the main row", {'-', '-', N}, false, {}},
        {"a key without shortcut", {'q', 'q', N}, false, {}},
    };
    for (const auto& c : cases) {
        // Set before the press, since Space and Enter choose their code by it: Space fires 43 when
        // stopped and 41 when playing.
        playing = c.playing;
        EXPECT_EQ(press(c.event), c.fires) << c.name;
    }
}

TEST_F(KeyboardTest, AHandledKeyFiresNothingAndKeyboardMarksNothingHandled) {
    KeyEvent handled('s', 's', 0);
    handled.setHandled();
    EXPECT_EQ(press(handled), Fired{});
    KeyEvent space(Key::Space, ' ', 0);
    space.setHandled();
    EXPECT_EQ(press(space), Fired{});

    KeyEvent free('1', '1', 0);
    // keyDown is called directly, because press would hand on a copy and a mark on that copy would
    // not show in free.
    keyboard.keyDown(free);
    EXPECT_FALSE(free.isHandled());
}

// Keys one slow frame handed on together fire one per frame in the order they were pressed,
// each reading the clock as the key before left it.
TEST_F(KeyboardTest, KeysOfOneFrameFireOnePerFrameInTheirOrder) {
    keyboard.keyDown(KeyEvent('a', 'a', 64));
    keyboard.keyDown(KeyEvent(Key::Delete, 0, 0));
    keyboard.keyDown(KeyEvent(Key::Space, ' ', 0));
    keyboard.keyDown(KeyEvent(Key::Space, ' ', 0));
    // Ctrl+A, Delete, then Space twice. The third pass posts 43, consumed below as play, which
    // sets playing; the second Space therefore gives 41 instead of another 43.
    const std::vector<int> expected[] = {{6}, {11}, {43}, {41}};
    for (const std::vector<int>& codes : expected) {
        ASSERT_TRUE(keyboard.hasWaitingKeys());
        EXPECT_TRUE(keyboard.update());
        EXPECT_EQ(eventQueue.getCodes(), codes);
        // The clock takes play in its frame.
        if (consumeEvent(EventCode::play)) playing = true;
        // Emptied in each pass, since the comparison above expects exactly the codes of one key.
        while (!eventQueue.getCodes().empty())
            consumeEvent(eventQueue.getCodes().front());
    }
    EXPECT_FALSE(keyboard.hasWaitingKeys());
    // With no key waiting, update returns false and posts nothing.
    EXPECT_FALSE(keyboard.update());
    EXPECT_TRUE(eventQueue.getCodes().empty());
}

TEST_F(KeyboardTest, SetupLogsItsLine) {
    // The capture has to be open before setup runs. A second Keyboard is used because SetUp has
    // already set up the fixture's own.
    platform::LogCaptureSink::Scope log;
    Keyboard another;
    another.setup();
    EXPECT_TRUE(log->contains("Keyboard shortcuts setup "));
}
