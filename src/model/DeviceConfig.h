#pragma once
#include "model/DeviceSegment.h"
#include "model/VisualizationType.h"

#include <string>
#include <vector>

namespace platform {
class JsonTree;
}

namespace gm {

// Catalogue type id of a prop model (see the catalogue in DeviceCatalogue.cpp).
using DeviceTypeId = int;

// Family codes returned by DeviceConfig::getDeviceFamily.
enum DeviceFamily : int {
    FAMILY_OTHER = 0,
    FAMILY_KPOI = 1,
    FAMILY_ZO1 = 2,
    FAMILY_ZO2_PROP = 3,
    FAMILY_ZO2_CUSTOM = 4,
};

// The device type of a track group: its catalogue type, how its LEDs are cut into segments
// (one lane each), their timing, and how the preview draws it. A plain value type.
class DeviceConfig {
public:
    static constexpr DeviceTypeId TYPE_DEFAULT = -1;
    static constexpr DeviceTypeId TYPE_ZO2_CUSTOM = 3;
    // The most LEDs a device takes (the Kpoi compiler's column buffer holds 1,024); the
    // reader keeps the segments of a config within it.
    static constexpr int MAX_SEGMENT_LEDS = 1024;

    // A copy of the catalogue's default entry.
    DeviceConfig();
    // A copy of getBuiltInConfig(type).
    explicit DeviceConfig(DeviceTypeId type);
    DeviceConfig(std::vector<DeviceSegment> segments, DeviceTypeId type, VisualizationType visualization = VIS_POI,
                 float pivotDistance = 38.0f, std::vector<DeviceSegment> deviceSegments = {}, LedMap leds = {});
    // Reads either stored form: the current one (differences from the catalogue entry) or version 1.
    explicit DeviceConfig(const platform::JsonTree& root);

    // Appends the current form to parent, an object node the caller created and named.
    void toJson(platform::JsonTree& parent) const;

    DeviceTypeId getType() const { return mType; }
    void setType(DeviceTypeId type) { mType = type; }
    VisualizationType getVisualization() const { return mVisualization; }
    void setVisualization(VisualizationType visualization) { mVisualization = visualization; }
    float getPivotDistance() const { return mPivotDistance; }
    void setPivotDistance(float distance) { mPivotDistance = distance; }

    // Throws std::runtime_error "DeviceConfig invalid, no segments defined" when empty.
    const std::vector<DeviceSegment>& getSegments() const;
    void setSegments(std::vector<DeviceSegment> segments) { mSegments = std::move(segments); }
    int getSegmentCount() const { return static_cast<int>(mSegments.size()); }
    // For props made of several identical devices: the segment of each physical device.
    const std::vector<DeviceSegment>& getDeviceSegments() const { return mDeviceSegments; }
    const LedMap& getLeds() const { return mLeds; }

    int getResolution() const;
    std::string getResolutionLabel() const;

    // The first segment's values; a config without segments is invalid here.
    DeviceHardware getHardware() const;
    double getScaleOne() const;
    float getLedDensity() const;
    double getLimitMicroS() const;
    int getMaxColPerSec() const;

    // Gives every lane segment the override 1,000,000 / n µs; -1 removes it.
    void setMaxColPerSec(int n);
    void setScaleOne(double scaleOne);
    void setLedDensity(float density);
    void setHardware(const DeviceHardware& hardware);

    // The whole config as one segment, in the whole device's LED order.
    DeviceSegment getMergedSegment() const;
    bool hasSameResolutions(const DeviceConfig& other) const;

    bool operator<(const DeviceConfig& other) const { return mType < other.mType; }
    bool operator==(const DeviceConfig& other) const;
    bool operator!=(const DeviceConfig& other) const { return !(*this == other); }

    // Preview geometry.
    float getPoiGeometry() const;
    float getHoopGeometry() const;
    float getLinearGeometry() const;

    // The total split in proportion to the segments' LED counts; the parts add up to total.
    static std::vector<int> splitResolution(const std::vector<DeviceSegment>& segments, int total);
    static std::vector<DeviceSegment> resizeSegments(std::vector<DeviceSegment> segments, int total);

    // Catalogue.
    static const DeviceConfig& getBuiltInConfig(DeviceTypeId type);
    static DeviceConfig& getZo2CustomConfig();
    static const DeviceConfig& getReferenceConfig(DeviceTypeId type);
    // The custom device entry becomes the type-3 row again, at 100 columns per second.
    static void resetCustomDevice();
    // Puts the user's custom device (the type-3 row at 100 columns per second) into the
    // catalogue: at start-up, and for a new project after an opened one replaced it.
    static void applyUserCustomDevice();
    static DeviceSegment getDeviceSegment(DeviceTypeId type);
    static std::vector<DeviceConfig> getAllConfigs();
    static std::string getTypeName(DeviceTypeId type);

    std::string getName() const { return getTypeName(mType); }
    std::string getFamilyName() const;
    DeviceFamily getDeviceFamily() const;

    bool isZo1() const;
    bool isNotZo1() const { return !isZo1(); }
    bool isZo2() const;
    bool isHoop() const;
    bool isBuugeng() const;
    bool isCyrWheel() const;
    bool isStaff() const;
    bool isClub() const;
    bool isKpoiGen3() const;
    bool isKpoiGen4() const;
    bool isKpoiGen5() const;

private:
    float stripLengthCm() const;

    std::vector<DeviceSegment> mSegments;
    std::vector<DeviceSegment> mDeviceSegments;
    DeviceTypeId mType = TYPE_DEFAULT;
    VisualizationType mVisualization = VIS_POI;
    float mPivotDistance = 38.0f;
    LedMap mLeds;
};

} // namespace gm
