#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "PreviewGlTest.h"
#include "core/Globals.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoSolidElement.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "preview/FboLedClub.h"

using namespace gm;
using namespace previewtest;

namespace {

class ClubTrail : public PreviewGlTest {
protected:
    void SetUp() override {
        PreviewGlTest::SetUp();
        settings->previewPoiRpm = 60; // no active group: the poi speed times the spans
        settings->previewClubRpm = 60;
        auto solid = std::make_shared<ZoSolidElement>(Color(1, 0, 0));
        solid->setTimes(0, 5000);
        spans = {{0, 5000, solid}};
        playing = false;
        timeCursor = 0;
        club = std::make_unique<FboLedClub>(rect, &rotation, trackList, settings);
    }

    platform::Surface8u picture() const { return club->getBuffers().getCurrent()->readPixels8u(); }
    // The pixel of a point of the -1..1 square, y upwards.
    Rgba at(const platform::Surface8u& s, float px, float py) const {
        return pixelAt(s, int((px + 1) * 0.5f * 32), int((1 - py) * 0.5f * 32));
    }
    // One frame of the monitor: the renderer's update, then this frame's rotation and draw.
    void frame(float newRotation, const std::vector<ElementSpan>& shown, bool animating = true) {
        club->update();
        rotation = newRotation;
        club->draw(shown, config, config.getMergedSegment(), animating);
    }

    Rectf rect{0, 0, 32, 32};
    float rotation = 0;
    std::shared_ptr<TrackList> trackList = std::make_shared<TrackList>();
    std::shared_ptr<PreviewSettings> settings = std::make_shared<PreviewSettings>();
    DeviceConfig config;
    std::vector<ElementSpan> spans;
    std::unique_ptr<FboLedClub> club;
};

} // namespace

TEST_F(ClubTrail, RebuildDrawsOneRotationInSixtySteps) {
    rotation = 1.0f;
    club->setRefresh();
    club->draw(spans, config, config.getMergedSegment(), true);
    EXPECT_FALSE(club->isRefreshDue());
    const auto& trails = club->getStepTrails();
    ASSERT_EQ(trails.size(), 60u);
    EXPECT_EQ(trails[0], 0.0f);
    for (size_t i = 1; i < trails.size(); ++i)
        EXPECT_NEAR(trails[i], 2.0f / 60.0f, 1e-4) << i;
    EXPECT_NEAR(club->getLastRotation(), 1.0f - 1.0f / 60.0f, 1e-4);

    // The latest club lies just below the +x axis and is bright; half a turn back it has faded.
    const auto s = picture();
    const Rgba latest = at(s, 0.5f, -0.06f);
    EXPECT_GT(latest.r, 100);
    EXPECT_LT(latest.g, 10);
    EXPECT_LT(at(s, -0.5f, 0.0f).r, 40);
    EXPECT_EQ(at(s, 0.0f, 0.0f).r, 0);
    EXPECT_EQ(at(s, 0.95f, 0.95f).r, 0);

    // Still, a rebuild starts one and a half rotations back.
    club->draw(spans, config, config.getMergedSegment(), false);
    EXPECT_NEAR(club->getLastRotation(), 1.0f - 1.5f + 59.0f / 60.0f, 1e-4);
}

TEST_F(ClubTrail, AnimatingStepsAccumulateAndFadeWithoutASpan) {
    rotation = 1.0f;
    club->setRefresh();
    club->draw(spans, config, config.getMergedSegment(), true);

    // A frame at 60 frames per second and 85 rpm takes one step with a short blur.
    settings->previewClubRpm = 85;
    frame(1.0f + 85.0f / 3600.0f, spans);
    ASSERT_EQ(club->getStepTrails().size(), 1u);
    EXPECT_NEAR(club->getStepTrails()[0], 2.0f * 85.0f / 3600.0f, 1e-5);

    // The same rotation again: no step, the same picture.
    const auto before = picture();
    frame(rotation, spans);
    EXPECT_TRUE(club->getStepTrails().empty());
    const auto same = picture();
    EXPECT_EQ(at(same, 0.5f, -0.06f).r, at(before, 0.5f, -0.06f).r);

    // Without a span every step keeps 90 % of the picture.
    const int start = at(before, 0.5f, -0.06f).r;
    ASSERT_GT(start, 100);
    float r = rotation;
    for (int i = 1; i <= 10; ++i) {
        r += 0.01f;
        frame(r, {});
        const int now = at(picture(), 0.5f, -0.06f).r;
        EXPECT_NEAR(now, start * std::pow(0.9, i), 5) << "after " << i << " steps";
    }
    for (int i = 0; i < 50; ++i) {
        r += 0.01f;
        frame(r, {});
    }
    EXPECT_LE(at(picture(), 0.5f, -0.06f).r, 1); // about 0.2 % left after 60 steps
}

