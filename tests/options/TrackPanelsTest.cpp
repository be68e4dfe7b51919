// The track panel, the custom device panel and the audio panel, driven through their controls:
// whole configurations applied to the selected groups, the custom catalogue entry, and the music
// player's output, volume and mute.
#include "OptionsGuiSupport.h"

#include "core/Actions.h"
#include "core/Globals.h"
#include "widgets/MenuItem.h"
#include "effects/ImgElement.h"
#include "options/AudioOptions.h"
#include "options/TrackCustomOptions.h"
#include "options/TrackOptions.h"
#include "widgets/Accordion.h"
#include "widgets/Button.h"
#include "widgets/CheckBox.h"
#include "widgets/Fader.h"
#include "widgets/TextArrayNumeric.h"

using namespace gm;
using namespace optionstest;

namespace {

// One resolution per segment, in segment order, so that a split can be compared with a plain list
// such as {80, 40}.
std::vector<int> counts(const DeviceConfig& config) {
    std::vector<int> v;
    for (const DeviceSegment& s : config.getSegments()) v.push_back(s.resolution);
    return v;
}

// The panel's child of type C for which pick says yes, in order.
template <class C>
std::shared_ptr<C> child(const Content& panel, const std::function<bool(C&)>& pick = [](C&) { return true; }) {
    // Only direct children are looked at, and the first match in child order wins. A control
    // nested in a section has to be searched for on that section's content. The result is null
    // when nothing matches, so callers assert on it before use.
    for (const auto& c : panel.getChildren())
        if (auto typed = std::dynamic_pointer_cast<C>(c))
            if (pick(*typed)) return typed;
    return nullptr;
}
std::shared_ptr<Button> button(const Content& panel, const std::string& label) {
    // The label has to match in full. The lambda may hold the label by reference because child()
    // is done with it before this function returns.
    return child<Button>(panel, [&label](Button& b) { return b.getLabel().getText() == label; });
}

// Edits in the custom panel write into the catalogue entry, which is shared by the whole process.
// The fixture therefore copies the entry before each test and writes it back afterwards; without
// that, the 72 LEDs typed in one test would be the starting point of the next.
class TrackPanelsTest : public OptionsGuiTest {
protected:
    void SetUp() override {
        OptionsGuiTest::SetUp();
        savedCustom = DeviceConfig::getZo2CustomConfig();
    }
    void TearDown() override {
        // Put back before the base class takes its own set-up down, in the reverse order of SetUp.
        DeviceConfig::getZo2CustomConfig() = savedCustom;
        OptionsGuiTest::TearDown();
    }
    // The header clicked: the group alone is selected and active.
    void openTrack(const TrackGroupRef& group) { click(centre(group->getHandle()->getRect())); }
    // Brings the button into view and clicks its middle. The rectangle is read again for the click
    // because scrolling has moved it. A missing button ends only this helper: the calling test
    // goes on with the failure recorded.
    void press(const Content& panel, const std::string& label) {
        auto b = button(panel, label);
        ASSERT_TRUE(b) << label;
        scrollIntoView([b] { return b->getRect(); });
        click(centre(b->getRect()));
    }
    // Asks the list on each call, so checks after an edit or an undo look at the group that is
    // active at that moment.
    TrackGroupRef active() const { return list->getActiveGroup(); }

