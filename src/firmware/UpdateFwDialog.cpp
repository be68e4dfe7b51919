/*
 * Wraps the page and the manager in a modal window: the constructor builds one window with one
 * page, draw() paints them over a dimmed background, and show and close are passed on to the
 * manager.
 */
#include "firmware/UpdateFwDialog.h"

#include "core/Draw.h"
#include "core/DrawStack.h"
#include "firmware/UpdateFwContent.h"
#include "firmware/UpdateFwManager.h"
#include "ui/SimpleWindow.h"

namespace gm {

UpdateFwDialog::UpdateFwDialog(std::shared_ptr<UpdateFwManager> manager, const Dialog::Format& format)
    : Dialog(format), manager(std::move(manager))
{
    auto window = std::make_shared<SimpleWindow>(rect);
    // The parameter was moved from in the initialiser list, so the page must get the member.
    content = std::make_shared<UpdateFwContent>(window->getContentRect(), window->getViewRect(), this->manager);
    window->addContent(content);
    windows.push_back(window);
}

UpdateFwDialog::~UpdateFwDialog() = default;

Dialog::Format UpdateFwDialog::defaultFormat()
{
    return Dialog::Format().setSize({0.0f, 0.0f}).setMinSize({800.0f, 500.0f}).setCloseButtonOffset({12.0f, 10.0f});
}

void UpdateFwDialog::resize() { Dialog::resize(); }

void UpdateFwDialog::draw()
{
    // Returning before the push keeps push and pop paired.
    if (!visible)
        return;
    const glm::vec2 window(getWindowSize());
    DrawStack::push(window, {0.0f, 0.0f});
    Draw::rect(Rectf(0.0f, 0.0f, window.x, window.y), ColorA(0.0f, 0.0f, 0.0f, 0.5f));
    Draw::rect(rect, ColorA(0.159f, 0.159f, 0.159f, 1.0f));
    for (const auto& w : windows)
        w->draw();
    if (showCloseButton)
        closeButton->draw();
    DrawStack::pop();
}

void UpdateFwDialog::onShow()
{
    // Contents draw on request, so the page asks again each time the dialog opens.
    for (const auto& window : windows)
        window->getContents().requestRedraw();
    manager->onDialogShown();
}

void UpdateFwDialog::onClose() { manager->onDialogClosed(); }

} // namespace gm
