// Renaming track groups in their headers through the composition's events: double click, typing,
// Tab and Shift+Tab through the headers, Return, Escape and a press elsewhere; the width of a
// header and the shortened display of long names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TrackHeaderTestSupport.h"
#include "core/Draw.h"
#include "core/DrawBackend.h"
#include "core/EventCodes.h"
#include "model/History.h"
#include "timeline/TrackHeaderEditor.h"

using namespace gm;
using namespace timelinetest;
namespace Key = platform::Key;
namespace Mod = platform::Mod;

namespace {

// Adds nothing to the shared fixture, but gives these tests a suite name of their own.
class HeaderEditingTest : public HeaderTest {};

// Measures as the headless estimate does, except for the texts given exact widths.
class MeasuringDraw : public DrawBackend {
public:
    // Searched from the front, so the first entry for a text wins. Texts without an entry get the
    // estimate.
    std::vector<std::pair<std::string, float>> widths;
    glm::vec2 measureText(const std::string& text, float size) override {
        for (const auto& w : widths)
            if (w.first == text) return {w.second, 1.2f * size};
        // The estimate counts bytes, not characters: a two-byte letter is taken as twice as wide
        // as an ASCII one.
        return {0.55f * size * float(text.size()), 1.2f * size};
    }
};

// Restores the former backend when the scope ends, also when a failed ASSERT returns early. The
// backend passed in must outlive this object, so declare it first.
class ScopedBackend {
public:
    // The former backend is read in the initialiser, before the body replaces it.
    explicit ScopedBackend(DrawBackend& backend) : previous(Draw::getBackend()) { Draw::setBackend(&backend); }
    ~ScopedBackend() { Draw::setBackend(previous); }

private:
    DrawBackend* previous;
};

} // namespace

TEST_F(HeaderEditingTest, ADoubleClickOnTheNameStartsEditingTheWholeNameAllSelected) {
    addGroups({"Alpha", "Beta"});
    EXPECT_TRUE(doubleClick(nameAt(1)));
    ASSERT_EQ(editingIndex(), 1);
    TrackHeaderEditor* editor = static_cast<TrackHeaderEditor*>(header(1).getEditor());
    EXPECT_EQ(editor->getNameField().getText(), "Beta");
    EXPECT_EQ(editor->getNameField().getSelectionStart(), 0);
    // The selection ends at 4, the length of "Beta", so the first typed character replaces the
    // whole name.
    EXPECT_EQ(editor->getNameField().getSelectionEnd(), 4);
    EXPECT_EQ(Focusable::focusedId, header(1).getFocusId());
    EXPECT_EQ(countEvents(EventCode::selectFocusedTrack), 0) << "only keyboard focus asks to select the group";
    // An edited header is no header for the selection: a press in its field moves the caret.
    EXPECT_TRUE(down(nameAt(1)));
    up(nameAt(1));
    EXPECT_EQ(editingIndex(), 1);
}

TEST_F(HeaderEditingTest, ADoubleClickOnTheLabelBoxDoesNotEdit) {
    addGroups({"Alpha"});
    doubleClick(labelAt(0));
    // -1 means that no header is being edited.
    EXPECT_EQ(editingIndex(), -1);
    EXPECT_EQ(header(0).getDisplayedName(), "Alpha");
}

// One way of ending a rename of the groups A, B and C. The expected names are all group names in
// order, joined by spaces, and editingAfter is the index of the header edited next, or -1 for
// none.
struct RenameCase {
    const char* what;
    int start;       // header double-clicked
    std::string typed;
    int key;         // the key that ends the typing
    unsigned mods;
    std::string names;
    int editingAfter;
    int selectRequests; // EventCode::selectFocusedTrack posted
    bool keyHandled;
};

