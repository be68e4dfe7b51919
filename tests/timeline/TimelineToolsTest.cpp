// The tool bar above the timeline in its own window, driven as the application's root drives it:
// the open menu first, then the window; frames updated (the window, then the undo history) and
// drawn into a frame buffer that is read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../dialogs/TestAppWindow.h"
#include "TimelineTestSupport.h"
#include "UiGlTest.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Focusable.h"
#include "core/Globals.h"
#include "core/Palette.h"
#include "model/History.h"
#include "model/TimeControl.h"
#include "platform/KeyCodes.h"
#include "timeline/PlayBankButton.h"
#include "timeline/TimelineTools.h"
#include "ui/SimpleWindow.h"
#include "widgets/CheckBox.h"
#include "widgets/MenuItem.h"
#include "widgets/SimpleText.h"
#include "widgets/TextDrawable.h"

using namespace gm;
using namespace timelinetest;

namespace {

// The bar does not start at the window's origin, so a control placed without regard to the bar's
// own position would fail the checks.
constexpr float barLeft = 20.0f;
constexpr float barTop = 100.0f;
constexpr float barHeight = 27.0f;

// Holds a bar over an empty show together with an undo history on the same list. Input goes
// through moveTo, click and keyPress; what it changes shows in the globals, the event queue or the
// elements, often only after frames(), because the bar does part of its work in its update.
class TimelineToolsTest : public lwtest::UiGlTest {
protected:
    void SetUp() override {
        lwtest::UiGlTest::SetUp();
        resetTimelineGlobals();
        // Focus and the open menu are static, so a test that ended in the middle of typing or with
        // a menu open would otherwise affect this one.
        Focusable::focusedId = -1;
        Menu::closeOpenMenu();
        currentBank = 0;
        brightnessLevel = 5;
        realtimePreview = 2;
        repeatShow = false;
        showDevicesAvailable = false;
        list = std::make_shared<TrackList>();
        // The history has to watch the same list that the bar edits, or the undo counts would mean
        // nothing.
        history = std::make_shared<History>();
        history->setup(list);
        window = std::make_shared<SimpleWindow>(rect);
        tools = std::make_shared<TimelineTools>(window->getContentRect(), window->getViewRect(), list);
        window->addContent(tools);
        // One frame lets the controls take over the values set above before a test reads them.
        frames(1);
    }
    void TearDown() override {
        Menu::closeOpenMenu();
        // The window and the bar are released before the history and the list they work with, and
        // the base class is torn down last.
        window.reset();
        tools.reset();
        history.reset();
        list.reset();
        showDevicesAvailable = false;
        currentBank = 0;
        brightnessLevel = 5;
        realtimePreview = 2;
        resetTimelineGlobals();
        lwtest::UiGlTest::TearDown();
    }

