// Escape in the middle of a gesture: the show comes back as it was and the release that
// follows records no undo step; a completed gesture is still exactly one step.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "ElementGestureSupport.h"
#include "core/Cursor.h"
#include "effects/CrossfadeElement.h"
#include "effects/GroupedElement.h"
#include "effects/ImgElement.h"
#include "effects/ZoGradientElement.h"
#include "timeline/ElementMouseMoving.h"
#include "timeline/ElementPlacement.h"

using namespace gm;
using namespace timelinetest;

namespace {

constexpr unsigned cmd = 64;
constexpr int escape = 27;

double fixedClock() { return 50.0; }

class GestureEscapeTest;
// A gesture up to the point where Escape comes; returns where the release happens.
using Start = std::function<glm::vec2(GestureEscapeTest&)>;
struct EscapeCase {
    const char* name;
    Start start;
    unsigned mods;  // held through the whole gesture
    int selected; // the lane whose first element starts as the selection, -1 none; a new
                  // element's placement clears the selection as it starts, so those start without one
};

class GestureEscapeTest : public ElementGestureTest {
protected:
    GestureEscapeTest() {
        timelineZoom = 0.1f; // 100 px per second
        Cursor::setKind(cursorSystem);
        makeShow({1, 3, 2}); // lanes 0 | 1 2 3 | 4 5
        std::dynamic_pointer_cast<ElementMouseMoving>(composition->getManager(ManagerSlot::elementMouseMoving))
            ->setClock(&fixedClock);
    }
    ~GestureEscapeTest() override { Cursor::setKind(cursorSystem); }

    std::shared_ptr<ElementPlacement> placement() const {
        return std::dynamic_pointer_cast<ElementPlacement>(composition->getManager(ManagerSlot::elementPlacement));
    }

    // Lane 1: a solid at 1000-3000, the selected main element when asked, and one at
    // 4000-6000; lane 3: a gradient at 2000-4000. Beside the gestures, the kinds that hold more
    // than their parameters: a grouped element on lane 0 at 3000-5000, a picture on lane 4 at
    // 6000-7500, and on lane 5 a crossfade at 6000-7000 between two solids.
    void fill(int selectedLane) {
        put(1, 1000, 3000);
        put(1, 4000, 6000);
        auto gradient = std::make_shared<ZoGradientElement>(Color(0, 1, 0), Color(0, 0, 1));
        gradient->setTimes(2000, 4000);
        lane(3)->addElement(gradient, false);
        gradient->setSelected(false);
        auto image = std::make_shared<ImgElement>();
        image->setTemplate(false);
        image->setTimes(6000, 7500);
        lane(4)->addElement(image, false);
        const std::vector<GroupLayer> layers{{lane(0)->getDeviceSegment(), solid(3000, 4000)},
                                             {lane(0)->getDeviceSegment(), nullptr}};
        lane(0)->addElement(std::make_shared<GroupedElement>(layers, 3000, 5000, false), false);
        put(5, 5000, 6000);
        auto crossfade = std::make_shared<CrossfadeElement>(10.0f);
        crossfade->setTimes(6000, 7000);
        lane(5)->addElement(crossfade, false);
        put(5, 7000, 8000);
        lane(5)->checkNeighbors();
        list->deselectAllElements();
        list->deselectAllGroups();
        if (selectedLane >= 0) list->selectElement(lane(selectedLane)->getElements().front());
        endMark = 2500; // elements lie beyond it: putting them back must not move it
        frame();
        frame();
    }

    // Everything a step would restore that a gesture can touch: times, kinds, selection and
    // main flags, lane and group flags, the marks.
    std::string state() const {
        std::ostringstream out;
        for (const TrackGroupRef& g : list->getGroups(true)) {
            out << g->getName() << (g->isSelected() ? "*" : "") << (g->isActive() ? "^" : "") << "[";
            for (const TrackRef& t : g->getTracks()) {
                out << (t->isSelected() ? "*" : "") << "(";
                for (const AbstractElementRef& e : t->getElements())
                    out << " " << int(e->getType()) << ":" << e->getStartTime() << "-" << e->getEndTime()
                        << (e->isSelected() ? "*" : "") << (e->isMain() ? "!" : "");
                out << ")";
            }
            out << "]";
        }
        out << " marks " << startMark << "-" << endMark;
        return out.str();
    }

