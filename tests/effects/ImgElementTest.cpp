// The image element without OpenGL: sizing arithmetic, parameters and change tracking, clones,
// the ZO script fallback, and the export of clones on worker threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

#include "effects/ImgElement.h"
#include "model/ElementData.h"
#include "ImgTestSupport.h"

using namespace gm;
using namespace imgtest;

namespace {

// Every test starts with a picture store. An element's constructor throws for an id the store
// doesn't know, so the picture has to be added first.
class ImgElementTest : public ImageStoreTest {
protected:
    // Each call adds a picture of its own, so two elements from make() do not share one, even at
    // equal sizes. The repeat counts below are worked out from the one second between 0 and 1000
    // ms.
    std::shared_ptr<ImgElement> make(int w, int h, bool lock = false) {
        const Surface8u pic = picture(w, h, [](int x, int y) { return Color(float(x % 256), float(y % 256), 50.0f); });
        auto e = std::make_shared<ImgElement>(add(pic), lock, &store, 1.0f, 0.0f);
        e->setTimes(0, 1000);
        return e;
    }
};

} // namespace

TEST_F(ImgElementTest, PatternWidthFollowsAspectRepeatsAndOffsets) {
    auto e = make(100, 50);
    const DeviceSegment s = segment(40);
    // Fitted to 40 LEDs, the 50 rows shrink to 40 and the width follows the aspect: 100 x 40 / 50
    // = 80. Two stacked copies get 20 rows each, which halves the width to 40.
    EXPECT_DOUBLE_EQ(e->getPatternWidth(s), 80.0);
    EXPECT_EQ(e->getColumnCount(s), 80);
    e->setRepeatV(2.0);
    EXPECT_DOUBLE_EQ(e->getPatternWidth(s), 40.0);
    e->setRepeatV(1.0);
    e->setOffsetTop(s, 0.25f);
    e->setOffsetBottom(s, 0.25f);
    // The picture keeps 1 - 0.25 - 0.25 = 0.5 of the height, so the width is 80 x 0.5 = 40. The
    // height ratio stays 40 / 50 = 0.8.
    EXPECT_DOUBLE_EQ(e->getImageRelSize(), 0.5);
    EXPECT_DOUBLE_EQ(e->getPatternWidth(s), 40.0);
    EXPECT_DOUBLE_EQ(e->getVerticalScale(s), 1.0);
    EXPECT_DOUBLE_EQ(e->getHeightRatio(s), 0.8);
    EXPECT_EQ(e->getTextureSize(), glm::ivec2(100, 50));

    // Offsets that leave no room: no division by zero, at least one column.
    e->setOffsetTop(s, 0.6f);
    e->setOffsetBottom(s, 0.4f);
    EXPECT_DOUBLE_EQ(e->getImageRelSize(), 1e-6);
    EXPECT_EQ(e->getColumnCount(s), 1);
    EXPECT_TRUE(std::isfinite(e->getOutMicroS(s)));
}

TEST_F(ImgElementTest, LockedSizingKeepsThePictureWidthAndScalesTime) {
    auto e = make(100, 50, true);
    const DeviceSegment s = segment(40);
    // Locked sizing leaves the width at 100 although the 50 rows are still squeezed into 40; the
    // vertical scale 50 / 40 = 1.25 shortens the time per column instead.
    EXPECT_DOUBLE_EQ(e->getPatternWidth(s), 100.0);
    EXPECT_DOUBLE_EQ(e->getVerticalScale(s), 1.25);
    // scale 1 x scaleOne 1000 / 1.25 = 800 µs per column.
    EXPECT_DOUBLE_EQ(e->getUnlimitedScaleMicroS(s), 800.0);
    EXPECT_EQ(e->getColumnsPer300ms(s), 375);
    // 1 s / (800 µs x 100 columns) = 12.5 repeats; the export divides the duration by the
    // whole columns of them: 1e6 / floor(12.5 x 100).
    EXPECT_DOUBLE_EQ(e->getRepeats(s), 12.5);
    EXPECT_DOUBLE_EQ(e->getOutMicroS(s), 800.0);
}

TEST_F(ImgElementTest, KeepOriginalSizeMakesOnePixelOneLed) {
    auto e = make(30, 20);
    const DeviceSegment s = segment(40);
    e->setKeepOrigSize(true, s);
    // One pixel per LED needs 40 / 20 = 2 copies to fill the lane. With the vertical mirror one
    // copy is already 2 x 20 = 40 rows high, so m needs a single one.
    EXPECT_DOUBLE_EQ(e->getRepeatV(), 2.0);
    EXPECT_DOUBLE_EQ(e->getPatternWidth(s), 30.0);

    auto m = make(30, 20);
    m->setMirrorY(true);
    m->setKeepOrigSize(true, s);
    EXPECT_DOUBLE_EQ(m->getRepeatV(), 1.0);

    // Rows on the device: ZO2 hardware stacks the picture itself.
    EXPECT_EQ(e->getDeviceRows(segment(40, DeviceHardware::HW_ZO2_HOOP)), 20);
    EXPECT_EQ(e->getDeviceRows(s), 40);
    // The vertical mirror rules out stacking by the device, so the rows cover all 40 LEDs even on
    // this hardware.
    EXPECT_EQ(m->getDeviceRows(segment(40, DeviceHardware::HW_ZO2_HOOP)), 40);
}

