// Crossfades: binding to the neighbours on the lane, the column count, and the blended
// columns of exports (checked byte for byte against columns worked out by hand) and previews.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "ComposeTestSupport.h"
#include "effects/CrossfadeElement.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoSolidElement.h"
#include "model/ElementData.h"
#include "model/Track.h"
#include "platform/GlFbo.h"
#include "platform/LogCaptureSink.h"
#include "support/GlTestContext.h"

using namespace gm;
using lwtest::dots;
using lwtest::expectRows;
using lwtest::kBlue;
using lwtest::kGreen;
using lwtest::kpoiSegment;
using lwtest::kRed;
using lwtest::Rgb;
using lwtest::solid;

namespace {

// The crossfade starts without neighbours. They are bound later, by checkNeighbors or by placing
// it on a lane.
std::shared_ptr<CrossfadeElement> crossfade(int start, int end) {
    auto x = std::make_shared<CrossfadeElement>();
    x->setTimes(start, end);
    return x;
}

// A lane outside any group holding the elements (placed and linked as the editor does).
std::shared_ptr<Track> lane(const DeviceSegment& segment, const std::vector<AbstractElementRef>& elements) {
    auto track = std::make_shared<Track>();
    track->setDeviceSegment(segment);
    for (const AbstractElementRef& e : elements) track->addElement(e, false);
    return track;
}

} // namespace

