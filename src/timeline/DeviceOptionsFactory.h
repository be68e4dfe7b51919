#pragma once
// The popup menus of device types: one row per built-in configuration, grouped by device family,
// with the custom configuration last. The new-track menu adds a group of the chosen type, the
// change-track menu gives the selected groups the chosen type. Used by the composition's context
// menus, the tool bar's "New track" drop-down and the track option panels. Stateless. Main thread.
#include <functional>
#include <memory>

#include "model/DeviceConfig.h"
#include "widgets/Menu.h"

namespace gm {

class TrackList;

class DeviceOptionsFactory {
public:
    using Action = std::function<void()>;
    // Makes the action of the row of one configuration; the action keeps its own copy.
    using ActionMaker = std::function<Action(DeviceConfig)>;

    DeviceOptionsFactory() = delete;

    static std::shared_ptr<Menu> createDeviceMenu(const ActionMaker& maker);
    // A row labelled with the type's name, its LED count as the icon.
    static void addDeviceItem(const std::shared_ptr<Menu>& menu, const ActionMaker& maker, const DeviceConfig& config);
    // The list must outlive the menu.
    static std::shared_ptr<Menu> createNewTrackMenu(TrackList* trackList);
    static std::shared_ptr<Menu> createChangeTrackMenu(TrackList* trackList);
};

} // namespace gm
