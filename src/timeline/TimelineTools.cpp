/*
 * Creates the tool bar's controls once, at construction, and afterwards only keeps their values
 * and layout current. The controls are children built on the layout rect and the window rect, so
 * resize rewrites the layout rect first and then passes the call on. Each update takes the menu
 * event, reconciles the start time and duration with the selection in both directions, sets the
 * device controls and updates the children last. Both selection fields work with a pair of ints,
 * the current value and the last one seen, which is how a typed value is told from a changed
 * selection.
 */
#include "timeline/TimelineTools.h"

#include <string>
#include <vector>

#include "core/Actions.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/FocusGroup.h"
#include "core/Globals.h"
#include "core/Palette.h"
#include "core/WindowTitle.h"
#include "timeline/DeviceOptionsFactory.h"
#include "timeline/PlayBankButton.h"
#include "widgets/CheckBox.h"
#include "widgets/ColorIndicator.h"
#include "widgets/EmptyDrawable.h"
#include "widgets/ImgButton.h"
#include "widgets/ImgSwitch.h"
#include "widgets/MenuItem.h"
#include "widgets/PlusIcon.h"
#include "widgets/SimpleText.h"
#include "widgets/TextDrawable.h"
#include "widgets/TextureIcon.h"

namespace gm {

namespace {

constexpr int left = UiComponent::alignLeft;
constexpr int right = UiComponent::alignRight;
constexpr int centre = UiComponent::alignCentre;

ToolbarMenu::Format dropdownFormat(float iconWidth) {
    ToolbarMenu::Format format;
    format.align = left;
    format.verticalAlign = centre;
    format.width = -1.0f;
    format.height = 20.0f;
    format.submenuPlacement = 1;
    format.setColor(colGrey16).setHoverColor(colGreyBlue).setIconWidth(iconWidth);
    return format;
}

// The highlight colours the focus border and the text with and without focus, so a field keeps its
// colour while it is edited. Putting the group into the format is not the whole registration:
// callers also add the finished field to the group.
TextArray::Format timeFieldFormat(const FocusGroupRef& group, const glm::vec2& size, const std::string& tooltip,
                                  const Color& highlight) {
    TextArray::Format format;
    format.setAlign(left)
        .setVerticalAlign(centre)
        .setTextAlign(centre)
        .setMaxLength(9)
        .setFocusGroup(group)
        .setSize(size)
        .setTooltip(tooltip)
        .setColorFocusBorder(ColorA(highlight, 1.0f))
        .setColorText(ColorA(highlight, 1.0f))
        .setColorFocusText(ColorA(highlight, 1.0f));
    return format;
}

// The picture buttons share one size and differ in side, tooltip and padding. The format is
// returned by value, so a caller can chain further setters on a copy of its own.
Button::Format imageButtonFormat(int align, const std::string& tooltip, const glm::vec2& inset) {
    return Button::Format()
        .setAlign(align)
        .setVerticalAlign(centre)
        .setSize({20.0f, 20.0f})
        .setTooltip(tooltip)
        .setImagePadding(inset);
}

// The rows a combo box just added are plain menu rows; the newest gets the icon.
void setLastRowIcon(Dropdown& dropdown, std::unique_ptr<DrawableBase> icon) {
    // Has to run right after the addOption it belongs to, because only the last row is looked at.
    // Without rows, or when the last one is no MenuItem, nothing is set and the icon is destroyed
    // with the parameter.
    const auto& rows = dropdown.getList()->getItems();
    if (rows.empty()) return;
    if (auto* row = dynamic_cast<MenuItem*>(rows.back().get())) row->setIcon(std::move(icon));
}

} // namespace

TimelineTools::TimelineTools(Rectf& layoutRect, Rectf& windowRect, std::shared_ptr<TrackList> trackList)
    : Content(layoutRect, windowRect), trackList(std::move(trackList)) {
    setBackgroundColor(ColorA(colGrey16, 1.0f));

    newTrackDropdown = std::make_shared<Dropdown>(layoutRect, windowRect, glm::vec2(0.0f, 0.0f), "New track",
                                                  dropdownFormat(10.0f));
    newTrackDropdown->setIcon(std::make_unique<PlusIcon>());
    // The constructor's parameter was moved from in the initialiser list, so the member has to be
    // named through this. The menu gets a plain pointer; the bar's own shared pointer is what
    // holds the list.
    newTrackDropdown->setMenu(DeviceOptionsFactory::createNewTrackMenu(this->trackList.get()));
    addChild(newTrackDropdown);

    addTimeFields();
    addDeviceControls();
    addViewControls();

    // A weak copy, so that the callback does not keep the token alive itself. The token expires
    // with the bar, and nothing may be reached through this before that check.
    std::weak_ptr<bool> living = alive;
    trackListChangedAction.registerCallback([this, living] {
        if (living.expired()) return;
        requestRedraw();
    });
}

TimelineTools::~TimelineTools() = default;

// The cursor, start time and duration fields join one focus group, in their order from left to
// right. The cursor field works on the process-wide time, the other two on members that update
// compares with the selection.
void TimelineTools::addTimeFields() {
    Rectf& layout = *layoutRect;
    Rectf& window = *parentRect;
    const FocusGroupRef group = FocusGroup::create();

    auto cursorField = std::make_shared<TextArrayTime>(
        layout, window, glm::vec2(100.0f, 0.0f), timeCursor,
        timeFieldFormat(group, {80.0f, 18.0f}, "Current time", colBlue));
    // A plain write would be overwritten by the playing clock's next frame; the clock, the
    // music and the devices all follow a seek.
    cursorField->onApply = [](int ms) { seekAction(ms); };
    group->add(cursorField);
    addChild(cursorField);
    // The playing clock changes it every frame: only its box is drawn again then.
    keepsInsideItsRect(cursorField);

    // A shared base that each transport button copies before changing it: it is const, and a
    // tooltip or padding set for one button must not reach the next.
    const Button::Format transport = imageButtonFormat(left, "", {0.0f, 0.0f});
    addChild(std::make_shared<ImgButton>(layout, window, EventCode::play, glm::vec2(200.0f, 0.0f), "bPlay.png",
                                         Button::Format(transport).setTooltip("Play (Space)").setImagePadding({1.0f, 2.0f})));
    addChild(std::make_shared<ImgButton>(layout, window, EventCode::pause, glm::vec2(230.0f, 0.0f), "bPause.png",
                                         Button::Format(transport).setTooltip("Pause (Space)")));
    addChild(std::make_shared<ImgButton>(layout, window, EventCode::stopToStartMark, glm::vec2(260.0f, 0.0f),
                                         "bStop.png", Button::Format(transport).setTooltip("Stop")));

    startField = std::make_shared<TextArrayTime>(layout, window, glm::vec2(300.0f, 0.0f), startTime,
                                                 timeFieldFormat(group, {66.0f, 18.0f}, "Start time", colPink));
    group->add(startField);
    addChild(startField);

    // The field edits the member; syncDuration carries the value to the selection on the next
    // update. The -1 that Enter stores in lastDuration makes a value equal to the selection's
    // still count as typed.
    durationField = std::make_shared<TextArrayTime>(layout, window, glm::vec2(370.0f, 0.0f), duration,
                                                    timeFieldFormat(group, {66.0f, 18.0f}, "Duration", colPink));
    // Enter applies the field to every selected element, even when it shows their duration already.
    durationField->onEnter = [this] { lastDuration = -1; };
    group->add(durationField);
    addChild(durationField);
}

void TimelineTools::addDeviceControls() {
    Rectf& layout = *layoutRect;
    Rectf& window = *parentRect;

    playBankButton = std::make_shared<PlayBankButton>(layout, window, glm::vec2(456.0f, 0.0f), currentBank,
                                                      imageButtonFormat(left, "Run show on devices", {0.0f, 0.0f}));
    // No device can play until the device list says so.
    playBankButton->setEnabled(false);
    addChild(playBankButton);

    bankCombobox = std::make_shared<Combobox<int>>(layout, window, glm::vec2(478.0f, 0.0f), currentBank,
                                                   dropdownFormat(4.0f));
    // Banks are stored from 0 and shown from 1: value 2 has the row "Bank 3" and the closed label
    // "3". The count of four also has to fit bankColors, which is indexed by the stored value.
    for (int bank = 0; bank < 4; ++bank) {
        bankCombobox->addOption("Bank " + std::to_string(bank + 1), bank, false);
        setLastRowIcon(*bankCombobox, std::make_unique<ColorIndicator>(PlayBankButton::bankColors[size_t(bank)]));
    }
    bankCombobox->setText(std::to_string(currentBank + 1));
    for (int bank = 0; bank < 4; ++bank) bankCombobox->setValueLabel(std::to_string(bank + 1), bank);
    addChild(bankCombobox);

    brightnessCombobox = std::make_shared<Combobox<int>>(layout, window, glm::vec2(516.0f, 0.0f), brightnessLevel,
                                                         dropdownFormat(4.0f));
    struct Level {
        const char* name;
        int value;
        const char* percent;
    };
    // The stored level is not the percentage: levels 1 to 5 stand for 20% to 100% in steps of 20,
    // but level 0 is 10%, not 0%. The rows run from the brightest down.
    const Level levels[] = {{"Brightest", 5, "100%"}, {"Brighter", 4, "80%"}, {"Bright", 3, "60%"},
                            {"Dark", 2, "40%"},       {"Darker", 1, "20%"},   {"Darkest", 0, "10%"}};
    for (const Level& level : levels) {
        brightnessCombobox->addOption(level.name, level.value, false);
        auto percent = std::make_unique<TextDrawable>(level.percent, 0, colGrey30);
        percent->setHoverColor(colWhite);
        setLastRowIcon(*brightnessCombobox, std::move(percent));
    }
    brightnessCombobox->setIcon(std::make_unique<TextureIcon>("iconBrightness.png", colWhite));
    // From the darkest up, with two leading blanks between the icon and the figure.
    const char* closedLabels[] = {"  10%", "  20%", "  40%", "  60%", "  80%", "  100%"};
    // Here the array index is the stored level, so the order is the reverse of the rows above. A
    // changed percentage has to be changed in both tables: level 3 is "60%" in the menu and in the
    // closed box.
    for (int value = 0; value < 6; ++value) brightnessCombobox->setValueLabel(closedLabels[value], value);
    addChild(brightnessCombobox);
}

void TimelineTools::addViewControls() {
    Rectf& layout = *layoutRect;
    Rectf& window = *parentRect;

    CheckBox::Format repeat;
    repeat.setLabel("Seq. repeat:")
        .setTooltip("Sequence repeat")
        .setGap(8)
        .setAlign(right)
        .setVerticalAlign(centre)
        .setBoxSide(1)
        .setBoxBackground(ColorA(colGrey12, 1.0f))
        .setBoxPressedBackground(ColorA(colGreyLight, 1.0f))
        .setBoxHoverBackground(ColorA(colGreyBlue, 1.0f))
        .setLabelColor(ColorA(colWhite, 1.0f));
    auto repeatBox = std::make_shared<CheckBox>(layout, window, glm::vec2(250.0f, 0.0f), repeatShow, repeat);
    // Saved with the show but kept out of the undo steps: a tick is a change the file lacks.
    repeatBox->addCallback([](MouseEvent, bool) {
        projectSaved.store(false);
        composeWindowTitle();
    });
    addChild(repeatBox);

    addChild(std::make_shared<SimpleText>(layout, window, glm::vec2(184.0f, -1.0f), std::string("Realtime:"),
                                          SimpleText::Format(ColorA(colWhite, 1.0f), right, centre, right, -1, false,
                                                             false, 13.0f)));

    auto checked = std::make_shared<TextureIcon>("bCheckedOn.png", colWhite);
    auto automatic = std::make_shared<TextDrawable>("A", centre, colWhite);
    // The three faces are, in order, an empty one, a check mark and the letter A, so the switch
    // has a third look besides off and on.
    const std::vector<std::shared_ptr<DrawableBase>> faces{std::make_shared<EmptyDrawable>(), checked, automatic};
    const Button::Format switchFormat = Button::Format()
                                            .setAlign(right)
                                            .setVerticalAlign(centre)
                                            .setSize({16.0f, 16.0f})
                                            .setImagePadding({2.0f, 2.0f})
                                            .setColorBackground(ColorA(colGrey12, 1.0f))
                                            .setColorPressedBackground(ColorA(colGreyLight, 1.0f))
                                            .setColorHoverBackground(ColorA(colGreyBlue, 1.0f));
    addChild(std::make_shared<ImgSwitch>(layout, window, realtimePreview, faces, glm::vec2(160.0f, 0.0f),
                                         switchFormat));

    // Right-aligned controls count x from the right edge, so these offsets fall from 120 to 20 as
    // the buttons go from left to right.
    const glm::vec2 inset(3.0f, 3.0f);
    addChild(std::make_shared<ImgButton>(layout, window, EventCode::undo, glm::vec2(120.0f, 0.0f), "bUndo.png",
                                         imageButtonFormat(right, "Undo", inset)));
    addChild(std::make_shared<ImgButton>(layout, window, EventCode::redo, glm::vec2(90.0f, 0.0f), "bRedo.png",
                                         imageButtonFormat(right, "Redo", inset)));
    addChild(std::make_shared<ImgButton>(layout, window, EventCode::zoomOut, glm::vec2(50.0f, 0.0f), "bMinus.png",
                                         imageButtonFormat(right, "Zoom out", inset)));
    addChild(std::make_shared<ImgButton>(layout, window, EventCode::zoomIn, glm::vec2(20.0f, 0.0f), "bPlus.png",
                                         imageButtonFormat(right, "Zoom in", inset)));
}

// A hidden bar returns before anything is read: the menu event is not taken here and the fields
// are not compared with the selection. Both syncs run before the children's update, so the fields
// update with values that are already reconciled.
void TimelineTools::update() {
    if (!visible) return;
    if (consumeEvent(EventCode::openNewTrackMenu)) newTrackDropdown->openFirstSubmenu();
    syncStartTime();
    syncDuration();
    applyDeviceAvailability();
    for (const auto& child : children) child->update();
}

// The last seen value decides who changed. If the selection's start differs from it, the selection
// changed and a value typed in the same frame is dropped; otherwise a differing field value was
// typed and moves the selection.
void TimelineTools::syncStartTime() {
    const int selectionStart = trackList->getFilteredStartTime();
    if (selectionStart != lastStartTime) {
        // The selection moved or changed: it wins over the field.
        startTime = lastStartTime = selectionStart;
        return;
    }
    if (startTime == selectionStart) return;
    // Recorded before the move, so that the result is not taken for a new selection. With the
    // selection at 1000 and 1500 typed, the next update reads 1500 and does nothing; had the
    // elements ended up at 1400, the field would take over 1400.
    lastStartTime = startTime;
    trackList->moveSelectedTo(startTime);
}

// Unlike the start time, a typed duration wins over a selection that changed in the same frame.
// The field takes the selection's value only while it still holds the last one seen.
void TimelineTools::syncDuration() {
    const int selectionDuration = trackList->getFilteredDuration();
    // After Enter lastDuration is -1, so a selection of 2000 counts as changed and the field's
    // 2000 differs from the last value: neither early return applies, and 2000 is set on every
    // selected element.
    const bool selectionChanged = selectionDuration != lastDuration;
    if (selectionChanged && duration == lastDuration) {
        duration = lastDuration = selectionDuration;
        return;
    }
    // After a change of the selection a typed value still differs from the last one seen.
    if (selectionChanged ? duration == lastDuration : duration == selectionDuration) return;
    // Field and last value are now equal. Should the list settle on another duration, the next
    // update finds the selection changed and the field untouched, and copies the real value back.
    lastDuration = duration;
    trackList->setSelectedDuration(duration);
}

// Acts only on a change, so the controls are not set again every frame. The last value starts as
// false, so the first change seen is devices becoming available, which is why the play button is
// disabled when it is built.
void TimelineTools::applyDeviceAvailability() {
    devicesAvailable = showDevicesAvailable;
    if (devicesAvailable == lastDevicesAvailable) return;
    playBankButton->setEnabled(devicesAvailable);
    bankCombobox->setEnabled(devicesAvailable);
    lastDevicesAvailable = devicesAvailable;
}

// Nothing is laid out while the bar is hidden, so the layout rect keeps its old value until a
// resize with the bar visible.
void TimelineTools::resize() {
    if (!visible) return;
    *layoutRect = *parentRect;
    // Only the right edge moves. In a window 700 wide the layout is 940 wide, so the zoom-in
    // button, 20 from the right, sits near 920 and out of view, while the repeat box at 690 stays
    // clear of the brightness box at 516.
    if (layoutRect->getWidth() < minLayoutWidth) layoutRect->x2 = layoutRect->x1 + minLayoutWidth;
    for (const auto& child : children) child->resize();
    redraw = true;
}

} // namespace gm
