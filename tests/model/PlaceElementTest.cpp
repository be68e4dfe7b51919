/*
 * Checks how utils::placeElement() fits a new element into a lane that is sorted by time and free
 * of overlaps. The tests build a lane from pairs of times, place one element and compare the
 * resulting spans as text. Further tests look at what the text cannot show: which object a split
 * keeps, what size-locked elements are told, whether the placed element is selected, and when the
 * global end mark moves.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "LaneTestSupport.h"
#include "core/Globals.h"
#include "model/PlaceElement.h"

using namespace gm;
using lwtest::as;
using lwtest::LaneTestElement;
using lwtest::spans;

namespace {

// Lanes built by lane() are tagged by index from 0, so 99 cannot clash with one of the short lanes
// used here.
constexpr int placedTag = 99;

// The pairs are taken as they are, without sorting, so a case has to list them in time order and
// without overlaps.
std::vector<AbstractElementRef> lane(const std::vector<std::pair<int, int>>& times) {
    std::vector<AbstractElementRef> list;
    for (size_t i = 0; i < times.size(); ++i)
        list.push_back(LaneTestElement::make(times[i].first, times[i].second, int(i)));
    return list;
}

DeviceSegment segmentOfResolution(int resolution) {
    DeviceSegment s;
    s.resolution = resolution;
    s.hardware.scaleOne = 1000.0;
    return s;
}

// endMark is a global that placing can raise. The fixture stores it on construction and puts it
// back on destruction, so a test may set it freely without affecting the ones that follow.
class PlaceElement : public ::testing::Test {
protected:
    PlaceElement() : savedEndMark(endMark) {}
    ~PlaceElement() override { endMark = savedEndMark; }
    int savedEndMark;
};

struct PlaceCase {
    const char* what;
    std::vector<std::pair<int, int>> before;
    int start, end;
    const char* after; // '*' marks the placed element
};

} // namespace

TEST_F(PlaceElement, KeepsTheLaneInTimeOrderWithoutOverlaps) {
    // Spans are half-open in effect: an element that merely touches a neighbour trims nothing. A
    // partly covered neighbour loses the covered part, a fully covered one goes, and one that
    // reaches beyond both ends is split: 0-5000 with 1000-2000 placed inside leaves 0-1000 and
    // 2000-5000. The time rules apply to the new element first: -500 to 300 is cut to 0-300, but
    // with an end at or before 0, or with no length, the lane stays as it was.
    const std::vector<PlaceCase> cases = {
        {"into an empty lane", {}, 100, 200, "100-200*"},
        {"trims the start of a later element", {{0, 500}, {1500, 3000}}, 1000, 2000, "0-500 1000-2000* 2000-3000"},
        {"splits an element that contains it", {{0, 5000}}, 1000, 2000, "0-1000 1000-2000* 2000-5000"},
        {"removes covered elements and trims the last",
         {{1500, 2000}, {2500, 3000}, {3500, 6000}}, 1000, 4000, "1000-4000* 4000-6000"},
        {"replaces an element of exactly its span", {{0, 500}, {1000, 2000}}, 1000, 2000, "0-500 1000-2000*"},
        {"covers every element", {{100, 200}, {300, 400}}, 0, 1000, "0-1000*"},
        {"trims the end of an earlier element", {{0, 1000}, {2000, 3000}}, 2500, 3500, "0-1000 2000-2500 2500-3500*"},
        {"trims both neighbours", {{0, 1000}, {1500, 2500}}, 500, 2000, "0-500 500-2000* 2000-2500"},
        {"trims the start of the first element", {{1000, 2000}, {3000, 4000}}, 500, 1500,
         "500-1500* 1500-2000 3000-4000"},
        {"a reversed element is swapped", {}, 2000, 1000, "1000-2000*"},
        {"a start before 0 becomes 0", {}, -500, 300, "0-300*"},
        {"a start before 0 trims what it reaches", {{0, 1000}}, -500, 500, "0-500* 500-1000"},
        {"ending at 0 is refused", {{0, 1000}}, -500, 0, "0-1000"},
        {"ending before 0 is refused", {{0, 1000}}, -500, -100, "0-1000"},
        {"zero length is refused", {{0, 1000}}, 700, 700, "0-1000"},
        {"touching the next start", {{0, 1000}, {2000, 3000}}, 1500, 2000, "0-1000 1500-2000* 2000-3000"},
        {"touching both neighbours", {{0, 1000}, {2000, 3000}}, 1000, 2000, "0-1000 1000-2000* 2000-3000"},
        {"before the first element", {{1000, 2000}}, 0, 1000, "0-1000* 1000-2000"},
        {"after the last element", {{0, 1000}}, 1200, 1500, "0-1000 1200-1500*"},
        {"into a gap between elements", {{0, 500}, {600, 700}, {1000, 2000}}, 800, 900,
         "0-500 600-700 800-900* 1000-2000"},
        {"into the first gap", {{0, 500}, {600, 700}, {1000, 2000}}, 550, 580, "0-500 550-580* 600-700 1000-2000"},
        {"splits an element in the middle of a lane", {{0, 500}, {1000, 5000}, {6000, 7000}}, 2000, 3000,
         "0-500 1000-2000 2000-3000* 3000-5000 6000-7000"},
    };
    for (const PlaceCase& c : cases) {
        std::vector<AbstractElementRef> list = lane(c.before);
        // The placed element carries the mark, so the expected text also tells it apart from a
        // trimmed neighbour of similar times. The final false leaves the end mark out of this
        // test.
        utils::placeElement(LaneTestElement::make(c.start, c.end, placedTag), list, segmentOfResolution(10), false);
        EXPECT_EQ(spans(list, placedTag), c.after) << c.what;
    }
}

TEST_F(PlaceElement, TheSecondHalfOfASplitIsACloneOfTheSplitElement) {
    std::vector<AbstractElementRef> list = lane({{0, 5000}});
    // Held separately, because placing changes the list and the test needs the identity of the
    // element that was there before.
    const AbstractElementRef original = list[0];
    utils::placeElement(LaneTestElement::make(1000, 2000, placedTag), list, segmentOfResolution(10), false);
    ASSERT_EQ(list.size(), 3u);
    // The first half is the original object, trimmed, so references held elsewhere go on pointing
    // at the part before the placed element. The part behind it is the new object.
    EXPECT_EQ(list[0], original);
    EXPECT_NE(list[2], original);
    EXPECT_EQ(as(list[2]).clonedFrom, &as(original));
}

TEST_F(PlaceElement, TrimmingPassesTheLaneSegmentToSizeLockedElements) {
    // The split element keeps its repeat count on the lane's segment in both halves.
    auto locked = LaneTestElement::make(0, 5000);
    // Must be set before placing, and clone() copies it, so the second half is size-locked as
    // well.
    locked->lockSize();
    std::vector<AbstractElementRef> list{locked};
    utils::placeElement(LaneTestElement::make(1000, 2000, placedTag), list, segmentOfResolution(36), false);
    ASSERT_EQ(list.size(), 3u);
    // clone() copies the record of calls too. A single 36 in each half therefore also rules out a
    // half that inherits one entry and then adds another.
    EXPECT_EQ(as(list[0]).repeatSegments, std::vector<int>{36});
    EXPECT_EQ(as(list[2]).repeatSegments, std::vector<int>{36});
}

TEST_F(PlaceElement, ThePlacedElementIsSelectedUnlessItHasNoLength) {
    struct Case {
        int start, end;
        bool selected;
    };
    // Being refused by the lane does not prevent selection: spans ending at or before 0 are still
    // selected, and only the one without length is not.
    for (const Case c : {Case{100, 200, true}, Case{-500, -100, true}, Case{-500, 0, true}, Case{700, 700, false}}) {
        std::vector<AbstractElementRef> list;
        auto element = LaneTestElement::make(c.start, c.end);
        utils::placeElement(element, list, segmentOfResolution(10), false);
        EXPECT_EQ(element->isSelected(), c.selected) << c.start << "-" << c.end;
    }
}

TEST_F(PlaceElement, RaisesTheEndMarkOnlyWhenAskedAndLater) {
    struct Case {
        int start, end;
        bool raise;
        int endMarkAfter;
    };
    // Starting from a mark of 10000, 12000 raises it only when asked to. The refused spans leave
    // it alone, even 11000-11000, which lies beyond the mark. The reversed 12000-11000 is swapped
    // first, so its end counts as 12000.
    const std::vector<Case> cases = {
        {9000, 12000, true, 12000}, {1000, 2000, true, 10000}, {9000, 12000, false, 10000},
        {-500, -100, true, 10000},  {11000, 11000, true, 10000}, {12000, 11000, true, 12000},
    };
    for (const Case& c : cases) {
        // Set again for each case, since a raised mark would otherwise carry over into the next
        // one.
        endMark = 10000;
        std::vector<AbstractElementRef> list = lane({{0, 500}});
        utils::placeElement(LaneTestElement::make(c.start, c.end), list, segmentOfResolution(10), c.raise);
        EXPECT_EQ(endMark, c.endMarkAfter) << c.start << "-" << c.end << " raise " << c.raise;
    }
}
