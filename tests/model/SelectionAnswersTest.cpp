// The selection queries the monitors and the tool bar ask every frame answer from what each
// lane keeps between changes. After every kind of edit they must still say what a walk over
// every element says.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "TrackListTestSupport.h"
#include "core/Globals.h"
#include "model/History.h"
#include "model/LaneRevision.h"
#include "model/TrackList.h"

using namespace gm;
using lwtest::as;
using lwtest::LaneTestElement;

namespace {

// The answers, found by walking every shown element.
std::string walked(const TrackList& list) {
    // Writes one line for each shown lane and then a summary line. asked() must produce the same
    // layout character for character, because the tests compare the two strings as a whole.
    std::ostringstream out;
    const AbstractElement* main = nullptr;
    // allSelected starts out true and is only ever cleared, so a list without elements counts as
    // wholly selected. The lane's own flag below works the same way for an empty lane.
    bool anySelected = false, allSelected = true;
    int start = 0;
    for (const TrackGroupRef& group : list.getGroups(false))
        for (const TrackRef& track : group->getTracks()) {
            int laneMain = -1, laneStart = 0;
            bool laneAny = false, laneAll = true;
            for (size_t i = 0; i < track->getElements().size(); ++i) {
                const AbstractElementRef& e = track->getElements()[i];
                // The first main element of the lane wins if several carry the flag.
                if (laneMain < 0 && e->isMain()) laneMain = int(i);
                // Has to come before the continue below, or an unselected element would never
                // clear the flag.
                laneAll = laneAll && e->isSelected();
                if (!e->isSelected()) continue;
                // Takes the smallest start instead of the first one found, so the answer does not
                // depend on the lane being sorted.
                if (!laneAny || e->getStartTime() < laneStart) laneStart = e->getStartTime();
                laneAny = true;
            }
            // A lane without a selection prints -1 as its start, keeping it distinct from a
            // selection that starts at 0.
            out << "lane main " << laneMain << " any " << laneAny << " all " << laneAll << " start "
                << (laneAny ? laneStart : -1) << "\n";
            // Lanes are visited in group order and the first one with a main element supplies the
            // list's answer.
            if (!main && laneMain >= 0) main = track->getElements()[size_t(laneMain)].get();
            // The first lane with a selection sets the start and later ones can only lower it.
            // With nothing selected it stays 0.
            if (laneAny && (!anySelected || laneStart < start)) start = laneStart;
            anySelected = anySelected || laneAny;
            allSelected = allSelected && laneAll;
        }
    // The main element index follows a different path from the main element above. It belongs to
    // the first selected track, whether or not the main element lies there, and is given only
    // while some shown group is active; otherwise it is -1.
    int mainIndex = -1;
    TrackRef mainTrack;
    for (const TrackGroupRef& group : list.getGroups(false))
        for (const TrackRef& track : group->getTracks())
            if (!mainTrack && track->isSelected()) mainTrack = track;
    bool active = false;
    int activeIndex = -1, index = 0;
    for (const TrackGroupRef& group : list.getGroups(false)) {
        // Keeps the position of the first active group. The index counts shown groups only, so it
        // shifts when a view hides some.
        if (activeIndex < 0 && group->isActive()) activeIndex = index;
        active = active || group->isActive();
        ++index;
    }
    // Uses the static helper on the raw element list, so this answer does not pass through what
    // the track keeps.
    if (active && mainTrack) mainIndex = Track::getMainElementIndex(mainTrack->getElements());
    return out.str() + "main " + (main ? std::to_string(static_cast<const LaneTestElement*>(main)->tag) : "none") +
           " start " + std::to_string(start) + " any " + std::to_string(anySelected) + " all " +
           std::to_string(allSelected) + " index " + std::to_string(mainIndex) + " active group " +
           std::to_string(activeIndex) + "\n";
}

// The same answers, as the queries give them.
std::string asked(const TrackList& list) {
    std::ostringstream out;
    for (const TrackGroupRef& group : list.getGroups(false))
        for (const TrackRef& track : group->getTracks()) {
            // getSelectedStart() hands the start back through this argument and tells by its
            // result whether there is one. As in walked(), -1 is printed when there is none.
            int laneStart = 0;
            const bool laneAny = track->getSelectedStart(laneStart);
            const AbstractElementRef laneMain = track->getMainElement();
            const int index = track->findMainElementIndex();
            // The lane offers its main element in three forms: as an element, as an index and as a
            // flag. If they contradict each other, a line is written that walked() never produces,
            // so the comparison fails and names the reason.
            if ((index >= 0) != bool(laneMain) || track->hasMainElement() != bool(laneMain) ||
                (laneMain && track->getElement(index) != laneMain))
                out << "lane main element and index disagree\n";
            // Works the same way for the two questions that tell whether a lane holds a selection.
            if (laneAny != track->hasSelected()) out << "lane selected start and flag disagree\n";
            out << "lane main " << index << " any " << laneAny << " all " << track->isAllSelected() << " start "
                << (laneAny ? laneStart : -1) << "\n";
        }
    const AbstractElementRef main = list.getMainElement();
    // Main elements are printed by tag instead of by address, which keeps a failure message
    // readable.
    return out.str() + "main " + (main ? std::to_string(as(main).tag) : "none") + " start " +
           std::to_string(list.getFilteredStartTime()) + " any " + std::to_string(list.hasSelectedElements()) +
           " all " + std::to_string(list.isAllSelected()) + " index " + std::to_string(list.getMainElementIndex()) +
           " active group " + std::to_string(list.getActiveGroupIndex()) + "\n";
}

// Two groups with three lanes between them: tags 0 to 2 and 10 to 11 on the first group's lanes,
// 20 to 21 on the second's. The tags tell elements apart in the printed answers and let element()
// find them again after an edit has replaced objects.
class SelectionAnswersTest : public ::testing::Test {
protected:
    SelectionAnswersTest() {
        // These are globals shared with other tests in the process, so they are given known values
        // before the list is set up.
        timelineZoom = 0.1f;
        visibleStartTime = 0;
        visibleEndTime = 10000;
        timeCursor = startMark = endMark = 0;
        repeatShow = false;
        trackViewMode = 0;
        realtimePreview = 0;
        markers.clear();
        lwtest::drainEvents();
        list->setup(&tracksArea, &timelineView);
        // The history gets the list before any group exists, and is reset once the lanes are
        // filled, so the tests start from the filled lanes.
        history.setup(list);
        first = addGroup({100, 100}, "first");
        second = addGroup({136}, "second");
        fill(first->getTrack(0), {{0, 1000}, {1000, 2000}, {3000, 4000}}, 0);
        fill(first->getTrack(1), {{500, 1500}, {2000, 2500}}, 10);
        fill(second->getTrack(0), {{0, 500}, {2500, 3500}}, 20);
        history.reset();
    }
    // Only the zoom is put back to the value found at the start; the cursor and the marks go to 0.
    ~SelectionAnswersTest() override {
        lwtest::drainEvents();
        markers.clear();
        timelineZoom = savedZoom;
        timeCursor = startMark = endMark = 0;
    }

