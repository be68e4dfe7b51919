/*
 * Converts between prop speed and time; the public conversions test the speed before they divide,
 * except rotationMicroS().
 */
#include "preview/PreviewTiming.h"

#include <cmath>
#include <limits>

#include "model/PreviewSettings.h"
#include "model/TrackList.h"

namespace gm::previewTiming {

namespace {
bool usable(float rpm) { return std::isfinite(rpm) && rpm > 0.0f; }
} // namespace

// No check here: a speed of 0 divides by zero, so callers test usable() first. 120 rpm gives
// 500000, hence 250 ms are half a rotation.
float rotationMicroS(float rpm) { return (60000.0f / rpm) * 1000.0f; }

float toRotations(int64_t ms, float rpm) {
    if (!usable(rpm)) return 0.0f;
    return float(ms * 1000) / rotationMicroS(rpm);
}

int rotationPeriodMs(float rpm) {
    if (!usable(rpm)) return 0;
    const float period = rotationMicroS(rpm) / 1000.0f;
    // Speeds far below any field's minimum would leave the int range.
    if (period >= float(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return int(period);
}

float activeRpm(const TrackList& trackList, const PreviewSettings& settings) {
    return settings.getRpm(trackList.getActiveGroup());
}

} // namespace gm::previewTiming