TEST_F(HeaderEditingTest, KeysCommitCancelAndWalkThroughTheHeaders) {
    const RenameCase cases[] = {
        {"Return commits", 1, "Bee", Key::Return, 0, "A Bee C", -1, 0, true},
        {"the keypad's Enter commits too", 1, "Bee", Key::KpEnter, 0, "A Bee C", -1, 0, true},
        {"Escape restores the stored name", 1, "Bee", Key::Escape, 0, "A B C", -1, 0, true},
        {"Tab commits and edits the next header", 0, "Ay", Key::Tab, 0, "Ay B C", 1, 1, true},
        {"Tab in the last header wraps to the first", 2, "Sea", Key::Tab, 0, "A B Sea", 0, 1, true},
        {"Shift+Tab edits the previous header", 2, "Sea", Key::Tab, Mod::Shift, "A B Sea", 1, 1, true},
        {"Shift+Tab in the first header wraps to the last", 0, "Ay", Key::Tab, Mod::Shift, "Ay B C", 2, 1, true},
    };
    for (const RenameCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from three new groups, since the case before has renamed some of them.
        list->clearGroups();
        addGroups({"A", "B", "C"});
        doubleClick(nameAt(c.start));
        ASSERT_EQ(editingIndex(), c.start);
        type(c.typed);
        EXPECT_EQ(header(c.start).getDisplayedName(), c.typed);
        // While typing, only the header shows the new text. The stored name is still the letter at
        // the start index: for start 2 it is 'A' + 2, which is "C".
        EXPECT_EQ(group(c.start)->getName(), std::string(1, char('A' + c.start))) << "stored only at the commit";
        // Empties the queue so that the count below covers only what the ending key posts, not the
        // double click or the typing.
        drainEvents();
        EXPECT_EQ(keyPress(c.key, c.mods), c.keyHandled);
        EXPECT_EQ(order(), c.names);
        EXPECT_EQ(editingIndex(), c.editingAfter);
        EXPECT_EQ(countEvents(EventCode::selectFocusedTrack), c.selectRequests);
        // For the Tab cases the walk has opened another editor, and the case has to finish that
        // edit too. With start 0 and Tab, header 1 is open, and typing Z and Return names group 1
        // "Z".
        if (c.editingAfter >= 0) {
            // The next header edits its whole name, all selected: typing replaces it.
            EXPECT_EQ(Focusable::focusedId, header(c.editingAfter).getFocusId());
            type("Z");
            keyPress(Key::Return);
            EXPECT_EQ(group(c.editingAfter)->getName(), "Z");
        }
        // Holds for both kinds of case: Return and Escape ended the edit directly, the Tab cases
        // through the second Return.
        EXPECT_EQ(editingIndex(), -1);
        EXPECT_EQ(Focusable::focusedId, -1) << "the timeline's keyboard commands work again";
    }
}

TEST_F(HeaderEditingTest, TypedKeysStopAtTheEditedHeaderAndEscapeWithoutAnEditPassesOn) {
    addGroups({"A", "B"});
    EXPECT_FALSE(keyPress(Key::Escape)) << "nothing to cancel: later managers get the key";
    EXPECT_FALSE(keyPress('x', 0, 'x'));
    doubleClick(nameAt(0));
    EXPECT_TRUE(keyPress('x', 0, 'x')) << "typing is consumed while a name is edited";
    // The double click selected the whole "A", so the typed x replaced it. One Backspace is
    // therefore enough to leave an empty field.
    EXPECT_TRUE(keyPress(Key::Backspace));
    EXPECT_EQ(header(0).getDisplayedName(), "");
    EXPECT_EQ(header(1).getDisplayedName(), "B");
}

TEST_F(HeaderEditingTest, APressOnAnotherHeaderCommitsAndSelectsThatGroup) {
    addGroups({"A", "B", "C"});
    doubleClick(nameAt(0));
    type("First");
    // One press does two things: it commits "First" to group A, and it selects group C. Losing
    // either would show in the order or in the selection below.
    click(nameAt(2));
    EXPECT_EQ(order(), "First B C");
    EXPECT_EQ(editingIndex(), -1);
    EXPECT_EQ(selected(), "C/C");
    EXPECT_EQ(Focusable::focusedId, -1);
}

TEST_F(HeaderEditingTest, ARenameIsOneUndoStepAtTheNextKeyRelease) {
    addGroups({"A", "B"});
    History history;
    history.setup(list);
    doubleClick(nameAt(0));
    // Recording the state after the double click keeps its selection change out of the rename's
    // step, so the count taken below is a proper starting point.
    history.noteChanges(); // the application notes changes after every release
    history.update();
    const int before = history.getUndoCount();
    type("New");
    keyPress(Key::Return);
    history.noteChanges();
    history.update();
    EXPECT_EQ(history.getUndoCount(), before + 1);
    // The request is followed by an update before the result is checked, as the application's loop
    // would do it.
    history.requestUndo();
    history.update();
    EXPECT_EQ(order(), "A B");
}

