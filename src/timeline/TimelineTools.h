#pragma once
// The tool bar above the timeline: new tracks, the transport, the play cursor, the start time and
// duration of the selected elements, running the show on the devices with a bank and a
// brightness, sequence repeat, the realtime drawing mode, undo, redo and zoom. Most controls post
// an event code or are bound to a process-wide value; the bar itself keeps the two selection
// fields in step with the selection and enables the device controls. Main thread only.
#include <memory>

#include "model/TrackList.h"
#include "ui/Content.h"
#include "widgets/Combobox.h"
#include "widgets/Dropdown.h"
#include "widgets/TextArrayTime.h"

namespace gm {

class PlayBankButton;

class TimelineTools : public Content {
public:
    // Below this width the bar is laid out as if it were this wide, so that the right-hand
    // controls keep their places and are cut off by the window rather than run into the left ones.
    static constexpr float minLayoutWidth = 940.0f;

    // layoutRect is rewritten by resize; both rects belong to the window and outlive the bar.
    TimelineTools(Rectf& layoutRect, Rectf& windowRect, std::shared_ptr<TrackList> trackList);
    ~TimelineTools() override;

    void update() override;
    void resize() override;

    const std::shared_ptr<Dropdown>& getNewTrackDropdown() const { return newTrackDropdown; }
    const std::shared_ptr<PlayBankButton>& getPlayBankButton() const { return playBankButton; }
    const std::shared_ptr<Combobox<int>>& getBankCombobox() const { return bankCombobox; }
    const std::shared_ptr<Combobox<int>>& getBrightnessCombobox() const { return brightnessCombobox; }
    const std::shared_ptr<TextArrayTime>& getStartField() const { return startField; }
    const std::shared_ptr<TextArrayTime>& getDurationField() const { return durationField; }
    int getStartTimeValue() const { return startTime; }
    int getDurationValue() const { return duration; }

private:
    void addTimeFields();
    void addDeviceControls();
    void addViewControls();
    void syncStartTime();
    void syncDuration();
    void applyDeviceAvailability();

    std::shared_ptr<TrackList> trackList;
    int startTime = 0;
    int lastStartTime = 0;
    int duration = 0;
    int lastDuration = 0;
    bool devicesAvailable = false;
    bool lastDevicesAvailable = false;

    std::shared_ptr<Dropdown> newTrackDropdown;
    std::shared_ptr<TextArrayTime> startField;
    std::shared_ptr<TextArrayTime> durationField;
    std::shared_ptr<PlayBankButton> playBankButton;
    std::shared_ptr<Combobox<int>> bankCombobox;
    std::shared_ptr<Combobox<int>> brightnessCombobox;
    // The track list's observer outlives the bar; it checks this first.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace gm
