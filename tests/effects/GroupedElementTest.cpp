// Grouped elements: bands of LED rows per lane, the repetition cycle of the children, the
// split at the maximum texture size, and the export on the CPU (on a worker thread too).
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "ComposeTestSupport.h"
#include "effects/GroupedElement.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoSolidElement.h"
#include "model/ElementData.h"
#include "platform/GlFbo.h"
#include "support/GlTestContext.h"

using namespace gm;
using lwtest::dots;
using lwtest::expectRows;
using lwtest::kBlue;
using lwtest::kpoiSegment;
using lwtest::kRed;
using lwtest::Rgb;
using lwtest::solid;

namespace {

// Lanes keep the order given here, and that order sets the bands from row 0 downwards. A null
// element stands for an empty lane. The time range has to be set before the list goes to
// GroupedElement::create, which throws without one.
GroupLayerList layersOf(const std::vector<std::pair<DeviceSegment, AbstractElementRef>>& lanes, int start, int end) {
    GroupLayerList list;
    for (const auto& lane : lanes) list.add(lane.first, lane.second);
    list.setTimeRange(start, end);
    return list;
}

// For slices that fit into one texture: create must return exactly one piece, so call this before
// a ScopedMaxTextureSize narrows the limit below the cycle width.
GroupedElementRef single(const GroupLayerList& list, bool forExport = true) {
    std::vector<GroupedElementRef> made = GroupedElement::create(list, forExport);
    EXPECT_EQ(made.size(), 1u);
    return made.front();
}

} // namespace

TEST(GroupedElement, EachLaneHasItsBandOfRows) {
    // The lane without an element still takes its 30 rows, so the height is 10 + 30 = 40 and rows
    // 10 to 39 stay black. A 50 ms solid needs one column, hence the width of 1.
    const GroupLayerList list = layersOf({{kpoiSegment(10), solid(0, 50, kRed)}, {kpoiSegment(30), nullptr}}, 0, 50);
    const GroupedElementRef g = single(list);
    EXPECT_EQ(g->getRowCount(), 40);
    EXPECT_EQ(g->getFboSize(), glm::ivec2(1, 40));
    g->prepareExport(kpoiSegment(40));
    const platform::Surface8u s = g->renderPattern(kpoiSegment(40));
    ASSERT_EQ(s.getHeight(), 40);
    expectRows(s, 0, 10, {{255, 0, 0}});
    expectRows(s, 10, 40, {{0, 0, 0}});
    EXPECT_EQ(g->zoScript("AB"), "");
    EXPECT_FALSE(g->commitChanges());
}

