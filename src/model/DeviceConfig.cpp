/*
 * Describes a device as a row of LED segments and derives its rates, lengths and drawing
 * proportions from them. A new config starts as a copy of a catalogue entry and can then be
 * changed on its own. The hardware getters read the first segment while the setters write to all
 * of mSegments, so these are treated as sharing one set of values; mDeviceSegments are left as
 * they are. The static functions at the end spread a new LED total over existing segments.
 */
#include "model/DeviceConfig.h"

#include "platform/Log.h"

#include <stdexcept>

namespace gm {

DeviceConfig::DeviceConfig() : DeviceConfig(getBuiltInConfig(TYPE_DEFAULT)) {}

// Copies the entry as it is now; for the custom type this is the edited device, not the catalogue
// row.
DeviceConfig::DeviceConfig(DeviceTypeId type) : DeviceConfig(getBuiltInConfig(type)) {}

DeviceConfig::DeviceConfig(std::vector<DeviceSegment> segments, DeviceTypeId type, VisualizationType visualization,
                           float pivotDistance, std::vector<DeviceSegment> deviceSegments, LedMap leds)
    : mSegments(std::move(segments)), mDeviceSegments(std::move(deviceSegments)), mType(type),
      mVisualization(visualization), mPivotDistance(pivotDistance), mLeds(std::move(leds)) {}

// The hardware getters go through here so that an empty config throws instead of calling front()
// on an empty vector. getResolution reads mSegments directly and returns 0 in that case.
const std::vector<DeviceSegment>& DeviceConfig::getSegments() const {
    if (mSegments.empty())
        throw std::runtime_error("DeviceConfig invalid, no segments defined");
    return mSegments;
}

int DeviceConfig::getResolution() const {
    int total = 0;
    for (const DeviceSegment& segment : mSegments)
        total += segment.resolution;
    return total;
}

std::string DeviceConfig::getResolutionLabel() const {
    // ZO1 devices drive channels, not pixels.
    if (mType == 1 || mType == 2)
        return "ZO";
    return std::to_string(getResolution());
}

DeviceHardware DeviceConfig::getHardware() const {
    return getSegments().front().hardware;
}

double DeviceConfig::getScaleOne() const {
    return getSegments().front().hardware.scaleOne;
}

float DeviceConfig::getLedDensity() const {
    return getSegments().front().hardware.ledDensity;
}

double DeviceConfig::getLimitMicroS() const {
    const DeviceHardware& hardware = getSegments().front().hardware;
    // Only a positive override counts; -1 and 0 fall back to the default of the device type.
    return hardware.limitMicroS > 0 ? hardware.limitMicroS : hardware.defaultLimitMicroS;
}

int DeviceConfig::getMaxColPerSec() const {
    // Converts microseconds per column to columns per second and drops the fraction: a limit of
    // 350 gives 2857.
    return static_cast<int>(1000000.0 / getLimitMicroS());
}

void DeviceConfig::setMaxColPerSec(int n) {
    // Zero or a negative rate cannot be a limit; it means no override, as -1 does.
    double limit = n > 0 ? 1000000.0 / n : -1.0;
    for (DeviceSegment& segment : mSegments)
        segment.hardware.limitMicroS = limit;
    LW_LOG_I("SET MAX COL PER SEC: " << n << " (limit " << limit << "ms)");
}

void DeviceConfig::setScaleOne(double scaleOne) {
    for (DeviceSegment& segment : mSegments)
        segment.hardware.scaleOne = scaleOne;
}

void DeviceConfig::setLedDensity(float density) {
    for (DeviceSegment& segment : mSegments)
        segment.hardware.ledDensity = density;
}

void DeviceConfig::setHardware(const DeviceHardware& hardware) {
    for (DeviceSegment& segment : mSegments)
        segment.hardware = hardware;
}

// Joins all segments into one with the total LED count and the map of the whole device. The
// hardware comes from the first segment, so differing values in later ones are lost.
DeviceSegment DeviceConfig::getMergedSegment() const {
    return DeviceSegment(mLeds, getResolution(), getSegments().front().hardware);
}

// Compares segment by segment, not by total: two segments of 100 differ from one of 200.
bool DeviceConfig::hasSameResolutions(const DeviceConfig& other) const {
    if (mSegments.size() != other.mSegments.size())
        return false;
    for (size_t i = 0; i < mSegments.size(); ++i)
        if (mSegments[i].resolution != other.mSegments[i].resolution)
            return false;
    return true;
}

bool DeviceConfig::operator==(const DeviceConfig& other) const {
    return mType == other.mType && mVisualization == other.mVisualization && mPivotDistance == other.mPivotDistance
        && mSegments == other.mSegments && mDeviceSegments == other.mDeviceSegments && mLeds == other.mLeds;
}

// The density is in LEDs per metre, so 100 / density is the spacing in centimetres. Type 4 has 147
// LEDs at 96 per metre, which makes 153.125 cm.
float DeviceConfig::stripLengthCm() const {
    return (100.0f / getLedDensity()) * static_cast<float>(getResolution());
}

float DeviceConfig::getPoiGeometry() const {
    switch (mType) {
    // Only the custom device is computed, since its length and pivot distance can be edited; the
    // other types use fixed values. With 100 LEDs at 96 per metre and a pivot distance of 30, the
    // strip is 104.17 cm and the result 104.17 / 134.17, about 0.776.
    case TYPE_ZO2_CUSTOM: {
        float length = stripLengthCm();
        return length / (mPivotDistance + length);
    }
    case 48:
        return 0.273f;
    case 72:
    case 501:
        return 0.293f;
    case 80:
        return 0.507f;
    case 136:
    case 502:
        return 0.55913f;
    case 199:
    case 200:
    case 503:
        return 0.67782f;
    default:
        return 0.44087f;
    }
}

float DeviceConfig::getHoopGeometry() const {
    const float pi = 3.1415927f;
    // The strip length is the circumference, so dividing by pi gives the diameter. For type 4 that
    // is 48.74 cm, and a pivot distance of 5 gives about 0.276.
    return 0.25f + 0.25f * mPivotDistance / (stripLengthCm() / pi);
}

float DeviceConfig::getLinearGeometry() const {
    // Half the pivot distance relative to the strip length; a staff, with distance 0, gives 0.
    return 0.5f * mPivotDistance / stripLengthCm();
}

// Shares total among the segments in proportion to their LED counts and returns one part per
// segment, in the same order. An empty list gives an empty result, which also protects the access
// to the last part below.
std::vector<int> DeviceConfig::splitResolution(const std::vector<DeviceSegment>& segments, int total) {
    std::vector<int> parts;
    if (segments.empty())
        return parts;
    int sum = 0;
    for (const DeviceSegment& segment : segments)
        sum += segment.resolution;
    // Without a positive LED count to weigh by (lanes not yet given a device hold -1),
    // every segment weighs the same; the proportional formula would divide by zero.
    bool even = sum <= 0;
    if (even)
        sum = static_cast<int>(segments.size());
    float factor = static_cast<float>(total) / static_cast<float>(sum);
    int partSum = 0;
    for (const DeviceSegment& segment : segments) {
        float p = static_cast<float>(even ? 1 : segment.resolution) * factor;
        // Rounds to the nearest integer, with a mirrored branch for negatives because the cast
        // truncates toward zero. The constant is just under one half, as adding exactly 0.5 to the
        // largest float below 0.5 would round up to 1.
        int part = p >= 0 ? static_cast<int>(p + 0.49999997f) : static_cast<int>(p - 0.49999997f);
        parts.push_back(part);
        partSum += part;
    }
    // Rounding can miss the total, so the last part takes the difference: 100 over three equal
    // segments gives 33, 33 and 33, and the last becomes 34.
    parts.back() += total - partSum;
    return parts;
}

// Works on its own copy, so the caller's segments stay unchanged. Only the resolutions are
// replaced; hardware and LED maps are kept.
std::vector<DeviceSegment> DeviceConfig::resizeSegments(std::vector<DeviceSegment> segments, int total) {
    std::vector<int> parts = splitResolution(segments, total);
    for (size_t i = 0; i < segments.size(); ++i)
        segments[i].resolution = parts[i];
    return segments;
}

} // namespace gm
