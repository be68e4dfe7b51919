#include <functional>
#include <memory>
#include <string>

#include "PreviewGlTest.h"
#include "core/Draw.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "effects/ZoSolidElement.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "platform/Gl.h"
#include "platform/GlScoped.h"
#include "platform/FrameRequest.h"
#include "preview/AnimatedMonitor.h"
#include "preview/Preview.h"
#include "preview/SquareMonitor.h"
#include "ui/ScrollableWindow.h"
#include "widgets/CheckBox.h"
#include "widgets/TextArrayNumeric.h"

using namespace gm;
using namespace previewtest;

namespace {

class PreviewPanelTest : public PreviewGlTest {
protected:
    void SetUp() override {
        PreviewGlTest::SetUp();
        drainEvents();
        trackList->setup(&area, &view);
        panel = std::make_shared<Preview>(parent, clip, trackList, settings);
        panel->show();
        panel->resize();
        panel->update();
    }
    void TearDown() override {
        panel.reset();
        drainEvents();
        PreviewGlTest::TearDown();
    }
    static void drainEvents() {
        while (eventQueue.size() > 0)
            eventQueue.discardEvent(eventQueue.getCodes().front());
    }
    void post(int code) {
        postEvent(code);
        panel->update();
    }
    // The panel in its scrolling window, drawn through the window's cached picture as the
    // application draws it.
    struct Windowed {
        // The window keeps the rect by reference: it must outlive the window.
        Windowed(Rectf& rect, const std::shared_ptr<TrackList>& trackList,
                 const std::shared_ptr<PreviewSettings>& settings)
            : window(std::make_shared<ScrollableWindow>(rect)),
              shown(std::make_shared<Preview>(window->getContentRect(), window->getViewRect(), trackList, settings)),
              canvas(int(rect.getWidth()), int(rect.getHeight())) {
            window->addContent(shown);
            window->resize();
        }
        platform::Surface8u frame() {
            window->update();
            return canvas.render([&] { window->draw(); });
        }
        std::shared_ptr<ScrollableWindow> window;
        std::shared_ptr<Preview> shown;
        Canvas canvas;
    };

    TrackGroupRef activeGroupOf(int visualization) {
        DeviceConfig config(136);
        config.setVisualization(VisualizationType(visualization));
        TrackGroupRef g = trackList->addGroup(config, "G");
        trackList->activateGroup(g, true);
        return g;
    }

    Rectf area{0, 0, 800, 400}, view{0, 0, 800, 400};
    Rectf parent{0, 0, 600, 300}, clip{0, 0, 600, 300};
    std::shared_ptr<TrackList> trackList = std::make_shared<TrackList>();
    std::shared_ptr<PreviewSettings> settings = std::make_shared<PreviewSettings>();
    std::shared_ptr<Preview> panel;
};

} // namespace

TEST_F(PreviewPanelTest, CyclingThroughTheModes) {
    EXPECT_EQ(settings->previewMode, 0);
    post(EventCode::cyclePreviewMode);
    EXPECT_EQ(settings->previewMode, 1);
    EXPECT_TRUE(panel->getAnimatedMonitor()->isHidden());
    post(EventCode::cyclePreviewMode);
    EXPECT_EQ(settings->previewMode, 2);
    EXPECT_TRUE(panel->getSpeedField(1)->isHidden());
    EXPECT_TRUE(panel->getFlipClubBox()->isHidden());
    post(EventCode::cyclePreviewMode);
    EXPECT_EQ(settings->previewMode, 0);
    EXPECT_FALSE(panel->getAnimatedMonitor()->isHidden());
}

TEST_F(PreviewPanelTest, DynamicTogglesPlayOnlyInDynamicMode) {
    EXPECT_TRUE(settings->previewPlay);
    post(EventCode::setPreviewMode0);
    EXPECT_FALSE(settings->previewPlay);
    post(EventCode::setPreviewMode1);
    EXPECT_EQ(settings->previewMode, 1);
    post(EventCode::setPreviewMode0);
    EXPECT_EQ(settings->previewMode, 0);
    EXPECT_FALSE(settings->previewPlay);
    post(EventCode::setPreviewMode2);
    post(EventCode::setPreviewMode0);
    EXPECT_EQ(settings->previewMode, 0);
    EXPECT_FALSE(settings->previewPlay);
}

