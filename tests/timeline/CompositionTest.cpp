// The composition: dispatch to the managers in their fixed order, the time under the mouse,
// the size rule and the busy tests the window asks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TimelineTestSupport.h"
#include "core/TimeUtils.h"
#include "timeline/Composition.h"
#include "timeline/TimeRuler.h"

using namespace gm;
using namespace timelinetest;

namespace {

// Checks a Composition from outside, by putting recording managers into its slots and by changing
// the values it works from. Each recorder appends its name and the call to one log shared by the
// test, so the order of the entries is the order of dispatch. The size tests set the end mark, the
// music length or the view, call show(), update() or updateSize(), and read the result from rect,
// which the composition changes in place. The expected numbers rest on a zoom at which 1 px stands
// for 100 ms.
class Recorder : public TrackEventManager {
public:
    Recorder(std::shared_ptr<TrackList> list, std::string name, std::vector<std::string>& log)
        : TrackEventManager(std::move(list)), name(std::move(name)), log(log) {}
    void mouseDown(MouseEvent& e) override {
        log.push_back(name + (e.isHandled() ? " saw handled" : " down"));
        if (takes && !e.isHandled()) e.setHandled();
    }
    void mouseMove(MouseEvent&) override { log.push_back(name + " move@" + std::to_string(timeUnderMouse)); }
    void mouseWheel(MouseEvent&) override { log.push_back(name + " wheel"); }
    void update() override { log.push_back(name + " update"); }
    void draw() override { log.push_back(name + " draw"); }
    std::string name;
    std::vector<std::string>& log;
    bool takes = false;
};

class CompositionTest : public TimelineGlobals {
protected:
    // The list gets the addresses of rect and view, so tests change these members in place. The
    // show() at the end gives rect its first size, before any test body runs.
    CompositionTest() {
        list->setup(&rect, &view);
        composition = std::make_shared<Composition>(rect, view, list, ruler);
        composition->show();
    }
    // The recorder is handed back so that a test can still set takes or make it active once it
    // sits in its slot.
    std::shared_ptr<Recorder> put(ManagerSlot slot, const std::string& name) {
        auto m = std::make_shared<Recorder>(list, name, log);
        composition->setManager(slot, m);
        return m;
    }

    Rectf rect, view{0, 36, 1000, 400};
    Rectf window{0, 0, 1016, 466};
    std::shared_ptr<TrackList> list = std::make_shared<TrackList>();
    // Must stay declared below rect, window and list: members are initialised in the order of
    // declaration, and this initialiser uses all three.
    std::shared_ptr<TimeRuler> ruler = std::make_shared<TimeRuler>(rect, window, list);
    std::shared_ptr<Composition> composition;
    std::vector<std::string> log;
};

} // namespace

TEST_F(CompositionTest, ManagersGetEveryEventInSlotOrderAndTheFirstTakerWins) {
    // Put in out of order: the slots decide the order.
    put(ManagerSlot::elementKeyMoving, "keys");
    put(ManagerSlot::trackRightClicking, "menu")->takes = false;
    put(ManagerSlot::trackHandleSelection, "header")->takes = true;
    put(ManagerSlot::elementPlacement, "placement")->takes = true;
    platform::MouseEvent e = press(100, 100);
    composition->mouseDown(e);
    // A taken event is still passed on. "header" takes it, and "placement", which would take it
    // too, finds it handled and leaves it alone.
    EXPECT_EQ(log, (std::vector<std::string>{"menu down", "header down", "placement saw handled", "keys saw handled"}));
}

TEST_F(CompositionTest, AMoveSetsTheTimeUnderTheMouseBeforeTheManagersSeeIt) {
    put(ManagerSlot::snapping, "snap");
    // Scrolled 200 px: x 300 lies 500 px right of time 0.
    rect.x1 = -200;
    rect.x2 = rect.x1 + 2000;
    platform::MouseEvent e = mouse(300, 100);
    composition->mouseMove(e);
    // The recorder writes the time as it stands during the call, so this entry shows that the time
    // was set before the dispatch: (300 + 200) px at 100 ms each is 50000.
    EXPECT_EQ(log, (std::vector<std::string>{"snap move@50000"}));
    EXPECT_EQ(timeUnderMouse, 50000);
    EXPECT_FLOAT_EQ(timelineOffsetX, -200.0f);
}

TEST_F(CompositionTest, TheWheelReachesEveryManagerAndChangesNothingHere) {
    put(ManagerSlot::trackHandleEditing, "a");
    put(ManagerSlot::elementMultiselect, "b");
    // A value the pointer position could not give: x 500 in an area that starts at 0 would be
    // 50000.
    timeUnderMouse = 1234;
    platform::MouseEvent e = wheel(500, 100, 1.0f);
    composition->mouseWheel(e);
    EXPECT_EQ(log, (std::vector<std::string>{"a wheel", "b wheel"}));
    EXPECT_EQ(timeUnderMouse, 1234);
}

TEST_F(CompositionTest, UpdateAndOverlayDrawingGoToEveryManager) {
    put(ManagerSlot::elementVerticalResizing, "v");
    put(ManagerSlot::elementMouseMoving, "m");
    composition->update();
    composition->drawOverlay();
    EXPECT_EQ(log, (std::vector<std::string>{"v update", "m update", "v draw", "m draw"}));
}

