#pragma once
// One hidden GL context with the installed renderer for the preview's drawing tests, a canvas
// that renders into a frame buffer and reads it back, and small pattern textures.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/Color.h"
#include "platform/GlFbo.h"
#include "platform/GlTexture.h"
#include "platform/Surface.h"

namespace previewtest {

class PreviewGlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

struct Rgba {
    int r, g, b, a;
};

inline const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255};

Rgba pixelAt(const platform::Surface8u& s, int x, int y);
::testing::AssertionResult pixelNear(const platform::Surface8u& s, int x, int y, Rgba want, int tolerance = 3);
// Pixel of a point given in the -1..1 square of the canvas, y upwards.
::testing::AssertionResult pointNear(const platform::Surface8u& s, float px, float py, Rgba want, int tolerance = 3);

class Canvas {
public:
    Canvas(int width, int height);
    // Clears to black, pushes a frame of the canvas size, runs draw, pops and reads back
    // (row 0 at the top).
    platform::Surface8u render(const std::function<void()>& draw);
    const platform::FboRef& fbo() const { return mFbo; }

private:
    platform::FboRef mFbo;
};

// A texture of the colours, one texel each, left to right and top to bottom; repeating.
platform::Texture2dRef makeTexture(int width, int height, const std::vector<Rgba>& texels);

} // namespace previewtest