    // The application's frame: the user interface, then the undo history.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            // Asked for anew in each round, since an update may open or close the menu.
            if (auto menu = Menu::getOpenMenu()) menu->update();
            window->update();
            history->update();
        }
    }
    void moveTo(float x, float y) {
        platform::MouseEvent e = mouse(x, y);
        if (auto menu = Menu::getOpenMenu()) menu->mouseMove(e);
        window->mouseMove(e);
    }
    // A whole click: move, press, release. The open menu is looked up again for each event,
    // because the press can open or close one; the window gets the event in either case.
    void click(float x, float y) {
        moveTo(x, y);
        platform::MouseEvent down = press(x, y);
        if (auto menu = Menu::getOpenMenu()) menu->mouseDown(down);
        window->mouseDown(down);
        platform::MouseEvent up = release(x, y);
        if (auto menu = Menu::getOpenMenu()) menu->mouseUp(up);
        window->mouseUp(up);
        // Tells the history about the input at once; the frames that follow then turn it into undo
        // steps.
        history->noteChanges();
    }
    void clickCentre(const Rectf& r) { click((r.x1 + r.x2) * 0.5f, (r.y1 + r.y2) * 0.5f); }
    // With character 0, key() fills in the code itself for letters. The key-up goes to the window
    // only.
    void keyPress(int code, unsigned modifiers = 0, uint32_t character = 0) {
        platform::KeyEvent e = key(code, modifiers, character);
        if (auto menu = Menu::getOpenMenu()) menu->keyDown(e);
        window->keyDown(e);
        platform::KeyEvent up = key(code, modifiers, character);
        window->keyUp(up);
        history->noteChanges();
    }
    // Clicks into the field, selects its text, types the time and ends with Return.
    void typeInto(TextArray& field, const std::string& text) {
        clickCentre(field.getBoxScreenRect());
        // Selecting everything first makes the typed text replace the old time and not add to it.
        keyPress('a', platform::Mod::Cmd);
        for (char c : text) keyPress(c, 0, uint32_t(c));
        keyPress(platform::Key::Return);
    }
    // Draws without updating, so a test has to run frames() first if the picture is to show a
    // change.
    platform::Surface8u shot() {
        return screen.frame([&] {
            window->draw();
            if (auto menu = Menu::getOpenMenu()) menu->draw();
        });
    }
    // In the order of the placements table, whose positions the tests use as indices: 2 is Play,
    // 16 is Zoom in.
    const std::vector<std::shared_ptr<UiComponent>>& controls() const { return tools->getChildren(); }
    std::vector<AbstractElementRef> lane(size_t i) { return list->getTracks(false)[i]->getElements(); }
    // Two lanes: lane 0 holds 1000-3000 and 8000-11000, lane 1 holds 2000-2500.
    void twoLanes() {
        TrackGroupRef group = list->addGroup();
        // Two copies of one segment give the group two lanes.
        std::vector<DeviceSegment> segments(2, DeviceConfig(136).getSegments().front());
        group->setDeviceConfig(DeviceConfig(segments, 136));
        group->getTracks()[0]->addElement(solid(1000, 3000), false);
        group->getTracks()[0]->addElement(solid(8000, 11000), false);
        group->getTracks()[1]->addElement(solid(2000, 2500), false);
        list->relayout();
        // New elements come selected, as placed ones do.
        list->deselectAllElements();
        frames(1);
        // Forgets the steps that built the show, so that an undo cannot take the lanes away.
        history->reset();
    }
    // The first element of lane 0 as main element, with the element of lane 1.
    void selectFirstAndSecondLane() {
        // The order matters: selectElement makes the main element, and setSelected then adds the
        // second one beside it.
        list->selectElement(lane(0)[0]);
        lane(1)[0]->setSelected(true);
    }
    std::string barText(const Dropdown& d) const { return d.getButtonRow()->label.getText(); }
    Rectf rowRect(const Dropdown& d, size_t i) const { return d.getList()->getItems()[i]->rect; }

    // From x 20 to 1300 and y 100 to 127, inside the 1400 x 300 screen, which leaves room below
    // for open menus.
    Rectf rect{barLeft, barTop, barLeft + 1280.0f, barTop + barHeight};
    lwtest::TestAppWindow app{1400, 300};
    lwtest::Screen screen{1400, 300};
    std::shared_ptr<TrackList> list;
    std::shared_ptr<History> history;
    std::shared_ptr<SimpleWindow> window;
    std::shared_ptr<TimelineTools> tools;
};

// The offset runs from the bar's left edge to the control's left edge or, with fromRight, from the
// right edge of the layout to the control's right edge.
struct Placement {
    const char* control;
    bool fromRight;
    float offset;
    // 0: the control fits its contents; only its placed edge and height are fixed.
    float width;
    float height;
};

// The controls in the order of the bar's children.
const Placement placements[] = {
    {"New track", false, 0, 0, 20},      {"Current time", false, 100, 80, 18}, {"Play", false, 200, 20, 20},
    {"Pause", false, 230, 20, 20},       {"Stop", false, 260, 20, 20},         {"Start time", false, 300, 66, 18},
    {"Duration", false, 370, 66, 18},    {"Run show", false, 456, 20, 20},     {"Bank", false, 478, 0, 20},
    {"Brightness", false, 516, 0, 20},   {"Seq. repeat", true, 250, 0, 16},    {"Realtime:", true, 184, 0, 0},
    {"Realtime switch", true, 160, 16, 16}, {"Undo", true, 120, 20, 20},       {"Redo", true, 90, 20, 20},
    {"Zoom out", true, 50, 20, 20},      {"Zoom in", true, 20, 20, 20},
};

} // namespace

