// The ZO script block of each effect kind.
#include <gtest/gtest.h>

#include "effects/ZoDotsElement.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoSolidElement.h"

using namespace gm;

TEST(ZoScriptBlock, SolidAndGradient) {
    // Script colours are rounded where patterns are truncated: 0.5 gives 128 here but 127 in a
    // rendered column.
    ZoSolidElement solid(Color(1.0f, 0.5f, 0.0f));
    solid.setTimes(120, 500);
    EXPECT_EQ(solid.zoScript("AB"), "120ms: setrgb AB 0ms > 255, 128, 0\n");

    ZoGradientElement gradient(Color(0.0f), Color(1.0f));
    // Both lines start at 500 ms: the first sets the start colour at once, and the second fades to
    // the end colour over the whole duration, 1500 - 500 = 1000 ms.
    gradient.setTimes(500, 1500);
    EXPECT_EQ(gradient.zoScript("B"), "# gradient\n"
                                      "500ms: setrgb B 0ms > 0, 0, 0\n"
                                      "500ms: setrgb B 1000ms > 255, 255, 255\n");
}

TEST(ZoScriptBlock, DotsAndPulseLoopOverTheDuration) {
    // One lit and one dark millisecond plus the spacing of 1.5 make a cycle of 3.5 ms, which the
    // script writes as the whole number 3. Times inside the loop count from the start of the
    // cycle, so the element's start of 10 ms appears only on the loop line.
    ZoDotsElement dots(Color(0.0f, 0.0f, 1.0f), 1.5);
    dots.setTimes(10, 110);
    EXPECT_EQ(dots.zoScript("A"), "# dots\n"
                                  "10ms: loop 100ms\n"
                                  "\t0ms: setrgb A 0ms > 0, 0, 255\n"
                                  "\t1ms: setrgb A 0ms > 0, 0, 0\n"
                                  "\t3ms: end \n");

    // The times inside the loop are the band edges of the 24-column pattern at 1 ms a column: 10,
    // 12 and 22. The colour would end at 24, but the spacing follows it without a command of its
    // own, so the colour stays on until the loop ends at the period, 40.
    ZoPulseElement pulse(Color(1.0f, 0.0f, 0.0f), 40);
    pulse.setTimes(0, 400);
    EXPECT_EQ(pulse.zoScript("AB"), "# pulse\n"
                                    "0ms: loop 400ms\n"
                                    "\t0ms: setrgb AB 0ms > 0, 0, 0\n"
                                    "\t10ms: setrgb AB 0ms > 255, 255, 255\n"
                                    "\t12ms: setrgb AB 0ms > 0, 0, 0\n"
                                    "\t22ms: setrgb AB 0ms > 255, 0, 0\n"
                                    "\t40ms: end \n");
}

TEST(ZoScriptBlock, FlashWritesTheRemainderAfterItsLoop) {
    ZoFlashElement flash(Color(1.0f), Color(0.0f), 50, 100);
    // The loop covers only whole periods: 250 ms hold two of 100 ms, so it lasts 200 ms and the
    // remaining 50 ms are written out after it. The 280 ms case below has the same two whole
    // periods and can share this head.
    flash.setTimes(0, 250);
    const std::string head = "# flash\n"
                             "0ms: loop 200ms\n"
                             "\t0ms: setrgb AB 0ms > 255, 255, 255\n"
                             "\t50ms: setrgb AB 0ms > 0, 0, 0\n"
                             "\t100ms: end \n";
    // Colour B would begin at 200 + 50 = 250 ms, exactly the end, so only colour A is written.
    EXPECT_EQ(flash.zoScript("AB"), head + "200ms: setrgb AB 0ms > 255, 255, 255\n");
    // Now 80 ms remain, more than the 50 ms of colour A, so the change to colour B at 250 ms is
    // written too.
    flash.setTimes(0, 280);
    EXPECT_EQ(flash.zoScript("AB"),
              head + "200ms: setrgb AB 0ms > 255, 255, 255\n250ms: setrgb AB 0ms > 0, 0, 0\n");
    // Shorter than one period: the loop is still written with a length of 0 ms, and the remainder
    // starts at 0 and carries the whole flash.
    flash.setTimes(0, 60);
    EXPECT_EQ(flash.zoScript("AB"), "# flash\n"
                                    "0ms: loop 0ms\n"
                                    "\t0ms: setrgb AB 0ms > 255, 255, 255\n"
                                    "\t50ms: setrgb AB 0ms > 0, 0, 0\n"
                                    "\t100ms: end \n"
                                    "0ms: setrgb AB 0ms > 255, 255, 255\n"
                                    "50ms: setrgb AB 0ms > 0, 0, 0\n");
}

TEST(ZoScriptBlock, RainbowFadesThroughTheSextants) {
    // Each sixth of the turn takes 600 / 6 = 100 ms.
    ZoRainbowElement rainbow(Color(1.0f, 0.0f, 0.0f), 600);
    rainbow.setTimes(100, 1400);
    // Every loop line fades towards the next colour, so the start colour has to be set once before
    // the loop; the last fade returns to it and lets the loop repeat without a jump. The duration
    // of 1300 ms holds two turns, 1200 ms, so from a start at 100 the lines after the loop begin
    // at 1300.
    EXPECT_EQ(rainbow.zoScript("AB"), "# rainbow\n"
                                      "100ms: setrgb AB 0ms > 255, 0, 0\n"
                                      "100ms: loop 1200ms\n"
                                      "\t0ms: setrgb AB 100ms > 255, 255, 0\n"
                                      "\t100ms: setrgb AB 100ms > 0, 255, 0\n"
                                      "\t200ms: setrgb AB 100ms > 0, 255, 255\n"
                                      "\t300ms: setrgb AB 100ms > 0, 0, 255\n"
                                      "\t400ms: setrgb AB 100ms > 255, 0, 255\n"
                                      "\t500ms: setrgb AB 100ms > 255, 0, 0\n"
                                      "\t600ms: end \n"
                                      "1300ms: setrgb AB 100ms > 255, 255, 0\n"
                                      "1400ms: setrgb AB 100ms > 0, 255, 0\n");
}
