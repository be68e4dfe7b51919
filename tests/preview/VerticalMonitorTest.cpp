/*
 * Checks the monitor that shows track groups as upright strips: where the strips lie, which group
 * a click selects, when the monitor is hidden and what it paints. The fixture supplies a 400 by
 * 200 parent area, a track list and settings; tests that need groups add them before make() builds
 * the monitor. The time cursor and the event queue are globals, so they are reset or drained
 * before a result depends on them.
 */
#include <memory>

#include "PreviewGlTest.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "effects/ZoSolidElement.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "preview/VerticalMonitor.h"

using namespace gm;
using namespace previewtest;

namespace {

// The track list is given pointers to area and view, which are declared before it and so outlive
// the fixture's own reference to it.
class VerticalMonitorTest : public PreviewGlTest {
protected:
    void SetUp() override {
        PreviewGlTest::SetUp();
        // Needed because the drawing test leaves the global cursor at 500.
        timeCursor = 0;
        playing = false;
        trackList->setup(&area, &view);
        settings->previewMode = 2;
    }
    void make() { monitor = std::make_unique<VerticalMonitor>(parent, parent, glm::vec2(0), trackList, settings); }
    TrackGroupRef addGroup(const std::string& name, int type = 136) {
        return trackList->addGroup(DeviceConfig(type), name);
    }
    static void drainEvents() {
        while (eventQueue.size() > 0)
            eventQueue.discardEvent(eventQueue.getCodes().front());
    }
    // Leaves the queue as it is, so a later count still includes the earlier events.
    static int countEvents(int code) {
        int n = 0;
        for (int c : eventQueue.getCodes())
            n += c == code ? 1 : 0;
        return n;
    }

    Rectf area{0, 0, 800, 400}, view{0, 0, 800, 400};
    Rectf parent{0, 0, 400, 200};
    std::shared_ptr<TrackList> trackList = std::make_shared<TrackList>();
    std::shared_ptr<PreviewSettings> settings = std::make_shared<PreviewSettings>();
    std::unique_ptr<VerticalMonitor> monitor;
};

} // namespace

// The strips share 320 of the 400 pixels, starting at x 40. With 20 groups a slot is 16 wide, so
// strip 0 is centred at 40 + 16 * 0.5 = 48 and is 16 / 1.5 wide. With one group the slot is 320
// wide, yet the strip stays at 16.8 by 168. The height is ten times the width in both cases.
TEST_F(VerticalMonitorTest, StripsKeepTheirShapeAndTheirSlots) {
    const struct {
        int groups;
        float width, height;
    } cases[] = {{1, 16.8f, 168.0f}, {20, 16.0f / 1.5f, 160.0f / 1.5f}};
    for (const auto& c : cases) {
        trackList->clearGroups();
        for (int i = 0; i < c.groups; ++i)
            addGroup("G" + std::to_string(i));
        make();
        const auto& strips = monitor->getStrips();
        ASSERT_EQ(strips.size(), size_t(c.groups));
        const float slot = 320.0f / float(c.groups);
        EXPECT_FLOAT_EQ(monitor->getSlotWidth(), slot);
        for (int i = 0; i < c.groups; ++i) {
            EXPECT_NEAR(strips[i].getWidth(), c.width, 1e-3);
            EXPECT_NEAR(strips[i].getHeight(), c.height, 1e-2);
            EXPECT_NEAR((strips[i].x1 + strips[i].x2) / 2, 40.0f + slot * (i + 0.5f), 1e-3);
            EXPECT_NEAR((strips[i].y1 + strips[i].y2) / 2, 100.0f, 1e-3);
        }
    }
    // Without groups there is no number to divide the width by; the list of strips must simply be
    // empty.
    trackList->clearGroups();
    make();
    EXPECT_TRUE(monitor->getStrips().empty());
}

TEST_F(VerticalMonitorTest, ClicksSelectTheStripUnderTheMouse) {
    addGroup("A");
    addGroup("B");
    make();
    monitor->update();
    const Rectf b = monitor->getStrips()[1];
    drainEvents();
    // This is 15 pixels above the strip's upper edge but within its width: the clickable area
    // reaches beyond the strip.
    MouseEvent above(glm::ivec2(int(b.x1 + 2), int(b.y1 - 15)), 1, 1, 0);
    monitor->mouseDown(above);
    EXPECT_EQ(trackList->getActiveGroupIndex(), 1);
    EXPECT_EQ(countEvents(EventCode::scrollToSelectedTrack), 1);

    // x 200 is the border between the two 160-wide slots, away from both strips. Group 0 is
    // selected first so that a wrong hit on B would show.
    MouseEvent between(glm::ivec2(200, 100), 1, 1, 0);
    trackList->selectGroup(0);
    monitor->mouseDown(between);
    EXPECT_EQ(trackList->getActiveGroupIndex(), 0);
    EXPECT_EQ(countEvents(EventCode::scrollToSelectedTrack), 1);
    drainEvents();
}

TEST_F(VerticalMonitorTest, ShownOnlyInModeTwo) {
    make();
    monitor->update();
    EXPECT_FALSE(monitor->isHidden());
    settings->previewMode = 0;
    monitor->update();
    EXPECT_TRUE(monitor->isHidden());
    settings->previewMode = 2;
    monitor->update();
    EXPECT_FALSE(monitor->isHidden());
}

TEST_F(VerticalMonitorTest, DrawsTheElementUnderTheCursorAsAColumn) {
    TrackGroupRef g = addGroup("A");
    addGroup("B"); // no element: its strip stays dark
    auto e = std::make_shared<ZoSolidElement>(Color(0, 1, 0));
    e->setTimes(0, 1000);
    g->getFirstTrack()->addElement(e, false);
    timeCursor = 500;
    make();
    monitor->update();
    // The canvas has the size of the parent area, so strip coordinates serve directly as pixel
    // coordinates.
    Canvas canvas(400, 200);
    auto s = canvas.render([&] { monitor->draw(); });
    const Rectf a = monitor->getStrips()[0];
    const Rectf b = monitor->getStrips()[1];
    EXPECT_TRUE(pixelNear(s, int((a.x1 + a.x2) / 2), int((a.y1 + a.y2) / 2), kGreen));
    EXPECT_TRUE(pixelNear(s, int((b.x1 + b.x2) / 2), int((b.y1 + b.y2) / 2), kBlack));
    EXPECT_TRUE(pixelNear(s, 5, 5, kBlack));
}
