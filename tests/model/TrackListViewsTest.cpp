/*
 * Checks how named views, which are filters holding some of the groups in their own order, stay in
 * step with the full track list. Each test starts with groups A, B and C, adds views with
 * addView(), usually activates one with setFilter(), and then changes the list through a direct
 * call or a posted event. Afterwards it compares the full list, the view's groups and the view's
 * indices, which are positions in the full list. Active and inactive views are both checked, since
 * a change made through one has to renumber the others.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TrackListTestSupport.h"
#include "core/Actions.h"
#include "core/EventCodes.h"

using namespace gm;
using lwtest::TrackListFixture;

namespace {

int listChangedCalls = 0;

class TrackListViewsTest : public TrackListFixture {
protected:
    TrackListViewsTest() {
        // The action outlives each fixture, so the callback is registered once per process. One
        // announcement then counts once, however many tests ran before.
        static bool registered = false;
        if (!registered) {
            registered = true;
            trackListChangedAction.registerCallback([] { ++listChangedCalls; });
        }
        a = addGroup({100}, "A");
        // The only group with two lanes, so lane and group counts differ, and splitting has
        // something to divide.
        b = addGroup({100, 100}, "B");
        c = addGroup({100}, "C");
    }

    TrackFilter& addView(const std::string& name, std::vector<TrackGroupRef> groups) {
        // The indices start empty and are filled by updateFilterIndices(). Tests keep the returned
        // reference while adding more views, so the container must not move its elements.
        list.editFilters().push_back({name, std::move(groups), {}});
        list.updateFilterIndices();
        return list.editFilters().back();
    }

    TrackGroupRef a, b, c;
};

TEST_F(TrackListViewsTest, ActiveViewDecidesWhatIsShownAndLaidOut) {
    TrackFilter& view = addView("CA", {c, a});
    EXPECT_EQ(view.indices, (std::vector<int>{2, 0}));
    a->setSelected(true);
    list.setFilter(&view);
    // With false the list answers for the shown groups, with true for all groups. The lane count
    // follows the view too: one each for C and A, without B's two.
    EXPECT_EQ(names(list.getGroups(false)), (std::vector<std::string>{"C", "A"}));
    EXPECT_EQ(list.getGroupCount(true), 3u);
    EXPECT_EQ(list.getTrackCount(), 2u);
    EXPECT_FALSE(a->isSelected()); // newly shown groups start deselected
    // Two groups of 80 px with 1 px between them make 161. The view ends at 400, so C starts at
    // 400 - 161 = 239 and A at 239 + 80 + 1 = 320.
    EXPECT_EQ(list.getHeight(), 161.0f);
    EXPECT_EQ(c->getBounds().y1, 239.0f); // the view's order, at the bottom of the view
    EXPECT_EQ(a->getBounds().y1, 320.0f);
    // Positions count shown groups, so 2 is already out of range and gives an empty reference,
    // although the list holds three groups.
    EXPECT_EQ(list.getGroup(1), a);
    EXPECT_FALSE(list.getGroup(2));

    b->setSelected(true);
    list.setFilter(nullptr);
    EXPECT_EQ(list.getGroupCount(false), 3u);
    for (const TrackGroupRef& g : list.getGroups(true))
        EXPECT_FALSE(g->isSelected()) << g->getName();
}

TEST_F(TrackListViewsTest, DeleteTracksLeavesSelectedGroupsTheViewHides) {
    // B was selected before the view that hides it became active.
    b->setSelected(true);
    TrackFilter& view = addView("AC", {a, c});
    // Added with empty indices, so the {1} expected at the end has to come from a later
    // renumbering that includes inactive views.
    list.editFilters().push_back({"B", {b}, {}});
    list.setFilter(&view);
    c->setSelected(true);
    // Posted as an event and carried out by update(), whereas the next test calls
    // deleteSelectedGroups() directly.
    postEvent(EventCode::deleteTracks);
    list.update();
    EXPECT_EQ(names(list.getGroups(true)), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(names(view.groups), (std::vector<std::string>{"A"}));
    EXPECT_EQ(view.indices, (std::vector<int>{0}));
    EXPECT_EQ(list.getFilters().back().indices, (std::vector<int>{1}));
}

TEST_F(TrackListViewsTest, DeletingTheLastGroupOfAViewKeepsItUntilEmptyViewsAreRemoved) {
    TrackFilter& view = addView("C", {c});
    addView("AB", {a, b});
    list.setFilter(&view);
    c->setSelected(true);
    list.deleteSelectedGroups();
    EXPECT_TRUE(list.hasFilter());
    EXPECT_TRUE(view.groups.empty());
    EXPECT_TRUE(view.indices.empty());
    EXPECT_TRUE(list.isEmpty());

    // Reset here so that announcements from the setup and the deletion are not counted.
    listChangedCalls = 0;
    list.removeEmptyFilters();
    // The removed view was the active one, so the list falls back to showing all its groups, A and
    // B.
    EXPECT_FALSE(list.hasFilter());
    ASSERT_EQ(list.getFilters().size(), 1u);
    EXPECT_EQ(list.getFilters().front().name, "AB");
    EXPECT_EQ(list.getGroupCount(false), 2u);
    EXPECT_EQ(listChangedCalls, 1);
    list.removeEmptyFilters(); // nothing to remove, still announced
    EXPECT_EQ(listChangedCalls, 2);
}

TEST_F(TrackListViewsTest, ReorderingKeepsEachViewsOwnOrderAndRenumbers) {
    TrackFilter& view = addView("CA", {c, a});
    // No view is active, so the function gets the full list: A B C becomes C B A. The view keeps C
    // before A, and its indices go from {2, 0} to {0, 2}.
    list.modifyGroups([](std::vector<TrackGroupRef>& shown) { std::reverse(shown.begin(), shown.end()); });
    EXPECT_EQ(names(list.getGroups(true)), (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(names(view.groups), (std::vector<std::string>{"C", "A"}));
    EXPECT_EQ(view.indices, (std::vector<int>{0, 2}));
    // The groups-changed listeners made an unsaved undo step.
    EXPECT_TRUE(list.checkChanges());
    EXPECT_TRUE(list.isModified());
}

TEST_F(TrackListViewsTest, GroupsAddedInsideAViewJoinTheListAndTheView) {
    TrackFilter& view = addView("BC", {b, c});
    addView("A", {a});
    list.setFilter(&view);

    // The new-track command numbers by the view's groups, before the new one joins.
    TrackGroupRef made = list.addGroup(DeviceConfig(136));
    EXPECT_EQ(made->getName(), "Kiro Poi 2");
    EXPECT_EQ(names(view.groups), (std::vector<std::string>{"B", "C", "Kiro Poi 2"}));
    EXPECT_EQ(view.indices, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.getGroupCount(true), 4u);

    // Duplicates inside the view land in the view after their originals and in the list.
    b->setSelected(true);
    // Leaves B as the only selected group, so just one duplicate is made.
    made->deselectAll();
    list.duplicateSelectedGroups(true);
    EXPECT_EQ(names(view.groups), (std::vector<std::string>{"B", "B", "C", "Kiro Poi 2"}));
    EXPECT_EQ(list.getGroupCount(true), 5u);
    // The duplicate stands second in the view but goes to the end of the list, at position 4. C
    // and the new group therefore keep 2 and 3.
    EXPECT_EQ(view.indices, (std::vector<int>{1, 4, 2, 3}));
    EXPECT_EQ(list.getFilters().back().indices, (std::vector<int>{0}));
}

TEST_F(TrackListViewsTest, SplittingInsideAViewReplacesTheGroupEverywhere) {
    TrackFilter& view = addView("B", {b});
    TrackFilter& other = addView("AB", {a, b});
    list.setFilter(&view);
    b->setSelected(true);
    postEvent(EventCode::splitTracks);
    list.update();
    ASSERT_EQ(view.groups.size(), 2u);
    // B's two lanes become two groups, both named B, at the end of the list. The original is
    // removed, so C moves up to position 1.
    EXPECT_EQ(names(list.getGroups(true)), (std::vector<std::string>{"A", "C", "B", "B"}));
    EXPECT_EQ(view.indices, (std::vector<int>{2, 3}));
    // The other view lost the old group, which is gone from the list.
    EXPECT_EQ(names(other.groups), (std::vector<std::string>{"A"}));
    EXPECT_EQ(other.indices, (std::vector<int>{0}));
}

TEST_F(TrackListViewsTest, RemoveFilterLeavesTheActiveViewToTheCaller) {
    TrackFilter& view = addView("A", {a});
    addView("B", {b});
    list.setFilter(&view);
    list.removeFilter(&list.getFilters().back());
    EXPECT_EQ(list.getFilters().size(), 1u);
    EXPECT_EQ(list.getFilter(), &view);
    list.removeFilter(&view);
    // The caller clears the active view straight after removing it, before any other call that
    // would go through it.
    list.setFilter(nullptr);
    EXPECT_TRUE(list.getFilters().empty());
    EXPECT_EQ(list.getGroupCount(false), 3u);
}

TEST_F(TrackListViewsTest, IndicesSkipGroupsNoLongerInTheList) {
    TrackFilter& view = addView("ABC", {a, b, c});
    // Erases B from the list only; the view still holds it. A and C are now at 0 and 1, so the
    // indices are shorter than the view's groups and do not line up with them until cleanFilters()
    // drops B.
    list.editGroups(true).erase(list.editGroups(true).begin() + 1);
    list.updateFilterIndices();
    EXPECT_EQ(view.indices, (std::vector<int>{0, 1}));
    list.cleanFilters();
    EXPECT_EQ(names(view.groups), (std::vector<std::string>{"A", "C"}));
    list.editGroups(true).clear();
    list.updateFilterIndices();
    EXPECT_TRUE(view.indices.empty());
}

TEST_F(TrackListViewsTest, ModifyGroupsRefusesAnEmptyFunction) {
    // The exception comes before any change, so the three groups are still there.
    EXPECT_THROW(list.modifyGroups(TrackList::GroupsFunction()), std::invalid_argument);
    EXPECT_EQ(list.getGroupCount(true), 3u);
}

} // namespace