    // The configuration comes first because it decides how many lanes the group has, one for each
    // number in leds; the list is laid out again once the group is complete.
    TrackGroupRef addGroup(const std::vector<int>& leds, const std::string& name) {
        TrackGroupRef group = list->addGroup();
        group->setDeviceConfig(lwtest::listConfig(leds));
        group->setName(name);
        list->relayout();
        return group;
    }

    static void fill(const TrackRef& track, std::initializer_list<std::pair<int, int>> spans, int firstTag) {
        int tag = firstTag;
        for (const auto& span : spans)
            track->addElement(LaneTestElement::make(span.first, span.second, tag++), false);
        // The flags are cleared after adding, so a test starts without a selection whatever
        // addElement() did to the new elements.
        for (const AbstractElementRef& element : track->getElements())
            element->setSelected(false);
    }

    // Searches getElements(true) and returns the first match, or null for an unknown tag. Since
    // clone() copies the tag, two elements can share one after a copy; the earlier one in the list
    // is then found.
    AbstractElementRef element(int tag) const {
        for (const AbstractElementRef& e : list->getElements(true))
            if (as(e).tag == tag) return e;
        return {};
    }

    // An edit gesture as the shell ends it: the history records it in the next frame.
    void recorded(const std::function<void()>& edit) {
        // The edit comes first, then the note that something changed, then the update that lets
        // the history take it in. A following undo step relies on this having finished.
        edit();
        history.noteChanges();
        history.update();
    }

