#pragma once
// One hidden GL context and the installed OpenGL renderer for every test of this program, and
// a canvas that renders a drawing function into a frame buffer and reads it back.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/Color.h"
#include "draw/GlDrawBackend.h"
#include "platform/GlFbo.h"
#include "platform/Surface.h"
#include "support/PixelChecks.h"

namespace lwtest {

// Opaque colours as read back.
const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255},
    black{0, 0, 0, 255};

class DrawGlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    static gm::GlDrawBackend& backend();
};

// Within tolerance per channel; the failure names the pixel and both colours.
::testing::AssertionResult pixelNear(const platform::Surface8u& s, int x, int y, Rgba want, int tolerance = 2);

class Canvas {
public:
    Canvas(int width, int height);
    // Clears to the colour, pushes a frame of the canvas size, runs draw, pops (which flushes)
    // and reads the pixels back, row 0 at the top.
    platform::Surface8u render(const std::function<void()>& draw, const gm::Color& clear = gm::Color(0, 0, 0));
    const platform::FboRef& fbo() const { return mFbo; }

private:
    platform::FboRef mFbo;
};

// A texture of the given colours, one texel each, left to right and top to bottom.
platform::Texture2dRef makeTexture(int width, int height, const std::vector<Rgba>& texels, bool repeat = false);

} // namespace lwtest
