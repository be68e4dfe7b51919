// Dragging track headers through the composition's events: reordering and Cmd-duplicating the
// selected groups, the drop positions, the distance and hold thresholds, the cursor, cancel, the
// undo step of a drop, the order in a saved project and the drop line on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TrackHeaderTestSupport.h"
#include "UiGlTest.h"
#include "core/Globals.h"
#include "model/History.h"
#include "model/PreviewSettings.h"
#include "platform/JsonTree.h"
#include "project/LoadControl.h"
#include "project/ProjectDocument.h"
#include "support/GlDrawEnvironment.h"
#include "support/TestSupport.h"
#include "timeline/TrackHeaderEditor.h"
#include "core/Draw.h"

using namespace gm;
using namespace timelinetest;
namespace Key = platform::Key;
namespace Mod = platform::Mod;

namespace {

class HeaderMovingTest : public HeaderTest {
protected:
    // Selects the groups by clicks, as the user would.
    void selectByClicks(const std::vector<int>& indices) {
        // The first click is plain and replaces whatever was selected; the later ones hold Cmd to
        // add. An index must not appear twice, because a Cmd click on a selected header removes it
        // again.
        bool first = true;
        for (int i : indices) {
            click(nameAt(i), first ? 0u : unsigned(Mod::Cmd));
            first = false;
        }
    }
    // A point at the top edge of group i (i == count: the bottom edge of the last group).
    glm::vec2 edge(int i, float dy = 0.0f) const {
        const std::vector<TrackGroupRef>& groups = list->getGroups(false);
        // Any index past the last group gives the bottom edge of the last one. There must be at
        // least one group, since back() on an empty vector is undefined.
        const float y = size_t(i) < groups.size() ? groups[size_t(i)]->getBounds().y1 : groups.back()->getBounds().y2;
        return {500.0f, y + dy};
    }
    // Press on the header of `from`, drag in steps to `to`, release there.
    void dragHeader(int from, glm::vec2 to, unsigned mods = 0) {
        const glm::vec2 start = nameAt(from);
        down(start, mods);
        // 30 px is beyond both drag distances, 10 px for a selected and 20 px for an unselected
        // header. The drag has therefore begun before the mouse goes to the target, even when the
        // target lies close to the press.
        dragTo(start + glm::vec2(0.0f, 30.0f), mods);
        dragTo(to, mods);
        up(to, mods);
    }
};

// The drop edge counts positions in the order before the drop: 0 is the top of the first group,
// and the number of groups is the bottom of the last. The header dragged is the last one in
// selectedGroups.
struct HeaderDropCase {
    const char* what;
    std::vector<std::string> names;
    std::vector<int> selectedGroups;
    int dropEdge;
    float offset; // from the edge, in px
    unsigned mods;
    std::string order, selection;
};

} // namespace

TEST_F(HeaderMovingTest, ADropMovesOrCopiesTheSelectedGroups) {
    const unsigned cmd = Mod::Cmd;
    // A move takes the selected groups out and puts them together at the drop edge: with A B C D,
    // A and C selected and edge 3, B and D remain and A C goes in before D, giving B A C D. A copy
    // leaves the sources in place: with A B C and edge 1, the new A C goes in after the first A,
    // giving A A C B C. An edge catches the mouse up to 14 px away, and at 15 px there is no drop.
    const HeaderDropCase cases[] = {
        {"past the lower neighbour to the last bottom edge", {"A", "B", "C"}, {0}, 3, 0, 0, "B C A", "A/A"},
        {"to the top edge of the last group", {"A", "B", "C"}, {0}, 2, 0, 0, "B A C", "A/A"},
        {"14 px from an edge still counts", {"A", "B", "C"}, {0}, 2, -14, 0, "B A C", "A/A"},
        {"upwards to the first top edge", {"A", "B", "C"}, {2}, 0, 0, 0, "C A B", "C/C"},
        {"a selection keeps its order and closes up", {"A", "B", "C", "D"}, {0, 2}, 3, 0, 0, "B A C D", "AC/C"},
        {"dropped where it stands", {"A", "B", "C"}, {1}, 1, 0, 0, "A B C", "B/B"},
        {"15 px from every edge drops nothing", {"A", "B", "C"}, {0}, 2, 15, 0, "A B C", "A/A"},
        {"Cmd duplicates at the drop position", {"A", "B", "C"}, {0}, 3, 0, cmd, "A B C A", "A/A"},
        {"Cmd duplicates a selection in order", {"A", "B", "C"}, {0, 2}, 1, 0, cmd, "A A C B C", "AC/C"},
    };
    for (const HeaderDropCase& c : cases) {
        SCOPED_TRACE(c.what);
        list->clearGroups();
        addGroups(c.names);
        selectByClicks(c.selectedGroups);
        // Copied into a vector of its own, so it still holds the original groups after the drop
        // has changed the list. The copies are told from them by pointer, since both have the same
        // names.
        const std::vector<TrackGroupRef> sources = list->getGroups(false);
        dragHeader(c.selectedGroups.back(), edge(c.dropEdge, c.offset), c.mods);
        EXPECT_EQ(order(), c.order);
        EXPECT_EQ(selected(), c.selection);
        EXPECT_FALSE(moving()->isActive());
        EXPECT_FALSE(moving()->isDragging());
        // -1 means that there is no drop position. A finished drag must leave none behind, nor the
        // drag cursor.
        EXPECT_EQ(moving()->getDropIndex(), -1);
        EXPECT_EQ(Cursor::getKind(), cursorSystem);
        if (c.mods & Mod::Cmd) {
            // The sources stay unselected; the selected groups are new ones with copied lanes.
            for (const TrackGroupRef& g : sources) EXPECT_FALSE(g->isSelected());
            for (const TrackGroupRef& g : list->getSelectedGroups()) {
                EXPECT_TRUE(std::find(sources.begin(), sources.end(), g) == sources.end());
                EXPECT_EQ(g->getTrackCount(), 1);
            }
        }
    }
}