TEST_F(HeaderEditingTest, HoverFollowsTheMouseAndIsTakenOnlyOverAHeader) {
    addGroups({"A", "B"});
    EXPECT_TRUE(moveTo(nameAt(0)));
    EXPECT_TRUE(header(0).isHovered());
    EXPECT_FALSE(header(1).isHovered());
    // Over a lane the move is not taken, so others can react to it, yet the header left behind
    // must still drop its hover state.
    EXPECT_FALSE(moveTo(laneAt(0)));
    EXPECT_FALSE(header(0).isHovered());
    // A text cursor the field left behind goes back to the arrow over the header.
    Cursor::setKind(cursorText);
    moveTo(labelAt(1));
    EXPECT_EQ(Cursor::getKind(), cursorSystem);
    EXPECT_TRUE(header(1).isHovered());
}

TEST_F(HeaderEditingTest, TheHeaderIs100PxUntilTheNameMeasures64Px) {
    MeasuringDraw measuring;
    measuring.widths = {{"abc", 63.9f}, {"abcd", 64.0f}, {"abcdefghij", 200.5f}};
    // Installed before the groups are made, so no header is measured with another backend. It is
    // declared after measuring and thus destroyed first, which puts the old backend back while
    // measuring still exists.
    ScopedBackend installed(measuring);
    addGroups({"A"});
    struct Case {
        std::string name;
        float width;
    };
    // The expected widths fit 100 px below a text width of 64, and from there the whole pixels
    // plus 37: 63.9 gives 100, 64.0 gives 64 + 37 = 101, and 200.5 gives 200 + 37 = 237. The cases
    // share one group, so "x" at the end also shows that a wide header shrinks back to 100.
    for (const Case& c : {Case{"abc", 100.0f}, Case{"abcd", 101.0f}, Case{"abcdefghij", 237.0f}, Case{"x", 100.0f}}) {
        SCOPED_TRACE(c.name);
        doubleClick(nameAt(0));
        type(c.name);
        EXPECT_FLOAT_EQ(header(0).getRect().getWidth(), c.width) << "while typing";
        keyPress(Key::Return);
        EXPECT_FLOAT_EQ(header(0).getRect().getWidth(), c.width) << "after the commit";
        EXPECT_FLOAT_EQ(header(0).getRect().getHeight(), 15.0f);
    }
}

struct ShortCase {
    const char* what;
    std::string name;
    std::string shown;
};

TEST_F(HeaderEditingTest, ACommittedNameShowsAtMost20BytesAndNeverHalfACharacter) {
    // The limit counts bytes and the cut falls between characters. An a and nine two-byte letters
    // take 19 bytes, and the tenth would cover bytes 20 and 21, so it goes whole. With abc and
    // three-byte signs, five signs end at byte 18 and the sixth would reach 21. With ab, the sixth
    // ends exactly at 20 and stays, and only the "!" is cut.
    const ShortCase cases[] = {
        {"20 bytes show whole", "abcdefghijklmnopqrst", "abcdefghijklmnopqrst"},
        {"21 bytes are cut to 20", "abcdefghijklmnopqrstu", "abcdefghijklmnopqrst..."},
        {"ten two-byte letters are 20 bytes", "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4",
         "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"},
        {"a two-byte letter over the 20th byte goes whole",
         "a\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4",
         "a\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4..."},
        {"a three-byte sign over the 20th byte goes whole",
         "abc\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC",
         "abc\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC..."},
        {"a sign ending at the 20th byte stays", "ab\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC!",
         "ab\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC..."},
    };
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(c.what);
        list->clearGroups();
        addGroups({"X"});
        group(0)->setName(c.name);
        EXPECT_EQ(header(0).getDisplayedName(), c.name) << "names set elsewhere show whole";
        doubleClick(nameAt(0));
        // Return without typing still commits, and the commit is what switches the header to the
        // shortened display.
        keyPress(Key::Return);
        EXPECT_EQ(header(0).getDisplayedName(), c.shown);
        // At most 20 bytes of the name plus the three dots.
        EXPECT_LE(c.shown.size(), 23u);
        EXPECT_EQ(group(0)->getName(), c.name) << "the stored name stays whole";
        // The next edit starts from the whole name; Escape shows it whole again.
        doubleClick(nameAt(0));
        EXPECT_EQ(header(0).getDisplayedName(), c.name);
        keyPress(Key::Escape);
        EXPECT_EQ(header(0).getDisplayedName(), c.name);
    }
}
