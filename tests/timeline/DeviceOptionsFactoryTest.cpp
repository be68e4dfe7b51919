// The menus of device types: their rows, order, icons and the configuration each row hands its
// action, and the new-track and change-device commands run by clicking the rows with the mouse,
// each one undo step.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ContextMenuTestSupport.h"
#include "effects/ImgElement.h"
#include "platform/LogCaptureSink.h"
#include "timeline/DeviceOptionsFactory.h"
#include "widgets/MenuItem.h"
#include "widgets/TextDrawable.h"

using namespace gm;
using namespace timelinetest;

namespace {

// Builds the device menus, compares their rows with a table of expected types, and runs their
// commands through simulated clicks. A command test makes its groups, notes the undo count and a
// short text of the state, opens a menu and lets choose() walk the pointer to the row. It then
// compares the text again, and expectOneStep() takes the change back and forth through the
// history. The history has to be set up after the groups are made, as they are the state that undo
// returns to.
std::string name(DeviceTypeId type) { return DeviceConfig::getTypeName(type); }

// One submenu of the device menu: the label of its row and the types of its inner rows from top to
// bottom.
struct FamilyRows {
    const char* label;
    std::vector<DeviceTypeId> types;
};

// The order is part of what is tested, also where the numbers do not ascend, as in 20, 22, 21. The
// "ZO Device" submenu is missing here because its rows have labels of their own and no icons, so
// the tests check it separately.
const std::vector<FamilyRows> deviceFamilies = {
    {"ZO2 Device", {10, 11, 20, 22, 21, 12, 13, 14, 15}},
    {"Tesk Device", {16, 17, 18, 19}},
    {"Kiro Poi", {501, 502, 503, 72, 136, 200, 199, 48, 80}},
    {"Kiro Hoop", {4, 5, 6, 7, 8, 9}},
};

// The custom configuration is process-wide: put it back after a test edits it.
class CustomConfigGuard {
public:
    CustomConfigGuard() : saved(DeviceConfig::getZo2CustomConfig()) {}
    // Runs also when an ASSERT leaves the test early, so an edited configuration cannot leak into
    // later tests.
    ~CustomConfigGuard() { DeviceConfig::getZo2CustomConfig() = saved; }

private:
    DeviceConfig saved;
};

class DeviceMenuTest : public ContextMenuTest {
protected:
    // Groups of the type, one image element on every lane, the first group selected and active.
    void makeGroups(std::vector<DeviceTypeId> types) {
        for (DeviceTypeId type : types) {
            TrackGroupRef group = list->addGroup();
            // Set before the lanes are walked, so that the images land on the lanes this type has.
            group->setDeviceConfig(DeviceConfig(type));
            group->setName("T" + std::to_string(type));
            for (const TrackRef& lane : group->getTracks()) {
                auto image = std::make_shared<ImgElement>();
                image->setTimes(1000, 3000);
                lane->addElement(image, false);
            }
        }
        list->relayout();
        list->layout();
        composition->show();
        // Activating also selects the group, so a change-device command has a target without
        // further set-up.
        list->activateGroup(list->getGroups(false).front(), true);
        // Comes after the groups are built, so that building them is not a step a test could undo
        // by accident.
        history.setup(list);
        drainEvents();
    }
    // Per group: type, then each lane's image as v (flipped) or - .
    std::string groupsText() const {
        // A group of type 10 with three lanes whose last image is flipped reads "10:--v". Groups
        // are separated by a space, and elements other than images add nothing.
        std::string text;
        for (const TrackGroupRef& group : list->getGroups(false)) {
            text += (text.empty() ? "" : " ") + std::to_string(group->getDeviceConfig().getType()) + ":";
            for (const TrackRef& lane : group->getTracks())
                for (const AbstractElementRef& e : lane->getElements())
                    if (auto* image = dynamic_cast<ImgElement*>(e.get())) text += image->getFlipY() ? "v" : "-";
        }
        return text;
    }
    // The type of each group, * for selected, ! for active.
    std::string selectionText() const {
        // Two groups of type 136 followed by a selected and active one of type 6 read "136 136
        // 6*!".
        std::string text;
        for (const TrackGroupRef& group : list->getGroups(false))
            text += (text.empty() ? "" : " ") + std::to_string(group->getDeviceConfig().getType()) +
                    (group->isSelected() ? "*" : "") + (group->isActive() ? "!" : "");
        return text;
    }
    void openChangeMenu() { DeviceOptionsFactory::createChangeTrackMenu(list.get())->show({100.0f, 60.0f}); }
    void openNewTrackMenu() { DeviceOptionsFactory::createNewTrackMenu(list.get())->show({100.0f, 60.0f}); }
    // Undo, redo and undo again: the states before and after the step come back exactly.
    void expectOneStep(int stepsBefore, const std::string& before, const std::string& after,
                       const std::function<std::string()>& state) {
        // Must be called after the command, with a count and a text taken before it. The count is
        // compared first, since the undo calls below move it. The show is left in its state before
        // the command.
        EXPECT_EQ(history.getUndoCount(), stepsBefore + 1);
        EXPECT_EQ(state(), after);
        undo();
        EXPECT_EQ(state(), before) << "undo";
        redo();
        EXPECT_EQ(state(), after) << "redo";
        // The second undo shows that the redo put back a complete step and not just the visible
        // result.
        undo();
        EXPECT_EQ(state(), before) << "undo again";
    }
};

} // namespace

