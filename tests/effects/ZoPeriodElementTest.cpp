// Periods of the flash, rainbow and pulse: what is accepted, what is kept, and repeat fitting.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "effects/ZoFlashElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "model/DeviceSegment.h"
#include "model/ElementData.h"
#include "platform/LogCaptureSink.h"

using namespace gm;

namespace {

DeviceSegment segment() {
    DeviceHardware hw;
    hw.scaleOne = 1000;
    hw.defaultLimitMicroS = 500;
    hw.hwType = DeviceHardware::HW_KPOI;
    return DeviceSegment(LedMap(), 4, hw);
}

// Every number an exporter derives from the period is finite.
template <typename Element>
void expectUsable(Element& e) {
    // Changes the element's times, so anything a test wants to check about them has to be checked
    // before this call. The duration is set first because the repeats are derived from it. A
    // period of 0 would show up here as a division by zero, giving an infinite or undefined
    // number.
    const DeviceSegment s = segment();
    e.setTimes(0, 1000);
    EXPECT_TRUE(std::isfinite(e.getUnlimitedScaleMicroS(s)));
    EXPECT_TRUE(std::isfinite(e.getRepeats(s)));
    EXPECT_GT(e.getRepeats(s), 0.0);
    EXPECT_FALSE(e.zoScript("AB").empty());
    EXPECT_GE(e.getExportData(s)->surface.getWidth(), 1);
}

} // namespace

TEST(ZoPeriod, FlashRejectsPeriodsOfZeroOrLess) {
    for (int bad : {0, -1, -100}) {
        platform::LogCaptureSink::Scope capture;
        // A constructor has no earlier period to keep, so a bad one falls back to the default and
        // is logged. The capture is opened before the element is built, otherwise the message
        // would be missed.
        ZoFlashElement fromFile(Color(1.0f), Color(0.0f), 50, bad);
        EXPECT_EQ(fromFile.getPeriod(), ZoFlashElement::defaultPeriod) << bad;
        EXPECT_TRUE(capture->contains("Flash period must be above 0")) << bad;
        expectUsable(fromFile);

        // An element that already has a valid period keeps it when a setter gets a bad one. The
        // 250 is not the default, so falling back to the default would be noticed.
        ZoFlashElement edited(Color(1.0f), Color(0.0f), 50, 250);
        edited.setPeriod(bad);
        EXPECT_EQ(edited.getPeriod(), 250) << bad;
        // Only the period is refused. The colours and the duty of the same call are still taken,
        // so one bad number does not discard the rest of an edit.
        edited.setParameters(Color(0.5f), Color(0.0f), 20, bad);
        EXPECT_EQ(edited.getPeriod(), 250) << bad;
        EXPECT_EQ(edited.getDuty(), 20) << bad;
        EXPECT_EQ(edited.getColorA(), Color(0.5f));
        expectUsable(edited);
    }
    // 1 is the smallest period accepted, which puts the bound exactly between 0 and 1.
    ZoFlashElement ok;
    ok.setPeriod(1);
    EXPECT_EQ(ok.getPeriod(), 1);
}

TEST(ZoPeriod, RainbowRejectsPeriodsOfZeroOrLess) {
    for (int bad : {0, -1, -600}) {
        platform::LogCaptureSink::Scope capture;
        ZoRainbowElement fromFile(Color(1.0f, 0.0f, 0.0f), bad);
        EXPECT_EQ(fromFile.getPeriod(), ZoRainbowElement::defaultPeriod) << bad;
        EXPECT_TRUE(capture->contains("Rainbow period must be above 0")) << bad;
        expectUsable(fromFile);

        ZoRainbowElement edited(Color(1.0f, 0.0f, 0.0f), 700);
        edited.setPeriod(bad);
        EXPECT_EQ(edited.getPeriod(), 700) << bad;
        expectUsable(edited);
    }
}

TEST(ZoPeriod, PulseNeedsAtLeastItsPatternLength) {
    // A try block instead of EXPECT_THROW, because the message is checked too. 23 is one short of
    // the 24 pattern columns; unlike flash and rainbow, a pulse throws instead of replacing the
    // value.
    try {
        ZoPulseElement e(Color(1.0f), 23);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Period must be >= 24.");
    }
    // The spacing is the period minus the 24 columns: 24 gives 0, the default 30 gives 6, and 40
    // gives 16.
    ZoPulseElement shortest(Color(1.0f), 24);
    EXPECT_DOUBLE_EQ(shortest.getSpacing(), 0.0);
    ZoPulseElement byDefault;
    EXPECT_EQ(byDefault.getPeriod(), 30);
    EXPECT_DOUBLE_EQ(byDefault.getSpacing(), 6.0);

    shortest.setPeriod(40);
    EXPECT_EQ(shortest.getPeriod(), 40);
    EXPECT_DOUBLE_EQ(shortest.getSpacing(), 16.0);
    // The refusal must come before anything is written, so that the period and the spacing derived
    // from it still belong together after the exception.
    EXPECT_THROW(shortest.setPeriod(10), std::invalid_argument);
    EXPECT_EQ(shortest.getPeriod(), 40);
    EXPECT_DOUBLE_EQ(shortest.getSpacing(), 16.0);
}

TEST(ZoPeriod, SetRepeatsFitsThePeriodWithinItsBounds) {
    const DeviceSegment s = segment();
    struct Case { int duration; double repeats; int period; };
    // The period is duration / repeats, cut to whole milliseconds and kept within 10 to 60000. So
    // 1000 / 3 gives 333, 50 / 10 = 5 is raised to 10, and 600000 / 0.001 is capped. Zero repeats
    // also end at the upper bound instead of dividing by zero.
    const Case cases[] = {{1000, 3, 333}, {50, 10, 10}, {600000, 0.001, 60000}, {1000, 0, 60000}};
    for (const Case& c : cases) {
        ZoFlashElement flash;
        flash.setTimes(0, c.duration);
        flash.setRepeats(s, c.repeats);
        EXPECT_EQ(flash.getPeriod(), c.period) << c.duration << " " << c.repeats;
        ZoRainbowElement rainbow;
        rainbow.setTimes(0, c.duration);
        rainbow.setRepeats(s, c.repeats);
        EXPECT_EQ(rainbow.getPeriod(), c.period) << c.duration << " " << c.repeats;
    }
    ZoFlashElement templ;
    // A template ignores repeat fitting: the same call on an ordinary flash gives 333, as in the
    // first case above, but here the period stays at 100.
    templ.setTemplate(true);
    templ.setTimes(0, 1000);
    templ.setRepeats(s, 3);
    EXPECT_EQ(templ.getPeriod(), 100);
}

TEST(ZoPeriod, LockedFlashKeepsItsRepeatsWhenResized) {
    const DeviceSegment s = segment();
    ZoFlashElement flash(Color(1.0f), Color(0.0f), 50, 100);
    flash.setTimes(0, 1000);
    // With the sizing locked, a new end time stretches the period instead of adding repeats. 1000
    // ms / 100 ms = 10 repeats, so an end at 2000 ms needs a period of 200.
    flash.setLockSizing(true);
    EXPECT_TRUE(flash.isLockSizing());
    flash.setEndTime(2000, s);
    EXPECT_EQ(flash.getPeriod(), 200);
    EXPECT_DOUBLE_EQ(flash.getRepeats(s), 10.0);
}