TEST_F(ClubTrail, ScrubbingWithTheTransportStoppedRebuilds) {
    club->update();
    EXPECT_FALSE(club->isRefreshDue());
    timeCursor = 500;
    club->update();
    EXPECT_TRUE(club->isRefreshDue());
    club->draw(spans, config, config.getMergedSegment(), true);
    EXPECT_FALSE(club->isRefreshDue());

    playing = true;
    timeCursor = 900;
    club->update();
    EXPECT_FALSE(club->isRefreshDue());
    playing = false;
}

TEST_F(ClubTrail, SizeChangesRemakeTheBuffersAndNoAreaDrawsNothing) {
    EXPECT_EQ(club->getBuffers().getSize(), glm::vec2(32, 32));
    rect = Rectf(0, 0, 48, 48);
    club->update();
    EXPECT_EQ(club->getBuffers().getSize(), glm::vec2(48, 48));
    EXPECT_EQ(club->getBuffers().getCurrent()->getWidth(), 48);
    EXPECT_EQ(club->getBuffers().getOther()->getWidth(), 48);

    rect = Rectf(10, 10, 10, 10);
    club->update();
    EXPECT_TRUE(club->getBuffers().isInvalid());
    EXPECT_EQ(club->getBuffers().getWidth(), 0.0f);
    club->setRefresh();
    rotation = 2.0f;
    club->draw(spans, config, config.getMergedSegment(), true);
    EXPECT_TRUE(club->getBuffers().isInvalid());

    // A later usable size brings them back at the next step.
    rect = Rectf(0, 0, 16, 16);
    rotation = 3.0f;
    club->draw(spans, config, config.getMergedSegment(), true);
    EXPECT_EQ(club->getBuffers().getSize(), glm::vec2(16, 16));
}

TEST_F(ClubTrail, RebuildInJoinedPassesMatchesSingleSteps) {
    // A rainbow, a gap in which the trail only fades, then a solid colour: three runs of steps.
    auto rainbow = std::make_shared<ZoRainbowElement>();
    rainbow->setTimes(0, 400);
    auto green = std::make_shared<ZoSolidElement>(Color(0, 1, 0));
    green->setTimes(600, 2000);
    const std::vector<ElementSpan> shown{{0, 400, rainbow}, {600, 2000, green}};
    rect = Rectf(0, 0, 128, 128);
    club->update();

    struct Case {
        const char* name;
        bool animating;
        float rotation;
        float jump; // a running frame after the rebuild; 0.3 gives the longest blur
        int passes;
    };
    const Case cases[] = {{"animating", true, 1.3f, 0.0f, 3},
                          {"still", false, 1.8f, 0.0f, 3},
                          {"a long step after it", true, 1.3f, 0.3f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reference draws a pass per step and samples every step over the whole square.
        auto render = [&](bool reference) {
            club->setRebuildInSingleSteps(reference);
            rotation = c.rotation;
            club->setRefresh();
            club->draw(shown, config, config.getMergedSegment(), c.animating);
            if (c.jump != 0.0f) frame(c.rotation + c.jump, shown);
            return picture();
        };
        const auto single = render(true);
        const std::vector<float> singleTrails = club->getStepTrails();
        EXPECT_EQ(club->getPassCount(), c.jump != 0.0f ? 1 : 60);
        const auto joined = render(false);
        EXPECT_EQ(club->getPassCount(), c.passes);
        EXPECT_EQ(club->getStepTrails(), singleTrails);

        ASSERT_EQ(joined.getWidth(), single.getWidth());
        ASSERT_EQ(joined.getHeight(), single.getHeight());
        int lit = 0, worst = 0;
        for (int y = 0; y < single.getHeight(); ++y)
            for (int x = 0; x < single.getWidth(); ++x) {
                const Rgba a = pixelAt(single, x, y), b = pixelAt(joined, x, y);
                worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
                if (std::max({a.r, a.g, a.b}) > 60) ++lit;
            }
        EXPECT_LE(worst, 1);
        EXPECT_GT(lit, 200); // a trail was drawn, not two black pictures
    }
}