TEST_F(DeviceMenuTest, RowsComeInTheFamilyOrderWithLedCountsAsIcons) {
    auto menu = DeviceOptionsFactory::createNewTrackMenu(list.get());
    EXPECT_EQ(labelsOf(*menu), (std::vector<std::string>{"ZO Device", "ZO2 Device", "Tesk Device", "Kiro Poi",
                                                         "Kiro Hoop", "-", name(DeviceConfig::TYPE_ZO2_CUSTOM)}));
    EXPECT_FALSE(name(DeviceConfig::TYPE_ZO2_CUSTOM).empty());
    // Row 0 is "ZO Device", rows 1 to 4 are the families of the table, row 5 is the separator and
    // row 6 the custom type.
    const auto& rows = menu->getItems();
    EXPECT_FALSE(rows[6]->hasSubmenu());
    EXPECT_EQ(rows[6]->icon, nullptr) << "the custom row is a plain row";

    ASSERT_TRUE(rows[0]->hasSubmenu());
    EXPECT_EQ(labelsOf(*rows[0]->getSubmenu()), (std::vector<std::string>{"Standard track", "A/B track"}));
    for (const auto& row : rows[0]->getSubmenu()->getItems()) EXPECT_EQ(row->icon, nullptr);

    for (size_t f = 0; f < deviceFamilies.size(); ++f) {
        const FamilyRows& family = deviceFamilies[f];
        SCOPED_TRACE(family.label);
        // The table starts at the second row, hence f + 1.
        ASSERT_TRUE(rows[f + 1]->hasSubmenu());
        const std::shared_ptr<Menu> submenu = rows[f + 1]->getSubmenu();
        // An ASSERT, because the loop below indexes the rows by the position in the table.
        ASSERT_EQ(submenu->getItems().size(), family.types.size());
        for (size_t i = 0; i < family.types.size(); ++i) {
            const DeviceTypeId type = family.types[i];
            const auto& row = submenu->getItems()[i];
            EXPECT_FALSE(name(type).empty()) << type;
            EXPECT_EQ(row->label.getText(), name(type)) << type;
            // The cast shows that the icon is drawn text; its label is then compared with the
            // resolution of the built-in configuration.
            auto* icon = dynamic_cast<TextDrawable*>(row->icon.get());
            ASSERT_NE(icon, nullptr) << type;
            EXPECT_EQ(icon->getLabel().getText(), std::to_string(DeviceConfig::getBuiltInConfig(type).getResolution()));
            EXPECT_EQ(icon->getLabel().getFontSize(), 13.0f);
        }
    }
}

