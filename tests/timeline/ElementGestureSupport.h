#pragma once
// A composition with its real managers over a show of several groups, an undo history fed the
// way the shell feeds it (its change check at each mouse release), and helpers that put the
// pointer on a lane at a time.
#include <memory>
#include <string>
#include <vector>

#include "TimelineTestSupport.h"
#include "model/History.h"
#include "timeline/Composition.h"
#include "timeline/TimeRuler.h"

namespace timelinetest {

class ElementGestureTest : public TimelineGlobals {
protected:
    ElementGestureTest() {
        list->setup(&rect, &view);
        composition = std::make_shared<gm::Composition>(rect, view, list, ruler);
        composition->show();
        history.setup(list);
    }

    // Groups of the given lane counts, each lane holding the spans given for it.
    void makeShow(const std::vector<int>& lanesPerGroup) {
        for (size_t g = 0; g < lanesPerGroup.size(); ++g) {
            gm::TrackGroupRef group = list->addGroup();
            std::vector<gm::DeviceSegment> segments(size_t(lanesPerGroup[g]),
                                                    gm::DeviceConfig(136).getSegments().front());
            group->setDeviceConfig(gm::DeviceConfig(segments, 136));
            group->setName("G" + std::to_string(g));
        }
        relayout();
    }
    void relayout() {
        list->relayout();
        list->layout();
        composition->updateSize();
        list->layout();
    }
    gm::TrackRef lane(int i) const { return list->getTracks(false).at(size_t(i)); }
    // Unselected (a lane selects what it places).
    void put(int laneIndex, int start, int end) {
        gm::AbstractElementRef e = solid(start, end);
        lane(laneIndex)->addElement(e, false);
        e->setSelected(false);
    }

    // Pointer position over lane i (vertical middle) at time t.
    glm::vec2 at(int laneIndex, int t) const {
        const gm::Rectf& r = lane(laneIndex)->getRect();
        return {rect.x1 + float(t) * gm::timelineZoom, (r.y1 + r.y2) * 0.5f};
    }
    glm::vec2 atY(float y, int t) const { return {rect.x1 + float(t) * gm::timelineZoom, y}; }

    void move(glm::vec2 p, unsigned mods = 0) {
        platform::MouseEvent e = mouse(p.x, p.y, mods);
        composition->mouseMove(e);
    }
    void dragTo(glm::vec2 p, unsigned mods = 0) {
        platform::MouseEvent e = drag(p.x, p.y, mods);
        composition->mouseDrag(e);
    }
    void down(glm::vec2 p, unsigned mods = 0) {
        platform::MouseEvent e = press(p.x, p.y, mods);
        composition->mouseDown(e);
    }
    // The release, then the frame in which the shell lets the history check for changes.
    void up(glm::vec2 p, unsigned mods = 0) {
        platform::MouseEvent e = release(p.x, p.y, mods);
        composition->mouseUp(e);
        frame();
    }
    void doubleClick(glm::vec2 p, unsigned mods = 0) {
        platform::MouseEvent e = press(p.x, p.y, mods);
        composition->mouseDoubleClick(e);
    }
    void keyPress(int code, unsigned mods = 0) {
        platform::KeyEvent e = key(code, mods);
        composition->keyDown(e);
    }
    void keyRelease(int code, unsigned mods = 0) {
        platform::KeyEvent e = key(code, mods);
        composition->keyUp(e);
    }
    void frame() {
        history.noteChanges();
        history.update();
        composition->update();
    }
    void undo() {
        history.requestUndo();
        history.update();
    }
    void redo() {
        history.requestRedo();
        history.update();
    }

    // Every lane of the view as "start-end ..." joined by " | ".
    std::string show() const {
        std::string text;
        bool first = true;
        for (const gm::TrackRef& t : list->getTracks(false)) {
            if (!first) text += " | ";
            text += spans(t->getElements());
            first = false;
        }
        return text;
    }

    gm::Rectf rect, view{0, 36, 1000, 600};
    gm::Rectf window{0, 0, 1016, 700};
    std::shared_ptr<gm::TrackList> list = std::make_shared<gm::TrackList>();
    std::shared_ptr<gm::TimeRuler> ruler = std::make_shared<gm::TimeRuler>(rect, window, list);
    std::shared_ptr<gm::Composition> composition;
    gm::History history;
};

} // namespace timelinetest
