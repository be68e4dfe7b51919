/*
 * Divides the dialog into a header strip and the live page below it, each in a window of its own,
 * and draws both over a dimmed screen. The windows are built on headerRect and contentRect, which
 * resize() derives from the dialog's rectangle. A tab pick comes back through selectTab, which
 * stores the index and selects the content with that index.
 */
#include "live/LiveControlDialog.h"

#include "core/Draw.h"
#include "core/DrawStack.h"
#include "live/LiveControlContent.h"
#include "live/LiveControlHeader.h"
#include "ui/SimpleWindow.h"

namespace gm {

LiveControlDialog::LiveControlDialog(std::shared_ptr<DeviceList> deviceList,
                                     std::shared_ptr<LiveControlVariables> variables, const Dialog::Format& format)
    : Dialog(format) {
    // Gives headerRect and contentRect their values before the windows are built on them.
    resize();
    auto headerWindow = std::make_shared<SimpleWindow>(headerRect);
    contentWindow = std::make_shared<SimpleWindow>(contentRect);
    content = std::make_shared<LiveControlContent>(contentWindow->getContentRect(), contentWindow->getViewRect(),
                                                   std::move(deviceList), std::move(variables));
    contentWindow->addContent(content);
    auto selectTab = [this](int tab) {
        currentTab = tab;
        contentWindow->selectContent(tab);
    };
    headerWindow->addContent(std::make_shared<LiveControlHeader>(headerWindow->getContentRect(),
                                                                 headerWindow->getViewRect(), selectTab, currentTab));
    windows = {headerWindow, contentWindow};
    // Has to follow addContent(), since index 0 must exist by now.
    selectTab(0);
}

LiveControlDialog::~LiveControlDialog() = default;

void LiveControlDialog::resize() {
    updateRect();
    headerRect = Rectf(rect.x1, rect.y1, rect.x2, rect.y1 + headerHeight);
    contentRect = Rectf(rect.x1, rect.y1 + headerHeight, rect.x2, rect.y2);
    // While hidden, only the rectangles are brought up to date.
    if (!visible) return;
    for (const auto& window : windows) window->resize();
    closeButton->resize();
}

void LiveControlDialog::draw() {
    if (!visible) return;
    const glm::vec2 window(getWindowSize());
    // Paired with the pop at the end; an early return between the two would leave the stack
    // unbalanced.
    DrawStack::push(window, {0.0f, 0.0f});
    Draw::rect(Rectf(0.0f, 0.0f, window.x, window.y), ColorA(0.0f, 0.0f, 0.0f, 0.5f));
    Draw::rect(rect, ColorA(0.159f, 0.159f, 0.159f, 1.0f));
    for (const auto& w : windows) w->draw();
    if (showCloseButton) closeButton->draw();
    DrawStack::pop();
}

void LiveControlDialog::onShow() {
    for (const auto& window : windows) window->getContents().requestRedraw();
}

} // namespace gm
