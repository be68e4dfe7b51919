#pragma once
// The application's Gui at 1280 x 800 with a real track list, history, music player and
// keyboard, in the program's hidden GL context; events go in where the application hands them
// on (the Gui, then the keyboard; the change check after every mouse-up and key-up), and each
// frame runs the Gui's and the history's update and draws the Gui into a frame buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestAppWindow.h"
#include "TimelineTestSupport.h"
#include "UiGlTest.h"
#include "app/Gui.h"
#include "app/Keyboard.h"
#include "core/Draw.h"
#include "core/DrawStack.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/OptionsKey.h"
#include "model/History.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "options/OptionsWindow.h"
#include "platform/GlFbo.h"
#include "platform/GlScoped.h"
#include "preview/Waveform.h"
#include "project/Settings.h"
#include "support/GlDrawEnvironment.h"
#include "timeline/TimelineWindow.h"
#include "widgets/Accordion.h"
#include "widgets/TextArray.h"
#include "platform/KeyCodes.h"

namespace optionstest {

using timelinetest::drag;
using timelinetest::key;
using timelinetest::mouse;
using timelinetest::press;
using timelinetest::release;

// Every component under these with the name, the sections' headers and contents included.
inline void findNamed(const std::vector<std::shared_ptr<gm::UiComponent>>& components, const std::string& name,
                      std::vector<gm::UiComponent*>& found) {
    for (const auto& component : components) {
        if (component->getComponentName() == name) found.push_back(component.get());
        if (auto* section = dynamic_cast<gm::Accordion*>(component.get())) {
            findNamed(section->headerComponents, name, found);
            findNamed(section->getContent()->getChildren(), name, found);
        }
    }
}

inline std::vector<gm::UiComponent*> findNamed(const gm::Content& panel, const std::string& name) {
    std::vector<gm::UiComponent*> found;
    findNamed(panel.getChildren(), name, found);
    return found;
}

class OptionsGuiTest : public lwtest::UiGlTest {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        lwtest::UiGlTest::SetUp();
        timelinetest::resetTimelineGlobals();
        gm::currentOptionsKey = 0;
        window = std::make_unique<lwtest::TestAppWindow>(1280, 800);
        list = std::make_shared<gm::TrackList>();
        waveform = std::make_shared<gm::Waveform>([this] { return now; });
        history = std::make_shared<gm::History>();
        gui = std::make_unique<gm::Gui>();
        gui->setup(waveform, list, nullptr, history, std::make_shared<gm::Settings>(),
                   std::make_shared<gm::PreviewSettings>(), nullptr, nullptr);
        history->setup(list);
        keyboard.setup();
        frame();
    }
    void TearDown() override {
        gui.reset();
        history.reset();
        waveform.reset();
        list.reset();
        window.reset();
        timelinetest::resetTimelineGlobals();
        gm::currentOptionsKey = 0;
        lwtest::unwindDrawStack();
        lwtest::UiGlTest::TearDown();
    }

    std::shared_ptr<gm::OptionsWindow> options() const {
        return std::static_pointer_cast<gm::OptionsWindow>(gm::optionsWin);
    }
    std::shared_ptr<gm::TimelineWindow> timeline() const {
        return std::static_pointer_cast<gm::TimelineWindow>(gm::timelineWin);
    }
    template <class P>
    std::shared_ptr<P> panel(int key) const {
        return options()->getPanelAs<P>(key);
    }
    gm::ContentRef shown() const { return options()->getCurrentContent(); }

    // The main loop's update of the Gui and the history, then the Gui drawn and read back.
    platform::Surface8u frame() {
        // A waiting key fires first, as in the application's frame.
        if (keyboard.update()) history->noteChangesInUpdate();
        gui->update();
        // The application's own update takes these two.
        if (gm::consumeEvent(gm::EventCode::undo)) history->requestUndo();
        if (gm::consumeEvent(gm::EventCode::redo)) history->requestRedo();
        history->update();
        if (!fbo) fbo = platform::Fbo::create(1280, 800);
        platform::ScopedFramebuffer bound(fbo);
        platform::ScopedViewport viewport(0, 0, 1280, 800);
        gm::DrawStack::push(glm::vec2(1280, 800), {0, 0});
        gm::Draw::clear(gm::Color(0, 0, 0));
        gui->draw();
        gm::DrawStack::pop();
        return fbo->readPixels8u();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }

    void move(glm::vec2 p) {
        platform::MouseEvent e = mouse(p.x, p.y);
        gui->mouseMove(e);
    }
    void down(glm::vec2 p, unsigned mods = 0) {
        platform::MouseEvent e = press(p.x, p.y, mods);
        gui->mouseDown(e);
    }
    void dragTo(glm::vec2 p) {
        platform::MouseEvent e = drag(p.x, p.y);
        gui->mouseDrag(e);
    }
    void up(glm::vec2 p, unsigned mods = 0) {
        platform::MouseEvent e = release(p.x, p.y, mods);
        gui->mouseUp(e);
        history->noteChanges();
    }
    // A click and the next frame.
    void click(glm::vec2 p, unsigned mods = 0) {
        move(p);
        down(p, mods);
        up(p, mods);
        frame();
    }
    void doubleClick(glm::vec2 p) {
        platform::MouseEvent e = press(p.x, p.y);
        gui->mouseDoubleClick(e);
        up(p);
        frame();
    }
    // A key pressed, held for a frame and released, as the application passes it on; then the
    // next frame.
    void typeKey(int code, unsigned mods = 0, uint32_t character = 0) {
        platform::KeyEvent e = key(code, mods, character);
        gui->keyDown(e);
        keyboard.keyDown(e);
        frame();
        platform::KeyEvent upEvent = key(code, mods, character);
        gui->keyUp(upEvent);
        history->noteChanges();
        frame();
    }
    // Wheel turns over the options window until the rect lies inside its visible area.
    void scrollIntoView(const std::function<gm::Rectf()>& rect) {
        const gm::Rectf view = options()->getViewRect();
        for (int turn = 0; turn < 20; ++turn) {
            const gm::Rectf r = rect();
            if (r.y1 >= view.y1 && r.y2 <= view.y2) return;
            const glm::vec2 p = centre(view);
            platform::MouseEvent e = timelinetest::wheel(p.x, p.y, r.y2 > view.y2 ? -1.0f : 1.0f);
            gui->mouseWheel(e);
            frames(10);
        }
        ADD_FAILURE() << "could not scroll the options window to the control";
    }
    void typeText(const std::string& text) {
        for (char c : text) typeKey(c);
    }
    // Click into the field, select its text, type, Enter.
    void typeInto(const gm::TextArray& field, const std::string& text) {
        scrollIntoView([&field] { return field.getBoxScreenRect(); });
        click(centre(field.getBoxScreenRect()));
        typeKey('a', platform::Mod::Cmd);
        typeText(text);
        typeKey(platform::Key::Return);
    }
    void undo() {
        typeKey('z', platform::Mod::Cmd);
    }
    void redo() {
        typeKey('y', platform::Mod::Cmd);
    }

    static glm::vec2 centre(const gm::Rectf& r) { return {(r.x1 + r.x2) / 2.0f, (r.y1 + r.y2) / 2.0f}; }

    // A group of the device type, laid out.
    gm::TrackGroupRef addGroup(int type, const std::string& name) {
        gm::TrackGroupRef group = list->addGroup(gm::DeviceConfig(gm::DeviceConfig::getBuiltInConfig(type)), name);
        list->relayout();
        list->layout();
        return group;
    }
    gm::AbstractElementRef put(const gm::TrackRef& lane, gm::AbstractElementRef element, int start, int end) {
        element->setTimes(start, end);
        lane->addElement(element, false);
        element->setSelected(false);
        return element;
    }
    // The pointer over the element's middle on the timeline.
    glm::vec2 at(const gm::AbstractElementRef& element) const {
        const gm::Rectf& composition = timeline()->getCompositionRect();
        for (const gm::TrackRef& lane : list->getTracks(false))
            for (const auto& e : lane->getElements())
                if (e == element) {
                    const float t = float(element->getStartTime() + element->getEndTime()) / 2.0f;
                    const gm::Rectf& r = lane->getRect();
                    return {composition.x1 + (t - float(gm::visibleStartTime)) * gm::timelineZoom, (r.y1 + r.y2) / 2.0f};
                }
        ADD_FAILURE() << "element on no lane";
        return {0, 0};
    }
    void select(const gm::AbstractElementRef& element, unsigned mods = 0) { click(at(element), mods); }

    double now = 0.0;
    std::unique_ptr<lwtest::TestAppWindow> window;
    std::shared_ptr<gm::TrackList> list;
    std::shared_ptr<gm::Waveform> waveform;
    std::shared_ptr<gm::History> history;
    std::unique_ptr<gm::Gui> gui;
    gm::Keyboard keyboard;
    platform::FboRef fbo;
};

} // namespace optionstest