// The texture is cycleWidth columns wide and the slice shows it columnCount / cycleWidth times.
// Dots every 2 ms and every 3 ms over 12 ms repeat 6 and 4 times; both start together again after
// 6 ms, so 6 of the 12 columns are stored and repeated twice. With periods of 3 and 6 ms over 15
// ms the second child ends mid-repetition, so no shorter cycle fits and all 15 columns are kept.
TEST(GroupedElement, TextureHoldsOneCycleOfTheChildren) {
    const DeviceSegment a = kpoiSegment(2);
    const DeviceSegment b = kpoiSegment(1);
    struct Case {
        const char* name;
        std::vector<std::pair<DeviceSegment, AbstractElementRef>> lanes;
        int durationMs;
        // Columns stored in the texture, one cycle.
        int cycleWidth;
        // Columns over the whole slice, repetitions included.
        int columnCount;
    };
    const std::vector<Case> cases = {
        {"one child repeating 3 times: one repetition", {{a, dots(0, 6, kRed)}}, 6, 2, 6},
        {"6 and 4 repetitions: half the slice", {{a, dots(0, 12, kRed)}, {b, dots(0, 12, kBlue, 1.0)}}, 12, 6, 12},
        {"5 and 2.5 repetitions: the whole slice", {{a, dots(0, 15, kRed, 1.0)}, {b, dots(0, 15, kBlue, 4.0)}}, 15, 15, 15},
        {"equal repetitions", {{a, dots(0, 12, kRed)}, {b, dots(0, 12, kBlue)}}, 12, 2, 12},
        {"only solids, up to 62.5 ms: one column once", {{a, solid(0, 50, kRed)}, {b, solid(0, 50, kBlue)}}, 50, 1, 1},
        {"only solids, 100 ms: one column twice", {{a, solid(0, 100, kRed)}}, 100, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GroupedElementRef g = single(layersOf(c.lanes, 0, c.durationMs));
        EXPECT_EQ(g->getCycleWidth(), c.cycleWidth);
        EXPECT_EQ(g->getGroupColumnCount(), c.columnCount);
        // Column duration in microseconds: 12 ms over 12 columns gives 1000, 100 ms over 2 columns
        // gives 50000.
        EXPECT_DOUBLE_EQ(g->getGroupScaleMicroS(), c.durationMs * 1000.0 / c.columnCount);
        EXPECT_DOUBLE_EQ(g->getPatternWidth(a), c.cycleWidth);
        EXPECT_NEAR(g->getRepeats(a), double(c.columnCount) / c.cycleWidth, 1e-9);
    }
}

TEST(GroupedElement, ExportComposesTheLanesColumnByColumn) {
    // Half of a 12 ms slice: lane A (2 LEDs) dots every 2 ms, lane B (1 LED) every 3 ms.
    const GroupLayerList list =
        layersOf({{kpoiSegment(2), dots(0, 12, kRed)}, {kpoiSegment(1), dots(0, 12, kBlue, 1.0)}}, 0, 12);
    const GroupedElementRef g = single(list);
    const DeviceSegment target = kpoiSegment(3);
    g->prepareExport(target);
    const ElementDataRef data = g->getExportData(target);
    ASSERT_TRUE(data);
    EXPECT_DOUBLE_EQ(data->outMicroS, 1000.0);
    // The times span the whole 12 ms slice although the surface rows below list only the 6 columns
    // of one cycle.
    EXPECT_EQ(data->startTime, 0);
    EXPECT_EQ(data->endTime, 12);
    expectRows(data->surface, 0, 2, {{255, 0, 0}, {0, 0, 0}, {255, 0, 0}, {0, 0, 0}, {255, 0, 0}, {0, 0, 0}});
    // Blue lights columns 0 and 3, its 3 ms period, while red above lights 0, 2 and 4.
    expectRows(data->surface, 2, 3, {{0, 0, 255}, {0, 0, 0}, {0, 0, 0}, {0, 0, 255}, {0, 0, 0}, {0, 0, 0}});
}

TEST(GroupedElement, WideSlicesAreSplitAtTheMaximumTextureSize) {
    struct Case {
        const char* name;
        double deviceLimit;
        std::vector<std::pair<int, int>> pieces;
    };
    // Periods of 3 and 6 ms over 15 ms leave no shorter cycle, so the full width exceeds the limit
    // of 8 and is split. In the second case 8 columns last 8571 µs, cut to 8 ms, and 6 columns
    // last 6428 µs, cut to 6 ms; that would end at 114, so the last piece takes the slice's end,
    // 115.
    const std::vector<Case> cases = {
        // 15 columns of 1 ms: 8 + 7.
        {"whole milliseconds", 1000.0, {{100, 108}, {108, 115}}},
        // 14 columns of 1071.4 µs: 8 columns make 8 ms, 6 columns 6 ms; the last piece is
        // stretched to the slice's end.
        {"truncated durations", 1100.0, {{100, 108}, {108, 115}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceSegment a = kpoiSegment(2, c.deviceLimit);
        const DeviceSegment b = kpoiSegment(1, c.deviceLimit);
        const GroupLayerList list =
            layersOf({{a, dots(100, 115, kRed, 1.0)}, {b, dots(100, 115, kBlue, 4.0)}}, 100, 115);

        // Has to be in place before create runs, since the limit decides how many pieces come
        // back.
        lwtest::ScopedMaxTextureSize maxSize(8);
        const std::vector<GroupedElementRef> pieces = GroupedElement::create(list, true);
        ASSERT_EQ(pieces.size(), c.pieces.size());
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i]->getStartTime(), c.pieces[i].first) << i;
            EXPECT_EQ(pieces[i]->getEndTime(), c.pieces[i].second) << i;
            EXPECT_LE(pieces[i]->getCycleWidth(), 8) << i;
        }
    }
}

