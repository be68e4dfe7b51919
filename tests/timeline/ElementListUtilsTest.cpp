// Element list utilities, the culling search of a lane and the selection origin.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "TimelineTestSupport.h"
#include "timeline/ElementListUtils.h"
#include "timeline/SelectionOrigin.h"

using namespace gm;
using namespace timelinetest;

namespace {

// The list is a bare vector without a Track, so the elements stay in the order given. Callers pass
// times in ascending order, since the utilities are used here as on a real lane.
std::vector<AbstractElementRef> laneOf(const std::vector<std::pair<int, int>>& times) {
    std::vector<AbstractElementRef> list;
    for (const auto& t : times) list.push_back(solid(t.first, t.second));
    return list;
}

class ElementListUtils : public TimelineGlobals {};

// One query span and the picked elements as spans() prints them, "start-end" joined by blanks. An
// empty string means that nothing is picked.
struct SpanCase {
    const char* what;
    int start, end;
    const char* visible;
};

} // namespace

TEST_F(ElementListUtils, CullingPicksExactlyTheElementsMeetingTheSpan) {
    // 0-1000, 2000-3000, ... 18000-19000, and 19000-20000 touching the one before.
    std::vector<std::pair<int, int>> times;
    for (int i = 0; i < 10; ++i) times.push_back({i * 2000, i * 2000 + 1000});
    times.push_back({19000, 20000});
    const std::vector<AbstractElementRef> lane = laneOf(times);
    // Both bounds of the span are inclusive. 1000-1500 therefore meets 0-1000, while 1001-1999
    // misses 0-1000 and 2000-3000 by one millisecond each and picks nothing.
    const SpanCase cases[] = {
        {"everything", -5000, 50000, "0-1000 2000-3000 4000-5000 6000-7000 8000-9000 10000-11000 12000-13000 "
                                     "14000-15000 16000-17000 18000-19000 19000-20000"},
        {"inside one element", 4200, 4800, "4000-5000"},
        {"in a gap", 1001, 1999, ""},
        {"start on an end counts", 1000, 1500, "0-1000"},
        {"end on a start counts", 1500, 2000, "2000-3000"},
        {"two touching at the span's start", 19000, 19500, "18000-19000 19000-20000"},
        {"before the lane", -3000, -1, ""},
        {"after the lane", 20001, 90000, ""},
        {"the lane's last end", 20000, 20000, "19000-20000"},
        {"three in the middle", 5000, 9000, "4000-5000 6000-7000 8000-9000"},
        {"extreme bounds", INT_MIN, INT_MAX, "0-1000 2000-3000 4000-5000 6000-7000 8000-9000 10000-11000 "
                                             "12000-13000 14000-15000 16000-17000 18000-19000 19000-20000"},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The result is a half-open index pair into the lane. One contiguous range is enough
        // because the lane is in time order and its elements do not overlap.
        const auto [first, last] = utils::elementsInSpan(lane, c.start, c.end);
        std::vector<AbstractElementRef> picked(lane.begin() + long(first), lane.begin() + long(last));
        EXPECT_EQ(spans(picked), c.visible);
        // The same answer as a walk over every element with the in-view rule of the elements.
        std::vector<AbstractElementRef> walked;
        // The walk only compares and never subtracts, so INT_MIN and INT_MAX as bounds cannot
        // overflow. It checks the table too, since a wrong expected string would fail here as
        // well.
        for (const AbstractElementRef& e : lane)
            if (e->getStartTime() <= c.end && e->getEndTime() >= c.start) walked.push_back(e);
        EXPECT_EQ(spans(walked), c.visible);
    }
    // For an empty lane only the equality of the two indices is checked, that is, an empty range,
    // wherever it lies.
    const auto [first, last] = utils::elementsInSpan({}, 0, 100);
    EXPECT_EQ(first, last);
}

TEST_F(ElementListUtils, TheLaneDrawsOnlyItsVisibleElements) {
    Rectf area(0, 0, 1000, 400), view(0, 0, 1000, 400);
    auto list = std::make_shared<TrackList>();
    list->setup(&area, &view);
    fillShow(*list, 1, 1, 50, 1000, 1000);
    // The visible span comes from globals, not from arguments. At 10500 the element starting at
    // 10000 is still running, and the one starting at 14000 touches the last visible millisecond,
    // so both count.
    visibleStartTime = 10500;
    visibleEndTime = 14000;
    const std::vector<AbstractElement*> visible = list->getVisibleElements();
    std::vector<std::string> times;
    for (AbstractElement* e : visible) times.push_back(std::to_string(e->getStartTime()));
    EXPECT_EQ(times, (std::vector<std::string>{"10000", "12000", "14000"}));
}