TEST_F(HeaderMovingTest, ADragLeavingTheViewDropsAtTheLastPositionInside) {
    addGroups({"A", "B", "C"});
    selectByClicks({0});
    const glm::vec2 start = nameAt(0);
    down(start);
    dragTo(edge(3));
    EXPECT_EQ(moving()->getDropIndex(), 3);
    // 50 px below the view is out of reach of every edge, yet the index must not fall back to -1.
    // The release out there then drops A at position 3, behind C.
    dragTo({500.0f, view.y2 + 50.0f});
    EXPECT_EQ(moving()->getDropIndex(), 3) << "outside the view the position stays";
    up({500.0f, view.y2 + 50.0f});
    EXPECT_EQ(order(), "B C A");
}

TEST_F(HeaderMovingTest, APressWithoutADragIsAClickAndAnEmptyDropIsNoEdit) {
    addGroups({"A", "B", "C"});
    selectByClicks({0, 1});
    History history;
    history.setup(list);
    // Taken after the clicks and the setup, so that only what happens from here on adds steps.
    const int steps = history.getUndoCount();
    // Dragging a header and then deselecting everything before the release.
    down(nameAt(0));
    dragTo(edge(3));
    // Takes the groups away from under a running drag. The release is still consumed, but there is
    // nothing left to move.
    list->deselectAllGroups();
    EXPECT_TRUE(up(edge(3)));
    EXPECT_EQ(order(), "A B C");
    history.noteChanges();
    history.update();
    EXPECT_EQ(history.getUndoCount(), steps + 1) << "the deselection alone";
    drainEvents();
    // The check for changes runs once more after the queued events are drained, and still must not
    // mark the list as modified: a selection change alone is no edit of the project.
    list->checkChanges();
    EXPECT_FALSE(list->isModified());
}

// A single drag event after the press, described by how far it went and how long the button was
// held. Either may start the drag.
struct ThresholdCase {
    const char* what;
    bool pressSelected;
    float distance; // straight down from the press, px
    double held;    // seconds between the press and the drag event
    bool drags;
};

TEST_F(HeaderMovingTest, TheDragStartsPastTheDistanceOrAfterHalfASecond) {
    // Both limits are exclusive: exactly 20 px, 10 px or 0.5 s do not start a drag, while 21 px,
    // 11 px or 0.5001 s do. The last case moves 0 px, so after a long hold any drag event is
    // enough.
    const ThresholdCase cases[] = {
        {"unselected: 20 px is not enough", false, 20, 0.0, false},
        {"unselected: 21 px starts", false, 21, 0.0, true},
        {"selected: 10 px is not enough", true, 10, 0.0, false},
        {"selected: 11 px starts", true, 11, 0.0, true},
        {"half a second is not enough", true, 1, 0.5, false},
        {"held longer than half a second starts with any move", true, 1, 0.5001, true},
        {"held long, unselected", false, 0, 2.0, true},
    };
    for (const ThresholdCase& c : cases) {
        SCOPED_TRACE(c.what);
        list->clearGroups();
        addGroups({"A", "B"});
        // No group may be selected at this point, or the unselected cases would get the shorter
        // distance of a selected header.
        list->deselectAllGroups();
        if (c.pressSelected) click(nameAt(0));
        const glm::vec2 start = nameAt(0);
        down(start);
        // Advances the test's own clock instead of waiting, so that 0.5 and 0.5001 seconds can be
        // told apart exactly.
        now += c.held;
        EXPECT_TRUE(dragTo(start + glm::vec2(0.0f, c.distance))) << "taken also before the drag starts";
        EXPECT_EQ(moving()->isDragging(), c.drags);
        EXPECT_EQ(Cursor::getKind(), c.drags ? cursorDragTrack : cursorSystem);
        // Ends the press, whether or not a drag began, before the next case replaces the groups.
        up(start + glm::vec2(0.0f, c.distance));
    }
}

