#pragma once
// The firmware wizard's dialog over a real device list (the headless tests' Wizard: simulators
// found by discovery, a library in the test's folder), opened through the dialog stack as the
// application opens it, driven with mouse events and drawn into a window-sized canvas.
#include <memory>
#include <string>

#include "TestAppWindow.h"
#include "TestWidgets.h"
#include "UiGlTest.h"
#include "WizardSupport.h"
#include "core/Developer.h"
#include "core/EventQueue.h"
#include "core/GlobalTextures.h"
#include "firmware/UpdateFwContent.h"
#include "firmware/UpdateFwDialog.h"
#include "ui/DialogStack.h"
#include "widgets/Button.h"

namespace lwtest {

class WizardUiTest : public UiGlTest {
protected:
    static constexpr int width = 1000;
    static constexpr int height = 700;

    void SetUp() override
    {
        UiGlTest::SetUp();
        gm::loadGlobalTextures();
        gm::DialogStack::clear();
        gm::eventQueue = gm::EventQueue();
        gm::Developer::reset();
    }
    void TearDown() override
    {
        gm::DialogStack::clear();
        dialog.reset();
        gm::Developer::reset();
        gm::releaseGlobalTextures();
        UiGlTest::TearDown();
    }

    // Built after the developer switches are set, as the application builds it at start.
    void open()
    {
        if (!dialog) {
            dialog = std::make_shared<gm::UpdateFwDialog>(w.manager, gm::UpdateFwDialog::defaultFormat());
            gm::DialogStack::add(dialog);
        }
        dialog->open();
        frame();
    }
    gm::UpdateFwContent& page() { return *dialog->getContent(); }

    // One application frame: the devices, the wizard's model, then the open dialogs.
    gm::DialogStack::List frame()
    {
        w.frame();
        return dialogFrame();
    }
    // The dialogs' part of a frame alone: the model's state stays as it is.
    gm::DialogStack::List dialogFrame()
    {
        auto list = gm::DialogStack::getOpenDialogs();
        gm::DialogStack::update(list);
        return list;
    }
    bool frameUntil(const std::function<bool()>& done)
    {
        return waitFor([&] {
            frame();
            return done();
        });
    }

    // Events go to the dialogs as they stand after a dialog frame; the model is left alone, so
    // that a state a test set stays until a button changes it.
    void move(float x, float y)
    {
        auto list = dialogFrame();
        gm::MouseEvent e = mouseAt(int(x), int(y));
        gm::DialogStack::mouseMove(list, e);
    }
    void click(float x, float y)
    {
        auto list = dialogFrame();
        gm::MouseEvent down = mouseAt(int(x), int(y), platform::MouseEvent::Left);
        gm::DialogStack::mouseDown(list, down);
        gm::MouseEvent up = mouseAt(int(x), int(y), platform::MouseEvent::Left);
        gm::DialogStack::mouseUp(list, up);
    }
    void click(const gm::UiComponent& widget) { click(centre(widget.getRect()).x, centre(widget.getRect()).y); }

    // Draws the open dialogs; the list is the one the last frame updated.
    platform::Surface8u draw()
    {
        auto list = gm::DialogStack::getOpenDialogs();
        return screen.frame([&] {
            gm::DialogStack::pollRender(list);
            gm::DialogStack::draw(list);
        });
    }

    static glm::vec2 centre(const gm::Rectf& r) { return {(r.x1 + r.x2) / 2.0f, (r.y1 + r.y2) / 2.0f}; }

    Wizard w;
    TestAppWindow appWindow{width, height};
    Screen screen{width, height};
    std::shared_ptr<gm::UpdateFwDialog> dialog;
};

} // namespace lwtest
