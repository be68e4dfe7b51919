/*
 * Gives a test a known show state for as long as one ShowFixture lives. Its constructor saves the
 * marks, the repeat flag and the export folder, sets the marks to 0 and repeat to false, installs
 * scripted dialogs and empties the status messages; the destructor reverses this. In between,
 * makeGroup() builds the lanes from plainSegment(), place() fills them and takeStatusTexts() reads
 * what was reported.
 */
#pragma once
// Small shows for the device data tests: groups of one or more lanes on a plain segment, with
// the show globals, the dialogs and the status messages put back afterwards.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "model/DeviceConfig.h"
#include "model/TrackGroup.h"
#include "platform/Dialogs.h"
#include "platform/ScriptedDialogs.h"

namespace lwtest {

inline gm::DeviceSegment plainSegment(int leds, int hwType = gm::DeviceHardware::HW_KPOI) {
    gm::DeviceHardware hw;
    hw.scaleOne = 1000.0;
    hw.defaultLimitMicroS = 1000.0;
    hw.ledDensity = 100.0f;
    hw.hwType = hwType;
    return gm::DeviceSegment(gm::LedMap(), leds, hw);
}

// Reads and clears under one lock, so no message added by another thread is lost in between. Each
// call therefore returns only what came since the last one.
inline std::vector<std::string> takeStatusTexts() {
    std::lock_guard<std::mutex> lock(gm::statusMessagesMutex);
    std::vector<std::string> texts;
    for (const gm::StatusMessage& message : gm::statusMessages)
        texts.push_back(message.text);
    gm::statusMessages.clear();
    return texts;
}

class ShowFixture {
public:
    // The export folder is saved but not changed, so a test that depends on it sets its own.
    ShowFixture()
        : savedStart(gm::startMark), savedEnd(gm::endMark), savedRepeat(gm::repeatShow),
          savedExportDir(gm::exportQsfDir), dialogs(std::make_shared<platform::ScriptedDialogs>()) {
        gm::startMark = 0;
        gm::endMark = 0;
        gm::repeatShow = false;
        platform::Dialogs::install(dialogs);
        takeStatusTexts();
    }
    ~ShowFixture() {
        gm::startMark = savedStart;
        gm::endMark = savedEnd;
        gm::repeatShow = savedRepeat;
        gm::exportQsfDir = savedExportDir;
        platform::Dialogs::install(nullptr);
        takeStatusTexts();
    }
    // A copy would restore the globals a second time, when its own life ends.
    ShowFixture(const ShowFixture&) = delete;
    ShowFixture& operator=(const ShowFixture&) = delete;

    // A group with one lane per entry of leds, all on the same kind of hardware.
    gm::TrackGroupRef makeGroup(const std::string& name, const std::vector<int>& leds,
                                int hwType = gm::DeviceHardware::HW_KPOI) {
        std::vector<gm::DeviceSegment> segments;
        for (int n : leds)
            segments.push_back(plainSegment(n, hwType));
        gm::TrackGroupRef group = gm::TrackGroup::create(&tracksArea, &timelineView);
        group->setDeviceConfig(gm::DeviceConfig(segments, 136));
        group->setName(name);
        return group;
    }

    // Keeps the concrete type in the result, so a test can go on using the element's own setters
    // without a cast.
    template <typename Element>
    static std::shared_ptr<Element> place(const gm::TrackRef& lane, std::shared_ptr<Element> element, int start,
                                          int end) {
        element->setTimes(start, end);
        lane->addElement(element, false);
        return element;
    }

    int savedStart, savedEnd;
    bool savedRepeat;
    std::filesystem::path savedExportDir;
    std::shared_ptr<platform::ScriptedDialogs> dialogs;
    gm::Rectf tracksArea{200.0f, 50.0f, 1200.0f, 800.0f};
    gm::Rectf timelineView{200.0f, 30.0f, 1200.0f, 800.0f};
};

} // namespace lwtest