// The controls at the right hang on the layout's right edge, which lies at least 940 px from the
// left. For a bar of 1280 px that edge is at x 1300; for one of 700 px it is at 960 and not at
// 720, so the controls do not slide over each other.
TEST_F(TimelineToolsTest, ControlsSitAtTheirOffsetsAndNarrowBarsKeepA940PixelLayout) {
    for (const float width : {1280.0f, 700.0f}) {
        SCOPED_TRACE(width);
        window->setRect(Rectf(barLeft, barTop, barLeft + width, barTop + barHeight));
        const float layoutRight = barLeft + std::max(width, 940.0f);
        EXPECT_EQ(tools->getLayoutRect().x2, layoutRight);
        ASSERT_EQ(controls().size(), std::size(placements));
        for (size_t i = 0; i < std::size(placements); ++i) {
            const Placement& p = placements[i];
            SCOPED_TRACE(p.control);
            const Rectf r = controls()[i]->getRect();
            if (p.fromRight)
                EXPECT_FLOAT_EQ(r.x2, layoutRight - p.offset);
            else
                EXPECT_FLOAT_EQ(r.x1, barLeft + p.offset);
            if (p.width > 0) { EXPECT_FLOAT_EQ(r.getWidth(), p.width); }
            // For a control 20 px high this gives 100 + 3.5, taken down to 103; for one 18 px high
            // 100 + 4.5, taken down to 104.
            if (p.height > 0) {
                EXPECT_FLOAT_EQ(r.getHeight(), p.height);
                // Centred vertically, taken down to a whole pixel.
                EXPECT_FLOAT_EQ(r.y1, std::floor(barTop + (barHeight - p.height) / 2));
            }
        }
    }
    // "Realtime:" sits 1 px above the centre line.
    const auto& label = dynamic_cast<const SimpleText&>(*controls()[11]);
    EXPECT_FLOAT_EQ(label.getRect().y1, barTop + (barHeight - label.getLineHeight()) / 2 - 1);

    // At 700 px Zoom in spans 900-920 from the bar's left edge, past the window: clipped away.
    const UiComponent& zoomIn = *controls()[16];
    EXPECT_FLOAT_EQ(zoomIn.getRect().x1 - barLeft, 900);
    EXPECT_FLOAT_EQ(zoomIn.getRect().x2 - barLeft, 920);
    EXPECT_FALSE(zoomIn.isVisible());
    // Brightness starts 516 px from the left and so still lies within the 700 px.
    EXPECT_TRUE(controls()[9]->isVisible());

    // Nothing of the zoom button reaches the screen right of the window.
    for (int i = 0; i < 3; ++i) click(float(barLeft + 910), barTop + 13);
    EXPECT_EQ(countEvents(EventCode::zoomIn), 0);
    frames(1);
    const platform::Surface8u frame = shot();
    // The window ends at x 720 and the point tested is x 930, where only the cleared background
    // may show.
    EXPECT_TRUE(lwtest::pixelNear(frame, int(barLeft + 910), int(barTop + 13), {0, 0, 0, 255}));
}

TEST_F(TimelineToolsTest, EachButtonPostsItsCodeWhenClicked) {
    // The button at index 7 is disabled without a device and would post nothing. The frame lets it
    // take over the value, and the queue is emptied so that only the clicks count.
    showDevicesAvailable = true;
    frames(1);
    drainEvents();
    const struct {
        size_t control;
        int code;
    } buttons[] = {{2, EventCode::play}, {3, EventCode::pause}, {4, EventCode::stopToStartMark},
                   {7, EventCode::realtimeDevices}, {13, EventCode::undo}, {14, EventCode::redo},
                   {15, EventCode::zoomOut}, {16, EventCode::zoomIn}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.code);
        clickCentre(controls()[b.control]->getRect());
        // Compares the whole queue, so a code posted twice or a second code beside the right one
        // fails as well.
        EXPECT_EQ(eventQueue.getCodes(), std::vector<int>{b.code});
        drainEvents();
    }
}

