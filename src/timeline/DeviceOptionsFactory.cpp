/*
 * Builds one menu skeleton for two uses: the caller passes a maker, which is asked for an action
 * per configuration while the menu is being built, and that action runs later when its row is
 * chosen. The new-track and change-track menus differ only in the maker they pass. Their actions
 * hold a copy of the configuration and a bare pointer to the track list, so nothing is looked up
 * until the choice except the custom configuration, which is fetched afresh then.
 */
#include "timeline/DeviceOptionsFactory.h"

#include <string>
#include <utility>
#include <vector>

#include "effects/ImgElement.h"
#include "model/TrackList.h"
#include "platform/Log.h"
#include "widgets/MenuItem.h"
#include "widgets/TextDrawable.h"

namespace gm {

namespace {

struct Family {
    const char* label;
    std::vector<DeviceTypeId> types;
};

// Submenus in menu order; the ids are in the order the rows appear.
const std::vector<Family>& deviceFamilies() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<Family> families = {
        {"ZO2 Device", {10, 11, 20, 22, 21, 12, 13, 14, 15}},
        {"Tesk Device", {16, 17, 18, 19}},
        {"Kiro Poi", {501, 502, 503, 72, 136, 200, 199, 48, 80}},
        {"Kiro Hoop", {4, 5, 6, 7, 8, 9}},
    };
    return families;
}

constexpr DeviceTypeId zoStandardType = 1;
constexpr DeviceTypeId zoAbType = 2;
constexpr DeviceTypeId flipFromType = 10;
constexpr DeviceTypeId flipToType = 11;

// The custom configuration can be edited after a menu was built: read it when the row is chosen.
DeviceConfig currentConfig(const DeviceConfig& chosen) {
    // The built-in types pass through as the copy captured with the row.
    if (chosen.getType() == DeviceConfig::TYPE_ZO2_CUSTOM)
        return DeviceConfig(DeviceConfig::getBuiltInConfig(DeviceConfig::TYPE_ZO2_CUSTOM));
    return chosen;
}

// Type 10 and type 11 hold their last lane's pictures upside down to one another.
void flipLastLanes(TrackList* trackList) {
    // Each call toggles the flag, so a second call on the same selection would undo the first.
    for (const TrackGroupRef& group : trackList->getSelectedGroups()) {
        const std::vector<TrackRef>& lanes = group->getTracks();
        // Taking back() of an empty vector is undefined, so a group without lanes is passed over.
        if (lanes.empty()) continue;
        for (const AbstractElementRef& element : lanes.back()->getElements())
            if (auto* image = dynamic_cast<ImgElement*>(element.get())) image->setFlipY(!image->getFlipY());
    }
}

} // namespace

std::shared_ptr<Menu> DeviceOptionsFactory::createDeviceMenu(const ActionMaker& maker) {
    auto menu = Menu::create();

    auto zo = Menu::create();
    // These two rows, like the custom one at the end, are added directly and so get their own
    // label or name without the resolution icon that addDeviceItem sets.
    zo->addItem("Standard track", maker(DeviceConfig::getBuiltInConfig(zoStandardType)));
    zo->addItem("A/B track", maker(DeviceConfig::getBuiltInConfig(zoAbType)));
    menu->addSubmenuItem("ZO Device", zo);

    for (const Family& family : deviceFamilies()) {
        auto submenu = Menu::create();
        for (DeviceTypeId type : family.types) addDeviceItem(submenu, maker, DeviceConfig::getBuiltInConfig(type));
        menu->addSubmenuItem(family.label, submenu);
    }

    menu->addSeparator();
    const DeviceConfig custom(DeviceConfig::getBuiltInConfig(DeviceConfig::TYPE_ZO2_CUSTOM));
    menu->addItem(custom.getName(), maker(custom));
    return menu;
}

void DeviceOptionsFactory::addDeviceItem(const std::shared_ptr<Menu>& menu, const ActionMaker& maker,
                                         const DeviceConfig& config) {
    std::shared_ptr<MenuItem> row = menu->addItem(config.getName(), maker(config));
    // Right-aligned so that the counts of a column line up by their last digit.
    row->setIcon(std::make_unique<TextDrawable>(std::to_string(config.getResolution()), 0,
                                                Color(0.442f, 0.442f, 0.458f)));
}

std::shared_ptr<Menu> DeviceOptionsFactory::createNewTrackMenu(TrackList* trackList) {
    // The outer lambda runs once per row during building, the inner one on each choice.
    return createDeviceMenu([trackList](DeviceConfig config) -> Action {
        return [trackList, config] {
            trackList->addGroup(currentConfig(config));
            // Clearing the selection before activating the last group keeps formerly selected
            // groups from staying selected beside it.
            trackList->deselectAllGroups();
            // The check guards back(), which needs at least one group.
            if (!trackList->isEmpty()) trackList->getGroups(false).back()->activate();
        };
    });
}

std::shared_ptr<Menu> DeviceOptionsFactory::createChangeTrackMenu(TrackList* trackList) {
    return createDeviceMenu([trackList](DeviceConfig config) -> Action {
        return [trackList, config] {
            LW_LOG_I("MENU CALLBACK");
            if (config.getType() == DeviceConfig::TYPE_ZO2_CUSTOM) {
                trackList->setDeviceConfigOfSelected(currentConfig(config));
                return;
            }
            // The active type has to be read before the new configuration is set; afterwards it
            // could already be type 11 and the pictures would not be turned.
            if (config.getType() == flipToType && trackList->getActiveDeviceConfig().getType() == flipFromType) {
                LW_LOG_I("FLIP TRACKS");
                trackList->setDeviceConfigOfSelected(config);
                flipLastLanes(trackList);
                return;
            }
            trackList->setDeviceConfigOfSelected(config);
        };
    });
}

} // namespace gm
