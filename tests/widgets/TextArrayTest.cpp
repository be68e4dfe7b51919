/*
 * Drives an editable text field through keys, clipboard, mouse, focus and drawing, and checks the
 * text, caret and selection that result. A field starts idle and takes keys only after focus(),
 * focusWithoutSelection() or a press has begun an edit; Return, Tab or a click elsewhere commits
 * it and Escape drops it. The caret and the two selection ends are separate values, which many
 * expectations rely on. The focused id, the clipboard, the mouse cursor and the blink state are
 * shared by the whole program, so tests set the ones they depend on before checking.
 */
#include <memory>
#include <string>
#include <vector>

#include "WidgetTestSupport.h"
#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/FocusGroup.h"
#include "core/Globals.h"
#include "platform/Clipboard.h"
#include "platform/LogCaptureSink.h"
#include "widgets/TextArray.h"

using gm::TextArray;
using namespace lwtest;
namespace Key = platform::Key;
namespace Mod = platform::Mod;

namespace {

class TextArrayTest : public WidgetTest {
protected:
    // Returns an idle field at (10, 10). The layout is updated after the text is set, so the box
    // and text positions can be read at once, without a call to update().
    std::unique_ptr<TextArray> field(const std::string& text, TextArray::Format f = TextArray::Format()) {
        auto t = std::make_unique<TextArray>(parent, clip, glm::vec2(10, 10), f);
        t->setText(text);
        t->updateLayout();
        return t;
    }
};

// These three carry character 0, so they can move, delete or select but never type anything.
gm::KeyEvent plain(int code) { return gm::KeyEvent(code, 0, 0); }
gm::KeyEvent shifted(int code) { return gm::KeyEvent(code, 0, Mod::Shift); }
gm::KeyEvent withCmd(int code) { return gm::KeyEvent(code, 0, Mod::Cmd); }

// One row of the key table: a starting state, the keys sent in order, and the state expected after
// the last one. Equal selection ends mean that nothing is selected, wherever the caret is. The end
// may be smaller than the start, as after Shift+Left from 3 to 1, which gives start 3 and end 1.
struct EditCase {
    const char* what;
    std::string text;
    int start; // caret to place first; -1 starts with focus(), which selects everything
    std::vector<gm::KeyEvent> keys;
    std::string want;
    int cursor, selectionStart, selectionEnd;
};

} // namespace

