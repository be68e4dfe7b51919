// Shared element previews: equal looks share one preview (clones, undo steps), a changed look
// gets its own, the cache keeps its frame buffers (crossfades' and grouped elements' own ones
// too) within the byte budget and makes released ones again on demand, and the per-frame budget
// defers work to later frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <typeinfo>
#include <vector>

#include "ComposeTestSupport.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "effects/CrossfadeElement.h"
#include "effects/GroupedElement.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoSolidElement.h"
#include "model/ElementPreview.h"
#include "model/History.h"
#include "model/PreviewCache.h"
#include "model/Track.h"
#include "model/TrackList.h"
#include "platform/GlFbo.h"
#include "platform/GlTexture.h"
#include "support/GlTestContext.h"

using namespace gm;

namespace {

void expectPixel(const platform::Surface8u& s, int x, int y, int r, int g, int b) {
    const uint8_t* p = s.pixel(x, y);
    EXPECT_LE(std::abs(p[0] - r), 1) << "x " << x << " red " << int(p[0]);
    EXPECT_LE(std::abs(p[1] - g), 1) << "x " << x << " green " << int(p[1]);
    EXPECT_LE(std::abs(p[2] - b), 1) << "x " << x << " blue " << int(p[2]);
}

std::shared_ptr<ZoFlashElement> flashOf(float red) {
    return std::make_shared<ZoFlashElement>(Color(red, 0.0f, 0.0f), Color(0.0f, 0.0f, 1.0f), 50, 100);
}

// A one-lane show with its undo history, at a zoom that draws elements wide enough to read
// back; the zoom is put back and the events the steps posted are dropped at the end.
struct LaneWithHistory {
    LaneWithHistory()
    {
        timelineZoom = 0.1f;
        list->setup(&tracksArea, &timelineView);
        history.setup(list);
        lane = list->addGroup(DeviceConfig(1), "g")->getTrack(0);
    }
    ~LaneWithHistory()
    {
        while (eventQueue.size() > 0) eventQueue.discardEvent(eventQueue.getCodes().front());
        timelineZoom = savedZoom;
    }

    const float savedZoom = timelineZoom;
    Rectf tracksArea{0.0f, 0.0f, 1000.0f, 0.0f};
    Rectf timelineView{0.0f, 0.0f, 1000.0f, 400.0f};
    std::shared_ptr<TrackList> list = std::make_shared<TrackList>();
    History history;
    TrackRef lane;
};

class ElementPreviewTest : public ::testing::Test {
protected:
    ~ElementPreviewTest() override { PreviewCache::get().resetSettings(); }

    lwtest::GlTestContext context;
};

} // namespace

TEST_F(ElementPreviewTest, CloneKeepsThePreviewOfAnUnchangedLookAndAChangeGetsANewOne) {
    auto original = flashOf(1.0f);
    const TextureRef texture = original->getTexture();
    ASSERT_TRUE(texture);
    const std::shared_ptr<ElementPreview> preview = original->getPreview();
    ASSERT_TRUE(preview);

    auto copy = std::static_pointer_cast<ZoFlashElement>(original->clone());
    EXPECT_EQ(copy->getPreview(), preview);
    EXPECT_EQ(copy->getTexture(), texture); // nothing made or painted again
    EXPECT_EQ(copy->getFbo(), original->getFbo());

    // A period leaves the flash preview as it is; the duty does not.
    copy->setPeriod(250);
    EXPECT_EQ(copy->getTexture(), texture);
    copy->setDuty(0);
    const TextureRef changed = copy->getTexture();
    ASSERT_TRUE(changed);
    EXPECT_NE(copy->getPreview(), preview);
    EXPECT_NE(changed, texture);
    expectPixel(copy->getFbo()->readPixels8u(false), 10, 100, 0, 0, 255);
    // The original still shows its own look.
    expectPixel(original->getFbo()->readPixels8u(false), 10, 100, 255, 0, 0);

    // Separately made elements of one look share too.
    auto twin = flashOf(1.0f);
    EXPECT_EQ(twin->getTexture(), texture);
    EXPECT_EQ(twin->getPreview(), preview);
}