TEST_F(DeviceMenuTest, EachRowHandsItsOwnConfigurationToTheAction) {
    std::vector<DeviceTypeId> chosen;
    auto menu = DeviceOptionsFactory::createDeviceMenu([&chosen](DeviceConfig config) -> std::function<void()> {
        // The configuration is captured by value, since the maker's parameter is gone by the time
        // the row is triggered.
        return [&chosen, config] { chosen.push_back(config.getType()); };
    });
    // The two rows of the "ZO Device" submenu: 1 is the standard track, 2 the A/B track.
    std::vector<DeviceTypeId> expected = {1, 2};
    for (const FamilyRows& family : deviceFamilies) expected.insert(expected.end(), family.types.begin(), family.types.end());
    expected.push_back(DeviceConfig::TYPE_ZO2_CUSTOM);

    // Triggers the rows from top to bottom, going into each submenu where it stands. The separator
    // is triggered as well, so the result is not checked for rows of the outer menu; it must add
    // nothing to the chosen types.
    for (const auto& row : menu->getItems()) {
        if (row->hasSubmenu())
            for (const auto& inner : row->getSubmenu()->getItems()) EXPECT_TRUE(inner->trigger());
        else
            row->trigger();
    }
    EXPECT_EQ(chosen, expected);
}

TEST_F(DeviceMenuTest, AddDeviceItemAppendsOneRowMadeByTheMaker) {
    auto menu = Menu::create();
    menu->addItem("First", [] {});
    int made = 0, ran = 0;
    DeviceOptionsFactory::addDeviceItem(
        menu,
        [&](DeviceConfig config) -> std::function<void()> {
            ++made;
            EXPECT_EQ(config.getType(), 72);
            return [&ran] { ++ran; };
        },
        DeviceConfig::getBuiltInConfig(72));
    EXPECT_EQ(labelsOf(*menu), (std::vector<std::string>{"First", name(72)}));
    // Checked before the trigger: the maker has run once while the row was added, and the action
    // it returned runs on the click.
    EXPECT_EQ(made, 1);
    menu->getItems().back()->trigger();
    EXPECT_EQ(ran, 1);
}

TEST_F(DeviceMenuTest, NewTrackRowAddsAnActiveGroupInOneUndoStep) {
    makeGroups({136, 136});
    const int steps = history.getUndoCount();
    const std::string before = selectionText();
    openNewTrackMenu();
    ASSERT_TRUE(choose({"Kiro Hoop", name(6)}));
    EXPECT_FALSE(Menu::isAnyMenuOpen()) << "a chosen row closes the menu";
    // The new group goes to the end and takes over both marks from the first group, which had them
    // before.
    EXPECT_EQ(selectionText(), "136 136 6*!");
    // The list also remembers the chosen type as its configuration for new tracks.
    EXPECT_EQ(list->getNewTrackConfig().getType(), 6);
    expectOneStep(steps, before, "136 136 6*!", [this] { return selectionText(); });
}

TEST_F(DeviceMenuTest, NewTrackMenuOfAnEmptyShowAddsTheFirstGroup) {
    // This test skips makeGroups() and starts from a list without groups, so the history is set up
    // here instead.
    list->init();
    history.setup(list);
    openNewTrackMenu();
    ASSERT_TRUE(choose({"ZO Device", "A/B track"}));
    EXPECT_EQ(selectionText(), "2*!");
}

