/*
 * Stacks two windows in the dialog: port, switch and log in a band of fixed height, and the help
 * text in whatever height is left. Both are built on rectangles that resize() computes, so the
 * constructor calls it first. Drawing goes from back to front: dimmed screen, panel, title,
 * windows, close button.
 */
#include "live/OscDialog.h"

#include "core/Draw.h"
#include "core/DrawStack.h"
#include "live/OscHelpContent.h"
#include "live/OscSettingContent.h"
#include "ui/ScrollableWindow.h"
#include "ui/SimpleWindow.h"

namespace gm {

namespace {

const ColorA consoleGrey(0.159f, 0.159f, 0.159f, 1.0f);

} // namespace

OscDialog::OscDialog(std::shared_ptr<OscReceiver> receiver, const Dialog::Format& format) : Dialog(format) {
    resize();

    settingsWindow = std::make_shared<SimpleWindow>(settingsRect);
    settingContent = std::make_shared<OscSettingContent>(settingsWindow->getContentRect(),
                                                         settingsWindow->getViewRect(), std::move(receiver));
    settingsWindow->addContent(settingContent);
    windows.push_back(settingsWindow);

    helpWindow = std::make_shared<ScrollableWindow>(helpRect);
    helpWindow->setWheelScrollsVertical();
    // The help page makes itself as wide as its window, so there is nothing to scroll sideways.
    helpWindow->getHorizontalBar().disabled = true;
    // The track stays and keeps its width even when the text fits.
    helpWindow->getVerticalBar().reserved = true;
    ScrollBar::Format barFormat;
    barFormat.normalColor = Color(0.22f, 0.22f, 0.22f);
    barFormat.trackColor = Color(0.159f, 0.159f, 0.159f);
    barFormat.hoverColor = Color(0.44f, 0.44f, 0.44f);
    barFormat.pressedColor = Color(0.442f, 0.442f, 0.458f);
    barFormat.thickness = 12.0f;
    helpWindow->setScrollBarFormat(barFormat);
    helpContent = std::make_shared<OscHelpContent>(helpWindow->getContentRect(), helpWindow->getViewRect());
    helpWindow->addContent(helpContent);
    windows.push_back(helpWindow);
}

OscDialog::~OscDialog() = default;

void OscDialog::resize() {
    updateRect();
    // For a dialog from y 100 to 700 the settings take 170 to 420 and the help 420 to 680. Those
    // 260 points are fewer than the page's 336, so it scrolls; it fits once the dialog is 320 +
    // 336 + 20 = 676 high.
    settingsRect = Rectf(rect.x1, rect.y1 + 70.0f, rect.x2, rect.y1 + 320.0f);
    helpRect = Rectf(settingsRect.x1 + 40.0f, settingsRect.y2, rect.x2 - 40.0f, rect.y2 - 20.0f);
    if (!visible) return;
    for (const auto& window : windows) window->resize();
    closeButton->resize();
}

void OscDialog::draw() {
    if (!visible) return;
    const glm::vec2 window(getWindowSize());
    DrawStack::push(window, {0.0f, 0.0f});
    Draw::rect(Rectf(0.0f, 0.0f, window.x, window.y), ColorA(0.0f, 0.0f, 0.0f, 0.5f));
    Draw::rect(rect, consoleGrey);
    const std::string title = "OSC Console";
    // Measured at the size it is drawn in, 18, or the title would be off centre.
    const float titleWidth = Draw::measureText(title, 18.0f).x;
    Draw::text(title, {rect.x1 + (rect.getWidth() - titleWidth) / 2.0f, rect.y1 + 55.0f},
               ColorA(1.0f, 1.0f, 1.0f, 1.0f), 18.0f);
    for (const auto& w : windows) w->draw();
    if (showCloseButton) closeButton->draw();
    DrawStack::pop();
}

} // namespace gm