TEST(CrossfadeBinding, TakesTheElementsTouchingItsEdgesButNoOtherCrossfade) {
    const AbstractElementRef a = solid(0, 10, kRed);
    const AbstractElementRef aLater = solid(2, 10, kGreen);
    const AbstractElementRef b = solid(14, 20, kBlue);
    const AbstractElementRef away = solid(20, 30, kBlue);
    const AbstractElementRef otherFade = crossfade(6, 10);
    struct Case {
        const char* name;
        std::vector<AbstractElementRef> elements;
        AbstractElementRef prev;
        AbstractElementRef next;
    };
    const std::vector<Case> cases = {
        {"both sides", {a, b, away}, a, b},
        {"only before", {a, away}, a, nullptr},
        {"only after", {b}, nullptr, b},
        {"another crossfade ends there too", {a, otherFade}, a, nullptr},
        {"two end there: the later one in the list", {a, aLater}, aLater, nullptr},
        {"nothing touches", {away}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        auto x = crossfade(10, 14);
        // The fade runs from 10 to 14, so an element ending at 10 becomes the previous one and an
        // element starting at 14 the next. The element called away starts at 20 and touches
        // neither edge.
        x->checkNeighbors(c.elements);
        EXPECT_EQ(x->getPrevElement(), c.prev) << c.name;
        EXPECT_EQ(x->getNextElement(), c.next) << c.name;
    }
}

TEST(CrossfadeBinding, LaneRebindsWhenNeighboursComeAndGo) {
    const AbstractElementRef a = solid(0, 10, kRed);
    auto x = crossfade(10, 14);
    const std::shared_ptr<Track> track = lane(kpoiSegment(2), {a, x});
    EXPECT_EQ(x->getPrevElement(), a);
    EXPECT_FALSE(x->getNextElement());
    // The lane clears listener lists before rebinding, so they do not pile up.
    EXPECT_EQ(a->getListeners().size(), 1u);

    const AbstractElementRef b = solid(14, 20, kBlue);
    // Adding b makes the lane bind again, with a already bound. The count of one on a shows that
    // its old listener was replaced and not joined by a second.
    track->addElement(b, false);
    EXPECT_EQ(x->getNextElement(), b);
    EXPECT_EQ(a->getListeners().size(), 1u);
    EXPECT_EQ(b->getListeners().size(), 1u);

    a->setSelected(true);
    // The others are deselected explicitly, so that deleteSelected takes a alone. The deletion
    // must also rebind the crossfade, or it would go on blending from an element no longer on the
    // lane.
    x->setSelected(false);
    b->setSelected(false);
    track->deleteSelected();
    EXPECT_FALSE(x->getPrevElement());
    EXPECT_EQ(x->getNextElement(), b);
}

// The lane hands each crossfade only the elements touching it; the links and the listeners
// must come out as a walk of the whole lane by every crossfade makes them.
TEST(CrossfadeBinding, ALaneLinksAsEveryCrossfadeWalkingTheWholeLaneWould) {
    struct Case {
        const char* name;
        std::vector<AbstractElementRef> elements; // in lane order
    };
    // In the zero-length cases one time is both a start and an end: solid(10, 10) ends where
    // crossfade(10, 10) starts and starts where it ends, which makes it a candidate for both
    // sides.
    const std::vector<Case> cases = {
        {"neighbours on both sides among others",
         {solid(0, 5, kRed), solid(5, 10, kGreen), crossfade(10, 14), solid(14, 20, kBlue), solid(20, 30, kRed)}},
        {"two end where it starts: the later one in the list",
         {solid(0, 10, kRed), solid(2, 10, kGreen), crossfade(10, 14)}},
        {"one element between two crossfades", {crossfade(5, 10), solid(10, 20, kRed), crossfade(20, 25)}},
        {"crossfades side by side", {solid(0, 10, kRed), crossfade(10, 12), crossfade(12, 14), solid(14, 20, kBlue)}},
        {"a zero-length element at its start", {solid(0, 10, kRed), solid(10, 10, kGreen), crossfade(10, 14)}},
        {"a zero-length crossfade on a zero-length element",
         {solid(10, 10, kGreen), crossfade(10, 10), solid(10, 20, kRed)}},
        {"out of time order", {solid(14, 20, kBlue), crossfade(10, 14), solid(0, 10, kRed), crossfade(20, 22)}},
        {"nothing touches", {solid(0, 5, kRed), crossfade(10, 14), solid(30, 40, kBlue)}},
    };
    // The same element objects are linked twice, first directly and then by the lane. Clearing the
    // listeners here makes the counts recorded below those of the direct walk alone.
    for (const Case& c : cases) {
        // The whole-lane walk, straight on the crossfades.
        for (const AbstractElementRef& e : c.elements) e->clearListeners();
        for (const AbstractElementRef& e : c.elements) e->checkNeighbors(c.elements);
        std::vector<AbstractElementRef> prev, next;
        std::vector<size_t> listeners;
        for (const AbstractElementRef& e : c.elements) {
            const auto x = std::dynamic_pointer_cast<CrossfadeElement>(e);
            // Elements that are not crossfades record null, which keeps prev, next and listeners
            // in step with the index in c.elements.
            prev.push_back(x ? x->getPrevElement() : nullptr);
            next.push_back(x ? x->getNextElement() : nullptr);
            listeners.push_back(e->getListeners().size());
        }

        auto track = std::make_shared<Track>();
        // The list is assigned whole instead of through addElement, so the lane gets exactly the
        // order written in the case, including the one out of time order.
        track->editElements() = c.elements;
        // The elements still carry the listeners and links of the direct walk. The lane has to
        // replace those listeners, since adding to them would double the counts compared below.
        track->checkNeighbors();
        for (size_t i = 0; i < c.elements.size(); ++i) {
            const auto x = std::dynamic_pointer_cast<CrossfadeElement>(c.elements[i]);
            EXPECT_EQ(x ? x->getPrevElement() : nullptr, prev[i]) << c.name << ", element " << i;
            EXPECT_EQ(x ? x->getNextElement() : nullptr, next[i]) << c.name << ", element " << i;
            EXPECT_EQ(c.elements[i]->getListeners().size(), listeners[i]) << c.name << ", element " << i;
        }
    }
}

TEST(CrossfadeBinding, ANeighbourOutlivingTheCrossfadeCallsNothing) {
    const AbstractElementRef a = solid(0, 10, kRed);
    auto x = crossfade(10, 14);
    x->checkNeighbors({a});
    // The copied listener still refers to the same crossfade, so the lists of both a and its copy
    // must cope when the crossfade goes away.
    const AbstractElementRef copyOfA = a->clone(); // copies the listener too
    ASSERT_EQ(a->getListeners().size(), 1u);
    ASSERT_EQ(copyOfA->getListeners().size(), 1u);
    // A weak pointer can tell whether the crossfade is gone without keeping it alive itself.
    const std::weak_ptr<CrossfadeElement> watched = x;
    // The listeners do not keep the crossfade alive.
    x.reset();
    EXPECT_TRUE(watched.expired());
    // Calling them afterwards reaches nothing (AddressSanitizer would catch a dangling call)
    // and leaves them in place for the lane to clear.
    for (const auto& listener : a->getListeners()) listener();
    for (const auto& listener : copyOfA->getListeners()) listener();
    EXPECT_EQ(a->getListeners().size(), 1u);
    EXPECT_EQ(copyOfA->getListeners().size(), 1u);
}

TEST(CrossfadeExport, BlendsTheNeighboursColumnByColumn) {
    // 4 ms at 1000 µs columns: 4 columns, pixel centres at a quarter of a column and on.
    struct Case {
        const char* name;
        AbstractElementRef before;
        AbstractElementRef after;
        std::vector<Rgb> columns;
    };
    // Channel values are cut off, not rounded. The four alphas are 0.125, 0.375, 0.625 and 0.875,
    // and 255 times them is 31.875, 95.625, 159.375 and 223.125, stored as 31, 95, 159 and 223. A
    // missing neighbour counts as black.
    const std::vector<Case> cases = {
        // Red end colour to blue start colour, alpha of blue (x + 0.5) / 4.
        {"solid to solid", solid(0, 10, kRed), solid(14, 20, kBlue),
         {{223, 0, 31}, {159, 0, 95}, {95, 0, 159}, {31, 0, 223}}},
        // The outgoing dots (4.5 repetitions before) go on at half a period: dark, red, dark,
        // red; the incoming dots are at phase 0 at the end: blue, dark, blue, dark, fading in.
        {"pattern to pattern", dots(0, 9, kRed), dots(13, 20, kBlue),
         {{0, 0, 31}, {159, 0, 0}, {0, 0, 159}, {31, 0, 0}}},
        {"pattern fades out to black", dots(0, 9, kRed), nullptr,
         {{0, 0, 0}, {159, 0, 0}, {0, 0, 0}, {31, 0, 0}}},
        {"solid colour under an incoming pattern", solid(0, 9, kGreen), dots(13, 20, kBlue),
         {{0, 223, 31}, {0, 159, 0}, {0, 95, 159}, {0, 31, 0}}},
        {"from black into a colour", nullptr, solid(13, 20, kBlue),
         {{0, 0, 31}, {0, 0, 95}, {0, 0, 159}, {0, 0, 223}}},
        {"a colour out to black", solid(0, 9, kRed), nullptr,
         {{223, 0, 0}, {159, 0, 0}, {95, 0, 0}, {31, 0, 0}}},
    };
    const DeviceSegment segment = kpoiSegment(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fade must start exactly where the element before it ends, or the two would not be
        // bound. Without one it starts at 9, so that its end at 13 meets the start of the element
        // after it.
        const int start = c.before ? c.before->getEndTime() : 9;
        auto x = crossfade(start, start + 4);
        std::vector<AbstractElementRef> elements;
        if (c.before) elements.push_back(c.before);
        elements.push_back(x);
        if (c.after) elements.push_back(c.after);
        // The returned lane is dropped at once. The links it made stay on the crossfade, and the
        // export works from those.
        lane(segment, elements);

        x->prepareExport(segment);
        const ElementDataRef data = x->getExportData(segment);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->startTime, start);
        EXPECT_EQ(data->endTime, start + 4);
        EXPECT_DOUBLE_EQ(data->columnMicroS, 1000.0);
        EXPECT_DOUBLE_EQ(data->outMicroS, 1000.0);
        EXPECT_DOUBLE_EQ(data->columnScale, 1000.0);
        EXPECT_EQ(data->spacing, 0);
        // All three LED rows must be alike, since the neighbours are one colour from top to
        // bottom.
        expectRows(data->surface, 0, 3, c.columns);
        EXPECT_EQ(x->renderPattern(segment), data->surface);
    }
}