TEST_F(ElementListUtils, MainElementTimeRangeAndSpan) {
    std::vector<AbstractElementRef> lane = laneOf({{500, 900}, {1000, 3000}, {4000, 4200}});
    // Without a main element the lookup gives a null reference, which callers have to test before
    // use.
    EXPECT_FALSE(utils::getMainElement(lane));
    lane[1]->setMain(true);
    EXPECT_EQ(utils::getMainElement(lane), lane[1]);
    // The range goes from the first start to the last end with the gaps included, so the span is
    // 4200 - 500 = 3700, not the sum of the durations.
    EXPECT_EQ(utils::getElementsTimeRange(lane), std::make_pair(500, 4200));
    EXPECT_EQ(utils::getElementsTimeSpan(lane), 3700);
    // An empty list gives an inverted pair, start above end. A caller must check for it before
    // subtracting, because INT_MIN - INT_MAX overflows an int.
    EXPECT_EQ(utils::getElementsTimeRange(std::vector<AbstractElementRef>{}), std::make_pair(INT_MAX, INT_MIN));

    const std::vector<TrackElements> none;
    EXPECT_FALSE(utils::getMainElement(none));
    EXPECT_EQ(utils::getMainElementDuration(none), 0);
    EXPECT_EQ(utils::getElementsTimeRange(none), std::make_pair(INT_MAX, INT_MIN));

    // The lane entries carry a null track, as these functions need only the elements. The main
    // element sits in the second entry and lasts 3000 - 1000 = 2000, while the range joins both
    // entries.
    std::vector<TrackElements> lanes{{nullptr, laneOf({{100, 200}})}, {nullptr, lane}};
    EXPECT_EQ(utils::getMainElement(lanes), lane[1]);
    EXPECT_EQ(utils::getMainElementDuration(lanes), 2000);
    EXPECT_EQ(utils::getElementsTimeRange(lanes), std::make_pair(100, 4200));
}

TEST_F(ElementListUtils, SnapBoundariesAreSortedWithoutRepeatsAndMarkersOnlyWhenShown) {
    startMark = 1000;
    endMark = 1000;
    // The start and end marks are boundaries even without elements. Here they coincide at 1000 and
    // give one entry.
    EXPECT_EQ(utils::getSnapBoundaries({}), (std::vector<int>{1000}));
    endMark = 9000;
    markers = {{3000, 3000, false, true}, {500, 500, false, true}};
    const std::vector<AbstractElementRef> lane = laneOf({{2000, 3000}, {3000, 4000}});
    // 3000 arises three times, as the end of one element, the start of the next and a marker, yet
    // is listed once. The marker at 500 lies before the start mark and is still kept.
    EXPECT_EQ(utils::getSnapBoundaries(lane), (std::vector<int>{500, 1000, 2000, 3000, 4000, 9000}));
    markersVisible = false;
    // Hiding the markers removes 500 only. 3000 stays because the element edges supply it too.
    EXPECT_EQ(utils::getSnapBoundaries(lane), (std::vector<int>{1000, 2000, 3000, 4000, 9000}));
}

TEST_F(ElementListUtils, ClonesPairsAndLanes) {
    const std::vector<AbstractElementRef> lane = laneOf({{0, 100}, {200, 300}});
    lane[0]->setSelected(true);
    const std::vector<AbstractElementRef> copies = utils::cloneElements(lane);
    ASSERT_EQ(copies.size(), 2u);
    // A clone is a new object with the same times, and it keeps the selected flag as well.
    EXPECT_NE(copies[0], lane[0]);
    EXPECT_EQ(spans(copies), "0-100 200-300");
    EXPECT_TRUE(copies[0]->isSelected());

    auto a = std::make_shared<Track>();
    auto b = std::make_shared<Track>();
    DeviceSegment s = b->getDeviceSegment();
    // Only b gets this resolution, so the pair check below can tell which track's segment was
    // taken.
    s.resolution = 33;
    b->setDeviceSegment(s);
    // Three tracks meet two elements. Pairing goes by index and stops at the shorter list, so the
    // second element gets b's segment and the last track is ignored.
    const std::vector<utils::ElementDevicePair> pairs = utils::makeElementDevicePairs(lane, {a, b, a});
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[1].element, lane[1]);
    EXPECT_EQ(pairs[1].segment.resolution, 33);
    EXPECT_EQ(utils::getTracks({{a, {}}, {b, {}}}), (std::vector<TrackRef>{a, b}));
    EXPECT_TRUE(utils::getImageIds({{a, lane}}).empty());
}