TEST_F(TextArrayTest, EditingKeys) {
    // Typing and Backspace move the caret but leave the selection ends behind: "abc" with the
    // caret at 1 plus "x" gives caret 2 and ends 1, 1. Shift+arrow then continues from the
    // selection end and not from the caret. After typing "abc" into an empty field the ends are
    // still 0, 0, so Shift+Right selects 0 to 1 and pulls the caret back from 3 to 1.
    const EditCase cases[] = {
        {"typing inserts at the caret", "abc", 1, {typed('x')}, "axbc", 2, 1, 1},
        {"typing over a selection replaces it", "abc", -1, {typed('z')}, "z", 1, 0, 0},
        {"typing does not move the selection ends", "", -1, {typed('a'), typed('b'), typed('c'), shifted(Key::Right)},
         "abc", 1, 0, 1},
        {"a code above 128 types a question mark", "", 0, {typed(233)}, "?", 1, 0, 0},
        {"control characters and 128 type nothing", "ab", 2, {typed(1), typed(128), typed('\n'), typed('<')}, "ab", 2, 2,
         2},
        {"backspace deletes before the caret", "abc", 2, {plain(Key::Backspace)}, "ac", 1, 2, 2},
        {"backspace at the start does nothing", "abc", 0, {plain(Key::Backspace)}, "abc", 0, 0, 0},
        {"backspace deletes the selection", "abc", -1, {plain(Key::Backspace)}, "", 0, 0, 0},
        {"delete takes the character at the caret", "abc", 1, {plain(Key::Delete)}, "ac", 1, 1, 1},
        {"delete at the end does nothing", "abc", 3, {plain(Key::Delete)}, "abc", 3, 3, 3},
        {"delete removes the selection", "abcd", 1, {shifted(Key::Right), shifted(Key::Right), plain(Key::Delete)},
         "ad", 1, 1, 1},
        {"left and right move the caret", "abc", 1, {plain(Key::Right), plain(Key::Right), plain(Key::Right)}, "abc", 3,
         3, 3},
        {"left stops at the start", "abc", 1, {plain(Key::Left), plain(Key::Left)}, "abc", 0, 0, 0},
        {"right collapses a selection to its larger end", "abc", -1, {plain(Key::Right)}, "abc", 3, 3, 3},
        {"left collapses a selection to its smaller end", "abc", -1, {plain(Key::Left)}, "abc", 0, 0, 0},
        {"shift left grows the selection from its moving end", "abcd", 3, {shifted(Key::Left), shifted(Key::Left)},
         "abcd", 1, 3, 1},
        {"shift right stops at the end", "ab", 1, {shifted(Key::Right), shifted(Key::Right)}, "ab", 2, 1, 2},
        {"line start and end with Ctrl", "abc", 1, {withCmd(Key::Right)}, "abc", 3, 3, 3},
        {"line start with Ctrl", "abc", 2, {withCmd(Key::Left)}, "abc", 0, 0, 0},
        {"home and end", "abc", 1, {plain(Key::End), plain(Key::Home)}, "abc", 0, 0, 0},
        {"Ctrl+A selects all and leaves the caret", "abc", 1, {cmdKey('a')}, "abc", 1, 0, 3},
        {"other Ctrl keys do nothing", "abc", 1, {cmdKey('q')}, "abc", 1, 1, 1},
        {"insert is an ordinary key", "abc", 1, {plain(Key::Insert)}, "abc", 1, 1, 1},
    };
    for (const EditCase& c : cases) {
        auto t = field(c.text);
        if (c.start < 0) {
            t->focus();
        } else {
            t->focusWithoutSelection();
            // Placing the caret also puts both selection ends on it, which is why rows without a
            // selection expect the ends at their start value.
            t->setCursor(c.start);
        }
        // key() takes its event by value, so the handled mark lands on a copy and the events in
        // the table stay unmarked.
        for (const gm::KeyEvent& k : c.keys)
            EXPECT_TRUE(key(*t, k)) << c.what << ": every key is taken while editing";
        EXPECT_EQ(t->getText(), c.want) << c.what;
        EXPECT_EQ(t->getCursor(), c.cursor) << c.what;
        EXPECT_EQ(t->getSelectionStart(), c.selectionStart) << c.what;
        EXPECT_EQ(t->getSelectionEnd(), c.selectionEnd) << c.what;
        EXPECT_TRUE(t->isEditing()) << c.what;
    }
}

TEST_F(TextArrayTest, KeysReachOnlyAFieldThatIsEdited) {
    auto t = field("abc");
    // The field is still idle here, so it must leave the key for others.
    EXPECT_FALSE(key(*t, typed('x')));
    t->focusWithoutSelection();
    gm::KeyEvent taken = typed('x');
    taken.setHandled();
    t->keyDown(taken);
    EXPECT_EQ(t->getText(), "abc");
}

TEST_F(TextArrayTest, MaxLengthRefusesTypingButNotReplacingASelection) {
    // The text already fills the limit, so "d" would make four characters and is refused. With
    // everything selected, the three old characters go first and "x" fits.
    auto t = field("abc", TextArray::Format().setMaxLength(3));
    t->focusWithoutSelection();
    t->setCursor(3);
    key(*t, typed('d'));
    EXPECT_EQ(t->getText(), "abc");
    // Calling focus() during an edit selects everything again.
    t->focus();
    key(*t, typed('x'));
    EXPECT_EQ(t->getText(), "x");
}