TEST_F(ImgElementTest, SetRepeatsGivesTheAskedCountWithinBounds) {
    auto e = make(100, 50, true);
    const DeviceSegment s = segment(40);
    // The count falls as the scale grows: scale 1 gives 12.5 repeats, so 4 repeats need 12.5 / 4 =
    // 3.125. Scales outside 0.001 to 10000 are clamped, and then the asked count is not reached.
    e->setRepeats(s, 4.0);
    EXPECT_NEAR(e->getRepeats(s), 4.0, 1e-9);
    e->setRepeats(s, 1e-9); // would need an enormous scale
    EXPECT_DOUBLE_EQ(e->getScale(), 10000.0);
    e->setRepeats(s, 1e12);
    EXPECT_DOUBLE_EQ(e->getScale(), 0.001);

    // Templates (library defaults) have no repeats to keep.
    auto t = make(100, 50, true);
    t->setTemplate(true);
    t->setRepeats(s, 4.0);
    EXPECT_DOUBLE_EQ(t->getScale(), 1.0);
}

TEST_F(ImgElementTest, GeometryChangesKeepTheRepeatCountWhenLocked) {
    auto e = make(100, 50, true);
    const DeviceSegment s = segment(40);
    e->setRepeats(s, 3.0);
    // With locked sizing the offset and the new duration would both shift the count, so the
    // setters that take the segment adjust the scale to hold it at 3.
    e->setOffsetTop(s, 0.3f);
    EXPECT_NEAR(e->getRepeats(s), 3.0, 1e-9);
    e->setEndTime(2500, s);
    EXPECT_NEAR(e->getRepeats(s), 3.0, 1e-9);

    // Unlocking an unstacked picture keeps the count by itself; a stacked one is restored.
    e->setLockSizing(false, s);
    EXPECT_NEAR(e->getRepeats(s), 3.0, 1e-9);
    e->setRepeatV(2.0);
    const double stacked = e->getRepeats(s);
    e->setLockSizing(true, s);
    EXPECT_NEAR(e->getRepeats(s), stacked, 1e-9);
}

TEST_F(ImgElementTest, SegmentChanges) {
    auto e = make(100, 50, true);
    const DeviceSegment a = segment(40);
    e->setRepeats(a, 3.0);
    const double scale = e->getScale();

    e->onDeviceSegmentChanged(a, segment(40));
    EXPECT_DOUBLE_EQ(e->getScale(), scale);
    EXPECT_FALSE(e->consumeRebuildFlag());

    const DeviceSegment b = segment(60, DeviceHardware::HW_ZO2_HOOP, 700.0);
    e->onDeviceSegmentChanged(a, b);
    EXPECT_NEAR(e->getRepeats(b), 3.0, 1e-9);
    EXPECT_TRUE(e->consumeRebuildFlag());
    EXPECT_FALSE(e->consumeRebuildFlag());

    auto k = make(30, 20);
    k->setKeepOrigSize(true, a);
    // Committing first clears the changes made so far, so the flag checked below can come from the
    // segment change alone. The copies go from 40 / 20 = 2 to 60 / 20 = 3.
    k->commitChanges();
    k->onDeviceSegmentChanged(a, b);
    EXPECT_DOUBLE_EQ(k->getRepeatV(), 3.0);
    EXPECT_TRUE(k->isParametersChanged());
}

TEST_F(ImgElementTest, SameAsComparesPictureAndAdjustmentsOnly) {
    auto a = make(10, 10);
    auto b = std::static_pointer_cast<ImgElement>(a->clone());
    b->setScale(3.0);
    b->setSpacing(2.0);
    b->setRepeatV(2.0);
    b->setFpsEnabled(true);
    EXPECT_TRUE(a->isSameAs(*b));
    struct Change {
        const char* name;
        std::function<void(ImgElement&)> apply;
    };
    const std::vector<Change> changes = {
        {"flip x", [](ImgElement& e) { e.setFlipX(true); }},
        {"mirror y", [](ImgElement& e) { e.setMirrorY(true); }},
        {"offset", [](ImgElement& e) { e.setOffsetBottom(segment(10), 0.1f); }},
        {"contrast", [](ImgElement& e) { e.setContrast(0.5f); }},
        {"hue", [](ImgElement& e) { e.setHueShift(0.1f); }},
        {"recolour hue", [](ImgElement& e) { e.setRecolorHue(0.3f); }},
    };
    for (const Change& c : changes) {
        auto d = std::static_pointer_cast<ImgElement>(a->clone());
        c.apply(*d);
        EXPECT_FALSE(a->isSameAs(*d)) << c.name;
    }
    // Its pixels equal those of a, so this shows that the picture's entry in the store decides and
    // not its content.
    auto other = make(10, 10); // another picture
    EXPECT_FALSE(a->isSameAs(*other));
}