    // The start (0) or end (1) corner handle of the element starting at start.
    glm::vec2 corner(int laneIndex, int start, int which) const {
        for (const AbstractElementRef& e : lane(laneIndex)->getElements())
            if (e->getStartTime() == start) {
                const Rectf r = e->getRect(lane(laneIndex)->getRect(), lane(laneIndex)->getLeft());
                return {which == 0 ? r.x1 + 2.0f : r.x2 - 2.0f, r.y1 + 2.0f};
            }
        ADD_FAILURE() << "no element at " << start;
        return {};
    }
    glm::vec2 bottomEdge(int laneIndex, int t) const { return atY(lane(laneIndex)->getRect().y2 - 2.0f, t); }

    // Escape as the shell passes it: the key-down, then the key-up with its change check.
    void pressEscape(unsigned mods = 0) {
        keyPress(escape, mods);
        keyRelease(escape, mods);
        frame();
    }

    static std::vector<EscapeCase> escapeCases();
};

std::vector<EscapeCase> GestureEscapeTest::escapeCases() {
    return {
        {"moving to another lane and time",
         [](GestureEscapeTest& f) {
             f.move(f.at(1, 2000));
             f.down(f.at(1, 2000));
             f.dragTo(f.at(2, 2600));
             f.dragTo(f.at(4, 3500));
             return f.at(4, 3500);
         },
         0, 1},
        {"copying with Cmd",
         [](GestureEscapeTest& f) {
             f.move(f.at(1, 2000), cmd);
             f.down(f.at(1, 2000), cmd);
             f.dragTo(f.at(2, 2600), cmd);
             f.dragTo(f.at(2, 5000), cmd);
             return f.at(2, 5000);
         },
         cmd, 1},
        {"resizing an end edge",
         [](GestureEscapeTest& f) {
             f.move(f.at(1, 3000));
             f.down(f.at(1, 3000));
             f.dragTo(f.at(1, 3500));
             f.dragTo(f.at(1, 4800));
             return f.at(1, 4800);
         },
         0, 1},
        {"resizing a start edge",
         [](GestureEscapeTest& f) {
             f.move(f.at(1, 1000));
             f.down(f.at(1, 1000));
             f.dragTo(f.at(1, 1500));
             f.dragTo(f.at(1, 2200));
             return f.at(1, 2200);
         },
         0, 1},
        {"vertical resizing",
         [](GestureEscapeTest& f) {
             f.move(f.bottomEdge(1, 2000));
             f.down(f.bottomEdge(1, 2000));
             f.dragTo(f.at(3, 2000));
             f.dragTo(f.at(5, 2600));
             return f.at(5, 2600);
         },
         0, 1},
        {"dragging a crossfade from an edge",
         [](GestureEscapeTest& f) {
             const glm::vec2 edge = f.at(1, 6000) + glm::vec2(3.0f, 0.0f);
             f.move(edge, platform::Mod::Shift);
             f.down(edge, platform::Mod::Shift);
             f.dragTo(f.at(1, 6500), platform::Mod::Shift);
             f.dragTo(f.at(1, 7500), platform::Mod::Shift);
             return f.at(1, 7500);
         },
         platform::Mod::Shift, -1},
        {"sizing a corner handle's element",
         [](GestureEscapeTest& f) {
             const glm::vec2 handle = f.corner(1, 4000, 1);
             f.move(handle);
             f.down(handle);
             f.dragTo(f.at(1, 6500));
             f.dragTo(f.at(1, 7800));
             return f.at(1, 7800);
         },
         0, -1},
        {"moving a picture",
         [](GestureEscapeTest& f) {
             f.move(f.at(4, 6500));
             f.down(f.at(4, 6500));
             f.dragTo(f.at(3, 7100));
             f.dragTo(f.at(3, 8000));
             return f.at(3, 8000);
         },
         0, 4},
        {"moving a grouped element",
         [](GestureEscapeTest& f) {
             f.move(f.at(0, 4000));
             f.down(f.at(0, 4000));
             f.dragTo(f.at(0, 4600));
             f.dragTo(f.at(0, 5500));
             return f.at(0, 5500);
         },
         0, 0},
        {"placing a new element",
         [](GestureEscapeTest& f) {
             auto element = solid(7000, 7000);
             f.placement()->addElement(element, {f.lane(0)}, false);
             f.dragTo(f.at(0, 7500));
             f.dragTo(f.at(2, 9000));
             return f.at(2, 9000);
         },
         0, -1},
    };
}

TEST_F(GestureEscapeTest, EscapeMidDragLeavesTheShowAndTheHistoryAsTheyWere) {
    for (const EscapeCase& c : escapeCases()) {
        SCOPED_TRACE(c.name);
        for (const TrackRef& t : list->getTracks(false)) t->editElements().clear();
        fill(c.selected);
        // An earlier step, for the undo after the cancel to take back.
        const std::string name = list->getGroups(true)[1]->getName();
        list->getGroups(true)[1]->setName(c.name);
        frame();
        const std::string before = state();
        const int undoBefore = history.getUndoCount();
        const int changesBefore = history.getChangeCount();

        const glm::vec2 releaseAt = c.start(*this);
        EXPECT_TRUE(composition->isEditing()) << "the gesture was under way";
        pressEscape(c.mods);
        up(releaseAt, c.mods);
        frame();

        EXPECT_EQ(state(), before);
        EXPECT_EQ(history.getUndoCount(), undoBefore);
        EXPECT_EQ(history.getChangeCount(), changesBefore);
        undo();
        EXPECT_EQ(list->getGroups(true)[1]->getName(), name) << "the undo took back the rename";
    }
}

TEST_F(GestureEscapeTest, ACompletedGestureIsOneStepAlsoWithAKeyReleasedMidway) {
    for (const EscapeCase& c : escapeCases()) {
        SCOPED_TRACE(c.name);
        for (const TrackRef& t : list->getTracks(false)) t->editElements().clear();
        fill(c.selected);
        const std::string before = state();
        const int undoBefore = history.getUndoCount();

        const glm::vec2 releaseAt = c.start(*this);
        // A key the gestures ignore; its release runs the shell's change check mid-gesture.
        keyPress('q', c.mods);
        keyRelease('q', c.mods);
        frame();
        up(releaseAt, c.mods);
        frame();

        EXPECT_FALSE(composition->isEditing());
        EXPECT_NE(state(), before);
        EXPECT_EQ(history.getUndoCount(), undoBefore + 1);
        undo();
        EXPECT_EQ(state(), before);
    }
}

// A drag that comes back to where it started changes nothing and so leaves no step; a press
// that changed the selection on the way is still recorded, as a click would be.
TEST_F(GestureEscapeTest, ADragBackToItsStartRecordsNoStep) {
    struct BackCase {
        const char* name;
        bool selected; // the grabbed element is the selection before the press
        glm::vec2 grab, away;
        int steps;
    };
    const BackCase cases[] = {
        {"moving", true, at(1, 2000), at(3, 2600), 0},
        {"moving an element the press selects", false, at(1, 5000), at(3, 5600), 1},
        {"resizing an end edge", true, at(1, 3000), at(1, 3900), 0},
        {"vertical resizing", true, bottomEdge(1, 2000), at(4, 2000), 0},
    };
    for (const BackCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const TrackRef& t : list->getTracks(false)) t->editElements().clear();
        fill(c.selected ? 1 : -1);
        endMark = 20000; // a drop raises the end mark to what it places: a change of its own
        frame();
        const std::string before = state();
        const int undoBefore = history.getUndoCount();
        const int changesBefore = history.getChangeCount();
        move(c.grab);
        down(c.grab);
        dragTo(c.away);
        EXPECT_TRUE(composition->isEditing());
        dragTo(c.grab);
        up(c.grab);
        frame();
        EXPECT_EQ(history.getUndoCount(), undoBefore + c.steps);
        EXPECT_EQ(history.getChangeCount(), changesBefore) << "nothing was modified";
        if (c.steps == 0) {
            EXPECT_EQ(state(), before);
        }
    }
}

} // namespace
