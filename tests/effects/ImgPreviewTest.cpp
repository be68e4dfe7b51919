// The image element's preview under OpenGL: the adjustment shader shows what the export
// computes, and the missing-picture placeholder is read from disk once, not every frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Draw.h"
#include "core/DrawBackend.h"
#include "core/GlobalTextures.h"
#include "core/Globals.h"
#include "effects/ImgElement.h"
#include "platform/GlFbo.h"
#include "platform/GlTexture.h"
#include "platform/ImageIo.h"
#include "platform/LogCaptureSink.h"
#include "support/GlTestContext.h"
#include "ImgTestSupport.h"

using namespace gm;
using namespace imgtest;
namespace fs = std::filesystem;

namespace {

// Points the asset folder elsewhere for one test.
class ScopedAssetDir {
public:
    // The old value is copied into a string because the pointer from getenv may no longer be valid
    // once setenv has run.
    explicit ScopedAssetDir(const fs::path& dir) {
        if (const char* old = std::getenv("LUMAWEAVE_ASSETS")) {
            hadOld = true;
            oldValue = old;
        }
        setenv("LUMAWEAVE_ASSETS", dir.c_str(), 1);
    }
    // A variable that was not set before is removed again rather than left empty, so the tests
    // that follow see the environment as it was.
    ~ScopedAssetDir() {
        if (hadOld) setenv("LUMAWEAVE_ASSETS", oldValue.c_str(), 1);
        else unsetenv("LUMAWEAVE_ASSETS");
    }

private:
    bool hadOld = false;
    std::string oldValue;
};

class ImgPreview : public ImageStoreTest {
protected:
    lwtest::GlTestContext context;
};

// getTexture() comes first because it draws a pending preview into the frame buffer that is read
// here. Without a frame buffer the result is an empty surface. The checks are EXPECT because
// ASSERT needs a function returning void.
Surface8u readBack(ImgElement& e) {
    const TextureRef texture = e.getTexture();
    EXPECT_TRUE(texture);
    EXPECT_TRUE(e.getFbo());
    return e.getFbo() ? e.getFbo()->readPixels8u(false) : Surface8u();
}

// 4 x 2 blocks of scale x scale pixels in distinct colours. The export mirrors and offsets the
// picture at its own resolution, so blocks much wider than the filters compare with the
// preview inside them.
Surface8u blocks(int scale = 2) {
    const Color colours[8] = {Color(255, 0, 0),   Color(0, 200, 0),    Color(0, 0, 255),  Color(230, 230, 40),
                              Color(40, 40, 40), Color(120, 60, 200), Color(0, 180, 180), Color(250, 250, 250)};
    // Whole-number division picks the block, row by row from the colour table. With scale 24,
    // pixel (50, 30) gives 1 * 4 + 2 = 6, the colour (0, 180, 180).
    return picture(4 * scale, 2 * scale, [&](int x, int y) { return colours[(y / scale) * 4 + x / scale]; });
}

// True when the square of 2 * radius + 1 pixels a side around (x, y) has one colour. A square that
// reaches past the border counts as not uniform. The centre itself has to lie inside the surface.
bool uniformAround(const Surface8u& s, int x, int y, int radius) {
    const uint8_t* centre = s.pixel(x, y);
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int xx = x + dx, yy = y + dy;
            if (xx < 0 || yy < 0 || xx >= s.getWidth() || yy >= s.getHeight()) return false;
            const uint8_t* p = s.pixel(xx, yy);
            if (p[0] != centre[0] || p[1] != centre[1] || p[2] != centre[2]) return false;
        }
    return true;
}

} // namespace

