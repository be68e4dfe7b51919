/*
 * Builds the live page's widgets over the state's current segment and turns what they change into
 * radio messages. A selector's callback writes the pick into the state, logs it and sends the text
 * to the remotes; the colour editor has no callback, so update() finds its edits by comparing with
 * lastColor. Several widgets hold the address of a field in one segment, so bindCurrentSegment()
 * has to run whenever another segment becomes current.
 */
#include "live/LiveControlContent.h"

#include <sstream>

#include "comm/DeviceList.h"
#include "comm/RemoteDevice.h"
#include "live/ABmodeSelector.h"
#include "live/CompactDynamicModeSelector.h"
#include "live/DynamicModeSelector.h"
#include "live/SetIntSelector.h"
#include "model/LiveControlVariables.h"
#include "platform/Log.h"
#include "widgets/Button.h"
#include "widgets/CheckBox.h"
#include "widgets/ColorEdit.h"
#include "widgets/FavoriteColorSelector.h"
#include "widgets/FavoriteModeSelector.h"

namespace gm {

namespace {

std::string colorText(const Color& c) {
    std::ostringstream text;
    text << "(" << c.r << ", " << c.g << ", " << c.b << ")";
    return text.str();
}

// Equality the caller negates: a NaN component then counts as a change.
bool sameColor(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// The mode table reads neither rows nor columns when it places its cells: it has its own 5 x 8
// layout and takes only the cell size and spacing from here.
ValueSelector::Format selectorFormat(const std::string& label, const glm::vec2& cellSize,
                                     std::vector<std::string> optionLabels = {}) {
    ValueSelector::Format format;
    format.label = label;
    format.cellSize = cellSize;
    format.cellSpacing = 3.0f;
    format.align = 0;
    format.verticalAlign = 0;
    format.optionLabels = std::move(optionLabels);
    format.rows = 2;
    format.columns = 10;
    return format;
}

Button::Format stateButtonFormat(const std::string& label) {
    return Button::Format()
        .setLabel(label)
        .setSize({126.0f, 40.0f})
        .setColorBackground(ColorA(0.22f, 0.22f, 0.22f, 1.0f))
        .setColorHoverBackground(ColorA(0.44f, 0.44f, 0.44f, 1.0f));
}

} // namespace

// Both pointers must be set, and the state must have a current segment, because the body
// dereferences them straight away. The parameters have been moved from by then, so only the
// members may be used. The callbacks capture a bare this.
LiveControlContent::LiveControlContent(Rectf& layoutRect, Rectf& parentRect, std::shared_ptr<DeviceList> deviceList_,
                                       std::shared_ptr<LiveControlVariables> variables_)
    : Content(layoutRect, parentRect), deviceList(std::move(deviceList_)), variables(std::move(variables_)) {
    background = ColorA(0.159f, 0.159f, 0.159f, 1.0f);
    LiveControlSegment& current = *variables->getCurrentSegment();
    // Starting from the segment's own colour keeps the first update() from taking it for an edit
    // and sending a program nobody asked for.
    lastColor = current.color;

    // The list of remotes is fetched at each press, not kept from construction. Neither this
    // button nor STANDBY changes the state, so the chosen colour, mode and speed are still there
    // afterwards.
    addChild(std::make_shared<Button>(
        layoutRect, parentRect,
        [this] {
            for (const auto& remote : this->deviceList->getRemotes()) remote->blackout();
        },
        glm::vec2(48.0f, 213.0f), stateButtonFormat("BLACKOUT")));
    addChild(std::make_shared<Button>(
        layoutRect, parentRect,
        [this] {
            for (const auto& remote : this->deviceList->getRemotes()) remote->standby();
        },
        glm::vec2(48.0f, 170.0f), stateButtonFormat("STANDBY")));

    colorEdit = std::make_shared<ColorEdit>(
        layoutRect, parentRect, glm::vec2(330.0f, 46.0f), &current.color,
        ColorEdit::Format().setWidth(175.0f).setShowHistory(false).setShowFavorites(false).setFields(40.0f, 3.0f, 0));
    addChild(colorEdit);

    favoriteColorSelector = std::make_shared<FavoriteColorSelector>(
        layoutRect, parentRect,
        [this](Color c) {
            variables->getCurrentSegment()->color = c;
            // Without this the next update() would see a new colour and send the same program a
            // second time.
            lastColor = c;
            LW_LOG_I("Color: " << colorText(c));
            sendCurrentProgram();
        },
        current.color, glm::vec2(525.0f, 275.0f), variables, selectorFormat("Favorite colors: ", {40.0f, 40.0f}));
    addChild(favoriteColorSelector);

    favoriteModeSelector = std::make_shared<FavoriteModeSelector>(
        layoutRect, parentRect,
        [this](LiveSegmentList favorite) {
            // The text is made from the favourite itself, not by getProgramText(). After the
            // rebind the current segment is fetched again and its colour put into lastColor, so
            // that update() does not answer the new colour with another program.
            sendProgram(variables->getProgramTextFor(favorite));
            bindCurrentSegment();
            const LiveControlSegment& now = *variables->getCurrentSegment();
            lastColor = now.color;
            LW_LOG_I("Color: " << colorText(now.color) << " Dynamic mode: " << now.mode << " Speed: " << now.speed);
        },
        variables->segments, glm::vec2(525.0f, 403.0f), variables, selectorFormat("Favorite modes: ", {40.0f, 40.0f}));
    addChild(favoriteModeSelector);

    // Shared by the full and the compact selector. It asks for the current segment at the time of
    // the pick; a reference kept from construction would go on writing into the first segment
    // after an AB switch.
    auto modeChosen = [this](int mode) {
        variables->getCurrentSegment()->mode = mode;
        LW_LOG_I("Dynamic mode: " << mode);
        sendCurrentProgram();
    };
    dynamicModeSelector = std::make_shared<DynamicModeSelector>(layoutRect, parentRect, modeChosen, current.mode,
                                                                glm::vec2(48.0f, 275.0f),
                                                                selectorFormat("Dynamic modes: ", {40.0f, 40.0f}));
    addChild(dynamicModeSelector);
    compactDynamicModeSelector = std::make_shared<CompactDynamicModeSelector>(
        layoutRect, parentRect, modeChosen, current.mode, glm::vec2(263.0f, 275.0f),
        selectorFormat("Dynamic modes: ", {40.0f, 40.0f}));
    addChild(compactDynamicModeSelector);

    // The order matters: setABmode() comes first, so that the rebind and lastColor see the segment
    // that is current afterwards. If one segment is red and the other blue, a stale lastColor
    // would make update() send the program again right after this callback has sent it.
    addChild(std::make_shared<ABmodeSelector>(
        layoutRect, parentRect,
        [this](int mode) {
            variables->setABmode(mode);
            bindCurrentSegment();
            lastColor = variables->getCurrentSegment()->color;
            LW_LOG_I("AB mode: " << variables->ABmode);
            sendCurrentProgram();
        },
        variables->ABmode, glm::vec2(48.0f, 46.0f), selectorFormat("Active segment:", {40.0f, 40.0f})));

    // Brightness belongs to the whole state and not to a segment, so this selector is never
    // re-bound and needs no member. The level is stored before sendBrightness(), which reads it
    // back from the state.
    addChild(std::make_shared<SetIntSelector>(
        layoutRect, parentRect,
        [this](int level) {
            variables->brightness = level;
            LW_LOG_I("Brightness: " << level);
            sendBrightness();
        },
        variables->brightness, glm::vec2(525.0f, 46.0f),
        selectorFormat("Brightness %:", {40.0f, 30.0f}, {"10", "20", "40", "60", "80", "100"})));

    // Kept in a member because bindCurrentSegment() has to reach it: each segment has its own
    // speed.
    speedSelector = std::make_shared<SetIntSelector>(
        layoutRect, parentRect,
        [this](int speed) {
            variables->getCurrentSegment()->speed = speed;
            LW_LOG_I("Speed: " << speed);
            sendCurrentProgram();
        },
        current.speed, glm::vec2(525.0f, 128.0f),
        selectorFormat("Speed:", {40.0f, 30.0f}, {"1", "2", "3", "4", "5", "6", "7", "8"}));
    addChild(speedSelector);

    const ColorA grey(0.2421f, 0.2421f, 0.2578f, 1.0f);
    // No callback is needed, as update() reads compactView every frame and shows the matching
    // selector.
    addChild(std::make_shared<CheckBox>(layoutRect, parentRect, glm::vec2(427.0f, 50.0f), variables->compactView,
                                        CheckBox::Format()
                                            .setLabel("Compact:")
                                            .setBoxBackground(grey)
                                            .setBoxPressedBackground(ColorA(0.442f, 0.442f, 0.458f, 1.0f))
                                            .setBoxHoverBackground(grey)
                                            .setLabelColor(ColorA(1.0f, 1.0f, 1.0f, 1.0f))
                                            .setGap(8)
                                            .setAlign(0)
                                            .setVerticalAlign(1)
                                            .setBoxSide(1)));
}

LiveControlContent::~LiveControlContent() = default;

void LiveControlContent::update() {
    // A colour changed while the page is hidden is not sent then. lastColor keeps the old value,
    // so the first update() after the page is shown sends it, if it still differs.
    if (!visible) return;
    // The constructor leaves both mode selectors as they are; it is this choice, repeated each
    // frame, that shows one and hides the other.
    if (variables->compactView) {
        dynamicModeSelector->hide();
        compactDynamicModeSelector->show();
    } else {
        dynamicModeSelector->show();
        compactDynamicModeSelector->hide();
    }
    const Color color = variables->getCurrentSegment()->color;
    if (!sameColor(color, lastColor)) {
        lastColor = color;
        LW_LOG_I("Color: " << colorText(color));
        sendCurrentProgram();
    }
    // The children come after the comparison, so a colour that one of them changes during this
    // call goes out in the next frame.
    Content::update();
}

void LiveControlContent::sendCurrentProgram() { sendProgram(variables->getProgramText()); }

void LiveControlContent::sendProgram(const std::string& text) {
    for (const auto& remote : deviceList->getRemotes()) remote->sendLiveProgram(text);
}

void LiveControlContent::sendBrightness() {
    for (const auto& remote : deviceList->getRemotes()) remote->setLiveBrightness(variables->brightness);
}

// Any new widget that edits a field of the segment must be added here, or it would go on changing
// the previous one. lastColor is left alone: a caller that does not set it lets the next update()
// send the new segment's colour as a change.
void LiveControlContent::bindCurrentSegment() {
    LiveControlSegment& current = *variables->getCurrentSegment();
    dynamicModeSelector->bindValue(&current.mode);
    compactDynamicModeSelector->bindValue(&current.mode);
    speedSelector->bindValue(&current.speed);
    favoriteColorSelector->bindColor(&current.color);
    colorEdit->bindColor(&current.color);
}

} // namespace gm