TEST_F(ElementPreviewTest, UndoRestoresElementsWithTheirPreviews) {
    LaneWithHistory show;
    const std::shared_ptr<TrackList>& list = show.list;
    History& history = show.history;
    const TrackRef lane = show.lane;
    auto dots = std::make_shared<ZoDotsElement>(Color(0.0f, 1.0f, 0.0f), 0.0);
    dots->setTimes(0, 500);
    lane->addElement(dots, false);
    auto pulse = std::make_shared<ZoPulseElement>(Color(1.0f, 1.0f, 0.0f), 30);
    pulse->setTimes(600, 900);
    lane->addElement(pulse, false);
    // Drawn before the step is recorded, as the timeline draws every frame.
    ASSERT_TRUE(dots->getTexture());
    ASSERT_TRUE(pulse->getTexture());
    history.noteChanges();
    history.update();
    const auto dotsPreview = dots->getPreview();
    const auto pulsePreview = pulse->getPreview();

    // The step: the dots change colour, the pulse moves.
    dots->setColor(Color(1.0f, 0.0f, 1.0f));
    pulse->moveTo(1000);
    history.noteChanges();
    history.update();
    history.requestUndo();
    history.update();
    while (eventQueue.size() > 0) eventQueue.discardEvent(eventQueue.getCodes().front());

    // The restore builds new groups and lanes.
    const TrackRef restoredLane = list->getTracks(true).front();
    ASSERT_NE(restoredLane, lane);
    const AbstractElementRef restoredDots = restoredLane->getElement(0);
    const AbstractElementRef restoredPulse = restoredLane->getElement(1);
    ASSERT_TRUE(restoredDots && restoredPulse);
    EXPECT_NE(restoredDots, dots); // restores are clones
    EXPECT_EQ(restoredDots->getPreview(), dotsPreview);
    EXPECT_EQ(restoredPulse->getPreview(), pulsePreview);
    // The restored dots show their old colour from the preview made before the step.
    ASSERT_TRUE(restoredDots->getTexture());
    expectPixel(restoredDots->getFbo()->readPixels8u(false), 0, 50, 0, 255, 0);
}

TEST_F(ElementPreviewTest, FrameBuffersStayWithinTheBudgetAndReleasedOnesAreMadeAgain) {
    PreviewCache& cache = PreviewCache::get();
    const size_t flashBytes = 100 * 200 * 4;
    cache.setFboBudget(3 * flashBytes);
    std::vector<std::shared_ptr<ZoFlashElement>> flashes;
    for (int i = 0; i < 10; ++i) {
        flashes.push_back(flashOf(float(i + 1) / 10.0f));
        ASSERT_TRUE(flashes.back()->getTexture());
        EXPECT_LE(cache.getFboBytes(), cache.getFboBudget()) << "after preview " << i;
    }
    EXPECT_EQ(cache.getFboCount(), 3u);
    // The least recently used went first; the last three are kept.
    EXPECT_FALSE(flashes[0]->getFbo());
    EXPECT_TRUE(flashes[9]->getFbo());

    const auto preview = flashes[0]->getPreview();
    ASSERT_TRUE(flashes[0]->getTexture());
    EXPECT_EQ(flashes[0]->getPreview(), preview);
    ASSERT_TRUE(flashes[0]->getFbo());
    expectPixel(flashes[0]->getFbo()->readPixels8u(false), 20, 100, 25, 0, 0);
    expectPixel(flashes[0]->getFbo()->readPixels8u(false), 80, 100, 0, 0, 255);
    EXPECT_LE(cache.getFboBytes(), cache.getFboBudget());

    // Frame buffers have no depth buffer: the budget counts their colour alone.
    EXPECT_FALSE(flashes[0]->getFbo()->hasDepthBuffer());
}

TEST_F(ElementPreviewTest, DroppedElementsReleaseTheirPreviews) {
    PreviewCache& cache = PreviewCache::get();
    const size_t before = cache.getFboBytes();
    {
        auto rainbow = std::make_shared<ZoRainbowElement>(Color(0.2f, 0.7f, 0.1f), 500);
        ASSERT_TRUE(rainbow->getTexture());
        EXPECT_EQ(cache.getFboBytes(), before + 600 * 200 * 4);
    }
    EXPECT_EQ(cache.getFboBytes(), before);
}