TEST_F(ImgElementTest, CommitReportsEachChangeOnceAndRunsTheListeners) {
    auto e = make(10, 10);
    int calls = 0;
    e->addListener([&] { ++calls; });
    EXPECT_TRUE(e->commitChanges()); // the times set after construction
    EXPECT_FALSE(e->commitChanges());
    EXPECT_EQ(calls, 1);

    e->setSaturation(0.5f);
    EXPECT_TRUE(e->commitChanges());
    EXPECT_FALSE(e->commitChanges());
    e->setScale(2.0);
    EXPECT_TRUE(e->commitChanges());
    e->setLockSizing(true);
    EXPECT_TRUE(e->commitChanges());
    EXPECT_EQ(calls, 4);

    // An empty listener is accepted here; it throws when a commit with a change to report calls
    // it.
    e->addListener(AbstractElement::Listener());
    e->setFlipY(true);
    EXPECT_THROW(e->commitChanges(), std::bad_function_call);
}

TEST_F(ImgElementTest, ParametersAndTheirResets) {
    auto e = make(10, 10);
    e->commitChanges();
    EXPECT_FALSE(e->isParametersChanged());
    e->setContrast(2.0f);
    EXPECT_TRUE(e->isParametersChanged());
    e->resetImageColorAdjustments();
    EXPECT_FALSE(e->hasColorAdjustments());

    // One call puts something into each group of settings, so the four resets below have something
    // to undo. The last two arguments are the frame-rate limit's switch and its value in µs.
    e->setParameters(true, false, true, false, true, 2.0f, 0.1f, 0.2f, 0.5f, 1.5f, 0.7f, 0.25f, 0.5f, true, 5000.0);
    EXPECT_TRUE(e->hasTransformations());
    EXPECT_TRUE(e->hasColorAdjustments());
    EXPECT_TRUE(e->hasFpsOverride());
    EXPECT_TRUE(e->hasSizingChanges());
    EXPECT_TRUE(e->isFpsLimitEnabled());
    EXPECT_DOUBLE_EQ(e->getFpsLimitMicros(), 5000.0);
    e->resetImageTransformations();
    e->resetImageColorAdjustments();
    e->resetFpsSettings();
    e->resetSizing();
    EXPECT_FALSE(e->hasImageChanges());
    EXPECT_FALSE(e->hasFpsOverride());
    EXPECT_FALSE(e->hasSizingChanges());
}

TEST_F(ImgElementTest, ZoScriptIsABlackCommentBlock) {
    auto e = make(10, 10);
    e->setTimes(1234, 2000);
    EXPECT_EQ(e->zoScript("AB"), "\n# INVALID ELEMENT - IMAGE REPLACED WITH BLACK COLOR \n1234ms: setrgb AB 0ms > 0,0,0 \n");
    EXPECT_FALSE(e->canDrawRealtime(segment(10, DeviceHardware::HW_ZO1)));
    EXPECT_TRUE(e->canDrawRealtime(segment(10, DeviceHardware::HW_ZO2_STAFF)));
}

TEST_F(ImgElementTest, UnknownPicturesAreRefused) {
    EXPECT_THROW(ImgElement(99, false, &store, 1.0f, 0.0f), std::out_of_range);
    auto e = make(10, 10);
    const int id = e->getImageId();
    // The id has to be checked before anything is assigned: after the exception the element still
    // holds its old id and picture.
    EXPECT_THROW(e->setImage(&store, 99), std::out_of_range);
    EXPECT_EQ(e->getImageId(), id); // unchanged
    EXPECT_TRUE(e->getImage());
}

TEST_F(ImgElementTest, DefaultElementIsOneForTheProcess) {
    EXPECT_EQ(ImgElement::getDefault(), ImgElement::getDefault());
    EXPECT_EQ(ImgElement::getDefault()->getType(), imageElement);
    EXPECT_FALSE(ImgElement::getDefault()->isTemplate());
}

