#pragma once
// The controls the track panel and the custom device panel share: the name field, the device
// selector, the subtrack fields and buttons, and the frame-rate section; and the state both
// read from the active group every frame.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/FocusGroup.h"
#include "model/DeviceConfig.h"
#include "model/TrackGroup.h"
#include "ui/Content.h"
#include "widgets/Combobox.h"

namespace gm {

class Button;
class CheckBox;
class Preview;
class TextArray;
class TrackList;
template <typename T>
class Fader;
template <typename T>
class TextArrayNumeric;

namespace trackPanelParts {

std::shared_ptr<TextArray> addNameField(Content& panel);
std::shared_ptr<Combobox<DeviceConfig>> addDeviceSelector(Content& panel, DeviceConfig& value, TrackList* trackList);
// One field per subtrack, bound to counts (which must not grow afterwards), each committing
// through onEdited.
void addSubtrackFields(Content& panel, std::vector<int>& counts, const FocusGroupRef& focusGroup,
                       const std::function<void()>& onEdited);
// "Add subtrack", and "Remove" beside it when withRemove.
void addSubtrackButtons(Content& panel, bool withRemove, const std::function<void()>& onAdd,
                        const std::function<void()>& onRemove);
std::shared_ptr<Fader<int>> addFrameRateSection(Content& panel, bool& fpsLimit, int& frameRate,
                                                const std::function<void(bool)>& onToggled,
                                                const std::function<void()>& onFrameRate);
// The frame-rate state of a group: a limit of its own (differing from its reference type's)
// switches the fader on and gives the rate, else the rate is -1 and the fader off.
void readFrameRate(const DeviceConfig& config, const DeviceConfig& reference, bool& fpsLimit, int& maxColPerSec,
                   Fader<int>* fader);
void setNameFieldText(TextArray& field, const TrackGroupRef& group);

// What a panel showed last: the group, its name and its configuration.
struct SeenGroup {
    TrackGroupRef group;
    std::string name;
    DeviceConfig config;
};
// Gives a typed name to the active group, then whether the panel must follow another group,
// name or configuration than it showed last; what it shows now becomes the last seen.
bool followGroup(TextArray& nameField, TrackList& trackList, Preview* preview, const TrackGroupRef& group,
                 const std::string& name, const DeviceConfig& config, SeenGroup& last);

} // namespace trackPanelParts
} // namespace gm