TEST_F(PreviewPanelTest, ControlsFollowThePropKind) {
    // No group: the type for new tracks (a poi) chooses.
    EXPECT_FALSE(panel->getSpeedField(1)->isHidden());
    for (int kind = 2; kind <= 7; ++kind)
        EXPECT_TRUE(panel->getSpeedField(kind)->isHidden()) << kind;

    activeGroupOf(VIS_CLUB);
    panel->update();
    EXPECT_FALSE(panel->getSpeedField(VIS_CLUB)->isHidden());
    EXPECT_TRUE(panel->getSpeedField(VIS_POI)->isHidden());
    EXPECT_TRUE(panel->getFlipBuugengBox()->isHidden());
    panel->update(); // the club's box comes a frame later
    EXPECT_FALSE(panel->getFlipClubBox()->isHidden());

    trackList->clearGroups();
    activeGroupOf(VIS_BUUGENG);
    panel->update();
    EXPECT_FALSE(panel->getSpeedField(VIS_BUUGENG)->isHidden());
    EXPECT_FALSE(panel->getFlipBuugengBox()->isHidden());
    panel->update();
    EXPECT_TRUE(panel->getFlipClubBox()->isHidden());
}

TEST_F(PreviewPanelTest, NarrowPanelsAreLaidOutAtFourHundred) {
    clip = Rectf(0, 0, 300, 50);
    panel->resize();
    EXPECT_EQ(panel->getPanelRect().getWidth(), 400.0f);
    EXPECT_EQ(panel->getPanelRect().getHeight(), 100.0f);
    const Rectf& v = panel->getVerticalRect();
    EXPECT_EQ(v.x1, 10.0f);
    EXPECT_EQ(v.x2, 300.0f);
    EXPECT_EQ(panel->getMonitorRect().x2, 10.0f + 290.0f / 2 - 5);
    EXPECT_EQ(panel->getSquareRect().x1, 10.0f + 290.0f / 2 + 5);
}

TEST_F(PreviewPanelTest, ModeCodesWaitWhileThePanelIsHidden) {
    panel->hide();
    postEvent(EventCode::setPreviewMode2);
    panel->update();
    EXPECT_EQ(settings->previewMode, 0);
    panel->show();
    panel->update();
    EXPECT_EQ(settings->previewMode, 2);
}

TEST_F(PreviewPanelTest, GroupChangesRebuildTheClubTrail) {
    TrackGroupRef g = activeGroupOf(VIS_CLUB);
    panel->update();
    panel->getAnimatedMonitor()->fboLedClub->draw({}, DeviceConfig(), DeviceConfig().getMergedSegment(), true);
    EXPECT_FALSE(panel->getAnimatedMonitor()->fboLedClub->isRefreshDue());
    panel->refresh();
    EXPECT_TRUE(panel->getAnimatedMonitor()->fboLedClub->isRefreshDue());
    EXPECT_TRUE(panel->newRender());
}

TEST_F(PreviewPanelTest, TypedSpeedsAreClampedToTheFieldsRange) {
    const struct {
        int kind;
        const char* text;
        float PreviewSettings::*field;
        float value;
    } cases[] = {
        {VIS_CLUB, "500", &PreviewSettings::previewClubRpm, 150},
        {VIS_CLUB, "2", &PreviewSettings::previewClubRpm, 10},
        {VIS_CLUB, "99", &PreviewSettings::previewClubRpm, 99},
        {VIS_POI, "20", &PreviewSettings::previewPoiRpm, 40},
        {VIS_POI, "301", &PreviewSettings::previewPoiRpm, 300},
        {VIS_HOOP, "120.4", &PreviewSettings::previewHoopRpm, 120},
        {VIS_STAFF, "1000", &PreviewSettings::previewStaffRpm, 300},
    };
    for (const auto& c : cases) {
        const auto& field = panel->getSpeedField(c.kind);
        field->setText(c.text);
        field->applyText();
        EXPECT_EQ((*settings).*c.field, c.value) << "kind " << c.kind << " typed " << c.text;
    }
    EXPECT_EQ(panel->getSpeedField(VIS_CLUB)->getMin(), 10.0f);
    EXPECT_EQ(panel->getSpeedField(VIS_CLUB)->getMax(), 150.0f);
    EXPECT_EQ(panel->getSpeedField(VIS_WAND)->getMin(), 40.0f);
}

