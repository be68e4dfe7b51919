/*
 * Checks a single lane: how it edits, finds, selects, copies and draws its elements. The fixture
 * places one lane on fixed rectangles, and fill() loads it with test elements that record the
 * calls they receive. Tests act on the lane and then compare its spans as text or read those
 * records back. Much of the input comes through globals instead of arguments, namely the cursor,
 * the time under the mouse, the visible window, the zoom and the end mark. The fixture therefore
 * saves them before each test and restores them afterwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "LaneTestSupport.h"
#include "core/Globals.h"
#include "core/Palette.h"
#include "model/DeviceConfig.h"
#include "model/Track.h"

using namespace gm;
using lwtest::as;
using lwtest::LaneTestElement;
using lwtest::spans;

namespace {

class TrackTest : public ::testing::Test {
protected:
    // The cursor and the time under the mouse are saved but not set here, so a test that depends
    // on either sets it first.
    TrackTest()
        : saved{endMark, timeCursor, timeUnderMouse, visibleStartTime, visibleEndTime, timelineZoom} {
        endMark = 0;
        visibleStartTime = 0;
        visibleEndTime = 100000;
        timelineZoom = 0.1f;
    }
    ~TrackTest() override {
        endMark = saved.endMark;
        timeCursor = saved.timeCursor;
        timeUnderMouse = saved.timeUnderMouse;
        visibleStartTime = saved.visibleStart;
        visibleEndTime = saved.visibleEnd;
        timelineZoom = saved.zoom;
    }

    // Lane elements from (start, end) pairs, tagged by position; selected where asked.
    void fill(const std::vector<std::pair<int, int>>& times, const std::vector<int>& selectedIndices = {}) {
        for (size_t i = 0; i < times.size(); ++i)
            track.addElement(LaneTestElement::make(times[i].first, times[i].second, int(i)), false);
        // Deselecting after all the adding leaves just the requested elements selected. The
        // indices are lane positions, which match the positions in times only if the lane was
        // empty and the spans came in time order.
        track.deselectAll();
        for (int i : selectedIndices)
            track.getElement(i)->setSelected(true);
    }

    // Filled by position from the constructor's brace list, so the order of the fields must match
    // the order there.
    struct {
        int endMark, timeCursor, timeUnderMouse, visibleStart, visibleEnd;
        float zoom;
    } saved;
    Rectf tracksArea{200.0f, 50.0f, 1200.0f, 800.0f};
    Rectf timelineView{200.0f, 30.0f, 1200.0f, 800.0f};
    Track track{&tracksArea, &timelineView, 10.0f};
};

} // namespace

TEST_F(TrackTest, AGroupLaneStartsWithItsRectangleAndTheDefaultSegment) {
    // The lane starts 10 px below the top of the tracks area, 50 + 10 = 60, and is 80 px high, so
    // it ends at 140.
    EXPECT_EQ(track.getRect(), Rectf(200.0f, 60.0f, 1200.0f, 140.0f));
    EXPECT_EQ(track.getHeight(), 80.0f);
    EXPECT_EQ(track.getDeviceSegment().resolution, -1);
    EXPECT_EQ(track.getDeviceSegment().hardware.scaleOne, 1000.0);
    EXPECT_EQ(track.getDeviceSegment().hardware.hwType, 0);
    // Reading the flag clears it. A lane built on rectangles starts out changed, while the bare
    // one below does not.
    EXPECT_TRUE(track.consumeChanged());
    EXPECT_FALSE(track.consumeChanged());

    Track bare;
    EXPECT_EQ(bare.getRect(), Rectf());
    EXPECT_EQ(bare.getHeight(), 0.0f);
    EXPECT_EQ(bare.getDeviceSegment(), DeviceConfig().getSegments().front());
    EXPECT_FALSE(bare.consumeChanged());
}

TEST_F(TrackTest, MovingSelectedElementsOverwritesWhatTheyLandOn) {
    fill({{0, 1000}, {2000, 3000}, {4000, 8000}}, {0});
    track.moveSelected(1500);
    // 0-1000 moves to 1500-2500 and covers the first half of 2000-3000, which is trimmed to
    // 2500-3000. The star marks the element with the tag passed to spans().
    EXPECT_EQ(spans(track.getElements(), 0), "1500-2500* 2500-3000 4000-8000");

    // Landing inside an unselected element splits it.
    track.deselectAll();
    track.getElement(1)->setSelected(true);
    track.moveSelected(2000);
    // 2500-3000 lands on 4500-5000, so 4000-8000 is left as 4000-4500 and 5000-8000. The moved
    // element is now third in the lane but still has tag 1, which is why 1 is passed.
    EXPECT_EQ(spans(track.getElements(), 1), "1500-2500 4000-4500 4500-5000* 5000-8000");

    // Moved before 0, the element is clipped at 0.
    track.deselectAll();
    track.getElement(0)->setSelected(true);
    track.moveSelected(-2000);
    // 1500-2500 would become -500 to 500. The part before 0 is cut off, so the element is shorter
    // afterwards instead of being shifted to fit.
    EXPECT_EQ(spans(track.getElements(), 0), "0-500* 4000-4500 4500-5000 5000-8000");
}

TEST_F(TrackTest, SettingTheDurationKeepsJoinedElementsJoined) {
    struct Case {
        std::vector<std::pair<int, int>> before;
        std::vector<int> selected;
        int duration;
        const char* after;
    };
    // In the first case the later elements move back to stay joined: 1000 becomes 500 and 2000
    // becomes 1000. In the third, the first element now ends at 2000 and pushes the start of the
    // second from 1500 to 2000, while the one at 5000 is not reached and stays. In the last, the
    // unselected element loses its first 500 ms instead of being pushed.
    const std::vector<Case> cases = {
        {{{0, 1000}, {1000, 2000}, {2000, 3000}}, {0, 1, 2}, 500, "0-500 500-1000 1000-1500"},
        {{{0, 1000}, {1000, 2000}, {2000, 3000}}, {0, 1, 2}, 1500, "0-1500 1500-3000 3000-4500"},
        // Apart elements stay where they start; a longer one pushes the next one on.
        {{{0, 1000}, {1500, 2000}, {5000, 6000}}, {0, 1, 2}, 2000, "0-2000 2000-4000 5000-7000"},
        // Unselected elements in the way are overwritten.
        {{{0, 1000}, {1000, 2000}}, {0}, 1500, "0-1500 1500-2000"},
    };
    for (const Case& c : cases) {
        // A new lane for each case, because setting the duration edits the elements in place.
        Track lane(&tracksArea, &timelineView, 0.0f);
        for (size_t i = 0; i < c.before.size(); ++i)
            lane.addElement(LaneTestElement::make(c.before[i].first, c.before[i].second, int(i)), false);
        lane.deselectAll();
        for (int i : c.selected)
            lane.getElement(i)->setSelected(true);
        lane.setSelectedDuration(c.duration);
        EXPECT_EQ(spans(lane.getElements()), c.after) << c.duration;
    }
}

TEST_F(TrackTest, AddingRaisesTheEndMarkAndDeletingRelinksNeighbours) {
    endMark = 1000;
    fill({{0, 1000}, {1000, 2000}, {2000, 3000}}, {1});
    EXPECT_EQ(endMark, 1000) << "addElement(element, false) leaves the end mark";
    // Unlike the calls in fill(), addElements() raises the end mark, here to the end of the new
    // last element.
    track.addElements({LaneTestElement::make(3000, 4000, 3)});
    EXPECT_EQ(endMark, 4000);

    // Every element had its listeners emptied and its neighbours checked after each insertion.
    for (const AbstractElementRef& element : track.getElements())
        EXPECT_TRUE(element->getListeners().empty());
    // Each insertion has already added checks, so the count is taken now and the deletion must add
    // exactly one.
    const size_t checksBefore = as(track.getElement(0)).neighbourChecks.size();
    // A listener put in by hand, so that finding none after the deletion shows that relinking
    // emptied it.
    track.getElement(0)->addListener([] {});
    track.deselectAll();
    track.getElement(1)->setSelected(true);
    track.deleteSelected();
    EXPECT_EQ(spans(track.getElements()), "0-1000 2000-3000 3000-4000");
    EXPECT_TRUE(track.getElement(0)->getListeners().empty());
    EXPECT_EQ(as(track.getElement(0)).neighbourChecks.size(), checksBefore + 1);
    // The recorded value matches the three elements left after the deletion.
    EXPECT_EQ(as(track.getElement(0)).neighbourChecks.back(), 3u);

    // Nothing selected: nothing removed, no relinking.
    track.deselectAll();
    track.deleteSelected();
    EXPECT_EQ(as(track.getElement(0)).neighbourChecks.size(), checksBefore + 1);
}

TEST_F(TrackTest, CommitReportsAddedElementsEvenWhenTheCountStaysTheSame) {
    fill({{0, 1000}});
    EXPECT_TRUE(track.commitChanges());
    EXPECT_TRUE(track.hasElementsChanged());
    // The flag outlasts the commit that set it and is cleared separately. A commit that finds
    // nothing new leaves it clear.
    track.clearElementsChanged();
    EXPECT_FALSE(track.commitChanges());
    EXPECT_FALSE(track.hasElementsChanged());

    // Replaces the element of the same span: one element before and after.
    track.addElement(LaneTestElement::make(0, 1000, 7), false);
    // The count is still one, so the commit below cannot rely on comparing counts to notice the
    // replacement.
    ASSERT_EQ(track.getElementCount(), 1u);
    EXPECT_TRUE(track.commitChanges());
    EXPECT_FALSE(track.commitChanges());

    // An element's own change counts; every element is asked.
    fill({{2000, 3000}, {4000, 5000}});
    EXPECT_TRUE(track.commitChanges());
    // Two elements are marked on purpose: a loop that stopped at the first change would leave the
    // last one marked, and the next commit would report it again.
    as(track.getElement(1)).colourChanged = true;
    as(track.getElement(2)).colourChanged = true;
    EXPECT_TRUE(track.commitChanges());
    EXPECT_FALSE(as(track.getElement(2)).colourChanged) << "the last element was committed too";

    // Deleting changes the count.
    track.getElement(2)->setSelected(true);
    track.deleteSelected();
    EXPECT_TRUE(track.commitChanges());
}

// An element covers its start but not its end. At 1000, where tag 0 ends and tag 1 starts, tag 1
// is found; at 2000, where only an end lies, nothing is.
TEST_F(TrackTest, FindsElementsByTimeWithEndsExcluded) {
    fill({{0, 1000}, {1000, 2000}, {3000, 4000}});
    struct Case {
        int time;
        int tag; // -1 none
    };
    for (const Case c : {Case{0, 0}, Case{999, 0}, Case{1000, 1}, Case{2000, -1}, Case{2500, -1}, Case{4000, -1}}) {
        const AbstractElementRef found = track.getElementAt(c.time);
        EXPECT_EQ(found ? as(found).tag : -1, c.tag) << c.time;
    }
    timeCursor = 3500;
    EXPECT_EQ(as(track.getElementAtCursor()).tag, 2);
    // An index below 0 or equal to the count gives an empty reference, not an exception.
    EXPECT_FALSE(track.getElement(-1));
    EXPECT_FALSE(track.getElement(3));
}

TEST_F(TrackTest, HitTestsUseTheLaneRectangleAndTheTimeUnderTheMouse) {
    fill({{0, 1000}, {1000, 2000}});
    timeUnderMouse = 1000; // both ends count: the first element wins
    // The point is tested only against the lane's rectangle, and the element comes from
    // timeUnderMouse. By position x = 500 would be 3000 ms, where the lane is empty, yet element 0
    // is hit. At 1000 getElementAt() would give the second element instead.
    EXPECT_EQ(track.getElementIndexAt({500.0f, 100.0f}), 0);
    // The top left corner counts as inside, and so does the bottom right corner used further down.
    EXPECT_TRUE(track.hasElementAt({200.0f, 60.0f}));
    EXPECT_EQ(track.getElementIndexAt({500.0f, 141.0f}), -1) << "below the lane";
    timeUnderMouse = 1500;
    EXPECT_EQ(track.getElementIndexAt({1200.0f, 140.0f}), 1);
    timeUnderMouse = 2500;
    EXPECT_FALSE(track.hasElementAt({500.0f, 100.0f}));
}

TEST_F(TrackTest, VisibleElementsStopAtTheEndOfTheWindow) {
    fill({{0, 1000}, {1000, 2000}, {2000, 3000}, {3000, 4000}});
    visibleStartTime = 1000;
    visibleEndTime = 2500;
    std::vector<int> tags;
    // The result holds plain base pointers; the cast is valid because fill() creates only
    // LaneTestElement objects.
    for (AbstractElement* element : track.getVisibleElements())
        tags.push_back(static_cast<LaneTestElement*>(element)->tag);
    // 0-1000 only touches the start of the window and is still returned, so callers cannot assume
    // that each result overlaps it. 3000-4000 starts after 2500 and is left out.
    EXPECT_EQ(tags, (std::vector<int>{0, 1, 2}));
}

TEST_F(TrackTest, SelectionQueries) {
    Track empty(&tracksArea, &timelineView, 0.0f);
    // An empty lane counts as all selected while having nothing selected, so the first answer
    // alone does not prove that there is a selection.
    EXPECT_TRUE(empty.isAllSelected());
    EXPECT_FALSE(empty.hasSelected());

    fill({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}}, {2, 6});
    // Index 4 is two away from both 2 and 6, and the tie goes to the lower one. Index 5 is nearer
    // to 6.
    EXPECT_EQ(track.getNearestSelectedIndex(4), 2);
    EXPECT_EQ(track.getNearestSelectedIndex(5), 6);
    EXPECT_EQ(track.getNearestSelectedIndex(0), 2);
    EXPECT_EQ(track.getNearestSelectedIndex(7), 6);
    EXPECT_FALSE(track.isAllSelected());

    // Setting a second main element does not clear the first. With both 6 and 2 marked, the lookup
    // returns the earlier in lane order, whichever was set last.
    track.getElement(6)->setMain(true);
    track.getElement(2)->setMain(true);
    EXPECT_EQ(as(track.getMainElement()).tag, 2);
    EXPECT_EQ(Track::getMainElementIndex(track.getElements()), 2);
    track.selectAll();
    EXPECT_TRUE(track.isAllSelected());
    // Selecting everything also removes the main mark.
    EXPECT_FALSE(track.hasMainElement());
    track.select();
    // Deselecting the lane clears its elements too, which selectAll() had selected.
    track.deselect();
    EXPECT_FALSE(track.hasSelected());
    EXPECT_FALSE(track.isSelected());
}

TEST_F(TrackTest, ReportsANewCurrentAndMainElementOnce) {
    fill({{0, 1000}, {1000, 2000}});
    timeCursor = 500;
    EXPECT_TRUE(track.updateCurrentElement());
    EXPECT_EQ(track.getCurrentElementIndex(), 0);
    EXPECT_FALSE(track.updateCurrentElement());
    timeCursor = 1000;
    EXPECT_TRUE(track.updateCurrentElement());
    EXPECT_EQ(track.getCurrentElementIndex(), 1);
    timeCursor = 2000;
    // Moving off the last element is reported as well, with -1 as the new index.
    EXPECT_TRUE(track.updateCurrentElement());
    EXPECT_EQ(track.getCurrentElementIndex(), -1);

    // No main element before and none now, so there is nothing to report.
    EXPECT_FALSE(track.updateMainElementIndex());
    track.getElement(1)->setMain(true);
    EXPECT_TRUE(track.updateMainElementIndex());
    EXPECT_EQ(track.getMainElementIndex(), 1);
    EXPECT_FALSE(track.updateMainElementIndex());
}

// The element under the cursor is searched for again only when the cursor or the lane changed,
// and every kind of change is seen: the monitors ask every lane every frame.
TEST_F(TrackTest, TheCurrentElementIsSearchedAgainOnlyAfterAChange) {
    // Searching and reporting are checked separately: a cursor that moves from 1500 to 1200 causes
    // a search, but the element stays the same and nothing is reported.
    struct Case {
        const char* change;
        std::function<void(Track&)> apply;
        int index;     // the element under the cursor afterwards
        bool reported; // the answer of the update after the change
        bool search;   // whether that update searched the lane
    };
    auto make = [](int start, int end) { return LaneTestElement::make(start, end); };
    // Each case starts with the cursor at 1500 in the second of three elements. Placing 1400-1600
    // there splits 1000-2000, so the new element gets index 2. The replacement list also has three
    // elements, so a comparison of lengths would miss that change.
    const std::vector<Case> cases = {
        {"nothing", [](Track&) {}, 1, false, false},
        {"the cursor moved inside the element", [](Track&) { timeCursor = 1200; }, 1, false, true},
        {"the cursor moved to the next element", [](Track&) { timeCursor = 2700; }, 2, true, true},
        {"the cursor moved into a gap", [](Track&) { timeCursor = 2200; }, -1, true, true},
        {"the element's end moved before the cursor", [](Track& t) { t.getElement(1)->setTimes(1000, 1400); }, -1,
         true, true},
        {"the end before the gap moved over the cursor",
         [](Track& t) {
             // This first update stores the answer for the gap, -1, so that extending the element
             // to 2400 is the only change left to notice. Its search happens before the counter is
             // read and is not counted.
             timeCursor = 2200;
             t.updateCurrentElement();
             t.getElement(1)->setTimes(1000, 2400);
         },
         1, true, true},
        {"the element's start moved past the cursor", [](Track& t) { t.getElement(1)->setTimes(1600, 2000); }, -1,
         true, true},
        {"an element placed under the cursor", [make](Track& t) { t.addElement(make(1400, 1600), false); }, 2, true,
         true},
        {"the element deleted",
         [](Track& t) {
             t.getElement(1)->setSelected(true);
             t.deleteSelected();
         },
         -1, true, true},
        {"the lane's list replaced by one as long",
         [make](Track& t) { t.editElements() = {make(0, 500), make(500, 1000), make(1000, 3000)}; }, 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Track lane{&tracksArea, &timelineView, 10.0f};
        for (const auto& [start, end] : std::vector<std::pair<int, int>>{{0, 1000}, {1000, 2000}, {2500, 3000}})
            lane.addElement(make(start, end), false);
        // Set again for each case, as some cases move the cursor.
        timeCursor = 1500;
        lane.updateCurrentElement();
        ASSERT_EQ(lane.getCurrentElementIndex(), 1);
        c.apply(lane);
        // The counter is shared by all lanes and keeps growing, so only the difference from this
        // point is compared.
        const uint64_t searches = Track::getCurrentElementSearches();
        EXPECT_EQ(lane.updateCurrentElement(), c.reported);
        EXPECT_EQ(lane.getCurrentElementIndex(), c.index);
        EXPECT_EQ(Track::getCurrentElementSearches() - searches, c.search ? 1u : 0u);
        // Asked again at once, the answer holds without a search.
        EXPECT_FALSE(lane.updateCurrentElement());
        EXPECT_EQ(Track::getCurrentElementSearches() - searches, c.search ? 1u : 0u);
    }
}

TEST_F(TrackTest, HeightEasesTowardTheTargetAndSnaps) {
    track.setTargetHeight(20.0f);
    std::vector<float> heights;
    // The limit of 40 steps ends the loop even if the height never arrives. About 20 are needed.
    for (int i = 0; i < 40 && track.getHeight() != 20.0f; ++i) {
        track.updateHeight();
        heights.push_back(track.getHeight());
    }
    ASSERT_GE(heights.size(), 3u);
    // Each step covers a fifth of what remains: 80 - 60 / 5 = 68, then 68 - 48 / 5 = 58.4.
    EXPECT_FLOAT_EQ(heights[0], 68.0f);
    EXPECT_FLOAT_EQ(heights[1], 58.4f);
    EXPECT_EQ(heights.back(), 20.0f);
    // The snap comes at the first step that starts less than 1 px from the target.
    const size_t n = heights.size();
    // The last entry is the snap itself, so n - 2 is the height that step started from and n - 3
    // the one before it. They lie about 0.87 and 1.08 px from the target.
    EXPECT_LT(heights[n - 2] - 20.0f, 1.0f);
    EXPECT_GE(heights[n - 3] - 20.0f, 1.0f);
}

TEST_F(TrackTest, CloneCopiesElementsSegmentAndHeight) {
    DeviceSegment segment = DeviceConfig().getSegments().front();
    // Differs from the default of -1, so a copy that kept the default segment would fail the
    // comparison.
    segment.resolution = 36;
    track.setDeviceSegment(segment);
    fill({{0, 1000}, {1000, 2000}}, {1});
    track.select();
    track.setHeight(40.0f);

    const TrackRef copy = track.clone();
    EXPECT_EQ(copy->getDeviceSegment(), segment);
    EXPECT_TRUE(copy->isSelected());
    EXPECT_EQ(copy->getHeight(), 40.0f);
    // Height and target agree, so the copy has nothing left to ease toward.
    EXPECT_EQ(copy->getTargetHeight(), 40.0f);
    EXPECT_EQ(spans(copy->getElements()), spans(track.getElements()));
    for (size_t i = 0; i < 2; ++i)
        EXPECT_NE(copy->getElements()[i], track.getElements()[i]) << "elements are copied, not shared";
    EXPECT_TRUE(copy->getElements()[1]->isSelected());
    EXPECT_EQ(copy->getSelectedElements().size(), 1u);
    EXPECT_EQ(track.cloneSelectedElements().size(), 1u);
    EXPECT_EQ(spans(track.cloneElements()), "0-1000 1000-2000");

    // A lane outside any group can be cloned as well.
    Track bare;
    bare.addElement(LaneTestElement::make(0, 100), false);
    EXPECT_EQ(spans(bare.clone()->getElements()), "0-100");
}

TEST_F(TrackTest, SegmentChangesAndExportsReachEveryElement) {
    fill({{0, 1000}, {1000, 2000}});
    DeviceSegment segment = track.getDeviceSegment();
    segment.resolution = 72;
    // Clears the flag the lane starts with, so that the next true can only come from
    // setDeviceSegment().
    track.consumeChanged();
    track.setDeviceSegment(segment);
    EXPECT_TRUE(track.consumeChanged());
    DeviceSegment target = segment;
    target.resolution = 12;
    // The export target goes to the elements without replacing the lane's segment: their last
    // segment change is still 72, and 12 appears only among the exports.
    track.prepareExport(target);
    for (const AbstractElementRef& element : track.getElements()) {
        EXPECT_EQ(as(element).segmentChanges.back(), 72);
        EXPECT_EQ(as(element).exports, std::vector<int>{12});
    }
}

TEST_F(TrackTest, SelectionMarksDependOnWidthAndTheMainElement) {
    // At zoom 0.1: 0-1000 is 100 px, 1000-1010 is 1 px, 2000-3000 is the main element.
    fill({{0, 1000}, {1000, 1010}, {2000, 3000}, {4000, 5000}}, {0, 1, 2});
    track.getElement(2)->setMain(true);
    lwtest::ScopedRecordingDraw draw;
    track.drawSelection();
    const auto& shapes = draw->shapes;
    // Three selected elements give four shapes. The wide one gets a translucent shape and a 1 px
    // outline, the narrow one a single solid shape, and the main one only a 2 px outline. The
    // unselected fourth gets none.
    ASSERT_EQ(shapes.size(), 4u);
    const ColorA white(colWhiteText, 1.0f);
    // The lane's left edge is time 0, so 0-1000 spans x 200 to 300 and 2000-3000 spans 400 to 500.
    EXPECT_EQ(shapes[0].rect, Rectf(200.0f, 60.0f, 300.0f, 140.0f));
    EXPECT_EQ(shapes[0].colour, ColorA(colWhiteText, 0.6f));
    EXPECT_EQ(shapes[0].thickness, 0.0f);
    EXPECT_EQ(shapes[1].colour, white);
    EXPECT_EQ(shapes[1].thickness, 1.0f);
    EXPECT_EQ(shapes[2].rect.getWidth(), 1.0f);
    EXPECT_EQ(shapes[2].colour, white);
    EXPECT_EQ(shapes[2].thickness, 0.0f);
    EXPECT_EQ(shapes[3].rect, Rectf(400.0f, 60.0f, 500.0f, 140.0f));
    EXPECT_EQ(shapes[3].thickness, 2.0f);
}