TEST_F(HeaderMovingTest, CmdSwitchesTheCursorAndTheModeWhileDragging) {
    addGroups({"A", "B", "C"});
    selectByClicks({0});
    down(nameAt(0));
    dragTo(edge(3));
    EXPECT_EQ(Cursor::getKind(), cursorDragTrack);
    // The mouse stays still here: the key event alone must switch the mode and the cursor, and
    // releasing the key must switch them back.
    platform::KeyEvent cmdDown = key(Key::LCmd, Mod::Cmd);
    composition->keyDown(cmdDown);
    EXPECT_EQ(Cursor::getKind(), cursorDragTrackCopy);
    EXPECT_TRUE(moving()->isCopyMode());
    platform::KeyEvent cmdUp = key(Key::LCmd, 0);
    composition->keyUp(cmdUp);
    EXPECT_EQ(Cursor::getKind(), cursorDragTrack);
    composition->keyDown(cmdDown);
    // Released with Cmd held, the drop copies: A stays first and a new A follows C.
    up(edge(3), Mod::Cmd);
    EXPECT_EQ(order(), "A B C A");
}

TEST_F(HeaderMovingTest, EscapeEndsTheDragWithoutADrop) {
    addGroups({"A", "B", "C"});
    selectByClicks({0});
    down(nameAt(0));
    dragTo(edge(3));
    EXPECT_TRUE(keyPress(Key::Escape));
    EXPECT_FALSE(moving()->isActive());
    // Escape has already ended the drag, so the release over a valid drop edge must change
    // nothing.
    up(edge(3));
    EXPECT_EQ(order(), "A B C");
    EXPECT_FALSE(keyPress(Key::Escape)) << "nothing left to cancel";
}

TEST_F(HeaderMovingTest, EachDropIsOneUndoStep) {
    addGroups({"A", "B", "C"});
    History history;
    history.setup(list);
    selectByClicks({0});
    history.noteChanges(); // after every release
    history.update();
    // Counted after the selecting click has been recorded, so the expected numbers cover only the
    // two drops.
    const int steps = history.getUndoCount();
    dragHeader(0, edge(3));
    history.noteChanges();
    history.update();
    // A second update without new changes must not add another step for the same drop.
    history.update();
    EXPECT_EQ(history.getUndoCount(), steps + 1);
    // After the first drop the order is B C A, so header 2 is A, still selected. Copying it to
    // edge 0 gives A B C A.
    dragHeader(2, edge(0), Mod::Cmd);
    history.noteChanges();
    history.update();
    EXPECT_EQ(order(), "A B C A");
    EXPECT_EQ(history.getUndoCount(), steps + 2);
    // The steps come back one at a time, last first: the first undo removes the copy, the second
    // puts A back in front.
    history.requestUndo();
    history.update();
    EXPECT_EQ(order(), "B C A");
    history.requestUndo();
    history.update();
    EXPECT_EQ(order(), "A B C");
}

TEST_F(HeaderMovingTest, TheSavedProjectKeepsTheDroppedOrder) {
    lwtest::TempDir temp;
    tempDir = temp.path();
    addGroups({"A", "B", "C", "D"});
    // A name with a two-byte letter, so the file must also carry text beyond ASCII unchanged.
    group(1)->setName("B\xC3\xA4");
    selectByClicks({0, 2});
    dragHeader(2, edge(4));
    ASSERT_EQ(order(), "B\xC3\xA4 D A C");
    // After the first drop index 2 is A, and A and C are still selected. Edge 1 lies below the
    // first group, so the copies of both go in between it and D.
    dragHeader(2, edge(1), Mod::Cmd);
    ASSERT_EQ(order(), "B\xC3\xA4 A C D A C");

    auto preview = std::make_shared<PreviewSettings>();
    ProjectDocument writer(list, preview, std::make_shared<LoadControl>());
    const std::filesystem::path written = writer.writeProjectJson(temp.path() / "show.gm3", writer.getProjectData());
    ASSERT_FALSE(written.empty());

    // The second list gets rectangles of its own, declared before it so that they outlive it.
    // Nothing from the first list can then help the order along: it has to come from the file.
    Rectf area{0, 0, 800, 400}, otherView{0, 0, 800, 400};
    auto reopened = std::make_shared<TrackList>();
    reopened->setup(&area, &otherView);
    ProjectDocument reader(reopened, preview, std::make_shared<LoadControl>());
    ASSERT_TRUE(reader.readOpen(platform::JsonTree::parse(lwtest::readFile(written)), temp.path()));
    std::string names;
    // Adds a space before each name except the first, when the string is still empty.
    for (const TrackGroupRef& g : reopened->getGroups(true)) names += (names.empty() ? "" : " ") + g->getName();
    EXPECT_EQ(names, "B\xC3\xA4 A C D A C");
    tempDir.clear();
}