TEST_F(PreviewPanelTest, FlipBoxesAreBoundToTheSettings) {
    activeGroupOf(VIS_CLUB);
    panel->update();
    panel->update();
    ASSERT_FALSE(panel->getFlipClubBox()->isHidden());
    const Rectf box = panel->getFlipClubBox()->getRect();
    MouseEvent press(glm::ivec2(int(box.x2 - 4), int((box.y1 + box.y2) / 2)), 1, 1, 0);
    MouseEvent release = press;
    panel->mouseDown(press);
    panel->mouseUp(release);
    EXPECT_TRUE(settings->previewFlipClub);
    EXPECT_FALSE(settings->previewFlipBuugeng);
}

// The panel in its scrolling window, drawn through the window's cached picture as the
// application draws it: a renamed group shows its new name under its cell from the next frame.
TEST_F(PreviewPanelTest, ARenamedGroupShowsItsNewNameUnderItsCell) {
    Rectf windowRect{0, 0, 600, 300};
    TrackGroupRef group = activeGroupOf(VIS_POI);
    Windowed w(windowRect, trackList, settings);
    std::shared_ptr<ScrollableWindow>& window = w.window;
    const std::shared_ptr<Preview>& shown = w.shown;
    auto frame = [&] { return w.frame(); };
    frame();
    const platform::Surface8u before = frame();
    ASSERT_EQ(shown->getSquareMonitor()->getCells().size(), 1u);
    const Rectf cell = shown->getSquareMonitor()->getCells()[0];
    const Rectf label(cell.x1, cell.y2 + 2.0f, cell.x2, cell.y2 + 20.0f);
    auto brightIn = [&](const platform::Surface8u& s) {
        std::vector<int> columns;
        for (int x = int(label.x1); x < int(label.x2); ++x)
            for (int y = int(label.y1); y < int(label.y2); ++y)
                if (pixelAt(s, x, y).r > 160) {
                    columns.push_back(x);
                    break;
                }
        return columns;
    };
    ASSERT_FALSE(brightIn(before).empty()) << "the name under the cell";

    // Neither a rename in the header nor one through the group tells the panels.
    group->setName("A much longer name");
    const platform::Surface8u after = frame();
    EXPECT_GT(brightIn(after).back(), brightIn(before).back() + 40) << "the longer name reaches further right";
    window.reset();
}