TEST_F(ElementPreviewTest, FrameBudgetCountsBuildsAndTime) {
    PreviewCache& cache = PreviewCache::get();
    // Outside a frame everything may be made.
    EXPECT_TRUE(cache.startBuild());

    cache.setFrameBudget(-1.0, 2);
    cache.beginFrame();
    EXPECT_TRUE(cache.startBuild());
    EXPECT_TRUE(cache.startBuild());
    EXPECT_FALSE(cache.startBuild());
    cache.endFrame();
    cache.beginFrame();
    EXPECT_TRUE(cache.startBuild());
    cache.endFrame();

    // A clock the test moves: the first build always runs, later ones until 10 ms are spent.
    double now = 100.0;
    cache.setClock([&now] { return now; });
    cache.setFrameBudget(10.0, -1);
    cache.beginFrame();
    now += 0.050;
    EXPECT_TRUE(cache.startBuild());
    cache.endFrame();
    cache.beginFrame();
    EXPECT_TRUE(cache.startBuild());
    now += 0.004;
    EXPECT_TRUE(cache.startBuild());
    now += 0.007;
    EXPECT_FALSE(cache.startBuild());
    cache.endFrame();
}

TEST_F(ElementPreviewTest, ACopyDroppedOnAWorkerThreadLeavesItsFrameBufferToTheGlThread) {
    PreviewCache& cache = PreviewCache::get();
    const size_t before = cache.getFboBytes();
    AbstractElementRef copy;
    {
        auto rainbow = std::make_shared<ZoRainbowElement>(Color(0.6f, 0.1f, 0.9f), 700);
        ASSERT_TRUE(rainbow->getTexture());
        copy = rainbow->clone(); // as an export or a save copies the show
    }
    EXPECT_EQ(cache.getFboBytes(), before + 600 * 200 * 4);
    std::thread worker([held = std::move(copy)]() mutable { held.reset(); });
    worker.join();
    EXPECT_EQ(cache.getFboBytes(), before);
    // The next use on the GL thread releases it for good; other previews still work.
    auto flash = flashOf(0.5f);
    ASSERT_TRUE(flash->getTexture());
    expectPixel(flash->getFbo()->readPixels8u(false), 10, 100, 128, 0, 0);
}

TEST_F(ElementPreviewTest, CopiesOfKindsWithTheirOwnFrameBufferMakeTheirOwnAndKeepNoneOfTheOriginals) {
    const std::vector<DeviceSegment> segments = DeviceConfig(2).getSegments();
    std::vector<GroupLayer> layers;
    layers.push_back({segments.front(), std::make_shared<ZoSolidElement>(Color(0.2f, 0.4f, 0.6f))});
    layers.push_back({segments.back(), std::make_shared<ZoDotsElement>(Color(1.0f, 0.5f, 0.0f), 2.0)});
    for (const GroupLayer& layer : layers) layer.element->setTimes(0, 400);
    std::vector<AbstractElementRef> originals{std::make_shared<CrossfadeElement>(),
                                              std::make_shared<GroupedElement>(layers, 0, 400, false)};
    for (AbstractElementRef& original : originals) {
        SCOPED_TRACE(typeid(*original).name());
        original->setTimes(0, 400);
        ASSERT_TRUE(original->getTexture());
        ASSERT_FALSE(original->getPreview()); // a frame buffer of its own
        const std::weak_ptr<platform::Fbo> made = original->getFbo();
        ASSERT_FALSE(made.expired());
        const AbstractElementRef copy = original->clone();
        EXPECT_FALSE(copy->getFbo());
        original.reset();
        EXPECT_TRUE(made.expired());
        // Drawn, the copy makes and paints its own.
        const TextureRef texture = copy->getTexture();
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture, copy->getFbo()->getColorTexture());
    }
}

namespace {

platform::Surface8u previewPixels(AbstractElement& e) {
    if (!e.getTexture() || !e.getFbo()) return {};
    return e.getFbo()->readPixels8u(false);
}

size_t fboBytesOf(const AbstractElement& e) {
    const std::shared_ptr<platform::Fbo> fbo = e.getFbo();
    return fbo ? size_t(fbo->getWidth()) * size_t(fbo->getHeight()) * 4 : 0;
}

} // namespace

