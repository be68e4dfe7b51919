#pragma once
#include "model/DeviceHardware.h"
#include "model/LedMap.h"

#include <utility>

namespace gm {

// One run of LEDs with its own count and timing: the unit for which element patterns are
// exported and device show data is generated and cached.
struct DeviceSegment {
    LedMap leds;
    int resolution = -1; // LED count; -1 in the default segment of a lane without a device
    DeviceHardware hardware;

    DeviceSegment() = default;
    DeviceSegment(LedMap leds, int resolution, DeviceHardware hardware)
        : leds(std::move(leds)), resolution(resolution), hardware(hardware) {}

    bool operator==(const DeviceSegment& other) const {
        return resolution == other.resolution && hardware == other.hardware && leds == other.leds;
    }
    bool operator!=(const DeviceSegment& other) const { return !(*this == other); }
};

} // namespace gm
