/*
 * Turns a requested column time into one the device accepts: the scaled time is first capped at
 * the longest column, then raised to the limit in force.
 */
#include "model/DeviceHardware.h"

#include <algorithm>

namespace gm {

double DeviceHardware::getEffectiveLimitMicroS(bool useGiven, double given) const {
    if (useGiven && given > 0)
        return given;
    if (!useGiven && limitMicroS > 0)
        return limitMicroS;
    return defaultLimitMicroS;
}

double DeviceHardware::getColumnMicroS(bool useGiven, double a, double b, double given) const {
    return clampColumnMicroS(useGiven, scaleOne * a / b, given);
}

double DeviceHardware::clampColumnMicroS(bool useGiven, double x, double given) const {
    // With a limit of 300, an x of 250 gives 300 and an x of 70000 gives 62500.
    return std::max(getEffectiveLimitMicroS(useGiven, given), std::min(MAX_COLUMN_MICRO_S, x));
}

double DeviceHardware::capColumnMicroS(double x) {
    return std::min(MAX_COLUMN_MICRO_S, x);
}

bool DeviceHardware::operator==(const DeviceHardware& other) const {
    return scaleOne == other.scaleOne && defaultLimitMicroS == other.defaultLimitMicroS
        && limitMicroS == other.limitMicroS && ledDensity == other.ledDensity && hwType == other.hwType;
}

} // namespace gm
