/*
 * Checks how the track list turns ranges, rectangles, clicks and commands into a selection, and
 * which element, lane and group become current as a result. The fixture builds two groups with
 * seven tagged elements, and expected results are mostly lists of tags: {1, 10, 11} means lane 0's
 * second element and both of lane 1. Selection calls set flags on elements, lanes and groups; the
 * getters read them, and filters can replace the answer on its way out. The last tests cover
 * update calls that report a change once to each reader.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TrackListTestSupport.h"
#include "core/Actions.h"

using namespace gm;
using lwtest::as;
using lwtest::TrackListFixture;

namespace {

std::vector<int> shownPanels;
// Gate for the callback that fills shownPanels: it stays registered after a test ends and must
// record nothing while no fixture of this class is alive.
bool recordPanels = false;

// Lanes 0 and 1 in the first group, lane 2 in the second. At 0.1 px/ms and time 0 at x = 100,
// lane 0 spans y 239-279, lane 1 279-319, lane 2 320-400.
class TrackListSelectionTest : public TrackListFixture {
protected:
    // Registers the callback on the first construction only. A new fixture is built for each test,
    // so without the static flag one shown panel would be recorded several times.
    TrackListSelectionTest() {
        static bool registered = false;
        if (!registered) {
            registered = true;
            showOptionsAction.registerCallback([](ElementType type) {
                if (recordPanels) shownPanels.push_back(int(type));
            });
        }
        shownPanels.clear();
        recordPanels = true;
        first = addGroup({100, 100}, "first");
        second = addGroup({136}, "second");
        // The last argument is the tag of the lane's first element and the next ones count up: 0,
        // 1, 2 here, then 10, 11 and 20, 21. Elements 0 and 1 share the edge at 1000 ms, which the
        // boundary cases below rely on.
        fill(first->getTrack(0), {{0, 1000}, {1000, 2000}, {3000, 4000}}, 0);
        fill(first->getTrack(1), {{500, 1500}, {2000, 2500}}, 10);
        fill(second->getTrack(0), {{0, 500}, {2500, 3500}}, 20);
    }
    ~TrackListSelectionTest() override { recordPanels = false; }

    // An unknown tag gives an empty ref. The tests dereference the result, so they may pass only
    // tags filled in by the constructor.
    AbstractElementRef element(int tag) const {
        for (const AbstractElementRef& e : list.getElements(true))
            if (as(e).tag == tag) return e;
        return {};
    }

    TrackGroupRef first;
    TrackGroupRef second;
};

// An element is picked when it starts before the later time and ends after the earlier one, both
// strictly. With 1000-2500 ms, 0 ends at 1000 and 21 starts at 2500, so both stay out, while 10
// (500-1500) is in.
TEST_F(TrackListSelectionTest, RangeSelectsOverlapsOfTheOpenInterval) {
    struct Case {
        int laneA, laneB, timeA, timeB;
        std::vector<int> tags;
    };
    const std::vector<Case> cases{
        {0, 0, 0, 1000, {0}},                  // the element starting at t2 stays out
        {0, 0, 1000, 1000, {}},                // an empty interval touches nothing
        {0, 2, 1000, 2500, {1, 10, 11}},       // ends at t1 and starts at t2 stay out
        {5, -1, 0, 600, {0, 10, 20}},          // lane indices clamped to 0..2
        {2, 1, 3500, 0, {10, 11, 20, 21}},     // both pairs in either order
        {9, 9, 0, 10000, {20, 21}},            // beyond the last lane: the last lane
        {1, 1, 1499, 1501, {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.laneA) + "/" + std::to_string(c.laneB) + " " + std::to_string(c.timeA) + "-" +
                     std::to_string(c.timeB));
        list.deselectAllElements();
        list.selectRange(c.laneA, c.laneB, c.timeA, c.timeB);
        EXPECT_EQ(selectedTags(), c.tags);
    }
}

TEST_F(TrackListSelectionTest, RangeAddsToTheSelectionAndIgnoresAnEmptyShow) {
    list.selectElement(element(21));
    list.selectRange(0, 0, 0, 500);
    EXPECT_EQ(selectedTags(), (std::vector<int>{0, 21}));

    TrackList empty;
    empty.selectRange(0, 3, 0, 1000); // no lanes: nothing to clamp to
    EXPECT_TRUE(empty.getSelectedElements().empty());
}

// Unlike in selectRange, touching edges count. x 200 is 1000 ms, where 0 ends and 1 starts, so a
// rectangle of no size takes both. The third case has its corners reversed: x 190-410 is 900-3100
// ms, which reaches 21 in lane 2 but not 20, over at 500 ms.
TEST_F(TrackListSelectionTest, RectangleSelectsWhatItTouchesInPixels) {
    struct Case {
        glm::vec2 a, b;
        std::vector<int> tags;
    };
    const std::vector<Case> cases{
        {{150, 250}, {160, 260}, {0}},
        {{200, 250}, {200, 250}, {0, 1}},
        {{410, 330}, {190, 250}, {0, 1, 2, 10, 11, 21}},
        {{100, 0}, {1100, 200}, {}},
        {{140, 320}, {149, 320}, {20}},  // on lane 2's top edge, over 400-490 ms
        {{140, 319.5f}, {149, 319.5f}, {}}, // in the gap between the groups
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a.x) + "," + std::to_string(c.a.y) + " " + std::to_string(c.b.x) + "," +
                     std::to_string(c.b.y));
        list.deselectAllElements();
        // Clears whatever the reset left in the flag, so the last check sees selectInRect alone.
        // It reports a change even where the rectangle hits nothing.
        list.consumeChanged();
        list.selectInRect(c.a, c.b);
        EXPECT_EQ(selectedTags(), c.tags);
        EXPECT_TRUE(list.consumeChanged());
    }
}

TEST_F(TrackListSelectionTest, ClickMakesTheMainElementItsLaneAndGroupCurrent) {
    // Set by hand to match the point: (320 - 100) / 0.1 = 2200 ms, inside 11 (2000-2500), with y
    // 300 in lane 1.
    timeUnderMouse = 2200;
    const AbstractElementRef clicked = list.getElementAt({320, 300});
    ASSERT_TRUE(clicked);
    EXPECT_EQ(as(clicked).tag, 11);
    list.selectElement(clicked);
    EXPECT_EQ(list.getMainElement(), clicked);
    EXPECT_EQ(list.getSelectedTrackIndex(), 1);
    EXPECT_EQ(list.getMainElementTrack(), first->getTrack(1));
    EXPECT_EQ(list.getMainElementIndex(), 1);
    EXPECT_EQ(list.getActiveGroupIndex(), 0);
    EXPECT_TRUE(first->isSelected());
    EXPECT_EQ(shownPanels, (std::vector<int>{solidElement}));

    // A second click adds; the main element and the current lane follow it.
    list.selectElement(element(21));
    EXPECT_EQ(selectedTags(), (std::vector<int>{11, 21}));
    EXPECT_EQ(list.getMainElement(), element(21));
    EXPECT_FALSE(clicked->isMain());
    EXPECT_EQ(list.getSelectedTrackIndex(), 2);
    EXPECT_EQ(list.getActiveGroup(), second);
    EXPECT_FALSE(first->isActive());
    // The start comes from 11, the earlier of the two selected elements, but the duration from the
    // main element 21 (2500-3500). Together they do not describe one span.
    EXPECT_EQ(list.getFilteredStartTime(), 2000);
    EXPECT_EQ(list.getFilteredDuration(), 1000);
}

TEST_F(TrackListSelectionTest, SelectAllLeavesOneMainElementAndSelectsGroupsWithElements) {
    TrackGroupRef empty = addGroup({50}, "empty");
    list.selectAll();
    EXPECT_EQ(list.getSelectedElements().size(), 7u);
    EXPECT_TRUE(list.isAllSelected());
    int mains = 0;
    for (const AbstractElementRef& e : list.getElements(false))
        mains += e->isMain() ? 1 : 0;
    EXPECT_EQ(mains, 1);
    EXPECT_EQ(list.getMainElement(), element(0));
    EXPECT_EQ(list.getSelectedTrackIndex(), 0);
    EXPECT_TRUE(first->isActive());
    EXPECT_FALSE(second->isActive());
    EXPECT_TRUE(second->isSelected());
    EXPECT_FALSE(empty->isSelected());
    // Not a toggle here.
    list.selectAll();
    EXPECT_TRUE(list.isAllSelected());
}

// Within the lane the nearest index wins, across lanes the nearest lane, and a tie goes to the
// lower number. In the first case 0 and 2 are both one step from index 1, so 0 becomes main.
TEST_F(TrackListSelectionTest, NewMainElementAfterAToggleIsTheNearestSelection) {
    struct Case {
        std::vector<int> selected;
        int lane, index;
        int expectedMain; // tag, -1 none
    };
    const std::vector<Case> cases{
        {{0, 2}, 0, 1, 0},        // same lane, equal distance: the lower index
        {{2}, 0, 0, 2},           // same lane, the only one left
        {{10, 20}, 0, 0, 10},     // lane 0 empty: lane 1 is nearer than lane 2
        {{0, 21}, 1, 0, 0},       // lane 1 empty: lanes 0 and 2 equally near, the lower wins
        {{}, 1, 0, -1},           // nothing selected anywhere
        {{0}, 3, 0, -1},          // lane index out of range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lane) + ":" + std::to_string(c.index));
        list.deselectAllGroups();
        // The flags are set on the elements and not through list.selectElement(), which would move
        // the main element itself.
        for (int tag : c.selected)
            element(tag)->setSelected(true);
        list.selectElementAt(c.lane, c.index);
        const AbstractElementRef main = list.getMainElement();
        EXPECT_EQ(main ? as(main).tag : -1, c.expectedMain);
    }
}

TEST_F(TrackListSelectionTest, FilterChainsRunInRegistrationOrder) {
    list.selectElement(element(1));
    EXPECT_EQ(list.getFilteredStartTime(), 1000);
    list.addStartTimeFilter([](int t) { return t + 5; });
    list.addStartTimeFilter([](int t) { return t * 2; });
    // (1000 + 5) * 2 = 2010; in the other order it would be 2005.
    EXPECT_EQ(list.getFilteredStartTime(), 2010);
    list.addDurationFilter([](int d) { return d - 1; });
    EXPECT_EQ(list.getFilteredDuration(), 999);

    // A manager that is dragging answers for the model.
    const AbstractElementRef dragged = element(20);
    list.addMainElementFilter([](AbstractElementRef e) { return e; });
    // This later filter ignores its input, so 20 replaces the selected 1. The duration then starts
    // from 20's 500 ms and still passes its own filter: 500 - 1 = 499.
    list.addMainElementFilter([dragged](AbstractElementRef) { return dragged; });
    EXPECT_EQ(list.getMainElement(), dragged);
    EXPECT_EQ(list.getFilteredDuration(), 499); // duration of the filtered main element
    list.addSelectedTrackFilter([this](TrackRef) { return second->getTrack(0); });
    EXPECT_EQ(list.getMainElementTrack(), second->getTrack(0));
}

TEST_F(TrackListSelectionTest, EmptySelectionGivesZeroBeforeTheFilters) {
    std::vector<int> seen;
    // Both filters write to one vector, which shows that they run even with nothing selected and
    // receive 0.
    list.addStartTimeFilter([&seen](int t) {
        seen.push_back(t);
        return t;
    });
    list.addDurationFilter([&seen](int d) {
        seen.push_back(d);
        return d;
    });
    EXPECT_EQ(list.getFilteredStartTime(), 0);
    EXPECT_EQ(list.getFilteredDuration(), 0);
    EXPECT_EQ(seen, (std::vector<int>{0, 0}));
    EXPECT_EQ(list.getMainElementIndex(), -1);
}

TEST_F(TrackListSelectionTest, MainElementIndexNeedsAnActiveGroup) {
    list.selectElement(element(2));
    EXPECT_EQ(list.getMainElementIndex(), 2);
    first->setActive(false);
    EXPECT_EQ(list.getMainElementIndex(), -1);
}

TEST_F(TrackListSelectionTest, GroupAndLaneSelection) {
    TrackGroupRef third = addGroup({10}, "third");
    TrackGroupRef fourth = addGroup({10}, "fourth");
    TrackGroupRef fifth = addGroup({10}, "fifth");
    const std::vector<TrackGroupRef> all{first, second, third, fourth, fifth};
    // One letter per group, with A before S: a group that is active but not selected also reads A,
    // so isSelected() is checked separately below.
    auto flags = [&all]() {
        std::string s;
        for (const TrackGroupRef& g : all)
            s += g->isActive() ? 'A' : g->isSelected() ? 'S' : '-';
        return s;
    };

    // The ends may come in either order: 3 and 1 select groups 1 to 3 and make group 1 active. An
    // end outside the list is not clamped as lanes are in selectRange; 1 to 9 clears the flags.
    list.selectGroupRange(3, 1);
    EXPECT_EQ(flags(), "-ASS-");
    list.selectGroupRange(1, 9);
    EXPECT_EQ(flags(), "-----");
    list.selectGroupRange(0, 0);
    EXPECT_EQ(flags(), "A----");

    list.selectGroup(2);
    EXPECT_EQ(flags(), "--A--");
    EXPECT_TRUE(third->isSelected());

    // A lane picked by index makes its group active but not selected.
    list.selectTrack(1);
    EXPECT_TRUE(first->isActive());
    EXPECT_FALSE(first->isSelected());
    EXPECT_TRUE(first->getTrack(1)->isSelected());
    EXPECT_EQ(list.getSelectedTrackIndex(), 1);
    list.selectTrack(99);
    EXPECT_EQ(flags(), "-----");

    list.activateGroup(second, false);
    list.activateGroup(fourth, false);
    EXPECT_TRUE(second->isSelected());
    EXPECT_FALSE(second->isActive());
    EXPECT_TRUE(fourth->isActive());
    list.activateGroup(fifth, true);
    EXPECT_EQ(flags(), "----A");
}

TEST_F(TrackListSelectionTest, ActiveGroupsFollowTheirSelectedLanes) {
    TrackGroupRef bare = list.addGroup(); // no lanes
    // The first group has a selected lane, the second is active without one, and this one has no
    // lanes to follow. The update corrects the first two by their lanes and leaves this one
    // active.
    bare->setActive(true);
    first->getTrack(1)->select();
    second->setActive(true);
    list.updateActiveGroups();
    EXPECT_TRUE(first->isActive());
    EXPECT_FALSE(first->isSelected());
    EXPECT_FALSE(second->isActive());
    EXPECT_TRUE(bare->isActive());
}

TEST_F(TrackListSelectionTest, CurrentElementsReportChangesOfTheCursorAndOfTheShownGroups) {
    timeCursor = 100;
    EXPECT_TRUE(list.updateCurrentElements());
    EXPECT_FALSE(list.updateCurrentElements());
    timeCursor = 600;
    EXPECT_TRUE(list.updateCurrentElements()); // lane 1 now under the cursor
    list.editFilters().push_back({"v", {second}, {}});
    // setFilter() takes a pointer to an entry of the list's own filters, so the entry is added
    // first. The cursor stays at 600, so the next change comes from the shown groups alone.
    list.setFilter(&list.editFilters().back());
    EXPECT_TRUE(list.updateCurrentElements()); // fewer groups shown
    EXPECT_FALSE(list.updateCurrentElements());
}

// Several monitors ask in one frame: each hears of every change once, whichever asks first.
TEST_F(TrackListSelectionTest, EveryReaderWithItsOwnMarkSeesEveryChange) {
    // Passed by reference, so each reader keeps its own position. The first two calls only bring
    // the marks up to date, and their results are not checked.
    uint64_t big = 0, squares = 0; // the marks of two monitors
    timeCursor = 100;
    list.updateCurrentElements(big);
    list.updateCurrentElements(squares);
    EXPECT_FALSE(list.updateCurrentElements(big));
    EXPECT_FALSE(list.updateCurrentElements(squares));
    timeCursor = 600;
    EXPECT_TRUE(list.updateCurrentElements(big));
    EXPECT_TRUE(list.updateCurrentElements(squares)) << "the first reader took no change from the second";
    EXPECT_FALSE(list.updateCurrentElements(big));
    timeCursor = 100;
    // This call must not use up the change for the two marked readers that ask after it.
    EXPECT_TRUE(list.updateCurrentElements()); // a reader without a mark
    EXPECT_TRUE(list.updateCurrentElements(big));
    EXPECT_TRUE(list.updateCurrentElements(squares));

    list.updateMainElementIndices(big);
    list.updateMainElementIndices(squares);
    list.selectElement(first->getTrack(0)->getElement(0));
    EXPECT_TRUE(list.updateMainElementIndices(big));
    EXPECT_TRUE(list.updateMainElementIndices(squares));
    EXPECT_FALSE(list.updateMainElementIndices(squares));
}

} // namespace