// The turning prop changes every frame while the rest of the panel stands, and the group cells
// change with the elements under the cursor: the monitor that changed alone is drawn again over
// the window's kept picture; any other change draws the whole panel.
TEST_F(PreviewPanelTest, AChangedMonitorIsRedrawnAloneAndAnyOtherChangeRedrawsTheWholePanel) {
    Rectf windowRect{0, 0, 600, 300};
    TrackGroupRef group = activeGroupOf(VIS_POI);
    Windowed w(windowRect, trackList, settings);
    std::shared_ptr<ScrollableWindow>& window = w.window;
    const std::shared_ptr<Preview>& shown = w.shown;
    auto frame = [&] { return w.frame(); };
    frame();
    frame();
    // Marks in the kept picture: in the prop's monitor, over the group cells beside it, and in
    // the panel outside both.
    const Rectf monitor = shown->getAnimatedMonitor()->getRect();
    const Rectf squares = shown->getSquareMonitor()->getRect();
    const Rectf cell = shown->getSquareMonitor()->getCells().at(0);
    ASSERT_GT(cell.x1, monitor.x2);
    const platform::FboRef& kept = window->getFbo();
    const glm::ivec2 inMonitor(int(monitor.x1) + 2, int(monitor.y1) + 2), overCells(int(cell.x1) + 5, int(cell.y1) + 5),
        outside(int(squares.x2) + 5, int(squares.y2) - 20);
    auto mark = [&] {
        platform::ScopedFramebuffer bound(kept);
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        for (const glm::ivec2 at : {inMonitor, overCells, outside}) {
            platform::ScopedScissor box(at.x, kept->getHeight() - at.y - 10, 10, 10);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    };
    auto marked = [&](glm::ivec2 at) {
        return bool(pixelNear(kept->readPixels8u(), at.x + 5, at.y + 5, Rgba{255, 0, 255, 255}, 0));
    };
    mark();

    timeCursor += 250; // the prop turns to the new time; nothing else shows it
    window->pollRender();
    Rectf part;
    ASSERT_TRUE(window->getPendingPart(part));
    EXPECT_TRUE(part.contains(monitor.getUpperLeft()) && part.contains(monitor.getLowerRight()));
    EXPECT_LT(part.x2, cell.x1);
    frame();
    EXPECT_FALSE(marked(inMonitor));
    EXPECT_TRUE(marked(overCells)) << "only the prop's monitor was drawn again";
    EXPECT_TRUE(marked(outside));

    mark();
    group->setName("Renamed"); // the label under the cell
    window->pollRender();
    ASSERT_TRUE(window->getPendingPart(part));
    EXPECT_TRUE(part.contains(squares.getUpperLeft()) && part.contains(squares.getLowerRight()));
    frame();
    EXPECT_TRUE(marked(inMonitor)) << "only the group cells were drawn again";
    EXPECT_FALSE(marked(overCells));
    EXPECT_TRUE(marked(outside));

    // A change found only when the window draws, after the frame chose its screen part, asks
    // the next frame to show the part it grew to.
    timeCursor += 250;
    window->update();
    window->pollRender();
    ASSERT_TRUE(window->getPendingPart(part));
    group->setName("Renamed again");
    platform::takeFrameRegion();
    mark();
    w.canvas.render([&] { window->draw(); });
    EXPECT_FALSE(marked(overCells)) << "the cells were drawn again with the prop";
    const platform::FrameRegion next = platform::takeFrameRegion();
    ASSERT_TRUE(next.requested);
    ASSERT_FALSE(next.whole);
    ASSERT_EQ(next.boxCount, 1);
    EXPECT_LE(next.boxes[0].x1, monitor.x1);
    EXPECT_GE(next.boxes[0].x2, squares.x2);
    EXPECT_LE(next.boxes[0].y1, squares.y1);
    EXPECT_GE(next.boxes[0].y2, squares.y2);

    mark();
    shown->refresh(); // as the option panels ask after each change they make
    frame();
    EXPECT_FALSE(marked(inMonitor));
    EXPECT_FALSE(marked(overCells));
    EXPECT_FALSE(marked(outside)) << "any other change draws the whole panel";
    timeCursor = 0;
    window.reset();
}

// The turning prop is drawn again every frame while the selection loops: the group cells beside
// it, which are not drawn again, are not even queued (with many groups they are most of the
// panel's quads), and the frame still shows them.
TEST_F(PreviewPanelTest, TheTurningPropAloneLeavesTheGroupCellsUnqueued) {
    Rectf windowRect{0, 0, 600, 300};
    constexpr int groups = 40;
    for (int i = 0; i < groups; ++i) {
        TrackGroupRef g = trackList->addGroup(DeviceConfig(136), "group " + std::to_string(i));
        auto element = std::make_shared<ZoSolidElement>(Color(0, 0, 1));
        element->setTimes(0, 10000);
        g->getFirstTrack()->addElement(element, false);
        if (i == 0) trackList->activateGroup(g, true);
    }
    timeCursor = 500;
    Windowed w(windowRect, trackList, settings);
    w.frame();
    w.frame();
    ASSERT_EQ(w.shown->getSquareMonitor()->getCells().size(), size_t(groups));

    auto quadsOf = [&](const std::function<void()>& change) {
        change();
        Draw::resetStats();
        const platform::Surface8u picture = w.frame();
        return std::make_pair(Draw::getStats().quads, picture);
    };
    const auto [whole, wholePicture] = quadsOf([&] { w.shown->refresh(); });
    timeCursor += 250; // the prop turns; nothing else shows it
    const auto [turned, turnedPicture] = quadsOf([] {});
    EXPECT_GT(whole, uint32_t(groups * 4)) << "the whole panel queues every cell";
    EXPECT_LT(turned, uint32_t(groups)) << "the prop alone queued the group cells too";
    // The cells kept in the picture are those the whole panel drew.
    const Rectf cells = w.shown->getSquareMonitor()->getRect();
    int differing = 0;
    for (int y = int(cells.y1); y < int(cells.y2); ++y)
        for (int x = int(cells.x1); x < int(cells.x2); ++x)
            differing += !pixelNear(turnedPicture, x, y, pixelAt(wholePicture, x, y), 0);
    EXPECT_EQ(differing, 0);
    timeCursor = 0;
    w.window.reset();
}

// The prop's monitor asks first in every frame whether the element under the cursor changed;
// the group cells beside it must hear of it all the same, when the cursor jumps and while the
// show plays.
TEST_F(PreviewPanelTest, TheGroupCellsFollowTheElementUnderTheCursor) {
    Rectf windowRect{0, 0, 600, 300};
    TrackGroupRef group = activeGroupOf(VIS_POI);
    auto blue = std::make_shared<ZoSolidElement>(Color(0, 0, 1));
    blue->setTimes(1000, 2000);
    group->getFirstTrack()->addElement(blue, false);
    timeCursor = 0;
    Windowed w(windowRect, trackList, settings);
    w.frame();
    w.frame();
    ASSERT_EQ(w.shown->getSquareMonitor()->getCells().size(), 1u);
    const Rectf cell = w.shown->getSquareMonitor()->getCells()[0];
    const int x = int((cell.x1 + cell.x2) / 2), y = int((cell.y1 + cell.y2) / 2);
    ASSERT_TRUE(pixelNear(w.frame(), x, y, kBlack)) << "nothing under the cursor at 0 s";

    const struct {
        int cursor;
        bool playing;
        Rgba shown;
    } steps[] = {
        {1500, false, kBlue},  // a seek into the element
        {2500, false, kBlack}, // and past it
        {1200, true, kBlue},   // playing into it
        {2100, true, kBlack},  // and out of it
    };
    for (const auto& step : steps) {
        playing = step.playing;
        timeCursor = step.cursor;
        w.frame();
        EXPECT_TRUE(pixelNear(w.frame(), x, y, step.shown)) << "cursor at " << step.cursor << " ms";
    }
    playing = false;
    timeCursor = 0;
    w.window.reset();
}

// A preview window shorter than the panel's 100 px: the panel is laid out at 100 px all the
// same, and its window scrolls it, so the "Flip:" box at its bottom can be brought into view
// instead of staying under the tool bar below.
TEST_F(PreviewPanelTest, AShortWindowScrollsTheFlipBoxIntoView) {
    Rectf windowRect{0, 0, 600, 70};
    auto window = std::make_shared<ScrollableWindow>(windowRect);
    auto shown = std::make_shared<Preview>(window->getContentRect(), window->getViewRect(), trackList, settings);
    window->addContent(shown);
    window->resize();
    activeGroupOf(VIS_CLUB);
    post(EventCode::setPreviewMode1);
    for (int i = 0; i < 3; ++i) {
        shown->update();
        window->update();
    }
    const std::shared_ptr<CheckBox>& flip = shown->getFlipClubBox();
    ASSERT_FALSE(flip->isHidden());
    const Rectf& view = window->getViewRect();
    EXPECT_GT(flip->getRect().y2, view.y2) << "below the window's bottom at first";

    // The wheel over the scroll bar at the window's right edge.
    MouseEvent turn({int(windowRect.x2) - 8, 35}, 0, 0, 0, -3.0f);
    window->mouseWheel(turn);
    for (int i = 0; i < 60; ++i) window->update();
    EXPECT_GE(flip->getRect().y1, view.y1);
    EXPECT_LE(flip->getRect().y2, view.y2) << "scrolled into view";
    window.reset();
}
