#pragma once
// A composition over a show of named groups, driven by platform events as the timeline window
// hands them on, with a clock the test advances and readable summaries of the groups' order,
// selection and header state.
#include <memory>
#include <string>
#include <vector>

#include "TimelineTestSupport.h"
#include "core/Cursor.h"
#include "core/Focusable.h"
#include "core/OptionsKey.h"
#include "model/TrackHandle.h"
#include "platform/KeyCodes.h"
#include "timeline/Composition.h"
#include "timeline/TimeRuler.h"
#include "timeline/TrackHandleMoving.h"
#include "timeline/TrackHandleSelection.h"

namespace timelinetest {

class HeaderTest : public TimelineGlobals {
protected:
    HeaderTest() {
        list->setup(&rect, &view);
        list->init();
        composition = std::make_shared<gm::Composition>(rect, view, list, ruler);
        composition->show();
        moving()->setClock([this] { return now; });
    }
    ~HeaderTest() override {
        gm::Focusable::focusedId = -1;
        gm::Cursor::setKind(gm::cursorSystem);
        gm::currentOptionsKey = 0;
    }

    // Groups of one 136-LED lane, named in order, as the new-track command leaves them.
    void addGroups(const std::vector<std::string>& names) {
        for (const std::string& name : names) list->addGroup(gm::DeviceConfig(136), name);
        list->updateFocusGroup();
        composition->updateSize();
        drainEvents();
    }

    std::shared_ptr<gm::TrackHandleMoving> moving() const {
        return std::static_pointer_cast<gm::TrackHandleMoving>(composition->getManager(gm::ManagerSlot::trackHandleMoving));
    }
    std::shared_ptr<gm::TrackHandleSelection> selection() const {
        return std::static_pointer_cast<gm::TrackHandleSelection>(
            composition->getManager(gm::ManagerSlot::trackHandleSelection));
    }

    gm::TrackGroupRef group(int i) const { return list->getGroups(false).at(size_t(i)); }
    gm::TrackHandle& header(int i) const { return *group(i)->getHandle(); }
    // Inside the name field of the header.
    glm::vec2 nameAt(int i) const {
        const gm::Rectf& r = header(i).getRect();
        return {r.x1 + 45.0f, r.y1 + 7.0f};
    }
    glm::vec2 labelAt(int i) const {
        const gm::Rectf& r = header(i).getRect();
        return {r.x1 + 10.0f, r.y1 + 7.0f};
    }
    // Inside the group's lane, below its header.
    glm::vec2 laneAt(int i) const {
        const gm::Rectf& b = group(i)->getBounds();
        return {b.x1 + 500.0f, b.y2 - 5.0f};
    }

    // ---- the events of the window, one call each ----

    bool down(glm::vec2 p, unsigned mods = 0) {
        platform::MouseEvent e = press(p.x, p.y, mods);
        composition->mouseDown(e);
        return e.isHandled();
    }
    bool up(glm::vec2 p, unsigned mods = 0) {
        platform::MouseEvent e = release(p.x, p.y, mods);
        composition->mouseUp(e);
        return e.isHandled();
    }
    bool dragTo(glm::vec2 p, unsigned mods = 0) {
        platform::MouseEvent e = drag(p.x, p.y, mods);
        composition->mouseDrag(e);
        return e.isHandled();
    }
    bool moveTo(glm::vec2 p) {
        platform::MouseEvent e = mouse(p.x, p.y);
        composition->mouseMove(e);
        return e.isHandled();
    }
    void click(glm::vec2 p, unsigned mods = 0) {
        down(p, mods);
        up(p, mods);
    }
    // The second click of a double click: the application sends it instead of a press.
    bool doubleClick(glm::vec2 p) {
        click(p);
        platform::MouseEvent e = press(p.x, p.y);
        composition->mouseDoubleClick(e);
        const bool handled = e.isHandled();
        up(p);
        return handled;
    }
    bool keyPress(int code, unsigned mods = 0, uint32_t character = 0) {
        platform::KeyEvent e = key(code, mods, character);
        composition->keyDown(e);
        platform::KeyEvent u = key(code, mods, character);
        composition->keyUp(u);
        return e.isHandled();
    }
    void type(const std::string& text) {
        for (char c : text) keyPress(c, 0, uint32_t(static_cast<unsigned char>(c)));
    }

    // ---- summaries ----

    std::string order() const {
        std::string s;
        for (const gm::TrackGroupRef& g : list->getGroups(false)) s += (s.empty() ? "" : " ") + g->getName();
        return s;
    }
    // The selected groups' names, then "/" and the active group's name ("-" for none).
    std::string selected() const {
        std::string s, active = "-";
        for (const gm::TrackGroupRef& g : list->getGroups(false)) {
            if (g->isSelected()) s += g->getName();
            if (g->isActive()) active = g->getName();
        }
        return s + "/" + active;
    }
    int editingIndex() const {
        const std::vector<gm::TrackGroupRef>& groups = list->getGroups(false);
        for (size_t i = 0; i < groups.size(); ++i)
            if (groups[i]->getHandle()->isEditing()) return int(i);
        return -1;
    }

    gm::Rectf rect, view{0, 36, 1000, 400};
    gm::Rectf window{0, 0, 1016, 466};
    std::shared_ptr<gm::TrackList> list = std::make_shared<gm::TrackList>();
    std::shared_ptr<gm::TimeRuler> ruler = std::make_shared<gm::TimeRuler>(rect, window, list);
    std::shared_ptr<gm::Composition> composition;
    double now = 100.0;
};

} // namespace timelinetest