namespace {

class SelectionOriginTest : public TimelineGlobals {
protected:
    SelectionOriginTest() {
        list->setup(&area, &view);
        fillShow(*list, 2, 1, 0, 0, 0);
        // The lanes are fetched once and indexed by row from here on, so a test must not add or
        // remove lanes.
        tracks = list->getTracks(false);
        // Lane 0: 0-900, 2999-4000; lane 1: 0-900, 3000-4000.
        for (size_t r = 0; r < tracks.size(); ++r) {
            tracks[r]->addElement(solid(0, 900), false);
            tracks[r]->addElement(r == 0 ? solid(2999, 4000) : solid(3000, 4000), false);
        }
        // Adding an element leaves it selected, so without this call selected() would report the
        // whole show.
        list->deselectAllElements();
    }
    // Lists the selection as "row:start-end", row by row, which lets one string check both the
    // lanes and the elements.
    std::string selected() {
        std::string text;
        for (size_t r = 0; r < tracks.size(); ++r)
            for (const AbstractElementRef& e : tracks[r]->getElements())
                if (e->isSelected()) text += (text.empty() ? "" : " ") + std::to_string(r) + ":" + spans({e});
        return text;
    }
    Rectf area{0, 0, 1000, 400}, view{0, 0, 1000, 400};
    std::shared_ptr<TrackList> list = std::make_shared<TrackList>();
    std::vector<TrackRef> tracks;
};

} // namespace

TEST_F(SelectionOriginTest, AnEmptyShowHasNoAnchorAndSelectsNothing) {
    auto emptyList = std::make_shared<TrackList>();
    emptyList->setup(&area, &view);
    SelectionOrigin origin(emptyList);
    origin.update();
    EXPECT_FALSE(origin.isValid());
    origin.selectTo(0, 5000);
    origin.selectToRange(0, 0, 5000);
    // This origin has lanes and elements to work on but was never given an anchor, so it must
    // select nothing either.
    SelectionOrigin onShow(list);
    onShow.selectTo(1, 5000);
    EXPECT_EQ(selected(), "");
}

TEST_F(SelectionOriginTest, FollowsTheMainElementOnEveryChangeReport) {
    SelectionOrigin origin(list);
    const AbstractElementRef main = tracks[1]->getElements()[1];
    list->selectElement(main);
    // The origin reads the new selection when the list reports a change. Its time becomes the
    // middle of the main element, (3000 + 4000) / 2 = 3500, and its range the element's start and
    // end.
    list->notifyElementsChanged();
    EXPECT_TRUE(origin.isValid());
    EXPECT_EQ(origin.getRow(), 1);
    EXPECT_EQ(origin.getTime(), 3500);
    EXPECT_EQ(origin.getRangeStart(), 3000);
    EXPECT_EQ(origin.getRangeEnd(), 4000);
    list->deselectAllElements();
    list->notifyElementsChanged();
    EXPECT_FALSE(origin.isValid());
    EXPECT_EQ(origin.getRow(), 1) << "the fields keep their values";
}

TEST_F(SelectionOriginTest, ABlockSelectsElementsStrictlyInsideTheTimesOnTheRows) {
    SelectionOrigin origin(list);
    // The 0-900 elements end before the anchor time 1000, so only the later element of each lane
    // can be decided by the bound 3000.
    origin.set(0, 1000, 1000, 1000);
    // An element only touching the bound 3000 is not selected; one starting at 2999 is.
    origin.selectTo(1, 3000);
    EXPECT_EQ(selected(), "0:2999-4000");
}

TEST_F(SelectionOriginTest, RowMinusOneKeepsValidityAndCountsAsTheFirstLane) {
    SelectionOrigin origin(list);
    origin.set(1, 100, 100, 100);
    origin.setAt({5, 5000}); // below every lane, at 500 ms
    EXPECT_EQ(origin.getRow(), -1);
    EXPECT_EQ(origin.getTime(), 500);
    EXPECT_TRUE(origin.isValid());
    // Row -1 is taken as lane 0, so the block covers that lane alone. Its times 500-950 overlap
    // 0-900 only in part, which is enough to select it.
    origin.selectTo(0, 950);
    EXPECT_EQ(selected(), "0:0-900");
}

TEST_F(SelectionOriginTest, ARowBeyondTheLanesCountsAsTheLast) {
    SelectionOrigin origin(list);
    origin.set(7, 0, 0, 0);
    // Row 7 becomes lane 1, so lane 0 stays out of the block. The times run from the anchor at 0
    // to 3600 and meet both elements of lane 1.
    origin.selectToRange(1, 3500, 3600);
    EXPECT_EQ(selected(), "1:0-900 1:3000-4000");
}