TEST_F(ImgElementTest, ClonesAreIndependentButShareThePicture) {
    auto e = make(12, 6);
    e->setHueShift(0.25f);
    e->setSelected(true);
    const Surface8u before = *e->getImage();
    auto c = std::static_pointer_cast<ImgElement>(e->clone());
    // The same pointer, not just equal pixels: cloning copies no picture data. The frame buffer is
    // not shared, so the clone starts with its own still to be made and drawn.
    EXPECT_EQ(c->getImage(), e->getImage());
    EXPECT_TRUE(c->isRecreateFbo());
    EXPECT_TRUE(c->isRenderPending());
    EXPECT_FLOAT_EQ(c->getHueShift(), 0.25f);

    c->setFlipX(true);
    c->setMirrorY(true);
    c->setScale(4.0);
    c->setTimes(5, 10);
    EXPECT_FALSE(e->getFlipX());
    EXPECT_FALSE(e->getMirrorY());
    EXPECT_DOUBLE_EQ(e->getScale(), 1.0);
    EXPECT_EQ(e->getStartTime(), 0);

    // Exporting the flipped clone changes its own copies only: the stored picture stays.
    c->renderPattern(segment(6));
    EXPECT_EQ(*e->getImage(), before);
    EXPECT_EQ(*store.getSurface(e->getImageId()), before);
}

TEST_F(ImgElementTest, ExportOfClonesOnWorkerThreads) {
    // The originals go on being edited on this thread while the clones export.
    std::vector<std::shared_ptr<ImgElement>> originals;
    std::vector<AbstractElementRef> clones;
    for (int i = 0; i < 6; ++i) {
        auto e = make(40 + i * 7, 45);
        // The settings vary with the index so that the clones take different routes through the
        // export. They are set before cloning, as a clone doesn't follow later edits.
        e->setParameters(i % 2 == 0, i % 3 == 0, i == 1, i == 2, i == 3, 1.0f + 0.5f * float(i % 3),
                         i == 4 ? 0.2f : 0.0f, i == 5 ? -0.3f : 0.0f, 1.2f, 0.9f, 0.8f, 0.1f * float(i), 0.6f, false,
                         -1.0);
        originals.push_back(e);
        clones.push_back(e->clone());
    }
    const DeviceSegment s = segment(36, DeviceHardware::HW_KPOI, 500.0);
    std::vector<ElementDataRef> expected;
    // Exported one after another before the workers start and before the originals are edited, as
    // the reference for the threaded results.
    for (const AbstractElementRef& c : clones) expected.push_back(c->getExportData(s));

    // Sized in advance: each worker writes its own slot, so the vector needs no lock and must not
    // grow while they run.
    std::vector<ElementDataRef> results(clones.size());
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (size_t i = 0; i < clones.size(); ++i) {
        // The index is captured by value because the loop moves on while the worker runs. What is
        // captured by reference outlives the workers, which are joined below.
        workers.emplace_back([&, i] {
            try {
                results[i] = clones[i]->getExportData(s);
            } catch (...) {
                // An exception leaving a thread function would end the whole program, so it is
                // counted here and checked after the joins.
                ++failures;
            }
        });
    }
    for (int round = 0; round < 20; ++round)
        for (auto& e : originals) {
            e->setFlipX(round % 2 == 0);
            e->setRepeatV(1.0 + round % 4);
            e->setContrast(float(round) / 10.0f);
        }
    // The results may be read only after the joins, and destroying a thread that was not joined
    // would terminate the program.
    for (std::thread& t : workers) t.join();

    EXPECT_EQ(failures.load(), 0);
    for (size_t i = 0; i < clones.size(); ++i) {
        ASSERT_TRUE(results[i]) << i;
        EXPECT_EQ(results[i]->surface, expected[i]->surface) << i;
        EXPECT_EQ(results[i]->surface.getHeight(), 36) << i;
        EXPECT_DOUBLE_EQ(results[i]->columnMicroS, expected[i]->columnMicroS) << i;
    }
}

TEST_F(ImgElementTest, ExportFitsColumnsToTheDeviceLimit) {
    // 100 x 50 on 40 LEDs: 80 columns of 1000 µs each. A device limit of 2000 µs halves them.
    auto e = make(100, 50);
    e->setTimes(0, 80);
    DeviceSegment s = segment(40);
    s.hardware.defaultLimitMicroS = 2000.0;
    const ElementDataRef data = e->getExportData(s);
    // outMicroS keeps the column time from before the limit, columnMicroS the time of the exported
    // columns: 80000 / 2000 = 40 of them, and 80000 / 4000 = 20 under the element's own limit.
    EXPECT_DOUBLE_EQ(data->outMicroS, 1000.0);
    EXPECT_DOUBLE_EQ(data->columnMicroS, 2000.0);
    EXPECT_EQ(data->surface.getWidth(), 40);
    EXPECT_EQ(data->surface.getHeight(), 40);

    // The element's own frame-rate limit wins over the device's.
    e->setFpsEnabled(true);
    e->setFpsLimitMicros(4000.0);
    EXPECT_EQ(e->getExportData(s)->surface.getWidth(), 20);
}
