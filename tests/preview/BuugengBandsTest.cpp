// The buugeng's two blades in the vertical and square monitors: a one-lane group of the simple
// buugeng type shows its lane twice, the lower copy upside down; with two lanes the same type
// shows two ordinary bands. Frames are read back from the software renderer.
#include <memory>
#include <string>

#include "PreviewGlTest.h"
#include "core/Globals.h"
#include "effects/ImgElement.h"
#include "effects/ZoSolidElement.h"
#include "model/ImageFingerprint.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "preview/SquareMonitor.h"
#include "preview/VerticalMonitor.h"
#include "support/TestSupport.h"

using namespace gm;
using namespace previewtest;

namespace {

constexpr int buugengType = 10;

class BuugengBands : public PreviewGlTest {
protected:
    void SetUp() override {
        PreviewGlTest::SetUp();
        savedTempDir = tempDir;
        tempDir = temp.path();
        timeCursor = 500;
        playing = false;
        trackList->setup(&area, &view);
    }
    void TearDown() override {
        trackList->reset();
        tempDir = savedTempDir;
        timeCursor = 0;
        PreviewGlTest::TearDown();
    }

    // A picture element, red along the upper half of the strip and blue along the lower half,
    // so that a blade drawn upside down shows the colours the other way round.
    AbstractElementRef redOverBlue() {
        auto s = std::make_shared<platform::Surface8u>(8, 16, false);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                s->setPixel(x, y, y < 8 ? 255 : 0, 0, y < 8 ? 0 : 255);
        const int id = trackList->getImages().addImage((temp.path() / "halves.png").string(), s, nullptr,
                                                       computeImageFingerprint(*s));
        auto e = std::make_shared<ImgElement>(id, false, &trackList->getImages(), 1.0f, 0.0f);
        e->setTimes(0, 1000);
        return e;
    }
    // A group of the simple buugeng type with one lane per segment.
    TrackGroupRef buugeng(int lanes) {
        DeviceConfig config = DeviceConfig::getBuiltInConfig(buugengType);
        std::vector<DeviceSegment> segments(size_t(lanes), config.getSegments()[0]);
        config.setSegments(segments);
        TrackGroupRef g = trackList->addGroup(config, "Blades");
        EXPECT_EQ(g->getTrackCount(), lanes);
        EXPECT_EQ(g->getDeviceConfig().getType(), buugengType);
        g->getTrack(0)->addElement(redOverBlue(), false);
        return g;
    }

    static bool isRed(const Rgba& p) { return p.r > 150 && p.g < 60 && p.b < 60; }
    static bool isBlue(const Rgba& p) { return p.b > 150 && p.r < 60 && p.g < 60; }
    static bool isBlack(const Rgba& p) { return p.r < 8 && p.g < 8 && p.b < 8; }
    static std::string describe(const Rgba& p) {
        return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b);
    }

    lwtest::TempDir temp;
    std::filesystem::path savedTempDir;
    Rectf area{0, 0, 800, 400}, view{0, 0, 800, 400};
    std::shared_ptr<TrackList> trackList = std::make_shared<TrackList>();
    std::shared_ptr<PreviewSettings> settings = std::make_shared<PreviewSettings>();
};

// The pixel at a fraction of a rectangle's width and height (0 at its top).
Rgba sample(const platform::Surface8u& s, const Rectf& r, float fx, float fy) {
    return pixelAt(s, int(r.x1 + fx * r.getWidth()), int(r.y1 + fy * r.getHeight()));
}

} // namespace