TEST(GroupedElement, PiecesHoldTheColumnsOfTheWholeSlice) {
    const DeviceSegment a = kpoiSegment(2);
    const DeviceSegment b = kpoiSegment(1);
    const GroupLayerList list = layersOf({{a, dots(100, 115, kRed, 1.0)}, {b, dots(100, 115, kBlue, 4.0)}}, 100, 115);
    const DeviceSegment target = kpoiSegment(3);
    // Made while the normal texture limit still applies; under the limit of 8 set below, create
    // would return two pieces and there would be no unsplit reference.
    const GroupedElementRef whole = single(list);
    ASSERT_EQ(whole->getCycleWidth(), 15);
    whole->prepareExport(target);
    const platform::Surface8u all = whole->renderPattern(target);

    lwtest::ScopedMaxTextureSize maxSize(8);
    const std::vector<GroupedElementRef> pieces = GroupedElement::create(list, true);
    ASSERT_EQ(pieces.size(), 2u);
    // Runs on across the pieces, so column 0 of the second piece is compared with column 8 of the
    // whole.
    int column = 0;
    for (const GroupedElementRef& piece : pieces) {
        piece->prepareExport(target);
        const platform::Surface8u s = piece->renderPattern(target);
        ASSERT_EQ(s.getHeight(), 3);
        for (int x = 0; x < s.getWidth(); ++x, ++column)
            for (int y = 0; y < 3; ++y)
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(s.pixel(x, y)[i], all.pixel(column, y)[i]) << "column " << column << " row " << y;
    }
    // The widths add up to 8 + 7, so no column is missing or held twice.
    EXPECT_EQ(column, 15);
}

TEST(GroupedElement, CreateNeedsTheTimeRange) {
    // No setTimeRange here, which is what makes create throw.
    GroupLayerList list;
    list.add(kpoiSegment(2), solid(0, 10, kRed));
    EXPECT_FALSE(list.isEmpty());
    EXPECT_TRUE(GroupLayerList().isEmpty());
    try {
        GroupedElement::create(list, true);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Start time or end time not set for grouped element");
    }
    // A lane with a null element does not count as content, so this list is as empty as one
    // without lanes.
    GroupLayerList empty;
    empty.add(kpoiSegment(2), nullptr);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(GroupedElement, AWorkerThreadExportsAClone) {
    const GroupLayerList list =
        layersOf({{kpoiSegment(2), dots(0, 12, kRed)}, {kpoiSegment(1), dots(0, 12, kBlue, 1.0)}}, 0, 12);
    const GroupedElementRef g = single(list);
    const DeviceSegment target = kpoiSegment(3);
    // Runs on this thread before the clone is taken; the worker calls only getExportData and
    // relies on the export surface the clone carries over.
    g->prepareExport(target);
    const ElementDataRef mainData = g->getExportData(target);

    const AbstractElementRef copy = g->clone();
    EXPECT_EQ(std::static_pointer_cast<GroupedElement>(copy)->getExportSurface(), g->getExportSurface());
    ElementDataRef workerData;
    std::thread worker([&] { workerData = copy->getExportData(target); });
    // The lambda captures by reference, so the join must come before workerData is read and before
    // the locals go out of scope.
    worker.join();
    ASSERT_TRUE(workerData);
    EXPECT_EQ(workerData->surface, mainData->surface);
    EXPECT_DOUBLE_EQ(workerData->columnMicroS, mainData->columnMicroS);
}

TEST(GroupedElementPreview, FrameBufferShowsTheComposedCycle) {
    // Declared first so that it is destroyed last, after the element and its frame buffer.
    lwtest::GlTestContext context;
    const GroupLayerList list =
        layersOf({{kpoiSegment(2), dots(0, 12, kRed)}, {kpoiSegment(1), dots(0, 12, kBlue, 1.0)}}, 0, 12);
    const GroupedElementRef g = single(list, false);
    // Makes and paints the frame buffer read back below. Outside a frame no build budget applies,
    // so nothing is left pending.
    ASSERT_TRUE(g->getTexture());
    EXPECT_FALSE(g->isRenderPending());
    const platform::Surface8u s = g->getFbo()->readPixels8u(false);
    // The painted preview and the pattern composed for export must match pixel for pixel: 6
    // columns of one cycle by 2 + 1 rows.
    EXPECT_EQ(s, g->renderPattern(kpoiSegment(3)));
    EXPECT_EQ(s.getWidth(), 6);
    EXPECT_EQ(s.getHeight(), 3);
}
