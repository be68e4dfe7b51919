#pragma once
// One hidden GL context with the installed renderer for every test of this program that draws,
// and a canvas standing in for the application window: a frame buffer with a window-sized
// drawing frame pushed, read back after the frame.
#include <gtest/gtest.h>

#include <functional>

#include "core/Color.h"
#include "platform/GlFbo.h"
#include "platform/Surface.h"
#include "support/PixelChecks.h"

namespace lwtest {

class UiGlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

Rgba toRgba(const gm::ColorA& c);
::testing::AssertionResult pixelNear(const platform::Surface8u& s, int x, int y, Rgba want, int tolerance = 1);

// The application window's frame: width x height device pixels, content scale s gives a frame
// of width / s x height / s points.
class Screen {
public:
    Screen(int width, int height);
    platform::Surface8u frame(const std::function<void()>& draw, const gm::Color& clear = gm::Color(0, 0, 0));
    const platform::FboRef& fbo() const { return mFbo; }

private:
    platform::FboRef mFbo;
};

} // namespace lwtest