TEST_F(ElementPreviewTest, OwnFrameBuffersCountAgainstTheBudgetAndAReleasedOneIsPaintedAgainTheSame) {
    PreviewCache& cache = PreviewCache::get();
    const DeviceSegment segment = lwtest::kpoiSegment(4);
    auto track = std::make_shared<Track>();
    track->setDeviceSegment(segment);
    // On one lane, in turn: dots, a crossfade, a grouped element, a crossfade; the crossfades
    // blend the looks around them.
    std::vector<AbstractElementRef> own;
    for (int i = 0; i < 4; ++i) {
        const int t = i * 1000;
        track->addElement(lwtest::dots(t, t + 400, Color(0.2f * float(i + 1), 0.0f, 1.0f)), false);
        auto fade = std::make_shared<CrossfadeElement>();
        fade->setTimes(t + 400, t + 500);
        track->addElement(fade, false);
        std::vector<GroupLayer> layers;
        layers.push_back({segment, lwtest::solid(t + 500, t + 900, Color(0.0f, 0.25f * float(i), 0.5f))});
        layers.push_back({segment, lwtest::dots(t + 500, t + 900, Color(1.0f, 0.5f, 0.1f * float(i)), double(i))});
        auto grouped = std::make_shared<GroupedElement>(layers, t + 500, t + 900, false);
        track->addElement(grouped, false);
        auto fadeOut = std::make_shared<CrossfadeElement>();
        fadeOut->setTimes(t + 900, t + 1000);
        track->addElement(fadeOut, false);
        own.insert(own.end(), {fade, grouped, fadeOut});
    }
    track->checkNeighbors();
    // Drawn on the lane, the crossfades take its segment.
    for (const AbstractElementRef& e : own) e->draw(segment, Rectf(0, 0, 100, 80), 0.0f, 1.0f);
    std::vector<platform::Surface8u> painted;
    size_t all = 0;
    for (const AbstractElementRef& e : own) {
        painted.push_back(previewPixels(*e));
        ASSERT_FALSE(painted.back().empty());
        ASSERT_FALSE(e->getPreview()); // a look of its own, not shared
        all += fboBytesOf(*e);
    }
    EXPECT_GE(cache.getFboBytes(), all);

    // Room for about half of them: each use keeps the total within the budget and lets the
    // least recently used go; asked again, a released one is made and painted as before.
    cache.setFboBudget(all / 2);
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < own.size(); ++i) {
            SCOPED_TRACE("round " + std::to_string(round) + ", element " + std::to_string(i));
            EXPECT_EQ(previewPixels(*own[i]), painted[i]);
            EXPECT_LE(cache.getFboBytes(), cache.getFboBudget());
        }
        EXPECT_FALSE(own.front()->getFbo());
        EXPECT_TRUE(own.back()->getFbo());
    }
    // A dropped element gives its frame buffer back at once.
    const size_t before = cache.getFboBytes();
    const size_t last = fboBytesOf(*own.back());
    ASSERT_GT(last, 0u);
    ASSERT_EQ(track->getElements().back(), own.back());
    track->editElements().pop_back();
    own.pop_back();
    EXPECT_EQ(cache.getFboBytes(), before - last);
}

