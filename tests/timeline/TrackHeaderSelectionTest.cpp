// Selecting track groups by clicks on their headers, through the composition's events: plain,
// Cmd and Shift clicks on unselected and selected headers, the anchor, lane presses, the right
// button and the track options panel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TrackHeaderTestSupport.h"
#include "core/Actions.h"

using namespace gm;
using namespace timelinetest;
namespace Mod = platform::Mod;

namespace {

class HeaderSelectionTest : public HeaderTest {};

// A press (and release) on a header, or in a group's lane.
struct HeaderClick {
    int group;
    // The defaults make {1} a plain press on the second group's header.
    unsigned mods = 0;
    bool lane = false;
};

// The selection is checked twice, at the press and at the release, because a selected header
// changes it only at the release. In the expected texts the letters before the slash are the
// selected groups, and a - after it means none. The anchor is the index after the release.
struct SelectionCase {
    const char* what;
    std::vector<HeaderClick> before; // whole clicks that set the scene
    HeaderClick press;
    std::string atPress, atRelease;
    int anchor;
};

// The keys are static because the callback stays registered after a test ends and captures
// nothing. The second static runs the registration once, however often the function is called;
// otherwise each press would be recorded several times. Tests clear the list before use.
std::vector<int>& optionKeys() {
    static std::vector<int> keys;
    static const bool registered = [] {
        showOptionsAction.registerCallback([](ElementType key) { keys.push_back(int(key)); });
        return true;
    }();
    (void)registered;
    return keys;
}

} // namespace

TEST_F(HeaderSelectionTest, ClicksOnHeadersFollowTheTable) {
    const unsigned cmd = Mod::Cmd, shift = Mod::Shift;
    // With A, B and C selected, a plain press on B changes nothing yet, so a drag could still take
    // all three; the release then leaves B alone. A Shift click spans from the anchor and leaves
    // it in place: with the anchor at A and C reached before, Shift on B shrinks the range to A
    // and B. After a press in C's lane the anchor is 2, so Shift on B gives B and C.
    const SelectionCase cases[] = {
        {"plain click on an unselected header", {}, {1}, "B/B", "B/B", 1},
        {"Cmd adds an unselected group", {{0}}, {2, cmd}, "AC/C", "AC/C", 2},
        {"Shift selects the range from the anchor", {{0}}, {2, shift}, "ABC/C", "ABC/C", 0},
        {"Shift without an anchor is a plain click", {}, {1, shift}, "B/B", "B/B", 1},
        {"a selected header decides at the release", {{0}, {1, cmd}, {2, cmd}}, {1}, "ABC/C", "B/B", 1},
        {"Cmd on a selected header removes it at the release", {{0}, {1, cmd}}, {1, cmd}, "AB/B", "A/-", 1},
        {"Shift on a selected header keeps the anchor", {{0}, {2, shift}}, {1, shift}, "ABC/C", "AB/B", 0},
        {"Shift on the anchor's own header selects it alone", {{1}}, {1, shift}, "B/B", "B/B", 1},
        {"Cmd on the only selected group leaves none", {{0}}, {0, cmd}, "A/A", "/-", 0},
        {"a lane press moves the anchor", {{0}, {2, 0, true}}, {1, shift}, "BC/B", "BC/B", 2},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        list->clearGroups();
        addGroups({"A", "B", "C", "D"});
        list->deselectAllGroups();
        list->modifyGroups([](std::vector<TrackGroupRef>&) {}); // the anchor follows: none active
        ASSERT_EQ(selection()->getAnchorIndex(), -1);
        // Whole clicks, so selected headers also get the release at which they act.
        for (const HeaderClick& b : c.before) click(b.lane ? laneAt(b.group) : nameAt(b.group), b.mods);
        const glm::vec2 at = c.press.lane ? laneAt(c.press.group) : nameAt(c.press.group);
        // Read before the press, which may itself select the group.
        const bool wasSelected = group(c.press.group)->isSelected();
        EXPECT_TRUE(down(at, c.press.mods));
        EXPECT_EQ(selected(), c.atPress);
        // Only a press on a selected header keeps the manager for the release.
        EXPECT_EQ(up(at, c.press.mods), wasSelected);
        EXPECT_EQ(selected(), c.atRelease);
        EXPECT_EQ(selection()->getAnchorIndex(), c.anchor);
        EXPECT_FALSE(selection()->isActive());
    }
}

TEST_F(HeaderSelectionTest, APressOnAHeaderShowsTheTrackPanelAndArmsTheDrag) {
    addGroups({"A", "B"});
    list->deselectAllGroups();
    optionKeys().clear();
    down(nameAt(1));
    // Exactly one entry: the press asks for the panel once.
    EXPECT_EQ(optionKeys(), std::vector<int>{1000});
    EXPECT_TRUE(moving()->isActive());
    EXPECT_FLOAT_EQ(moving()->getThreshold(), 20.0f) << "an unselected header";
    up(nameAt(1));
    // The first click has selected B, so the same header now needs only half the distance to start
    // a drag.
    down(nameAt(1));
    EXPECT_FLOAT_EQ(moving()->getThreshold(), 10.0f) << "a selected header";
    up(nameAt(1));
    EXPECT_FALSE(moving()->isActive());
}

TEST_F(HeaderSelectionTest, TheRightButtonAndLanePressesChangeNoSelection) {
    addGroups({"A", "B"});
    click(nameAt(0));
    platform::MouseEvent right = mouse(nameAt(1).x, nameAt(1).y, 0, platform::MouseEvent::Right,
                                       platform::MouseEvent::Right);
    composition->mouseDown(right);
    EXPECT_FALSE(right.isHandled());
    // Only the header managers: the element managers' own click selection would act here.
    for (int slot = int(ManagerSlot::elementPlacement); slot < int(ManagerSlot::count); ++slot)
        composition->setManager(ManagerSlot(slot), nullptr);
    EXPECT_FALSE(down(laneAt(1))) << "the element managers take lane presses";
    up(laneAt(1));
    EXPECT_EQ(selected(), "A/A");
    // The selection is still A, but the lane press has moved the anchor to B, from where a later
    // Shift click would span.
    EXPECT_EQ(selection()->getAnchorIndex(), 1);
}

TEST_F(HeaderSelectionTest, AfterAGroupChangeTheAnchorIsTheActiveGroup) {
    addGroups({"A", "B", "C"});
    click(nameAt(0));
    click(nameAt(2), Mod::Cmd);
    ASSERT_EQ(selection()->getAnchorIndex(), 2);
    // The anchor is an index, so it has to be found again when groups change places: C was active
    // at 2 and is now at 0.
    list->modifyGroups([](std::vector<TrackGroupRef>& groups) { std::swap(groups[0], groups[2]); });
    EXPECT_EQ(order(), "C B A");
    EXPECT_EQ(selection()->getAnchorIndex(), 0);
    list->deselectAllGroups();
    // A change that does nothing still makes the anchor look for the active group. After the
    // deselection there is none, which gives -1.
    list->modifyGroups([](std::vector<TrackGroupRef>&) {});
    EXPECT_EQ(selection()->getAnchorIndex(), -1);
}
