/*
 * Lets a test act out mouse and key gestures on a timeline and then compare the result as text. A
 * test first calls makeShow(), which fills the shared track list and starts the history from it.
 * It then turns rows and times into points with laneY() and xAt(), and sends down(), dragTo() and
 * up() or their key counterparts. Only the releases note changes for undo and run a frame, so
 * everything between a press and its release falls into one noted step. lanes() and times() read
 * the outcome back from the same list.
 */
#pragma once
// A composition with its real managers over a small show, driven through the platform events
// the window passes on, with the undo history taking its steps as the shell does (after every
// mouse and key release, then the frame's update).
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TimelineTestSupport.h"
#include "core/TimeUtils.h"
#include "model/History.h"
#include "timeline/Composition.h"
#include "timeline/ElementAreaSelection.h"
#include "timeline/ElementKeyMoving.h"
#include "timeline/ElementMouseMoving.h"
#include "timeline/ElementMultiselect.h"
#include "timeline/SnappingManager.h"
#include "timeline/TimeRuler.h"

namespace timelinetest {

class GestureTest : public TimelineGlobals {
protected:
    // The list needs its rectangles before the composition is built on it, and moving() needs the
    // composition. The clock is replaced so that time stands still until a test changes clockNow.
    GestureTest() {
        list->setup(&rect, &view);
        list->init();
        composition = std::make_shared<gm::Composition>(rect, view, list, ruler);
        composition->show();
        moving()->setClock(&GestureTest::now);
        clockNow = 100.0;
    }
    ~GestureTest() override { clockNow = 100.0; }

    // groups x lanes, each lane with the spans given (start, end pairs, same on every lane).
    void makeShow(int groups, int lanes, const std::vector<std::pair<int, int>>& spans) {
        // Adds to whatever the list already holds, and the names start again at G0 on a second
        // call.
        for (int g = 0; g < groups; ++g) {
            gm::TrackGroupRef group = list->addGroup();
            std::vector<gm::DeviceSegment> segments(size_t(lanes), gm::DeviceConfig(136).getSegments().front());
            group->setDeviceConfig(gm::DeviceConfig(segments, 136));
            group->setName("G" + std::to_string(g));
            for (const gm::TrackRef& track : group->getTracks())
                for (const auto& [s, e] : spans) track->addElement(solid(s, e), false);
        }
        // Rows need their rectangles before laneY() means anything. The history is set up last, on
        // the finished and deselected show, so undo cannot reach back into building it; events
        // queued on the way are then dropped.
        list->relayout();
        list->layout();
        composition->show();
        list->deselectAllElements();
        history.setup(list);
        drainEvents();
    }

    // Rows count through the groups in one sequence and are not range-checked.
    gm::TrackRef lane(int row) const { return list->getTracks(false)[size_t(row)]; }
    float laneY(int row) const { return (lane(row)->getRect().y1 + lane(row)->getRect().y2) / 2.0f; }
    float xAt(int ms) const { return rect.x1 + gm::utils::msToPixels(ms); }

    // Lanes as text: "row: start-end* ..." with * for selected and ! for the main element.
    std::string lanes() const {
        // A lane with a selected main element and a plain one reads "0: 0-1000*! 2000-3000".
        std::ostringstream out;
        const std::vector<gm::TrackRef> tracks = list->getTracks(false);
        for (size_t i = 0; i < tracks.size(); ++i) {
            out << i << ":";
            for (const gm::AbstractElementRef& e : tracks[i]->getElements())
                out << " " << e->getStartTime() << "-" << e->getEndTime() << (e->isSelected() ? "*" : "")
                    << (e->isMain() ? "!" : "");
            out << "\n";
        }
        return out.str();
    }
    // Times only, for comparing shows before and after undo (selection is restored too).
    std::string times() const {
        // The bar closes each lane, even an empty one, so an element that changes lanes at the
        // same times still alters the text.
        std::ostringstream out;
        for (const gm::TrackRef& t : list->getTracks(false)) {
            for (const gm::AbstractElementRef& e : t->getElements()) out << e->getStartTime() << "-" << e->getEndTime() << " ";
            out << "| ";
        }
        return out.str();
    }

    // The events as the window delivers them.
    void move(float x, float y, unsigned mods = 0) {
        platform::MouseEvent e = mouse(x, y, mods);
        composition->mouseMove(e);
    }
    void down(float x, float y, unsigned mods = 0) {
        // The pointer moves to the spot first, so hover state is up to date when the press
        // arrives.
        platform::MouseEvent m = mouse(x, y, mods);
        composition->mouseMove(m);
        platform::MouseEvent e = press(x, y, mods);
        composition->mouseDown(e);
    }
    void dragTo(float x, float y, unsigned mods = 0) {
        platform::MouseEvent e = drag(x, y, mods);
        composition->mouseDrag(e);
    }
    void up(float x, float y, unsigned mods = 0) {
        platform::MouseEvent e = release(x, y, mods);
        composition->mouseUp(e);
        // Changes are noted after the composition has handled the release, so the step holds the
        // gesture's final state.
        history.noteChanges();
        frame();
    }
    void keyDown(int code, unsigned mods = 0) {
        platform::KeyEvent e = key(code, mods);
        composition->keyDown(e);
    }
    void keyUp(int code, unsigned mods = 0) {
        platform::KeyEvent e = key(code, mods);
        composition->keyUp(e);
        history.noteChanges();
        frame();
    }
    void frame() {
        composition->update();
        history.update();
    }
    void undo() {
        // The request is carried out by the history's update; the composition gets no update here,
        // so call frame() if a test needs one.
        history.requestUndo();
        history.update();
    }
    void redo() {
        history.requestRedo();
        history.update();
    }

    // Null if the slot holds another type; the constructor dereferences this result unchecked.
    std::shared_ptr<gm::ElementMouseMoving> moving() const {
        return std::dynamic_pointer_cast<gm::ElementMouseMoving>(composition->getManager(gm::ManagerSlot::elementMouseMoving));
    }
    std::shared_ptr<gm::ElementKeyMoving> keys() const {
        return std::dynamic_pointer_cast<gm::ElementKeyMoving>(composition->getManager(gm::ManagerSlot::elementKeyMoving));
    }
    std::shared_ptr<gm::ElementAreaSelection> area() const {
        return std::dynamic_pointer_cast<gm::ElementAreaSelection>(composition->getManager(gm::ManagerSlot::elementAreaSelection));
    }
    std::shared_ptr<gm::SnappingManager> snapping() const {
        return std::dynamic_pointer_cast<gm::SnappingManager>(composition->getManager(gm::ManagerSlot::snapping));
    }

    static double now() { return clockNow; }
    // Static because the clock is a plain function without an object; it outlives a test, hence
    // the reset at both ends of the fixture.
    static inline double clockNow = 100.0;

    // Declaration order matters: the ruler's initializer uses rect, window and list, and the list
    // is given the addresses of rect and view.
    gm::Rectf rect, view{0, 36, 1000, 436};
    gm::Rectf window{0, 0, 1016, 500};
    std::shared_ptr<gm::TrackList> list = std::make_shared<gm::TrackList>();
    std::shared_ptr<gm::TimeRuler> ruler = std::make_shared<gm::TimeRuler>(rect, window, list);
    std::shared_ptr<gm::Composition> composition;
    gm::History history;
};

} // namespace timelinetest
