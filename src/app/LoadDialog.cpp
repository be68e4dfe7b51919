/*
 * Assembles a title, a progress indicator and a button into one inset window, and consumes mouse
 * and key presses for as long as it is visible. The indicator and the button share one LoadControl
 * with the loader: the first reads progress from it, the second writes a cancel request into it.
 * Pressing the button does not close the dialog.
 */
#include "app/LoadDialog.h"

#include <algorithm>
#include <mutex>

#include "app/LoadIndicator.h"
#include "core/Draw.h"
#include "core/DrawStack.h"
#include "core/Palette.h"
#include "ui/SimpleWindow.h"
#include "widgets/Button.h"
#include "widgets/SimpleText.h"

namespace gm {

namespace {

constexpr float sideMargin = 35.0f;

} // namespace

// The base class gets a default format; only the title is taken from the one passed in. Inside
// this class the plain name Format means LoadDialog's own, hence the qualified name for the base.
LoadDialog::LoadDialog(std::shared_ptr<LoadControl> control_, Format format)
    : Dialog(Dialog::Format()), control(std::move(control_)), title(std::move(format.title)) {
    // A zero relative size leaves the minimum to fix the dialog at 400 by 150. Both are set before
    // resize(), which computes the contentRect that the window below is built on.
    relativeSize = glm::vec2(0.0f, 0.0f);
    minSize = glm::vec2(400.0f, 150.0f);
    resize();

    auto window = std::make_shared<SimpleWindow>(contentRect);
    windows.push_back(window);
    auto content = std::make_shared<Content>(window->getContentRect(), window->getViewRect());
    content->setBackgroundColor(ColorA(colGrey16, 1.0f));
    window->addContent(content);
    Rectf& area = window->getContentRect();
    Rectf& clip = window->getViewRect();

    const SimpleText::Format titleFormat(ColorA(colWhite, 1.0f), 2, 0, 0, -1, false, false, 18.0f);
    // Passes the address of the member, which lives as long as the dialog, and not that of the
    // constructor's parameter.
    content->addChild(std::make_shared<SimpleText>(area, clip, glm::vec2(0.0f, 15.0f), &title, titleFormat));
    indicator = std::make_shared<LoadIndicator>(area, clip, glm::vec2(0.0f, 65.0f), control);
    content->addChild(indicator);

    const std::string label = "Cancel";
    Button::Format buttonFormat;
    // The label gets 20 of padding but never a button narrower than 60: a text 35 wide gives 60,
    // one 50 wide gives 70.
    buttonFormat.setLabel(label)
        .setAlign(1)
        .setVerticalAlign(1)
        .setSize({std::max(Draw::measureText(label, 13.0f).x + 20.0f, 60.0f), 20.0f})
        .setColorText(ColorA(colWhite, 1.0f))
        .setColorBackground(ColorA(colGrey16, 1.0f))
        .setColorHoverBackground(ColorA(colGrey44, 1.0f))
        .setColorPressedBackground(ColorA(colGrey66, 1.0f));
    cancelButton = std::make_shared<Button>(
        area, clip,
        [weakControl = std::weak_ptr<LoadControl>(control)] {
            if (const auto c = weakControl.lock()) {
                std::lock_guard<std::mutex> lock(c->mutex);
                c->state = LoadControl::cancelRequested;
            }
        },
        glm::vec2(0.0f, 20.0f), buttonFormat);
    content->addChild(cancelButton);
}

LoadDialog::~LoadDialog() = default;

// The order matters: contentRect derives from the updated rect, and the windows are resized after
// both. A dialog 400 wide leaves 330 for the content. While hidden, only the two rectangles are
// refreshed.
void LoadDialog::resize() {
    updateRect();
    contentRect = Rectf(rect.x1 + sideMargin, rect.y1, rect.x2 - sideMargin, rect.y2);
    if (!visible)
        return;
    for (const auto& window : windows)
        window->resize();
    closeButton->resize();
}

void LoadDialog::mouseDown(MouseEvent& e) {
    if (!visible)
        return;
    // The windows see the press first so that the button can react. It is then marked handled
    // wherever it landed, which keeps it from what lies beneath.
    for (const auto& window : windows)
        window->mouseDown(e);
    e.setHandled();
}

void LoadDialog::keyDown(KeyEvent& e) {
    if (visible)
        e.setHandled();
}

void LoadDialog::draw() {
    if (!visible)
        return;
    const glm::vec2 window(getWindowSize());
    // Switches to coordinates of the whole window, so that the half-transparent black dims
    // everything behind the panel. The matching pop must stay last.
    DrawStack::push(window, {0.0f, 0.0f});
    Draw::rect(Rectf(0.0f, 0.0f, window.x, window.y), ColorA(0.0f, 0.0f, 0.0f, 0.5f));
    Draw::rect(rect, ColorA(colGrey16, 1.0f));
    for (const auto& w : windows)
        w->draw();
    DrawStack::pop();
}

void LoadDialog::onClose() { finished = true; }

} // namespace gm