TEST_F(TimelineToolsTest, TheCurrentTimeFieldShowsThePlayCursorAndATypedTimeSeeks) {
    auto& field = dynamic_cast<TextArrayTime&>(*controls()[1]);
    // The clock reads this variable, so time passes only where the test adds to it.
    double now = 100.0;
    TimeControl clock([&] { return now; });
    clock.setup(nullptr, nullptr, [] {});
    // Ten minutes, well past each time used here, so that playback does not reach the end mark.
    endMark = 600000;
    timeCursor = 61250;
    frames(1);
    EXPECT_EQ(field.getText(), "01:01.250");

    // Playing: the clock moves the cursor every frame, and a typed time is where it goes on from.
    for (bool play : {false, true}) {
        SCOPED_TRACE(play ? "playing" : "stopped");
        if (play) {
            postEvent(EventCode::play);
            // The first update takes the play code and starts from the present time; the second, 2
            // s later, moves the cursor from 7500 to 9500.
            clock.update();
            now += 2.0;
            clock.update();
            ASSERT_EQ(timeCursor, 9500);
        }
        frames(1);
        ASSERT_EQ(field.getText(), play ? "00:09.500" : "01:01.250");
        typeInto(field, "00:30.000");
        // A quarter of a second after typing: the stopped cursor stays at 30000, the playing one
        // goes on to 30250.
        now += 0.25;
        clock.update();
        frames(1);
        EXPECT_EQ(timeCursor, play ? 30250 : 30000);
        EXPECT_EQ(field.getText(), play ? "00:30.250" : "00:30.000");
        // The place from which the second round, with playback, starts.
        timeCursor = 7500;
        frames(1);
    }
    playing = false;
    drainEvents();
}

TEST_F(TimelineToolsTest, TheSelectionFieldsFollowTheSelectionAndTypedTimesEditIt) {
    twoLanes();
    auto& start = *tools->getStartField();
    auto& duration = *tools->getDurationField();

    // Nothing selected: both show 0, and a typed start time moves nothing.
    EXPECT_EQ(start.getText(), "00:00.000");
    EXPECT_EQ(duration.getText(), "00:00.000");
    typeInto(start, "00:05.000");
    // Two frames, so that a field that wrongly kept the typed time would have had the chance to
    // apply it.
    frames(2);
    EXPECT_EQ(spans(lane(0)), "1000-3000 8000-11000");
    EXPECT_EQ(spans(lane(1)), "2000-2500");
    EXPECT_EQ(start.getText(), "00:00.000");

    // The selection's start and the main element's duration.
    selectFirstAndSecondLane();
    frames(1);
    // The start is the earliest of the selection, 1000 out of 1000 and 2000. The duration is not a
    // span over both elements but that of the main one, 3000 - 1000.
    EXPECT_EQ(tools->getStartTimeValue(), 1000);
    EXPECT_EQ(tools->getDurationValue(), 2000);
    EXPECT_EQ(duration.getText(), "00:02.000");

    // A typed start time moves the selection as one block.
    typeInto(start, "00:04.000");
    frames(1);
    EXPECT_EQ(spans(lane(0)), "4000-6000 8000-11000");
    EXPECT_EQ(spans(lane(1)), "5000-5500");
    frames(2);
    EXPECT_EQ(tools->getStartTimeValue(), 4000);

    // Typing the duration shown and Enter gives every selected element that duration.
    typeInto(duration, "00:02.000");
    frames(1);
    EXPECT_EQ(spans(lane(0)), "4000-6000 8000-11000");
    EXPECT_EQ(spans(lane(1)), "5000-7000");
    frames(2);
    EXPECT_EQ(tools->getDurationValue(), 2000);
}