    DeviceConfig savedCustom;
};

// The typed counts are changed until they add up to the total, working from the last subtrack
// towards the first. With {50, 1, 1} and a total of 10 the sum is 42 too high; the last two
// already stand at one, so the first gives up all 42 and ends at 8.
TEST(KeepTotal, MovesLedsBetweenSubtracksAndNeverBelowOne) {
    struct Case {
        std::vector<int> typed;
        int total;
        bool done;
        std::vector<int> result;
    };
    const Case cases[] = {
        {{80, 60}, 120, true, {80, 40}},        // the excess comes off the last
        {{60, 10}, 120, true, {60, 60}},        // the missing LEDs go to the last
        {{1, 1, 100}, 100, true, {1, 1, 98}},
        {{50, 1, 1}, 10, true, {8, 1, 1}},      // from the back, each keeping one
        {{60, 60}, 120, true, {60, 60}},
        {{1, 1, 1}, 2, false, {1, 1, 1}},       // more subtracks than LEDs: left as typed
    };
    for (const Case& c : cases) {
        // keepTotal changes the list in place, so it gets a copy. The list is compared after a
        // refusal as well, where it must still hold the typed counts.
        std::vector<int> v = c.typed;
        EXPECT_EQ(TrackOptions::keepTotal(v, c.total), c.done);
        EXPECT_EQ(v, c.result);
    }
}

// Each row starts with a new group of the given type, presses one button, and expects a type and a
// lane count. The first two rows are each other's reverse, 32 to 20 and back, while adding to type
// 2 leaves both its type and its two lanes as they are.
TEST_F(TrackPanelsTest, AddAndRemoveSubtrackApplyTheTypesOfTheTable) {
    struct Case {
        int type;
        const char* label;
        int resultType;
        int lanes;
    };
    const Case cases[] = {
        {32, "Add subtrack", 20, 2}, {20, "Remove", 32, 1}, {1, "Add subtrack", 2, 2},
        {2, "Add subtrack", 2, 2},   {2, "Remove", 1, 1},   {11, "Remove", 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.label);
        TrackGroupRef group = addGroup(c.type, "T");
        frame();
        openTrack(group);
        ASSERT_EQ(currentOptionsKey, OptionsWindow::trackKey);
        press(*shown(), c.label);
        frame();
        EXPECT_EQ(active()->getDeviceConfig().getType(), c.resultType);
        EXPECT_EQ(active()->getTrackCount(), c.lanes);
        // The group opened by this row is the selected one, so it goes away here and the next
        // row's group is not measured beside it.
        list->deleteSelectedGroups();
        frame();
    }
}

TEST_F(TrackPanelsTest, ABuugengGetsAFlippedSecondLaneAndLosesItWithoutTouchingTheRest) {
    TrackGroupRef group = addGroup(10, "Buugeng");
    auto image = std::make_shared<ImgElement>();
    // Only the first lane is given a picture, so whatever the second lane holds later must have
    // come from copying.
    put(group->getFirstTrack(), image, 0, 1000);
    frame();
    openTrack(group);
    press(*shown(), "Add subtrack");
    frame();
    ASSERT_EQ(active()->getDeviceConfig().getType(), 11);
    ASSERT_EQ(active()->getTrackCount(), 2);
    // The pictures are fetched from the active group's lanes after the change. at() throws on an
    // empty lane, so a copy that lost its picture fails the test instead of reading past the end.
    auto first = std::static_pointer_cast<ImgElement>(active()->getTracks()[0]->getElements().at(0));
    auto second = std::static_pointer_cast<ImgElement>(active()->getTracks()[1]->getElements().at(0));
    EXPECT_FALSE(first->getFlipY());
    EXPECT_TRUE(second->getFlipY()) << "the copied lane's pictures hang upside down";
    press(*shown(), "Remove");
    frame();
    EXPECT_EQ(active()->getDeviceConfig().getType(), 10);
    // Removing the second lane must not carry its flip over to the lane that stays.
    EXPECT_FALSE(std::static_pointer_cast<ImgElement>(active()->getTracks()[0]->getElements().at(0))->getFlipY());
}

// Follows one group through adding a subtrack, typing a count and undoing it, then checks that a
// second group of the same shape reuses the controls.
TEST_F(TrackPanelsTest, SubtrackFieldsKeepTheTotalAndThePanelFollowsUndo) {
    TrackGroupRef group = addGroup(136, "Poi");
    const int total = DeviceConfig::getReferenceConfig(136).getResolution();
    frame();
    openTrack(group);
    auto panel = std::static_pointer_cast<TrackOptions>(shown());
    press(*panel, "Add subtrack");
    frame();
    const std::vector<int> split = counts(active()->getDeviceConfig());
    ASSERT_EQ(split.size(), 2u);
    ASSERT_EQ(split[0] + split[1], total);
    // The first whole-number field belongs to the first subtrack. Typing 20 more there has to take
    // 20 from the other: a split of 60 and 60 would become 80 and 40.
    auto field = child<TextArrayNumeric<int>>(*panel);
    ASSERT_TRUE(field);
    typeInto(*field, std::to_string(split[0] + 20));
    frame();
    EXPECT_EQ(counts(active()->getDeviceConfig()), (std::vector<int>{split[0] + 20, split[1] - 20}));

    // A single undo takes back the typed count alone. The added subtrack came from an earlier
    // step, so both entries of the split are still expected.
    undo();
    EXPECT_EQ(counts(active()->getDeviceConfig()), split) << "undone";
    EXPECT_EQ(panel->getSubtrackResolutions(), split) << "the panel follows in the next frame";

    // Another group of the same shape keeps the panel as it was built.
    const int builds = panel->getBuildCount();
    TrackGroupRef twin = addGroup(136, "Twin");
    // The twin takes over the two-subtrack configuration to have the same shape. The unchanged
    // build count then shows that the controls were kept, and the name field shows that they were
    // filled anew.
    twin->setDeviceConfig(active()->getDeviceConfig());
    frame();
    openTrack(twin);
    frame();
    EXPECT_EQ(panel->getBuildCount(), builds);
    EXPECT_EQ(panel->getNameField()->getText(), "Twin");
}

TEST_F(TrackPanelsTest, TheFpsLimitTurnsOnAt100AndOffToBlank) {
    TrackGroupRef group = addGroup(136, "Poi");
    frame();
    openTrack(group);
    auto panel = std::static_pointer_cast<TrackOptions>(shown());
    auto box = child<CheckBox>(*panel);
    ASSERT_TRUE(box);
    scrollIntoView([box] { return box->getRect(); });
    // The click goes to the square of the check box, not to the middle of the control with its
    // label.
    click(centre(box->getBox().getRect()));
    frame();
    EXPECT_EQ(active()->getDeviceConfig().getMaxColPerSec(), 100);
    EXPECT_TRUE(panel->isFpsLimit());
    EXPECT_EQ(panel->getFrameRate(), 100);
    EXPECT_EQ(panel->getFrameRateFader()->getTextField().getText(), "100");
    EXPECT_TRUE(panel->getFrameRateFader()->isEnabled());
    click(centre(box->getBox().getRect()));
    frame();
    // No limit is stored as -1 microseconds in the segment's hardware settings. The fader is
    // disabled then, and its field displays a single blank instead of a number.
    EXPECT_EQ(active()->getDeviceConfig().getSegments().front().hardware.getLimitMicroS(), -1.0);
    EXPECT_FALSE(panel->isFpsLimit());
    EXPECT_EQ(panel->getFrameRateFader()->getTextField().getDisplayLine().getText(), " ");
    EXPECT_FALSE(panel->getFrameRateFader()->isEnabled());
}

// The typed LED count has to arrive in the catalogue entry, in the active group, and in the
// configuration handed out for new custom tracks. Reset then brings the entry, the group and the
// panel to the reference configuration's count.
TEST_F(TrackPanelsTest, ACustomEditReachesTheCatalogueEntryAndResetTakesTheSettingsBack) {
    TrackGroupRef group = addGroup(DeviceConfig::TYPE_ZO2_CUSTOM, "Custom");
    frame();
    openTrack(group);
    ASSERT_EQ(currentOptionsKey, OptionsWindow::customTrackKey);
    auto panel = std::static_pointer_cast<TrackCustomOptions>(shown());
    auto leds = child<TextArrayNumeric<int>>(*panel);
    ASSERT_TRUE(leds);
    typeInto(*leds, "72");
    frame();
    EXPECT_EQ(DeviceConfig::getZo2CustomConfig().getResolution(), 72);
    EXPECT_EQ(active()->getDeviceConfig().getResolution(), 72);
    // A custom track made later starts from the entry.
    EXPECT_EQ(DeviceConfig::getBuiltInConfig(DeviceConfig::TYPE_ZO2_CUSTOM).getResolution(), 72);

    press(*panel, "Reset");
    frame();
    const DeviceConfig& user = DeviceConfig::getReferenceConfig(DeviceConfig::TYPE_ZO2_CUSTOM);
    EXPECT_EQ(DeviceConfig::getZo2CustomConfig().getResolution(), user.getResolution());
    EXPECT_EQ(DeviceConfig::getZo2CustomConfig().getMaxColPerSec(), 100);
    EXPECT_EQ(active()->getDeviceConfig().getResolution(), user.getResolution());
    EXPECT_EQ(panel->getLedCount(), user.getResolution());

    // Another type hands back to the track panel within a frame.
    TrackGroupRef poi = addGroup(136, "Poi");
    frame();
    // The group is made active without a click on its header, so the change of panel has to come
    // out of the frame that follows.
    list->deselectAllGroups();
    poi->activate();
    frame();
    EXPECT_EQ(currentOptionsKey, OptionsWindow::trackKey);
}

TEST_F(TrackPanelsTest, AnOpenPreviewSectionStaysOpenWhenTheSubtracksRebuildThePanel) {
    TrackGroupRef group = addGroup(DeviceConfig::TYPE_ZO2_CUSTOM, "Custom");
    frame();
    openTrack(group);
    auto panel = std::static_pointer_cast<TrackCustomOptions>(shown());
    auto section = panel->getPreviewSection();
    scrollIntoView([section] { return section->getHeaderRect(); });
    click(centre(section->getHeaderRect()));
    ASSERT_TRUE(section->isOpen());
    const int builds = panel->getBuildCount();
    const int before = active()->getTrackCount();
    press(*panel, "Add subtrack");
    frame();
    EXPECT_EQ(active()->getTrackCount(), before + 1);
    // Asserted because the last check means something only after a rebuild: a section that was
    // never replaced would be open anyway.
    ASSERT_GT(panel->getBuildCount(), builds);
    ASSERT_NE(panel->getPreviewSection(), section) << "rebuilt";
    EXPECT_TRUE(panel->getPreviewSection()->isOpen());

    // A field inside the section edits the entry too.
    auto density = child<TextArrayNumeric<float>>(*panel->getPreviewSection()->getContent());
    // The field lies in the section's content, which child() does not reach from the panel itself.
    // Asking for float passes over the whole-number fields.
    ASSERT_TRUE(density);
    typeInto(*density, "120");
    EXPECT_FLOAT_EQ(DeviceConfig::getZo2CustomConfig().getLedDensity(), 120.0f);
    EXPECT_FLOAT_EQ(active()->getDeviceConfig().getLedDensity(), 120.0f);
}

TEST_F(TrackPanelsTest, TheAudioPanelReachesTheMusicRowAndThePlayer) {
    click(centre(timeline()->getMusicRect()) + glm::vec2(0.0f, 5.0f));
    ASSERT_EQ(currentOptionsKey, OptionsWindow::audioKey);
    auto panel = std::static_pointer_cast<AudioOptions>(shown());
    EXPECT_EQ(panel->getFileName(), "No audio file");

    // The buttons post the codes the music row takes in its update.
    auto load = button(*panel, "Load Audio");
    // The mouse steps are sent singly and the code is counted before another frame runs, since the
    // music row would take it from the queue in that frame.
    move(centre(load->getRect()));
    down(centre(load->getRect()));
    up(centre(load->getRect()));
    EXPECT_EQ(timelinetest::countEvents(EventCode::loadMusic), 1);
    // The load request is thrown away so that the music row does not act on it below. The removal
    // request is left in the queue for the row to take.
    timelinetest::drainEvents();
    auto unload = button(*panel, "Unload Audio");
    move(centre(unload->getRect()));
    down(centre(unload->getRect()));
    up(centre(unload->getRect()));
    EXPECT_EQ(timelinetest::countEvents(EventCode::removeMusic), 1);
    frame();
    EXPECT_EQ(timelinetest::countEvents(EventCode::removeMusic), 0) << "taken by the music row";

    ASSERT_TRUE(waveform->getGain());
    typeInto(panel->getVolumeFader()->getTextField(), "40");
    // The fader counts in percent and the gain runs from 0 to 1, so 40 becomes 0.4.
    EXPECT_FLOAT_EQ(waveform->getGain()->getValue(), 0.4f);
    auto mute = panel->getMuteBox();
    scrollIntoView([mute] { return mute->getRect(); });
    click(centre(mute->getBox().getRect()));
    EXPECT_FLOAT_EQ(waveform->getGain()->getValue(), 0.0f);
    // A volume typed while muted is kept for later: the gain stays 0 now, and unmuting brings 0.7,
    // not the earlier 0.4.
    typeInto(panel->getVolumeFader()->getTextField(), "70");
    EXPECT_FLOAT_EQ(waveform->getGain()->getValue(), 0.0f) << "nothing audible while muted";
    click(centre(mute->getBox().getRect()));
    EXPECT_FLOAT_EQ(waveform->getGain()->getValue(), 0.7f);

    // The selector lists the player's outputs: a long name is cut in the menu, whole on the bar.
    Waveform::OptionsOutput device;
    device.name = "A very long output device name!";
    device.key = "dev";
    device.sampleRate = 44100;
    device.useSystemSetup = false;
    waveform->outputs.push_back(device);
    // The device was added straight to the player's list, so the panel has to set its components
    // again before the selector knows it.
    panel->setComponents();
    const auto& labels = panel->getOutputSelector()->getLabels();
    ASSERT_EQ(labels.count(device), 1u);
    EXPECT_EQ(labels.at(device), "A very long output device name!");
    const auto& rows = panel->getOutputSelector()->getList()->getItems();
    // The menu has one row more than the player has outputs, and the device added last is in the
    // last row. Its 31 characters are cut to the first 22 with three dots after them.
    ASSERT_EQ(rows.size(), waveform->outputs.size() + 1);
    EXPECT_EQ(rows.back()->label.getText(), "A very long output dev...");
}

} // namespace