TEST_F(TextArrayTest, ReturnEscapeAndTheCommitCallbacks) {
    int enters = 0, ends = 0;
    auto t = field("old", TextArray::Format().setDefaultText("none"));
    t->onEnter = [&] { ++enters; };
    t->onEditEnd = [&] { ++ends; };

    t->focus();
    // Replaces the selected "old" with "n", so Escape has a real change to undo.
    key(*t, typed('n'));
    key(*t, plain(Key::Escape));
    EXPECT_EQ(t->getText(), "old");
    EXPECT_FALSE(t->isEditing());
    EXPECT_EQ(enters + ends, 0) << "escape runs no callback";
    EXPECT_FALSE(t->changed);

    t->focus();
    // Both callbacks run even though the text is the same; only the changed flag tells the two
    // outcomes apart.
    key(*t, plain(Key::Return));
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(t->changed) << "an unchanged text is not applied";

    t->focus();
    // focus() selected the whole text, so a single Backspace empties the field.
    key(*t, plain(Key::Backspace));
    key(*t, plain(Key::KpEnter));
    EXPECT_EQ(t->getText(), "none") << "an empty field takes the default text";
    EXPECT_TRUE(t->changed);
    EXPECT_EQ(enters, 2);

    // The focused id is given up by the next update after the edit ends.
    EXPECT_EQ(gm::Focusable::focusedId, t->getFocusId());
    t->update();
    // -1 means that no component holds the focus; the fixture sets the same value before each
    // test.
    EXPECT_EQ(gm::Focusable::focusedId, -1);
}

TEST_F(TextArrayTest, ClipboardCopyCutAndPaste) {
    auto t = field("abcd");
    t->focusWithoutSelection();
    // Two Shift+Right from 1 select the range 1 to 3, which is "bc".
    t->setCursor(1);
    key(*t, shifted(Key::Right));
    key(*t, shifted(Key::Right));
    key(*t, cmdKey('c'));
    EXPECT_EQ(platform::Clipboard::getString(), "bc");
    EXPECT_EQ(t->getText(), "abcd");

    // Copying kept the selection, so the cut works on the same range and leaves the caret where
    // the range began.
    key(*t, cmdKey('x'));
    EXPECT_EQ(platform::Clipboard::getString(), "bc");
    EXPECT_EQ(t->getText(), "ad");
    EXPECT_EQ(t->getCursor(), 1);

    // End puts the caret behind "ad" at 2; pasting two characters moves it on to 4.
    key(*t, plain(Key::End));
    key(*t, cmdKey('v'));
    EXPECT_EQ(t->getText(), "adbc");
    EXPECT_EQ(t->getCursor(), 4);

    // Copy without a selection leaves the clipboard alone.
    platform::Clipboard::setString("kept");
    key(*t, cmdKey('c'));
    EXPECT_EQ(platform::Clipboard::getString(), "kept");

    // Pasting over a selection replaces it.
    key(*t, cmdKey('a'));
    key(*t, cmdKey('v'));
    EXPECT_EQ(t->getText(), "kept");
}

TEST_F(TextArrayTest, PasteKeepsTheClipboardOutOfTheLog) {
    // The capture must be in place before the paste, or the message would be missed.
    platform::LogCaptureSink::Scope log;
    platform::Clipboard::setString("hunter2secret");
    auto t = field("", TextArray::Format().setMaxLength(40));
    t->focus();
    key(*t, cmdKey('v'));
    EXPECT_EQ(t->getText(), "hunter2secret");
    // The paste is logged as a fixed sentence, and the next check makes sure that no part of the
    // pasted text comes with it.
    EXPECT_TRUE(log->contains("Pasting text from clipboard."));
    EXPECT_FALSE(log->text().find("hunter2") != std::string::npos) << log->text();
}