TEST_F(ElementPreviewTest, ACrossfadeWhoseFrameBufferWasReleasedShowsTheSameBlendAfterUndoAndRedo) {
    LaneWithHistory show;
    const std::shared_ptr<TrackList>& list = show.list;
    History& history = show.history;
    const TrackRef lane = show.lane;
    const DeviceSegment segment = lane->getDeviceSegment();
    lane->addElement(lwtest::dots(0, 500, Color(0.0f, 1.0f, 0.0f), 1.0), false);
    auto fade = std::make_shared<CrossfadeElement>();
    fade->setTimes(500, 700);
    lane->addElement(fade, false);
    lane->addElement(lwtest::dots(700, 1000, Color(1.0f, 0.0f, 1.0f), 3.0), false);
    const AbstractElementRef other = lwtest::solid(2000, 2500, Color(0.5f, 0.5f, 0.5f));
    lane->addElement(other, false);
    auto shownFade = [&]() -> std::shared_ptr<CrossfadeElement> {
        for (const AbstractElementRef& e : list->getTracks(true).front()->getElements())
            if (auto x = std::dynamic_pointer_cast<CrossfadeElement>(e)) return x;
        return nullptr;
    };
    auto drawn = [&](const std::shared_ptr<CrossfadeElement>& x) {
        x->draw(segment, Rectf(0, 0, 100, 80), 0.0f, 1.0f);
        return previewPixels(*x);
    };
    const platform::Surface8u blend = drawn(fade);
    ASSERT_FALSE(blend.empty());
    history.noteChanges();
    history.update();

    // Step one leaves the crossfade as it is, step two narrows its blend to two columns.
    std::dynamic_pointer_cast<ZoSolidElement>(other)->setColor(Color(0.1f, 0.2f, 0.3f));
    history.noteChanges();
    history.update();
    fade->setHardLimit(2.0);
    history.noteChanges();
    history.update();
    const platform::Surface8u narrow = drawn(fade);
    ASSERT_EQ(narrow.getWidth(), 2);

    // Other previews fill a budget that leaves no room for the crossfade's.
    PreviewCache& cache = PreviewCache::get();
    cache.setFboBudget(2 * 100 * 200 * 4);
    std::vector<std::shared_ptr<ZoFlashElement>> flashes;
    for (int i = 0; i < 3; ++i) {
        flashes.push_back(flashOf(float(i + 1) / 4.0f));
        ASSERT_TRUE(flashes.back()->getTexture());
    }
    ASSERT_FALSE(fade->getFbo());

    for (const char* move : {"undo", "undo", "redo", "redo"}) {
        SCOPED_TRACE(move);
        if (move[0] == 'u') history.requestUndo();
        else history.requestRedo();
        history.update();
        const std::shared_ptr<CrossfadeElement> x = shownFade();
        ASSERT_TRUE(x);
        const platform::Surface8u shown = drawn(x);
        EXPECT_EQ(shown, x->getHardLimit() == 2.0 ? narrow : blend);
        EXPECT_LE(cache.getFboBytes(), cache.getFboBudget() + fboBytesOf(*x));
        // Others take its room again.
        for (const auto& flash : flashes) ASSERT_TRUE(flash->getTexture());
    }
}

TEST_F(ElementPreviewTest, AnOwnFrameBufferNoFrameDrewForAWhileIsReleasedAndComesBackTheSame) {
    PreviewCache& cache = PreviewCache::get();
    const DeviceSegment segment = lwtest::kpoiSegment(4);
    auto track = std::make_shared<Track>();
    track->setDeviceSegment(segment);
    track->addElement(lwtest::dots(0, 400, Color(1.0f, 0.0f, 0.0f)), false);
    auto shown = std::make_shared<CrossfadeElement>();
    shown->setTimes(400, 500);
    track->addElement(shown, false);
    track->addElement(lwtest::dots(500, 900, Color(0.0f, 0.0f, 1.0f), 2.0), false);
    auto scrolledAway = std::make_shared<CrossfadeElement>();
    scrolledAway->setTimes(900, 1000);
    track->addElement(scrolledAway, false);
    track->addElement(lwtest::solid(1000, 1400, Color(0.0f, 1.0f, 0.0f)), false);
    track->checkNeighbors();
    for (const auto& x : {shown, scrolledAway}) x->draw(segment, Rectf(0, 0, 100, 80), 0.0f, 1.0f);
    const platform::Surface8u painted = previewPixels(*scrolledAway);
    ASSERT_FALSE(painted.empty());
    auto flash = flashOf(0.5f);
    ASSERT_TRUE(flash->getTexture());

    // Frames that draw one crossfade and not the other.
    for (uint64_t i = 0; i < PreviewCache::ownIdleFrames; ++i) {
        cache.beginFrame();
        ASSERT_TRUE(shown->getTexture());
        cache.endFrame();
        ASSERT_TRUE(scrolledAway->getFbo()) << "released after " << i << " frames";
    }
    cache.beginFrame();
    ASSERT_TRUE(shown->getTexture());
    cache.endFrame();
    EXPECT_FALSE(scrolledAway->getFbo());
    EXPECT_TRUE(shown->getFbo());
    // A shared look stays within the budget for the elements that show it again.
    EXPECT_TRUE(flash->getFbo());

    // Back on screen, it shows the same blend.
    EXPECT_EQ(previewPixels(*scrolledAway), painted);
}