TEST(CrossfadeExport, AveragesANeighbourWhoseColumnsAreNarrowerThanItsOwn) {
    // Two columns over 8 ms of 2 ms dots: each export column spans two repetitions, so five
    // samples are averaged (2 of 5 red at phase 1.5 and 3.5), then faded out.
    const DeviceSegment segment = kpoiSegment(1);
    const AbstractElementRef before = dots(0, 9, kRed);
    auto x = crossfade(9, 17);
    // The limit has to be set before prepareExport, which fixes the column count. Two columns over
    // 8 ms make each 4 ms wide, twice the period of the dots.
    x->setHardLimit(2);
    lane(segment, {before, x});
    x->prepareExport(segment);
    // Two red samples of five give 255 * 2 / 5 = 102. The fade leaves 0.75 of that in the first
    // column and 0.25 in the second: 76.5 and 25.5, cut off to 76 and 25.
    expectRows(x->getExportData(segment)->surface, 0, 1, {{76, 0, 0}, {25, 0, 0}});
}

TEST(CrossfadeExport, ColumnCountRespectsTheLimits) {
    struct Case {
        const char* name;
        int durationMs;
        double deviceLimit;
        double hardLimit;
        int maxTexture;
        int width;
        double columnMicroS;
    };
    // The column time is the duration divided by the column count: 1,000,000 µs over 256 columns
    // is 3906.25 µs, over 50 columns 20000 µs. In the last case the fade lasts 10 ms, half of the
    // shortest column, yet it keeps one column, which then covers the whole 10000 µs.
    const std::vector<Case> cases = {
        {"colour blend gets 256 columns", 1000, 1000.0, 5000.0, 8192, 256, 1e6 / 256},
        {"hard limit caps the columns", 1000, 1000.0, 100.0, 8192, 100, 10000.0},
        {"maximum texture size caps the columns", 1000, 1000.0, 5000.0, 50, 50, 20000.0},
        {"shorter than the device's shortest column", 10, 20000.0, 5000.0, 8192, 1, 10000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so the cap of 50 in one case does not carry over into
        // the next.
        lwtest::ScopedMaxTextureSize maxSize(c.maxTexture);
        const DeviceSegment segment = kpoiSegment(4, c.deviceLimit);
        const AbstractElementRef before = solid(0, 100, kRed);
        auto x = crossfade(100, 100 + c.durationMs);
        x->setHardLimit(c.hardLimit);
        const AbstractElementRef after = solid(100 + c.durationMs, 2000, kBlue);
        x->checkNeighbors({before, after});
        x->prepareExport(segment);
        const ElementDataRef data = x->getExportData(segment);
        EXPECT_EQ(data->surface.getWidth(), c.width);
        EXPECT_EQ(data->surface.getHeight(), 4);
        EXPECT_DOUBLE_EQ(data->columnMicroS, c.columnMicroS);
    }
}

TEST(CrossfadeExport, PreparingLogsTheSizes) {
    // Capturing has to begin before prepareExport, which writes the messages looked for below.
    platform::LogCaptureSink::Scope capture;
    auto x = crossfade(0, 4);
    x->prepareExport(kpoiSegment(2));
    EXPECT_TRUE(capture->contains("Prepare Export - Max texture size: "));
    // The size is columns by LEDs. With no neighbour on either side there is nothing to blend, so
    // the 4 ms take a single column instead of four.
    EXPECT_TRUE(capture->contains("  Texture size: 1 x 2"));
}

TEST(CrossfadeExport, AWorkerThreadExportsAClone) {
    const DeviceSegment segment = kpoiSegment(3);
    const AbstractElementRef before = dots(0, 9, kRed);
    auto x = crossfade(9, 13);
    const AbstractElementRef after = dots(13, 20, kBlue);
    lane(segment, {before, x, after});
    x->prepareExport(segment);
    const ElementDataRef mainData = x->getExportData(segment);

    // Cloned after prepareExport, so that the copy already holds the finished record when the
    // worker asks for it.
    const AbstractElementRef copy = x->clone();
    ElementDataRef workerData;
    platform::Surface8u workerPattern;
    std::thread worker([&] {
        workerData = copy->getExportData(segment);
        workerPattern = copy->renderPattern(segment);
    });
    // The worker writes plain variables without a lock. Joining it first is what makes reading
    // them here well defined.
    worker.join();
    // The clone shares the record made on the main thread.
    EXPECT_EQ(workerData, mainData);
    EXPECT_EQ(workerPattern, mainData->surface);

    // Without a prepared export, a clone still blends on the worker (from the same neighbours).
    auto unprepared = std::static_pointer_cast<CrossfadeElement>(crossfade(9, 13));
    // The neighbours are bound before cloning because the copy takes its links from this crossfade
    // and is never placed on a lane itself.
    unprepared->checkNeighbors({before, after});
    const AbstractElementRef copy2 = unprepared->clone();
    std::thread worker2([&] { workerData = copy2->getExportData(segment); });
    worker2.join();
    ASSERT_TRUE(workerData);
    // Compared by content and not by pointer: this clone had no record to share, so it made its
    // own.
    EXPECT_EQ(workerData->surface, mainData->surface);
}

TEST(CrossfadeElement, ScriptCommitAndIdentity) {
    auto x = crossfade(1500, 1600);
    // A crossfade has no script form of its own. The script sets black at its start time, here
    // 1500 ms, under a comment line that says so.
    EXPECT_EQ(x->zoScript("AB"), "\n# INVALID ELEMENT - IMAGE REPLACED WITH BLACK COLOR \n1500ms: setrgb AB 0ms > 0,0,0 \n");
    EXPECT_EQ(x->getType(), crossfadeElement);
    EXPECT_FALSE(x->isTemplate());
    EXPECT_DOUBLE_EQ(x->getHardLimit(), 5000.0);
    EXPECT_DOUBLE_EQ(CrossfadeElement(250.0f).getHardLimit(), 250.0);
    EXPECT_EQ(CrossfadeElement::getDefault(), CrossfadeElement::getDefault());

    // commitChanges tells whether anything differs from the last commit, and committing makes the
    // present state the new reference. So the same call returns true first and false right after.
    EXPECT_TRUE(x->commitChanges()); // the times were never committed
    EXPECT_FALSE(x->commitChanges());
    x->setHardLimit(300);
    EXPECT_TRUE(x->commitChanges());
    EXPECT_FALSE(x->commitChanges());

    // The hard limits differ, 300 here against 10, and so do the times, yet the two count as the
    // same. The comparison leaves both out and does tell a crossfade from a solid element.
    EXPECT_TRUE(x->isSameAs(CrossfadeElement(10.0f)));
    EXPECT_FALSE(x->isSameAs(ZoSolidElement()));
    EXPECT_DOUBLE_EQ(x->getRepeats(kpoiSegment(2)), 1.0);
}

class CrossfadePreview : public ::testing::Test {
protected:
    // As a member the context exists before the test body runs, and it outlives the local elements
    // whose textures and framebuffers need it.
    lwtest::GlTestContext context;
};

TEST_F(CrossfadePreview, RedUntilDrawnOnALaneThenTheBlendForTheLane) {
    auto x = crossfade(10, 14);
    // No lane has given the crossfade a segment yet, so it has no LED count to render for and
    // shows a plain red 10 x 10 texture.
    ASSERT_TRUE(x->getTexture());
    platform::Surface8u s = x->getFbo()->readPixels8u(false);
    ASSERT_EQ(s.getWidth(), 10);
    ASSERT_EQ(s.getHeight(), 10);
    expectRows(s, 0, 10, std::vector<Rgb>(10, Rgb{255, 0, 0}));

    const DeviceSegment segment = kpoiSegment(2);
    const AbstractElementRef before = solid(0, 10, kRed);
    // Made here and not with solid(), which returns the base type, because setColor is called on
    // it further down.
    const auto after = std::make_shared<ZoSolidElement>(kBlue);
    after->setTimes(14, 20);
    lane(segment, {before, x, after});
    // Drawing hands the crossfade its segment and renders the blend at one row per LED and one
    // column per millisecond, with the same values as the export of these neighbours.
    x->draw(segment, Rectf(0, 0, 100, 80), 0.0f, 1.0f);
    EXPECT_EQ(x->getDeviceSegment(), segment);
    ASSERT_TRUE(x->getTexture());
    EXPECT_FALSE(x->isRenderPending());
    s = x->getFbo()->readPixels8u(false);
    expectRows(s, 0, 2, {{223, 0, 31}, {159, 0, 95}, {95, 0, 159}, {31, 0, 223}});

    // A neighbour that changes re-renders the crossfade through its listener.
    after->setColor(kGreen);
    // Committing the new colour runs the listener that the crossfade left on this neighbour. That
    // marks the crossfade as pending; the blend itself is redone when getTexture is next called.
    EXPECT_TRUE(after->commitChanges());
    EXPECT_TRUE(x->isRenderPending());
    x->getTexture();
    s = x->getFbo()->readPixels8u(false);
    expectRows(s, 0, 2, {{223, 31, 0}, {159, 95, 0}, {95, 159, 0}, {31, 223, 0}});
}

TEST_F(CrossfadePreview, MergeTextureIsTheExportOnceExported) {
    const DeviceSegment segment = kpoiSegment(2);
    auto x = crossfade(10, 14);
    // The solids and the lane are temporaries that end with this statement. The four columns found
    // below show that the crossfade keeps its neighbours alive, as one without neighbours would
    // get a single column.
    lane(segment, {solid(0, 10, kRed), x, solid(14, 20, kBlue)});
    // Nothing has been exported yet, so there is no texture to hand to a merge. The caller gets an
    // empty reference and has to call prepareExport first.
    EXPECT_FALSE(x->getTextureForMerge(true));
    x->prepareExport(segment);
    const TextureRef texture = x->getTextureForMerge(true);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getWidth(), 4);
    EXPECT_EQ(texture->getHeight(), 2);
    // 4 ms spread over the 4 columns of the export is 1000 µs for each.
    EXPECT_DOUBLE_EQ(x->getScaleMicroSForMerge(segment, true), 1000.0);
}