struct WidthCase {
    const char* what;
    float viewWidth;
    int endMark, musicLength;
    float width;
};

// The width is the largest of three: the view, the end mark plus 400 px, and the music plus 120000
// ms. With the end mark at 200000 and music of 30000 these are 1000, 2000 + 400 and 1500 px, so
// 2400 wins.
TEST_F(CompositionTest, TheAreaReaches400PxPastTheEndMarkAndTwoMinutesPastTheMusic) {
    const WidthCase cases[] = {
        {"empty show: two minutes", 1000, 0, 0, 1200},
        {"empty show in a wide view: the view", 2000, 0, 0, 2000},
        {"end mark at 100 s", 1000, 100000, 0, 1400},
        {"music of 60 s", 1000, 0, 60000, 1800},
        {"end mark beyond the music", 1000, 200000, 30000, 2400},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.what);
        view = Rectf(0, 36, c.viewWidth, 400);
        endMark = c.endMark;
        musicLength = c.musicLength;
        composition->show();
        EXPECT_FLOAT_EQ(rect.getWidth(), c.width);
        EXPECT_FLOAT_EQ(rect.x1, 0.0f);
    }
}

// During the drag the width may grow but not shrink. An end mark at 50000 needs just 500 + 400 px,
// so after the drag the two minutes of an empty show decide, which make 1200.
TEST_F(CompositionTest, DraggingTheEndMarkLeftKeepsTheAreaUntilTheDragEnds) {
    endMark = 100000;
    composition->show();
    ASSERT_FLOAT_EQ(rect.getWidth(), 1400);
    endMarkDragging = true;
    endMark = 50000;
    composition->update();
    EXPECT_FLOAT_EQ(rect.getWidth(), 1400);
    endMark = 200000;
    composition->update();
    EXPECT_FLOAT_EQ(rect.getWidth(), 2400) << "growing follows at once";
    endMark = 50000;
    composition->update();
    EXPECT_FLOAT_EQ(rect.getWidth(), 2400);
    endMarkDragging = false;
    composition->update();
    EXPECT_FLOAT_EQ(rect.getWidth(), 1200);
}

TEST_F(CompositionTest, TheHeightFollowsTheTracksButNeverLessThanTheView) {
    EXPECT_FLOAT_EQ(rect.y1, view.y1);
    EXPECT_FLOAT_EQ(rect.y2, view.y2);
    for (int i = 0; i < 8; ++i) list->addGroup(DeviceConfig(136), "G");
    composition->updateSize();
    EXPECT_FLOAT_EQ(rect.getHeight(), list->getHeight());
    // Makes sure that the eight groups really outgrow the view; otherwise the line above could
    // pass on the minimum height alone.
    EXPECT_GT(rect.getHeight(), view.getHeight());
}

// The smallest of the candidate zooms wins. The end mark leaves 1000 - 400 = 600 px for 299999 + 1
// ms, which is 0.002 and below the 0.0083 of the empty show; music of ten minutes plus two then
// gives 0.0014.
TEST_F(CompositionTest, MinimumZoomFitsTheShowIntoTheView) {
    EXPECT_FLOAT_EQ(composition->getMinZoom(), 1000.0f / 120000.0f);
    endMark = 299999;
    EXPECT_FLOAT_EQ(composition->getMinZoom(), 600.0f / 300000.0f);
    musicLength = 600000;
    EXPECT_FLOAT_EQ(composition->getMinZoom(), 1000.0f / 720000.0f);
}

TEST_F(CompositionTest, BusyTestsFollowTheActiveManagers) {
    struct Case {
        ManagerSlot slot;
        bool inTime, acrossTracks;
    };
    const Case cases[] = {
        {ManagerSlot::elementResizing, true, false},      {ManagerSlot::elementMouseMoving, true, true},
        {ManagerSlot::elementVerticalResizing, true, true}, {ManagerSlot::elementAreaSelection, true, true},
        {ManagerSlot::elementPlacement, true, true},      {ManagerSlot::trackHandleMoving, false, true},
        {ManagerSlot::elementMultiselect, false, false},  {ManagerSlot::snapping, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.slot));
        auto m = put(c.slot, "m");
        EXPECT_FALSE(composition->isEditing());
        m->setActive(true);
        EXPECT_EQ(composition->isEditingInTime(), c.inTime);
        EXPECT_EQ(composition->isEditingAcrossTracks(), c.acrossTracks);
        EXPECT_EQ(composition->isEditing(), c.inTime || c.acrossTracks);
        // Empties the slot again, so that the isEditing() check at the start of the next case
        // finds no active manager left over.
        composition->setManager(c.slot, nullptr);
    }
}

TEST_F(CompositionTest, AStillPointerKeepsItsTimeAfterTheAreaMoves) {
    platform::MouseEvent e = mouse(400, 100);
    composition->mouseMove(e);
    EXPECT_EQ(timeUnderMouse, 40000);
    rect.x1 -= 100;
    rect.x2 -= 100;
    // No mouse event comes in between: the time is worked out again from the last pointer
    // position. The pointer at 400 is now 500 px into the area, hence 50000.
    composition->updateMouseTime();
    EXPECT_EQ(timeUnderMouse, 50000);
}