TEST_F(TextArrayTest, PastedTextPassesTheTypingFilter) {
    struct Case {
        const char* clipboard;
        const char* want;
    };
    // The clipboard is read as UTF-8 before filtering: the two bytes of the accented letter become
    // a single "?", while two malformed bytes give one "?" each.
    const Case cases[] = {
        {"ab\ncd", "abcd"},            // a line feed would end a device command early
        {"a\r\nb\tc\x7f", "abc"},      // every control character is dropped
        {"caf\xc3\xa9", "caf?"},       // as typing: above 128 becomes "?"
        {"<x>{y}", "xy"},              // characters typing refuses
        {"a b-c.1", "a b-c.1"},
        {"\xff\xfe", "??"},            // malformed bytes count as characters above 128
    };
    for (const Case& c : cases) {
        platform::Clipboard::setString(c.clipboard);
        // A fresh field for each row keeps text from an earlier paste out of the result.
        auto t = field("", TextArray::Format().setMaxLength(40));
        t->focus();
        key(*t, cmdKey('v'));
        EXPECT_EQ(t->getText(), c.want) << c.clipboard;
        // The caret counts the characters that were kept, not the bytes on the clipboard: "ab\ncd"
        // has five and leaves it at 4.
        EXPECT_EQ(t->getCursor(), int(std::string(c.want).size()));
    }
}

TEST_F(TextArrayTest, PasteBeyondMaxLengthLosesTheFirstCharacters) {
    platform::Clipboard::setString("0123456789");
    auto t = field("abcdef", TextArray::Format().setMaxLength(12));
    t->focusWithoutSelection();
    t->setCursor(6);
    key(*t, cmdKey('v'));
    // Joined, the text has 6 + 10 = 16 characters, 4 more than the limit of 12. They are cut from
    // the front, so old text is lost and "ef0123456789" remains.
    EXPECT_EQ(t->getText(), std::string("abcdef0123456789").substr(4));
    // The caret would be at 16 in the joined text and moves back by the 4 lost characters.
    EXPECT_EQ(t->getCursor(), 12);
}

TEST_F(TextArrayTest, EmptyClipboardPastesNothing) {
    platform::Clipboard::setString("");
    auto t = field("ab");
    t->focusWithoutSelection();
    t->setCursor(1);
    key(*t, cmdKey('v'));
    EXPECT_EQ(t->getText(), "ab");
    EXPECT_EQ(t->getCursor(), 1);
}

TEST_F(TextArrayTest, TabWalksTheFocusGroupAndCommitsTwice) {
    auto group = gm::FocusGroup::create();
    std::vector<std::shared_ptr<TextArray>> fields;
    std::vector<int> ends(3, 0);
    for (int i = 0; i < 3; ++i) {
        // The fields are shared pointers because the group is handed them as well; the order of
        // add() is the order in which Tab walks.
        auto f = std::make_shared<TextArray>(parent, clip, glm::vec2(10, 10 + 40 * i),
                                             TextArray::Format().setFocusGroup(group));
        f->setText("v" + std::to_string(i));
        // The index is captured by value, since the loop variable is gone by the time the callback
        // runs; the counters are captured by reference and outlive the calls.
        f->onEditEnd = [&ends, i] { ++ends[size_t(i)]; };
        group->add(f);
        fields.push_back(f);
    }
    fields[0]->focus();
    key(*fields[0], plain(Key::Tab));
    EXPECT_FALSE(fields[0]->isEditing());
    EXPECT_TRUE(fields[1]->isEditing());
    EXPECT_EQ(gm::Focusable::focusedId, fields[1]->getFocusId());
    EXPECT_EQ(fields[1]->getSelectionEnd(), 2) << "the next field starts with everything selected";
    EXPECT_EQ(ends[0], 2) << "once through the group, once directly";

    // Goes from field 1 to 2 and then from 2 back to 0, so the second key has to be sent to the
    // field that has just received the focus.
    key(*fields[1], plain(Key::Tab));
    key(*fields[2], plain(Key::Tab));
    EXPECT_TRUE(fields[0]->isEditing()) << "Tab in the last field wraps to the first";

    key(*fields[0], shifted(Key::Tab));
    EXPECT_TRUE(fields[2]->isEditing()) << "Shift+Tab in the first field goes to the last";
    EXPECT_FALSE(fields[0]->isEditing());

    // A field outside any group only ends its edit.
    auto lone = field("x");
    lone->focus();
    key(*lone, plain(Key::Tab));
    EXPECT_FALSE(lone->isEditing());
}