TEST_F(ImgPreview, ShaderShowsWhatTheExportComputes) {
    struct Case {
        const char* name;
        std::function<void(ImgElement&, const DeviceSegment&)> set;
        int tolerance;
    };
    const std::vector<Case> cases = {
        {"defaults", [](ImgElement&, const DeviceSegment&) {}, 3},
        {"flip x", [](ImgElement& e, const DeviceSegment&) { e.setFlipX(true); }, 3},
        {"flip y", [](ImgElement& e, const DeviceSegment&) { e.setFlipY(true); }, 3},
        {"mirror x", [](ImgElement& e, const DeviceSegment&) { e.setMirrorX(true); }, 3},
        {"mirror y and flip x", [](ImgElement& e, const DeviceSegment&) { e.setMirrorY(true); e.setFlipX(true); }, 3},
        {"repeat 2", [](ImgElement& e, const DeviceSegment&) { e.setRepeatV(2.0); }, 3},
        {"repeat 1.5", [](ImgElement& e, const DeviceSegment&) { e.setRepeatV(1.5); }, 3},
        {"offsets", [](ImgElement& e, const DeviceSegment& s) { e.setOffsetTop(s, 0.25f); e.setOffsetBottom(s, 0.25f); }, 3},
        {"negative offset", [](ImgElement& e, const DeviceSegment& s) { e.setOffsetTop(s, -0.5f); }, 3},
        {"contrast and brightness", [](ImgElement& e, const DeviceSegment&) { e.setContrast(1.5f); e.setBrightness(0.8f); }, 3},
        {"hue and saturation", [](ImgElement& e, const DeviceSegment&) { e.setHueShift(0.3f); e.setSaturation(0.6f); }, 3},
        {"recolour", [](ImgElement& e, const DeviceSegment&) { e.setRecolor(true); e.setRecolorHue(0.7f); }, 4},
    };
    const int id = add(blocks(24)); // offsets of 1/4 and -1/2 fall on whole rows
    // 200 LEDs give the pattern as many rows as the preview has, so one row number fits both.
    const DeviceSegment s = segment(200);
    for (const Case& c : cases) {
        ImgElement e(id, false, &store, 1.0f, 0.0f);
        c.set(e, s);
        const Surface8u preview = readBack(e);
        ASSERT_EQ(preview.getWidth(), 400) << c.name; // the store's texture: 200 rows, same aspect
        ASSERT_EQ(preview.getHeight(), 200) << c.name;
        EXPECT_FALSE(e.isRenderPending()) << c.name;
        const Surface8u pattern = e.renderPattern(s);
        ASSERT_EQ(pattern.getHeight(), 200) << c.name;
        int compared = 0;
        // Points are chosen as fractions of the size because the widths differ: with two repeats
        // the pattern is 200 columns wide and the preview 400, so halfway across is column 100 in
        // one and 200 in the other.
        for (float fy = 0.02f; fy < 1.0f; fy += 0.04f) {
            for (float fx = 0.01f; fx < 1.0f; fx += 0.03f) {
                const int px = int(fx * float(pattern.getWidth())), py = int(fy * 200.0f);
                // Near a colour edge the export's resampling blends the neighbours and the shader
                // need not blend alike, so only points inside a flat 7 x 7 square are compared.
                if (!uniformAround(pattern, px, py, 3)) continue;
                const uint8_t* want = pattern.pixel(px, py);
                const uint8_t* got = preview.pixel(int(fx * 400.0f), py);
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_NEAR(int(got[ch]), int(want[ch]), c.tolerance)
                        << c.name << " at " << fx << "," << fy << " channel " << ch;
                ++compared;
            }
        }
        // Of some 800 points enough must remain, or a pattern without flat areas would pass with
        // nothing compared.
        EXPECT_GT(compared, 200) << c.name;
    }
}

TEST_F(ImgPreview, ChangesRenderAgainAndClonesGetTheirOwnFrameBuffer) {
    const int id = add(blocks());
    auto e = std::make_shared<ImgElement>(id, false, &store, 1.0f, 0.0f);
    Surface8u before = readBack(*e);
    // The preview is 400 x 200, so a block covers 100 x 100 pixels and (10, 10) lies in the top
    // left one. The flip brings the fourth block of the row there.
    EXPECT_EQ(px(before, 10, 10), rgb(255, 0, 0));
    e->setFlipX(true);
    EXPECT_TRUE(e->isRenderPending());
    EXPECT_EQ(px(readBack(*e), 10, 10), rgb(230, 230, 40));

    auto copy = std::static_pointer_cast<ImgElement>(e->clone());
    // The copy takes over the flip; undoing it must change the copy's preview and leave the
    // original's, read again below, as it was.
    copy->setFlipX(false);
    EXPECT_EQ(px(readBack(*copy), 10, 10), rgb(255, 0, 0));
    EXPECT_NE(copy->getFbo(), e->getFbo());
    EXPECT_EQ(px(readBack(*e), 10, 10), rgb(230, 230, 40));

    // The store's texture keeps repeating for the timeline once the preview is drawn.
    const TextureRef stored = store.getTexture(id);
    // Wrap modes belong to the texture object, so any other mode left by the preview would reach
    // the timeline's drawing as well.
    EXPECT_EQ(stored->getFormat().wrapS, GLenum(GL_REPEAT));
    EXPECT_EQ(stored->getFormat().wrapT, GLenum(GL_REPEAT));
}

TEST_F(ImgPreview, PlaceholderPictureIsReadOnce) {
    lwtest::TempDir assets;
    platform::saveImage(solid(5, 3, 200, 0, 200), assets / "nope.png");
    // Each test has a context of its own, which loads its own copy.
    ScopedAssetDir dir(assets.path());

    ImgElement none; // no picture
    const TextureRef first = none.getTexture();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getSize(), glm::ivec2(5, 3));
    EXPECT_EQ(none.getFboSize(), glm::ivec2(5, 3));

    // Every later frame is served without the file.
    fs::remove(assets / "nope.png");
    platform::LogCaptureSink::Scope capture;
    // The same pointer each time, with the file gone: the loaded texture is kept. The second
    // element gets it too, so it is not held per element.
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(none.getTexture(), first);
    ImgElement other;
    EXPECT_EQ(other.getTexture(), first);

    // A picture that left the store shows the placeholder too, with one log line.
    const int id = add(blocks());
    ImgElement gone(id, false, &store, 1.0f, 0.0f);
    // Cleared after the element is built, because the constructor refuses ids the store doesn't
    // hold.
    store.clear();
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(gone.getTexture(), first);
    EXPECT_EQ(capture->count("No preview texture for image"), 1u);
    EXPECT_EQ(capture->count("missing-image picture"), 0u);
}