// Typing and a new selection meet before the bar has updated, and the two fields settle it
// differently. The duration is applied to what is selected by then, while the typed start is
// dropped in favour of the new selection's start.
TEST_F(TimelineToolsTest, InOneFrameATypedDurationWinsOverTheSelectionButTheSelectionWinsTheStart) {
    twoLanes();
    selectFirstAndSecondLane();
    frames(1);
    auto& start = *tools->getStartField();
    auto& duration = *tools->getDurationField();

    // The duration is typed and, before the next frame, the selection becomes 8000-11000.
    clickCentre(duration.getBoxScreenRect());
    keyPress('a', platform::Mod::Cmd);
    for (char c : std::string("00:00.700")) keyPress(c, 0, uint32_t(c));
    // Tab ends the input like Return does. No frame may run between here and the new selection, or
    // the duration would go to the old one.
    keyPress(platform::Key::Tab);
    list->deselectAllElements();
    list->selectElement(lane(0)[1]);
    frames(1);
    // Only the element selected last is cut to 700 ms; the two selected while typing keep their
    // lengths.
    EXPECT_EQ(spans(lane(0)), "1000-3000 8000-8700");
    EXPECT_EQ(spans(lane(1)), "2000-2500");
    EXPECT_EQ(tools->getDurationValue(), 700);

    // The same for the start time: the new selection's start replaces the typed one.
    Focusable::focusedId = -1;
    clickCentre(start.getBoxScreenRect());
    keyPress('a', platform::Mod::Cmd);
    for (char c : std::string("00:30.000")) keyPress(c, 0, uint32_t(c));
    keyPress(platform::Key::Tab);
    list->deselectAllElements();
    list->selectElement(lane(1)[0]);
    frames(1);
    // The field shows 2000, the start of the new selection, and the typed 30000 moves neither this
    // element nor another.
    EXPECT_EQ(tools->getStartTimeValue(), 2000);
    EXPECT_EQ(spans(lane(0)), "1000-3000 8000-8700");
    EXPECT_EQ(spans(lane(1)), "2000-2500");
}

TEST_F(TimelineToolsTest, EachTypedStartOrDurationIsOneUndoStep) {
    twoLanes();
    list->selectElement(lane(0)[0]);
    frames(1);
    // Compared with this count and not with fixed numbers, so that steps made earlier do not
    // matter.
    const int before = history->getUndoCount();

    typeInto(*tools->getStartField(), "00:04.000");
    // The steps are made in the frames, so the count is read only after them.
    frames(2);
    EXPECT_EQ(history->getUndoCount(), before + 1);
    typeInto(*tools->getDurationField(), "00:01.500");
    frames(2);
    EXPECT_EQ(history->getUndoCount(), before + 2);
    EXPECT_EQ(spans(lane(0)), "4000-5500 8000-11000");

    // Only a request: the frames carry it out. Three of them also give the fields time to follow
    // the restored times, and a field that then applied itself again would raise the count checked
    // at the end.
    history->requestUndo();
    frames(3);
    EXPECT_EQ(spans(lane(0)), "4000-6000 8000-11000");
    history->requestUndo();
    frames(3);
    EXPECT_EQ(spans(lane(0)), "1000-3000 8000-11000");
    EXPECT_EQ(spans(lane(1)), "2000-2500");
    // Undoing does not make the fields apply themselves again.
    EXPECT_EQ(history->getUndoCount(), before);
}

TEST_F(TimelineToolsTest, TheDeviceControlsFollowWhetherADeviceCanPlay) {
    auto button = tools->getPlayBankButton();
    auto bank = tools->getBankCombobox();
    const Rectf ring = button->getRect();
    // One pixel inside the left edge at half height, where the sample hits the ring and not the
    // disc within it.
    const int ringX = int(ring.x1) + 1, ringY = int((ring.y1 + ring.y2) / 2);
    auto ringColour = [&] {
        // Takes the mouse off the bar, since a hovered button may be drawn in another colour.
        moveTo(barLeft + 5, barTop + 300);
        frames(1);
        return shot();
    };

    // Until the first change of the devices value only the button starts disabled.
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(bank->isEnabled());
    EXPECT_TRUE(lwtest::pixelNear(ringColour(), ringX, ringY, lwtest::toRgba(ColorA(colGreyLight, 1)), 3));
    // A click on the disabled button must leave the queue empty.
    clickCentre(ring);
    EXPECT_EQ(eventQueue.size(), 0u);

    showDevicesAvailable = true;
    frames(1);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(bank->isEnabled());
    EXPECT_TRUE(lwtest::pixelNear(ringColour(), ringX, ringY, lwtest::toRgba(ColorA(colNeonPink, 1)), 3));
    clickCentre(ring);
    EXPECT_EQ(countEvents(EventCode::realtimeDevices), 1);
    drainEvents();

    // The way back counts as a change too, and now the drop-down is disabled along with the
    // button, unlike at the start.
    showDevicesAvailable = false;
    frames(1);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(bank->isEnabled());
    EXPECT_TRUE(lwtest::pixelNear(ringColour(), ringX, ringY, lwtest::toRgba(ColorA(colGreyLight, 1)), 3));
    // A disabled drop-down does not open.
    clickCentre(bank->getRect());
    EXPECT_FALSE(Menu::isAnyMenuOpen());
    EXPECT_EQ(eventQueue.size(), 0u);
}

