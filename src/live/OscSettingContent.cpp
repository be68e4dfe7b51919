/*
 * Puts the receiver's port, its on/off switch and its message log on one page. The port field
 * works directly on receiver->localPort, while port remembers the value last applied; update()
 * compares the two and calls setPort() when they differ. The switch is two buttons, of which the
 * oscEnabled flag decides the visible one.
 */
#include "live/OscSettingContent.h"

#include "config/ConfigStatusIndicator.h"
#include "core/Draw.h"
#include "core/Globals.h"
#include "osc/OscReceiver.h"
#include "widgets/Button.h"
#include "widgets/TextArrayNumeric.h"

namespace gm {

namespace {

const ColorA consoleGrey(0.159f, 0.159f, 0.159f, 1.0f);

} // namespace

// The receiver must not be null. port reads it through the member, as the parameter has been moved
// from, so receiver has to be declared before port.
OscSettingContent::OscSettingContent(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<OscReceiver> oscReceiver)
    : Content(parentRect, clipRect), receiver(std::move(oscReceiver)), port(receiver->localPort) {
    setBackgroundColor(consoleGrey);

    TextArray::Format portFormat;
    portFormat.setLabel("Local port:")
        .setSize({45.0f, 20.0f})
        .setTextAlign(2)
        .setMaxLength(5)
        .setColorBackground(ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f))
        .setColorFocusBackground(ColorA(0.0f, 0.0f, 0.0f, 1.0f));
    // The bounds leave out port 0, and five characters are just enough for 65535.
    portField = std::make_shared<TextArrayNumeric<int>>(parentRect, clipRect, glm::vec2(40.0f, 3.0f),
                                                         receiver->localPort, portFormat, 1, 65535);
    addChild(portField);

    Button::Format buttonFormat;
    buttonFormat.setAlign(UiComponent::alignRight)
        .setVerticalAlign(0)
        .setSize({147.0f, 25.0f})
        .setColorBackground(ColorA(0.22f, 0.22f, 0.22f, 1.0f))
        .setColorHoverBackground(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
        .setColorPressedBackground(consoleGrey)
        .setColorText(ColorA(1.0f, 1.0f, 1.0f, 1.0f))
        .setFontSize(13.0f);
    // The page holds the receiver, and its buttons live no longer than the page.
    OscReceiver* osc = receiver.get();
    // Both buttons have the same place and size, so only one may be visible at a time.
    enableButton = std::make_shared<Button>(
        parentRect, clipRect, [osc] { osc->setOscOn(); }, glm::vec2(40.0f, 0.0f),
        Button::Format(buttonFormat).setLabel("Enable OSC"));
    disableButton = std::make_shared<Button>(
        parentRect, clipRect, [osc] { osc->setOscOff(); }, glm::vec2(40.0f, 0.0f),
        Button::Format(buttonFormat).setLabel("Disable OSC"));
    addChild(enableButton);
    addChild(disableButton);

    ConfigStatusIndicator::Format logFormat;
    logFormat.align = UiComponent::alignCentre;
    logFormat.verticalAlign = 0;
    logFormat.lineCount = 10;
    logFormat.lineHeight = 18.0f;
    // Centred, this leaves 40 on each side: a page 600 wide gets a log of 520. The width is worked
    // out once, here.
    logFormat.width = parentRect.getWidth() - 80.0f;
    logFormat.drawBackground = true;
    logFormat.background = ColorA(0.12f, 0.12f, 0.12f, 1.0f);
    logFormat.label = "Listening:";
    logView = std::make_shared<ConfigStatusIndicator>(parentRect, clipRect, glm::vec2(0.0f, 30.0f),
                                                      receiver->messageLog, logFormat);
    addChild(logView);
    showSwitchButton();
}

OscSettingContent::~OscSettingContent() = default;

// The flag decides, not the click, so the button also follows a change of oscEnabled made
// elsewhere.
void OscSettingContent::showSwitchButton() {
    if (oscEnabled) {
        disableButton->show();
        enableButton->hide();
    } else {
        enableButton->show();
        disableButton->hide();
    }
}

void OscSettingContent::update() {
    if (!visible) return;
    showSwitchButton();
    if (receiver->localPort != port) {
        receiver->setPort();
        // Read back after setPort(), so whatever value that call leaves in localPort counts as
        // applied and does not trigger another call in the next frame.
        port = receiver->localPort;
    }
    Content::update();
}

void OscSettingContent::draw() {
    if (!visible) return;
    Draw::rect(*parentRect, consoleGrey);
    for (const auto& child : children) child->draw();
}

} // namespace gm