TEST_F(BuugengBands, VerticalMonitorMirrorsTheLowerBladeOfOneLane) {
    buugeng(1);
    settings->previewMode = 2;
    Rectf parent(0, 0, 400, 200);
    VerticalMonitor monitor(parent, parent, glm::vec2(0), trackList, settings);
    monitor.update();
    Canvas canvas(400, 200);
    const auto s = canvas.render([&] { monitor.draw(); });
    ASSERT_EQ(monitor.getStrips().size(), 1u);
    const Rectf strip = monitor.getStrips()[0];

    // Upper blade: red at its top, blue towards the middle; lower blade the other way round.
    const struct {
        float fy;
        bool red;
    } rows[] = {{0.05f, true}, {0.2f, true}, {0.3f, false}, {0.45f, false},
                {0.55f, false}, {0.7f, false}, {0.8f, true}, {0.95f, true}};
    for (const auto& row : rows) {
        const Rgba p = sample(s, strip, 0.5f, row.fy);
        EXPECT_TRUE(row.red ? isRed(p) : isBlue(p)) << "at " << row.fy << " of the strip: " << describe(p);
    }
    // Nothing beside or above the strip (the name is drawn below it).
    EXPECT_TRUE(isBlack(pixelAt(s, int(strip.x1) - 3, int(strip.y1 + strip.getHeight() / 4))));
    EXPECT_TRUE(isBlack(pixelAt(s, int(strip.x2) + 3, int(strip.y2 - strip.getHeight() / 4))));
    EXPECT_TRUE(isBlack(pixelAt(s, int((strip.x1 + strip.x2) / 2), int(strip.y1) - 3)));
}

TEST_F(BuugengBands, VerticalMonitorShowsTwoOrdinaryBandsForTwoLanes) {
    TrackGroupRef g = buugeng(2);
    auto green = std::make_shared<ZoSolidElement>(Color(0, 1, 0));
    green->setTimes(0, 1000);
    g->getTrack(1)->addElement(green, false);
    settings->previewMode = 2;
    Rectf parent(0, 0, 400, 200);
    VerticalMonitor monitor(parent, parent, glm::vec2(0), trackList, settings);
    monitor.update();
    Canvas canvas(400, 200);
    const auto s = canvas.render([&] { monitor.draw(); });
    const Rectf strip = monitor.getStrips()[0];
    // Lane 0 upright in the upper half, lane 1 in the lower half.
    EXPECT_TRUE(isRed(sample(s, strip, 0.5f, 0.05f))) << describe(sample(s, strip, 0.5f, 0.05f));
    EXPECT_TRUE(isBlue(sample(s, strip, 0.5f, 0.45f))) << describe(sample(s, strip, 0.5f, 0.45f));
    for (float fy : {0.55f, 0.95f})
        EXPECT_TRUE(pixelNear(s, int((strip.x1 + strip.x2) / 2), int(strip.y1 + fy * strip.getHeight()), kGreen));
}

TEST_F(BuugengBands, SquareMonitorMirrorsTheLowerHalfOfOneLane) {
    buugeng(1);
    TrackGroupRef empty = trackList->addGroup(DeviceConfig::getBuiltInConfig(buugengType), "Empty");
    settings->previewMode = 0;
    Rectf parent(0, 0, 400, 300);
    SquareMonitor monitor(parent, parent, glm::vec2(0), trackList, settings);
    monitor.update();
    Canvas canvas(400, 300);
    const auto s = canvas.render([&] { monitor.draw(); });
    ASSERT_EQ(monitor.getCells().size(), 2u);
    const Rectf cell = monitor.getCells()[0];

    // Row for row, the lower half is the upper half upside down; the upper half is not uniform,
    // so the comparison shows the flip.
    int differing = 0;
    const Rgba top = sample(s, cell, 0.5f, 0.02f);
    for (int i = 0; i < 20; ++i) {
        const float f = 0.02f + 0.46f * float(i) / 19.0f;
        const Rgba upper = sample(s, cell, 0.5f, f);
        const Rgba lower = sample(s, cell, 0.5f, 1.0f - f);
        EXPECT_FALSE(isBlack(upper)) << "at " << f;
        EXPECT_TRUE(pixelNear(s, int(cell.x1 + 0.5f * cell.getWidth()), int(cell.y1 + (1.0f - f) * cell.getHeight()),
                              upper, 12))
            << "row " << f << " of the upper half: " << describe(upper) << ", lower: " << describe(lower);
        if (std::abs(upper.r - top.r) + std::abs(upper.b - top.b) > 100) ++differing;
    }
    EXPECT_GT(differing, 0) << "the picture is uniform, a flip would not show";

    // The empty group's cell shows only its outline; nothing lies between the cells.
    const Rectf other = monitor.getCells()[1];
    EXPECT_TRUE(isBlack(sample(s, other, 0.5f, 0.5f)));
    EXPECT_TRUE(isBlack(pixelAt(s, int((cell.x2 + other.x1) / 2), int((cell.y1 + cell.y2) / 2))));
    (void)empty;
}