// The banks count from 0 inside and from 1 on the screen: the row at index 2 reads "Bank 3", sets
// currentBank to 2 and leaves "3" on the closed bar.
TEST_F(TimelineToolsTest, ChoosingBank3RingsTheButtonGreenAndTheDropDownShows3) {
    showDevicesAvailable = true;
    frames(1);
    auto bank = tools->getBankCombobox();
    EXPECT_EQ(barText(*bank), "1");
    // The rows: a dot in the bank's colour before "Bank 1" to "Bank 4".
    const auto& rows = bank->getList()->getItems();
    ASSERT_EQ(rows.size(), 4u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->label.getText(), "Bank " + std::to_string(i + 1));
        ASSERT_NE(rows[i]->icon, nullptr);
        // The dots and the ring of the button are to use the same colours, so the rows are
        // compared with the button's own table.
        EXPECT_EQ(rows[i]->icon->getColor(), PlayBankButton::bankColors[i]);
    }

    clickCentre(bank->getRect());
    ASSERT_TRUE(Menu::isAnyMenuOpen());
    clickCentre(rowRect(*bank, 2));
    EXPECT_FALSE(Menu::isAnyMenuOpen());
    EXPECT_EQ(currentBank, 2);
    // The mouse leaves the bar so that no hover colour gets into the samples, and the frame lets
    // the button take over the new bank.
    moveTo(barLeft + 5, barTop + 300);
    frames(1);
    EXPECT_EQ(barText(*bank), "3");
    const Rectf ring = tools->getPlayBankButton()->getRect();
    const platform::Surface8u frame = shot();
    EXPECT_TRUE(lwtest::pixelNear(frame, int(ring.x1) + 1, int((ring.y1 + ring.y2) / 2),
                                  lwtest::toRgba(ColorA(0.1f, 0.9f, 0.11f, 1)), 3));
    // Inside the ring the idle disc is black.
    EXPECT_TRUE(lwtest::pixelNear(frame, int((ring.x1 + ring.x2) / 2), int(ring.y1) + 3, {0, 0, 0, 255}, 3));

    // A bank set elsewhere (a loaded project) shows too.
    currentBank = 3;
    frames(1);
    EXPECT_EQ(barText(*bank), "4");
}

// The rows run from bright to dark while the values fall from 5 to 0, so a row's index is not its
// value: the row at index 1, "Brighter", sets 4.
TEST_F(TimelineToolsTest, BrightnessRowsShowTheirShareAndTheBarTheChosenOne) {
    auto brightness = tools->getBrightnessCombobox();
    EXPECT_EQ(barText(*brightness), "  100%");
    const struct {
        const char* name;
        const char* share;
        int value;
        const char* closed;
    } rows[] = {{"Brightest", "100%", 5, "  100%"}, {"Brighter", "80%", 4, "  80%"}, {"Bright", "60%", 3, "  60%"},
                {"Dark", "40%", 2, "  40%"},        {"Darker", "20%", 1, "  20%"},   {"Darkest", "10%", 0, "  10%"}};
    ASSERT_EQ(brightness->getList()->getItems().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const auto& row = brightness->getList()->getItems()[i];
        EXPECT_EQ(row->label.getText(), rows[i].name);
        // The share is a drawn text in the place of the row's icon, so it is not part of the row's
        // label.
        auto* share = dynamic_cast<TextDrawable*>(row->icon.get());
        ASSERT_NE(share, nullptr);
        EXPECT_EQ(share->getLabel().getText(), rows[i].share);
        EXPECT_EQ(share->getColor(), colGrey30);
        EXPECT_EQ(share->getHoverColor(), colWhite);

        // The menu closes with each choice and has to be opened again for the next row.
        clickCentre(brightness->getRect());
        ASSERT_TRUE(Menu::isAnyMenuOpen());
        clickCentre(rowRect(*brightness, i));
        frames(1);
        EXPECT_EQ(brightnessLevel, rows[i].value);
        EXPECT_EQ(barText(*brightness), rows[i].closed);
    }
    EXPECT_NE(brightness->getButtonRow()->icon, nullptr);
}