    // Member initializers run before the constructor's body, so this catches the zoom as it was
    // before the body sets it to 0.1.
    float savedZoom = timelineZoom;
    // The list is given the addresses of these two rectangles. They are declared before it and so
    // are destroyed after it.
    Rectf tracksArea{100.0f, 0.0f, 1100.0f, 0.0f};
    Rectf timelineView{100.0f, 0.0f, 1100.0f, 400.0f};
    std::shared_ptr<TrackList> list = std::make_shared<TrackList>();
    History history;
    TrackGroupRef first;
    TrackGroupRef second;
    // The view that addFilter() returned, kept as a plain pointer so that a later step can switch
    // to it.
    TrackFilter* secondOnly = nullptr;
};

// The edits run in one sequence on the same list, each starting from what the one before it left.
// Their order matters: the undo steps need the recorded edits ahead of them, and the view has to
// be dropped before elements of the first group are used again.
TEST_F(SelectionAnswersTest, KeptAnswersMatchAWalkAfterEveryKindOfEdit) {
    struct Edit {
        std::string name;
        std::function<void()> apply;
    };
    const std::vector<Edit> edits{
        {"nothing selected", [] {}},
        {"an element selected", [&] { recorded([&] { list->selectElement(element(1)); }); }},
        {"a second element added to the selection", [&] { element(11)->setSelected(true); }},
        {"the selection moved by the start field", [&] { recorded([&] { list->moveSelectedTo(1200); }); }},
        {"undo", [&] {
             // requestUndo() is followed by update(), as in a frame, so that the comparison after
             // the step sees the lanes with the undo carried out.
             history.requestUndo();
             history.update();
         }},
        {"redo", [&] {
             history.requestRedo();
             history.update();
         }},
        {"a selected element's start moved on its own", [&] { element(11)->setStartTime(1100, first->getTrack(1)->getDeviceSegment()); }},
        {"a main flag taken away directly", [&] { element(1)->setMain(false); }},
        {"another main element picked", [&] { list->pickMainElement(); }},
        {"the cursor moved and the monitors asked", [&] {
             // Nothing about the selection changes here. The step makes sure that the two calls
             // made for the monitors do not upset the kept answers when the cursor has moved.
             timeCursor = 2200;
             list->updateCurrentElements();
             list->updateMainElementIndices();
         }},
        {"everything selected", [&] { recorded([&] { list->selectAll(); }); }},
        {"everything deselected", [&] { list->deselectAllElements(); }},
        {"a main element set on the second group",
         [&] {
             // The flags are set on the element itself, past the list's own selecting, so the list
             // is told to bring its groups' selection into line afterwards.
             element(21)->setSelected(true);
             element(21)->setMain(true);
             list->updateGroupSelection();
         }},
        {"a selected element placed on a lane",
         [&] {
             // The flag is set while the element belongs to no lane. The lane can learn of the
             // selection only through the adding.
             auto placed = LaneTestElement::make(5000, 5200, 30);
             placed->setSelected(true);
             first->getTrack(0)->addElement(placed, false);
         }},
        {"a selected element pushed straight onto a list",
         [&] {
             // Goes past addElement() and writes to the lane's list directly. Inserting at the
             // front moves the other elements up by one index, so a kept index would point at the
             // wrong element.
             auto pushed = LaneTestElement::make(100, 200, 31);
             pushed->setSelected(true);
             second->getTrack(0)->editElements().insert(second->getTrack(0)->editElements().begin(), pushed);
             second->getTrack(0)->checkNeighbors();
         }},
        {"a selected element erased from a list",
         [&] {
             // The reverse of the step before: the front element goes, taking its selection with
             // it, and the indices behind it drop by one.
             auto& lane = second->getTrack(0)->editElements();
             lane.erase(lane.begin());
             second->getTrack(0)->checkNeighbors();
         }},
        {"an element replaced in place by a selected main copy",
         [&] {
             // The other main flags are cleared first, which leaves the copy as the one main
             // element. The lane keeps its length, and the copy has the same tag and times as the
             // element it replaces, so neither a count nor a span gives the exchange away. No
             // checkNeighbors() follows: handing the list out for writing has to be enough.
             list->clearMainElements();
             auto& lane = first->getTrack(1)->editElements();
             AbstractElementRef copy = lane[0]->clone();
             copy->setSelected(true);
             copy->setMain(true);
             lane[0] = copy;
         }},
        {"two touching elements swap their slots and the lane is sorted again",
         [&] {
             // Both references and the first element's times are copied before anything is
             // written, since the first setTimes() overwrites them. Changing times does not move
             // an element within the list, so the lane is sorted by start afterwards to restore
             // its order.
             const AbstractElementRef a = element(0), b = element(1);
             const int aStart = a->getStartTime(), aEnd = a->getEndTime();
             a->setTimes(b->getStartTime(), b->getEndTime());
             b->setTimes(aStart, aEnd);
             auto& lane = first->getTrack(0)->editElements();
             std::stable_sort(lane.begin(), lane.end(), [](const AbstractElementRef& x, const AbstractElementRef& y) {
                 return x->getStartTime() < y->getStartTime();
             });
             first->getTrack(0)->checkNeighbors();
         }},
        {"a view showing only the second group",
         [&] {
             // The view's indices are updated before it is switched on. From then on
             // getGroups(false) yields the second group alone, and both sides of the comparison
             // must leave out whatever is selected elsewhere.
             TrackFilter view;
             view.name = "second";
             view.groups = {second};
             secondOnly = list->addFilter(view);
             list->updateFilterIndices();
             list->setFilter(secondOnly);
         }},
        {"an element selected inside the view", [&] { list->selectElement(element(20)); }},
        {"the view dropped", [&] { list->setFilter(nullptr); }},
        {"split at the cursor",
         [&] {
             // 3200 lies inside 3000-4000, the span the fixture gave element 2, so there is
             // something to split at the cursor.
             timeCursor = 3200;
             list->selectElement(element(2));
             recorded([&] { list->splitOnCursor(); });
         }},
        {"undo of the split", [&] {
             history.requestUndo();
             history.update();
         }},
        {"the selection deleted", [&] { recorded([&] { list->deleteSelectedElements(false); }); }},
        {"undo of the deletion", [&] {
             history.requestUndo();
             history.update();
         }},
        {"redo of the deletion", [&] {
             history.requestRedo();
             history.update();
         }},
        {"groups dropped", [&] { list->clearGroups(); }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        // Asked before the edit too, between frames as the application asks, so that the list
        // and every lane keep answers the edit must make stale.
        LaneRevision::settle();
        // An assertion, so a disagreement that existed before the edit stops the test here and is
        // not blamed on the edit.
        ASSERT_EQ(asked(*list), walked(*list));
        edit.apply();
        // Asked in the same frame as the edit, before anything is settled: the answers must be
        // right at once, not just from the next frame on.
        EXPECT_EQ(asked(*list), walked(*list));
        // And in the next frame, from what was kept during the edit.
        LaneRevision::settle();
        EXPECT_EQ(asked(*list), walked(*list));
    }
}

TEST_F(SelectionAnswersTest, AskingEveryFrameLeavesTheKeptAnswersStanding) {
    list->selectElement(element(11));
    // The answers are kept while the elements' selection revision stays; the per-frame
    // questions must not move it themselves.
    const uint64_t before = AbstractElement::getSelectionRevision();
    for (int frame = 0; frame < 3; ++frame) {
        // Element 11 is the whole selection. It runs from 2000 to 2500, which gives the start 2000
        // and the duration 500.
        EXPECT_EQ(list->getFilteredStartTime(), 2000);
        EXPECT_EQ(list->getFilteredDuration(), 500);
        EXPECT_EQ(list->getMainElement(), element(11));
        list->updateCurrentElements();
        list->updateMainElementIndices();
    }
    // If a question raised the revision, it would make its own kept answer stale and each frame
    // would start over.
    EXPECT_EQ(AbstractElement::getSelectionRevision(), before);
}

TEST_F(SelectionAnswersTest, FramesWithNothingChangedLookAtNoLaneButTheSelectedOnes) {
    // Plays one frame and returns how many lane reads and current-element searches it caused, and
    // whether updateCurrentElements() reported a change. The two counters are running totals, so
    // each is read before the questions and subtracted afterwards.
    auto frame = [&] {
        LaneRevision::settle();
        const uint64_t reads = Track::getSelectionReads();
        const uint64_t searches = Track::getCurrentElementSearches();
        list->getFilteredStartTime();
        list->getMainElement();
        list->hasSelectedElements();
        const bool current = list->updateCurrentElements();
        list->updateMainElementIndices();
        return std::make_tuple(Track::getSelectionReads() - reads, Track::getCurrentElementSearches() - searches,
                               current);
    };
    // A first frame fills in what is kept. Its counts are not checked, because the zeros hold only
    // from the second frame on.
    frame();
    // Nothing selected: no lane is read, none searched.
    EXPECT_EQ(frame(), std::make_tuple(uint64_t(0), uint64_t(0), false));
    list->selectElement(element(11));
    // Again one unchecked frame, since the new selection has made the kept answers stale.
    frame();
    const auto [reads, searches, current] = frame();
    EXPECT_GT(reads, 0u);
    EXPECT_LE(reads, 3u) << "only the lane holding the selection is read";
    // The cursor and the elements' times are the same as in the frame before, so there is no
    // reason to look for current elements again, selection or not.
    EXPECT_EQ(searches, 0u);
    EXPECT_FALSE(current);
    // The cursor moving is news, found by searching the lanes again.
    timeCursor = 2200;
    const auto [movedReads, movedSearches, movedCurrent] = frame();
    EXPECT_GT(movedSearches, 0u);
    EXPECT_TRUE(movedCurrent);
    // 2200 falls into 2000-2500, the second element of this lane, hence index 1.
    EXPECT_EQ(first->getTrack(1)->getCurrentElementIndex(), 1);
    // Changes of which lanes are shown that leave every element's flags as they were: each
    // takes the main element out of what the queries look at.
    struct Change {
        std::string name;
        // prepare selects an element and sets up what the change needs; apply does the change
        // alone. The selection revision is read between the two, so whatever touches a flag
        // belongs in prepare.
        std::function<void()> prepare, apply;
    };
    std::vector<AbstractElementRef> held; // what a change takes off a lane stays alive
    const std::vector<Change> changes{
        {"a view without the selection's group",
         [&] {
             // The view is created here, ahead of the measured part, which leaves apply with
             // nothing but the switch to it.
             TrackFilter view;
             view.name = "second";
             view.groups = {second};
             secondOnly = list->addFilter(view);
             list->selectElement(element(11));
         },
         [&] { list->setFilter(secondOnly); }},
        {"the selection's lane dropped with its device",
         [&] {
             // Drops the view of the change before, which would hide the element selected next.
             // The new configuration then has one lane instead of two, and element 11 sat on the
             // second.
             list->setFilter(nullptr);
             list->selectElement(element(11));
         },
         [&] { first->setDeviceConfig(lwtest::listConfig({100})); }},
        {"the lane's list emptied by writing it", [&] { list->selectElement(element(1)); },
         [&] {
             auto& lane = first->getTrack(0)->editElements();
             // Copied before the clear, while the lane still has its elements; the copies keep
             // them from being destroyed during the measured part.
             held = lane;
             lane.clear();
         }},
        {"the group taken out by writing the list", [&] { list->selectElement(element(21)); },
         [&] {
             // Removes the second group, which holds the selected element 21, by writing to the
             // list of groups instead of calling the list to delete it.
             auto& groups = list->editGroups(true);
             groups.erase(std::find(groups.begin(), groups.end(), second));
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.prepare();
        LaneRevision::settle();
        // The change is meant to take the main element away, so there has to be one beforehand;
        // otherwise the null expected later would prove nothing.
        ASSERT_NE(list->getMainElement(), nullptr);
        ASSERT_EQ(asked(*list), walked(*list));
        const uint64_t revision = AbstractElement::getSelectionRevision();
        change.apply();
        // The point of these cases: with the revision unchanged, the list cannot rely on it and
        // has to notice by other means that different lanes are shown.
        ASSERT_EQ(AbstractElement::getSelectionRevision(), revision) << "the change is not one of the selection";
        EXPECT_EQ(list->getMainElement(), nullptr);
        EXPECT_EQ(asked(*list), walked(*list));
        LaneRevision::settle();
        // Compared once more after settling, so that a stale answer kept during the change would
        // show in the next frame too.
        EXPECT_EQ(asked(*list), walked(*list));
    }
    // A lane handed out for writing is read until the next frame settles it, however often asked.
    first->getTrack(0)->editElements();
    // Asked twice, because an answer kept after the first question would make the second one read
    // fewer lanes than there are. The caller may still be writing through the reference it was
    // given.
    for (int ask = 0; ask < 2; ++ask) {
        const uint64_t before = Track::getSelectionReads();
        list->getMainElement();
        EXPECT_GE(Track::getSelectionReads() - before, list->getTrackCount());
    }
    LaneRevision::settle();
    list->getMainElement();
    // Taken after one question has refreshed the kept answer in the settled frame. The next
    // question must then be answered without a single lane read.
    const uint64_t before = Track::getSelectionReads();
    list->getMainElement();
    EXPECT_EQ(Track::getSelectionReads(), before);
}

} // namespace