class HeaderMovingGlTest : public HeaderMovingTest {
protected:
    // Runs after the fixture's constructors, so screen already exists when the backend is
    // installed.
    void SetUp() override { lwtest::useInstalledGlDrawBackend(); }
    void TearDown() override { lwtest::unwindDrawStack(); }

    platform::Surface8u frame() {
        // The flush between the two parts sends the composition's drawing out before the
        // overlay's, so the overlay ends up on top.
        return screen.frame([this] {
            composition->draw();
            Draw::flush();
            composition->drawOverlay();
            Draw::flush();
        });
    }
    // The smallest of the three channels, so only white and light grey score high. Pure red has
    // one channel at 255 and still gives 0.
    static int brightness(const lwtest::Rgba& p) { return std::min(p.r, std::min(p.g, p.b)); }

    lwtest::Screen screen{1016, 466};
};

TEST_F(HeaderMovingGlTest, TheDropLineCrossesTheViewAtTheDropPositionWhileDragging) {
    addGroups({"A", "B", "C"});
    selectByClicks({0});
    down(nameAt(0));
    // 5 px below the edge is close enough to pick position 2 but not on the line itself. The
    // pixels are read at the edge, which shows that the line marks the drop position and not the
    // mouse.
    dragTo(edge(2, 5.0f));
    ASSERT_EQ(moving()->getDropIndex(), 2);
    const int y = int(edge(2).y);
    const platform::Surface8u dragging = frame();
    for (int x : {int(view.x1) + 2, 500, int(view.x2) - 2}) {
        SCOPED_TRACE(x);
        // White at alpha 0.8 gives 0.8 * 255 = 204 even over black, so 190 leaves some room for
        // rounding.
        EXPECT_GT(brightness(lwtest::pixelAt(dragging, x, y)), 190) << "white at alpha 0.8";
        EXPECT_LT(brightness(lwtest::pixelAt(dragging, x, y - 6)), 120) << "the lane above";
    }
    up(edge(2, 5.0f));
    const platform::Surface8u dropped = frame();
    // Measured again after the drop, since the bounds belong to the new order: edge 1 is now the
    // top of A.
    const int yAfter = int(edge(1).y); // A dropped between B and C
    EXPECT_EQ(order(), "B A C");
    EXPECT_LT(brightness(lwtest::pixelAt(dropped, 500, yAfter)), 120) << "no line once dropped";
}

TEST_F(HeaderMovingGlTest, AnEditedHeaderShowsTheFieldBoxWithAWhiteBorder) {
    addGroups({"A", "B"});
    const Rectf before = header(1).getRect();
    // Taken before the double click, so the same border pixel can be compared without and with the
    // editor.
    const platform::Surface8u idle = frame();
    doubleClick(nameAt(1));
    const platform::Surface8u editing = frame();
    const Rectf box = static_cast<TrackHeaderEditor*>(header(1).getEditor())->getNameField().getBoxScreenRect();
    EXPECT_FLOAT_EQ(box.x1, before.x1 + 31.0f);
    const int midY = int((box.y1 + box.y2) / 2.0f);
    EXPECT_LT(brightness(lwtest::pixelAt(idle, int(box.x1), midY)), 120) << "no border outside editing";
    EXPECT_GT(brightness(lwtest::pixelAt(editing, int(box.x1), midY)), 240) << "the white border";
    // 0.159 * 255 is about 41 in each channel, compared with a tolerance of 3. The point is 4 px
    // inside the right border, where the single selected letter does not reach.
    EXPECT_TRUE(lwtest::pixelNear(editing, int(box.x2) - 4, midY, lwtest::toRgba(ColorA(0.159f, 0.159f, 0.159f, 1.0f)), 3))
        << "the focused background right of the selected text";
}