// The value goes from 0 to 1 to 2 and back to 0 with each click. Only face 0 is dark; the pixels
// tell it from the other two, and the value tells those two apart.
TEST_F(TimelineToolsTest, TheRealtimeSwitchStepsThroughItsThreeFaces) {
    realtimePreview = 0;
    frames(1);
    // Read through the image's own rectangle, since the picture need not fill the whole control.
    const Rectf face = dynamic_cast<const ImgButton&>(*controls()[12]).getImageScreenRect();
    // The brightest pixel of the face, with the mouse away from the switch.
    auto brightest = [&] {
        moveTo(barLeft + 5, barTop + 300);
        frames(1);
        const platform::Surface8u frame = shot();
        int best = 0;
        for (int y = int(face.y1); y < int(face.y2); ++y)
            for (int x = int(face.x1); x < int(face.x2); ++x) best = std::max(best, lwtest::pixelAt(frame, x, y).r);
        return best;
    };
    EXPECT_LT(brightest(), 40);
    // The switch starts at 0, so the third click has to wrap round from 2.
    for (const int expected : {1, 2, 0}) {
        clickCentre(controls()[12]->getRect());
        EXPECT_EQ(realtimePreview, expected);
        if (expected == 0)
            EXPECT_LT(brightest(), 40);
        else
            EXPECT_GT(brightest(), 200);
    }
}

TEST_F(TimelineToolsTest, SequenceRepeatFlipsOnAClick) {
    const auto& box = dynamic_cast<const CheckBox&>(*controls()[10]);
    // Aims at the box itself: the control also holds its label, and its centre could lie on that.
    clickCentre(box.getBox().getRect());
    EXPECT_TRUE(repeatShow);
    clickCentre(box.getBox().getRect());
    EXPECT_FALSE(repeatShow);
}

// The shortcut only posts a code, and the bar opens the menu on its next frame. Code and click
// lead to the same menu object, so the rows read after the first way serve for the second too.
TEST_F(TimelineToolsTest, CodeOfTheNewTrackShortcutOpensTheMenuBelowTheButtonWhoseRowsAddGroups) {
    auto dropdown = tools->getNewTrackDropdown();
    postEvent(EventCode::openNewTrackMenu);
    frames(1);
    // Already taken by the bar; if it were still queued, the menu would open again on a later
    // frame.
    EXPECT_FALSE(consumeEvent(EventCode::openNewTrackMenu));
    ASSERT_TRUE(Menu::isAnyMenuOpen());
    const std::shared_ptr<Menu> menu = dropdown->getList();
    EXPECT_EQ(menu->getRect().x1, dropdown->getRect().x1);
    // The menu overlaps the button by one pixel: the button ends at y 123 and the menu starts at
    // 122.
    EXPECT_EQ(menu->getRect().y1, dropdown->getRect().y2 - 1);

    // "ZO Device" opens its rows to the side; "Standard track" adds a group of that type.
    const auto& rows = menu->getItems();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front()->label.getText(), "ZO Device");
    const Rectf zo = rows.front()->rect;
    // Moving over the row is enough to open its submenu; the frame after it lets that happen
    // without a click.
    moveTo((zo.x1 + zo.x2) / 2, (zo.y1 + zo.y2) / 2);
    frames(1);
    const std::shared_ptr<Menu> zoRows = rows.front()->getSubmenu();
    ASSERT_TRUE(zoRows);
    ASSERT_TRUE(menu->hasOpenSubmenu());
    EXPECT_EQ(zoRows->getItems().front()->label.getText(), "Standard track");
    clickCentre(zoRows->getItems().front()->rect);
    // A choice in the submenu closes the whole menu, not just the submenu.
    EXPECT_FALSE(Menu::isAnyMenuOpen());
    EXPECT_EQ(list->getGroupCount(true), 1);

    // Clicking the button opens the same menu; the last row, the custom type, adds another.
    clickCentre(dropdown->getRect());
    ASSERT_TRUE(Menu::isAnyMenuOpen());
    clickCentre(menu->getItems().back()->rect);
    EXPECT_EQ(list->getGroupCount(true), 2);
}