TEST_F(TextArrayTest, UniqueValuesShowTheirLabelWhileIdle) {
    auto t = field("-1", TextArray::Format().addUniqueValue("-1", "Off").setSize({20, 30}));
    EXPECT_EQ(t->getDisplayLine().getText(), "Off");
    // The 6 is 3 px of padding on both sides of the text; the configured 20 is only a minimum.
    EXPECT_FLOAT_EQ(t->getBoxRect().getWidth(), std::max(20.0f, gm::Draw::measureText("Off", 13).x + 6))
        << "the box follows the label";
    // Editing works on the stored value, so the label gives way to "-1" and returns once the edit
    // ends.
    t->focus();
    EXPECT_EQ(t->getDisplayLine().getText(), "-1");
    key(*t, plain(Key::Return));
    EXPECT_EQ(t->getDisplayLine().getText(), "Off");
    // No pair matches "5", so the value is shown as it is.
    t->setText("5");
    EXPECT_EQ(t->getDisplayLine().getText(), "5");

    // The first matching pair wins.
    auto two = field("0", TextArray::Format().addUniqueValue("0", "None").addUniqueValue("0", "Zero"));
    EXPECT_EQ(two->getDisplayLine().getText(), "None");
}

TEST_F(TextArrayTest, TheBoxGrowsWithTheTextAndShrinksBack) {
    auto t = field("", TextArray::Format().setSize({40, 30}).setMaxLength(40).setUnitLabel("ms"));
    t->focus();
    for (char c : std::string("wwwwwwwwww"))
        key(*t, typed(uint32_t(c)));
    const float w = gm::Draw::measureText("wwwwwwwwww", 13).x;
    // Makes sure that the text really outgrows the configured 40 px; otherwise the next check
    // would say nothing about growth.
    ASSERT_GT(w + 3, 40.0f);
    // The unit label "ms" adds nothing to the width of the box.
    EXPECT_FLOAT_EQ(t->getBoxRect().getWidth(), w + 6);
    for (int i = 0; i < 10; ++i)
        key(*t, plain(Key::Backspace));
    EXPECT_FLOAT_EQ(t->getBoxRect().getWidth(), 40.0f);
}

TEST_F(TextArrayTest, LabelWidthMeasuresSpacesAsMarks) {
    auto t = field("", TextArray::Format().setLabel("a b").setLabelSpacing(10));
    // The space is measured as "!", so the expected width uses "a!b", and the label spacing of 10
    // is added once.
    EXPECT_FLOAT_EQ(t->getLabelWidth(), gm::Draw::measureText("a!b", 13).x + 10);
    // The field starts at x 10 and the text area follows the label; the text itself sits another 3
    // px further in.
    EXPECT_FLOAT_EQ(t->getTextOrigin().x, 10 + t->getLabelWidth());
    EXPECT_FLOAT_EQ(t->getTextPos().x, t->getTextOrigin().x + 3);
}