TEST_F(ImgPreview, UnreadablePlaceholderIsLoggedOnce) {
    lwtest::TempDir assets; // without "nope.png"
    ScopedAssetDir dir(assets.path());
    platform::LogCaptureSink::Scope capture;
    ImgElement none;
    // The failure is remembered as a loaded texture would be: later frames get null without
    // another log line.
    for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(none.getTexture());
    EXPECT_EQ(capture->count("Failed to load the missing-image picture"), 1u);
}

namespace {

// Records every texture drawn.
class TextureRecorder : public DrawBackend {
public:
    struct Call {
        TextureRef texture;
        Rectf rect;
        std::optional<Area> area;
        float alpha;
        float grayscale;
    };
    void rect(const Rectf&, const ColorA&) override {}
    void gradientRect(const Rectf&, const ColorA&, const ColorA&) override {}
    void fadedRect(const Color&, const Rectf&, bool, float, float) override {}
    void strokedRectInner(const Rectf&, const ColorA&, float) override {}
    void texture(const TextureRef& t, const Rectf& r, const std::optional<Area>& area, const ColorA& tint,
                 float grayscale, int) override {
        calls.push_back({t, r, area, tint.a, grayscale});
    }
    void textLine(const TextLine&, const glm::vec2&) override {}
    glm::vec2 measureText(const std::string&, float) override { return {}; }
    std::vector<Call> calls;
};

// Installs the recorder and stand-in icons; puts everything back at the end.
class ImgDrawing : public ImgPreview {
protected:
    // The globals are saved in the initialiser list, before the body replaces them. The base class
    // has already made the GL context that the icon texture needs.
    ImgDrawing() : savedAlert(alertIcon), savedZoom(timelineZoom), savedMode(realtimePreview) {
        alertIcon = platform::Texture2d::create(solid(14, 13, 255, 200, 0));
        timelineZoom = 0.1f;
        realtimePreview = 0;
        Draw::setBackend(&recorder);
    }
    ~ImgDrawing() override {
        Draw::setBackend(nullptr);
        alertIcon = savedAlert;
        timelineZoom = savedZoom;
        realtimePreview = savedMode;
    }
    TextureRecorder recorder;
    TextureRef savedAlert;
    float savedZoom;
    int savedMode;
};

} // namespace

TEST_F(ImgDrawing, Zo1LanesShowThePictureGreyWithAWarning) {
    ImgElement e(add(blocks()), false, &store, 1.0f, 0.0f);
    e.setTimes(100, 500); // 10 to 50 px
    const Rectf lane(0.0f, 20.0f, 1000.0f, 100.0f);
    e.draw(segment(40, DeviceHardware::HW_ZO1), lane, 0.0f, 0.5f);
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[0].texture, e.getTexture());
    EXPECT_EQ(recorder.calls[0].rect, Rectf(10.0f, 20.0f, 50.0f, 100.0f));
    EXPECT_FLOAT_EQ(recorder.calls[0].grayscale, 1.0f);
    EXPECT_FLOAT_EQ(recorder.calls[0].alpha, 0.5f);
    EXPECT_EQ(recorder.calls[1].texture, alertIcon);
    // The 14 x 13 icon sits 3 px in from the element's left edge and the lane's bottom: x from 10
    // + 3 = 13 to 27, y from 97 - 13 = 84 to 97.
    EXPECT_EQ(recorder.calls[1].rect, Rectf(13.0f, 84.0f, 27.0f, 97.0f));

    // Elsewhere in colour, 40 px of an 80 px lane showing 100 texels of the 200-row preview.
    recorder.calls.clear();
    e.draw(segment(40, DeviceHardware::HW_ZO2_HOOP), lane, 0.0f, 0.5f);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_FLOAT_EQ(recorder.calls[0].grayscale, 0.0f);
    ASSERT_TRUE(recorder.calls[0].area);
    // 40 / 80 x 200 = 100 texels, a quarter of the preview's 400 columns; the height is shown
    // whole.
    EXPECT_EQ(recorder.calls[0].area->x2, 100);
    EXPECT_EQ(recorder.calls[0].area->y2, 200);
}

// A plain TEST has no fixture and so no GL context. The texture is then null and a refresh leaves
// the render pending, so the work is not taken as done.
TEST(ImgPreviewHeadless, NoTexturesWithoutAContext) {
    ImgElement none;
    EXPECT_FALSE(none.getTexture());
    none.refreshPreview();
    EXPECT_TRUE(none.isRenderPending());
}