TEST_F(DeviceMenuTest, CustomRowUsesTheConfigurationAsEditedAfterTheMenuWasBuilt) {
    CustomConfigGuard guard;
    makeGroups({136});
    DeviceConfig& custom = DeviceConfig::getZo2CustomConfig();
    // Worked out once, before the loop, so both rounds edit to the same resolution, 24 above the
    // starting one.
    const int edited = custom.getResolution() + 24;

    struct Case {
        const char* what;
        bool change; // change-device menu, else new-track menu
    };
    for (const Case& c : {Case{"new track", false}, Case{"change device", true}}) {
        SCOPED_TRACE(c.what);
        // Undoes the edit of the previous round. Without it the second menu would be built with
        // the edited configuration already in place, and the test could not tell a reading at the
        // click from one at the build. The reference above stays valid, as this assigns to the
        // same object.
        DeviceConfig::getZo2CustomConfig() = DeviceConfig(DeviceConfig::getReferenceConfig(DeviceConfig::TYPE_ZO2_CUSTOM));
        if (c.change) {
            // The round before left its new track active, so the first group has to be made the
            // target again.
            list->activateGroup(list->getGroups(false).front(), true);
            openChangeMenu();
        } else {
            openNewTrackMenu();
        }
        // Edited while the menu is open.
        custom.setSegments(DeviceConfig::resizeSegments(custom.getSegments(), edited));
        ASSERT_TRUE(choose({name(DeviceConfig::TYPE_ZO2_CUSTOM)}));
        // A changed device stays in its place at the front, while a new track is found at the end.
        const TrackGroupRef changed = c.change ? list->getGroups(false).front() : list->getGroups(false).back();
        EXPECT_EQ(changed->getDeviceConfig().getType(), DeviceConfig::TYPE_ZO2_CUSTOM);
        EXPECT_EQ(changed->getDeviceConfig().getResolution(), edited);
        EXPECT_EQ(list->getNewTrackConfig().getResolution(), edited);
    }
}

TEST_F(DeviceMenuTest, ChangingFrom10To11FlipsTheLastLanesPicturesOfEverySelectedGroup) {
    const DeviceConfig ten(10), eleven(11);
    ASSERT_GE(ten.getSegmentCount(), 1);
    makeGroups({10, 10, 10});
    // Groups 0 and 2 are now selected and group 1 is not, which shows that the command goes by the
    // selection and not by a range.
    list->getGroups(false)[2]->setSelected(true);
    const std::string before = groupsText();
    std::string expected;
    for (int g = 0; g < 3; ++g) {
        if (g == 1) {
            // The unselected group in the middle keeps its type and its unflipped images; the
            // spaces on both sides separate it from its neighbours.
            expected += " 10:" + std::string(size_t(ten.getSegmentCount()), '-') + " ";
            continue;
        }
        expected += "11:";
        for (int lane = 0; lane < eleven.getSegmentCount(); ++lane)
            expected += lane + 1 == eleven.getSegmentCount() ? "v" : "-";
    }
    const int steps = history.getUndoCount();
    // Opened after the groups are made, so that the counts below cover the menu command alone.
    platform::LogCaptureSink::Scope log;
    openChangeMenu();
    ASSERT_TRUE(choose({"ZO2 Device", name(11)}));
    EXPECT_EQ(groupsText(), expected) << "11 on both selected groups, only their last lane flipped";
    EXPECT_EQ(log->count("MENU CALLBACK"), 1u);
    // One entry although two groups changed: the flip is done once for the whole selection.
    EXPECT_EQ(log->count("FLIP TRACKS"), 1u);
    expectOneStep(steps, before, expected, [this] { return groupsText(); });
}

// The cases vary each side of the 10 to 11 change: the reverse direction, 11 reached from another
// type, and 10 left for other types. Neither the old type nor the new one is enough for a flip.
TEST_F(DeviceMenuTest, OtherTypeChangesFlipNothing) {
    struct Case {
        DeviceTypeId from, to;
        const char* family;
    };
    const Case cases[] = {{11, 10, "ZO2 Device"}, {136, 11, "ZO2 Device"}, {10, 12, "ZO2 Device"}, {10, 72, "Kiro Poi"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        // makeGroups() adds to what is there, so the groups of the previous case have to go first.
        list->clearGroups();
        makeGroups({c.from});
        const int steps = history.getUndoCount();
        const std::string before = groupsText();
        platform::LogCaptureSink::Scope log;
        openChangeMenu();
        ASSERT_TRUE(choose({c.family, name(c.to)}));
        // One unflipped image is expected on each lane the new type has, whatever the lane count
        // of the old type was.
        std::string expected = std::to_string(c.to) + ":" + std::string(size_t(DeviceConfig(c.to).getSegmentCount()), '-');
        EXPECT_EQ(groupsText(), expected);
        EXPECT_EQ(log->count("MENU CALLBACK"), 1u);
        EXPECT_EQ(log->count("FLIP TRACKS"), 0u);
        expectOneStep(steps, before, expected, [this] { return groupsText(); });
    }
}