TEST_F(TextArrayTest, MouseClickDragAndDoubleClick) {
    int ends = 0;
    auto t = field("hello world", TextArray::Format().setMaxLength(20));
    t->onEditEnd = [&] { ++ends; };
    const float y = t->getBoxScreenRect().y1 + 5;
    // The x position of the gap between "hello" and the space, which is caret index 5.
    const float afterHello = t->cursorXAt(0) + TextArray::measureText("hello").x;

    // Events carry whole pixels, so the press lands within one pixel of the gap, on either side of
    // it.
    auto down = pressAt(int(afterHello + 0.4f), int(y));
    t->mouseDown(down);
    EXPECT_TRUE(down.isHandled());
    EXPECT_TRUE(t->isEditing());
    EXPECT_EQ(t->getCursor(), 5);
    EXPECT_EQ(gm::Focusable::focusedId, t->getFocusId());

    auto drag = dragTo(int(t->cursorXAt(0)), int(y));
    t->mouseDrag(drag);
    // The press fixed the start at 5 and the drag carries the end to 0, so a selection made
    // leftwards stays reversed.
    EXPECT_EQ(t->getSelectionStart(), 5);
    EXPECT_EQ(t->getSelectionEnd(), 0);
    EXPECT_EQ(t->getCursor(), 5) << "dragging moves the selection end, not the caret";

    gm::MouseEvent twice = mouseAt(int(afterHello), int(y), platform::MouseEvent::Left);
    t->mouseDoubleClick(twice);
    EXPECT_EQ(t->getSelectionStart(), 0);
    // A double click selects all 11 characters, not just the word under the mouse.
    EXPECT_EQ(t->getSelectionEnd(), 11);

    // A click elsewhere commits, even one another component took.
    auto elsewhere = handled(pressAt(390, 290));
    t->mouseDown(elsewhere);
    EXPECT_FALSE(t->isEditing());
    EXPECT_EQ(ends, 1);

    // A click inside a field already taken does not start an edit.
    auto taken = handled(pressAt(int(afterHello), int(y)));
    t->mouseDown(taken);
    EXPECT_FALSE(t->isEditing());
}

TEST_F(TextArrayTest, HoverSetsTheTextCursorAndTheTooltip) {
    // The label gives the field an area outside its box, which the second move needs.
    auto t = field("x", TextArray::Format().setTooltip("Name").setLabel("Label"));
    const gm::Rectf box = t->getBoxScreenRect();
    moveTo(*t, int(box.x1 + 2), int(box.y1 + 2));
    EXPECT_EQ(gm::Cursor::getKind(), gm::cursorText);
    EXPECT_TRUE(t->isHovering());
    EXPECT_EQ(gm::Cursor::getTooltipText(), "Name");
    moveTo(*t, int(t->getRect().x1 + 1), int(box.y1 + 2)); // over the label
    // Leaving the box for the label brings back the system cursor, although the mouse is still
    // inside the field's whole rectangle.
    EXPECT_EQ(gm::Cursor::getKind(), gm::cursorSystem);
    EXPECT_FALSE(t->isHovering());
}

TEST_F(TextArrayTest, CaretBlinkRequestsRedrawsOnlyWhileEditing) {
    auto t = field("x");
    // Clears the request left from setting up the field, so the check below sees only the effect
    // of the blink.
    t->newRender();
    for (int i = 0; i < 20; ++i)
        gm::stepBlinkCounter();
    t->update();
    EXPECT_FALSE(t->newRender()) << "an idle field ignores the blink";
    t->focus();
    t->update();
    // Starting the edit may ask for a redraw by itself; that request is used up here, so the last
    // check can only come from the blink.
    t->newRender();
    for (int i = 0; i < 20; ++i)
        gm::stepBlinkCounter();
    t->update();
    EXPECT_TRUE(t->newRender());
}

TEST_F(TextArrayTest, DrawsTheSelectionAndTheCaretWhileEditing) {
    Screen screen(260, 60);
    auto t = field("WWWW", TextArray::Format().setSize({200, 30}));
    t->focus();
    // Fixes the blink phase, so the frame does not depend on how far the shared counter has run.
    gm::blinkOn = true;
    auto frame = screen.frame([&] { t->draw(); });
    // This row runs through the letters, so some of its pixels show text instead of the selection;
    // one matching pixel is therefore enough.
    const int selY = int(t->getTextPos().y) - 6;
    // The selection under the text: some pixel of the row carries the selection blue.
    bool blue = false;
    // Stays strictly between the text positions 0 and 4, the selected range after focus().
    for (int x = int(t->cursorXAt(0)) + 1; x < int(t->cursorXAt(4)); ++x)
        blue = blue || pixelNear(frame, x, selY, toRgba({0, 0.4765f, 0.7968f, 1}), 3);
    EXPECT_TRUE(blue);
    // Beyond the text the box keeps its background.
    EXPECT_TRUE(pixelNear(frame, int(t->cursorXAt(4)) + 20, selY, toRgba({0.08f, 0.08f, 0.08f, 1}), 3));
}
