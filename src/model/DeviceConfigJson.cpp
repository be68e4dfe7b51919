// The stored form of a device configuration: its catalogue type and only what differs from
// that type's reference entry (format version 3), and the older version 1, read only.
#include "core/JsonUtils.h"
#include "model/DeviceConfig.h"
#include "platform/JsonTree.h"
#include "platform/Log.h"

#include <algorithm>

namespace gm {

using platform::JsonTree;

namespace {

// toJson writes this number. The reader tells version 1 from the rest, so a 2 is read like a 3.
constexpr int CURRENT_FORMAT_VERSION = 3;

// Values read from a file are checked before anything divides by them or sizes a buffer.
int checkedResolution(int resolution, int fallback) {
    if (resolution <= 0) {
        LW_LOG_W("Device resolution " << resolution << " is not valid, using " << fallback);
        return fallback;
    }
    return resolution;
}

// One device receives all segments of a config merged, so the total is what must fit.
void capTotalResolution(std::vector<DeviceSegment>& segments) {
    const int most = DeviceConfig::MAX_SEGMENT_LEDS;
    // Summed in 64 bits, since counts read from a file can each be close to the int maximum.
    long long total = 0;
    for (const DeviceSegment& segment : segments)
        total += segment.resolution;
    if (total <= most)
        return;
    LW_LOG_W("Device resolution " << total << " is more than devices take, using " << most);
    // With more lanes than LEDs not every lane could keep one, so the lanes past the first 1,024
    // are dropped.
    if (segments.size() > static_cast<size_t>(most))
        segments.resize(most);
    // Bounds the sum to at most 1,024 lanes of 1,024 LEDs before the proportional split.
    for (DeviceSegment& segment : segments)
        segment.resolution = std::min(segment.resolution, most);
    segments = DeviceConfig::resizeSegments(std::move(segments), most);
    // Every lane keeps at least one LED; the widest lane gives them up.
    for (DeviceSegment& segment : segments) {
        if (segment.resolution < 1) {
            // The counts add up to 1,024 over at most 1,024 lanes, so while one lane has 0 the
            // widest has at least 2 and can give one up. The total stays the same: 1,024 and 0
            // become 1,023 and 1.
            auto widest = std::max_element(segments.begin(), segments.end(),
                [](const DeviceSegment& a, const DeviceSegment& b) { return a.resolution < b.resolution; });
            widest->resolution -= 1 - segment.resolution;
            segment.resolution = 1;
        }
    }
}

template <typename T>
T checkedPositive(const char* name, T value, T fallback) {
    // Written as a negation so that NaN, which is not greater than 0 either, also takes the
    // fallback.
    if (!(value > 0)) {
        LW_LOG_W("Device " << name << " " << value << " is not valid, using " << fallback);
        return fallback;
    }
    return value;
}

// The override when positive, otherwise the type's default. Limits compared through this are equal
// when an override merely repeats the default.
double effectiveLimit(const DeviceHardware& hardware) {
    return hardware.getEffectiveLimitMicroS(false, 0);
}

} // namespace

DeviceConfig::DeviceConfig(const JsonTree& root) {
    // A file without the member counts as version 1.
    int version = utils::safeGet<int>(root, "formatVersion", 1);
    if (version == 1) {
        DeviceTypeId type = utils::safeGet<int>(root, "device", TYPE_DEFAULT);
        *this = getBuiltInConfig(type);
        // For other types version 1 takes nothing but the type from the file.
        if (type != TYPE_ZO2_CUSTOM)
            return;
        getSegments(); // a custom device emptied by its editor raises here, not below
        DeviceSegment& first = mSegments.front();
        int resolution = utils::safeGet<int>(root, "deviceResolution", getResolution());
        double scaleOne = utils::safeGet<double>(root, "customScaleOne", first.hardware.scaleOne);
        float density = utils::safeGet<float>(root, "ledDensity", first.hardware.ledDensity);
        float pivot = utils::safeGet<float>(root, "pivotDistance", mPivotDistance);
        int visualization = utils::safeGet<int>(root, "customVisualization", mVisualization);
        first.resolution = checkedResolution(resolution, first.resolution);
        first.hardware.scaleOne = checkedPositive("scaleOne", scaleOne, first.hardware.scaleOne);
        first.hardware.ledDensity = checkedPositive("ledDensity", density, first.hardware.ledDensity);
        // This can replace the vector's storage and leave first dangling, so first is not used
        // from here on.
        capTotalResolution(mSegments);
        mVisualization = static_cast<VisualizationType>(visualization);
        mPivotDistance = pivot;
        return;
    }

    DeviceTypeId type = utils::safeGet<int>(root, "type", TYPE_DEFAULT);
    LW_LOG_I("Create default type = " << type);
    *this = getReferenceConfig(type);
    // Taken before the lanes are replaced below: it stands in for a lane count that is absent or
    // not positive.
    const int referenceTotal = getResolution();

    if (root.hasChild("visualization")) {
        const JsonTree& visualization = root.getChild("visualization");
        mPivotDistance = utils::safeGet<float>(visualization, "pivotDistance", mPivotDistance);
        mVisualization = static_cast<VisualizationType>(utils::safeGet<int>(visualization, "type", mVisualization));
    }

    DeviceHardware hardware = getSegments().front().hardware;
    if (root.hasChild("hardware")) {
        const JsonTree& node = root.getChild("hardware");
        double scaleOne = utils::safeGet<double>(node, "scaleOne", hardware.scaleOne);
        // Without the member the reference's effective limit becomes an explicit override: an
        // override of -1 with a default of 500 reads as 500.
        double limit = utils::safeGet<double>(node, "limitMicroS", effectiveLimit(hardware));
        float density = utils::safeGet<float>(node, "ledDensity", hardware.ledDensity);
        int hwType = utils::safeGet<int>(node, "hwType", hardware.hwType);
        DeviceHardware read;
        read.scaleOne = checkedPositive("scaleOne", scaleOne, hardware.scaleOne);
        // Not part of the stored form, so it comes from the reference entry.
        read.defaultLimitMicroS = hardware.defaultLimitMicroS;
        // Not checked like its neighbours, as zero or less means no override and the default
        // applies.
        read.limitMicroS = limit;
        read.ledDensity = checkedPositive("ledDensity", density, hardware.ledDensity);
        read.hwType = hwType;
        // Every lane gets the same timing; lanes read below take it too, through hardware.
        for (DeviceSegment& segment : mSegments)
            segment.hardware = read;
        hardware = read;
    }

    if (root.hasChild("segments")) {
        std::vector<DeviceSegment> segments;
        for (const JsonTree& element : root.getChild("segments").getChildren()) {
            int resolution = utils::safeGet<int>(element, "resolution", referenceTotal);
            segments.emplace_back(LedMap(), checkedResolution(resolution, referenceTotal), hardware);
        }
        // An empty array keeps the reference's lanes, since getSegments throws on a config without
        // any.
        if (!segments.empty()) {
            capTotalResolution(segments);
            mSegments = std::move(segments);
        }
    }
}

void DeviceConfig::toJson(JsonTree& parent) const {
    parent.addChild("formatVersion", CURRENT_FORMAT_VERSION);
    parent.addChild("type", mType);
    const DeviceConfig reference = getReferenceConfig(mType);

    bool visualizationDiffers = reference.mVisualization != mVisualization;
    bool pivotDiffers = !(reference.mPivotDistance == mPivotDistance);
    if (visualizationDiffers || pivotDiffers) {
        JsonTree node = JsonTree::makeObject("visualization");
        if (visualizationDiffers)
            node.addChild("type", static_cast<int>(mVisualization));
        if (pivotDiffers)
            node.addChild("pivotDistance", mPivotDistance);
        parent.addChild(node);
    }

    // The first lane speaks for all, as the stored form has one hardware node for the whole
    // config.
    const DeviceHardware& ours = getSegments().front().hardware;
    const DeviceHardware& theirs = reference.getSegments().front().hardware;
    if (ours != theirs) {
        JsonTree node = JsonTree::makeObject("hardware");
        if (ours.hwType != theirs.hwType)
            node.addChild("hwType", ours.hwType);
        if (ours.scaleOne != theirs.scaleOne)
            node.addChild("scaleOne", ours.scaleOne);
        // Compares the limits in force, so an override equal to the default is not written.
        if (effectiveLimit(ours) != effectiveLimit(theirs))
            node.addChild("limitMicroS", effectiveLimit(ours));
        if (ours.ledDensity != theirs.ledDensity)
            node.addChild("ledDensity", ours.ledDensity);
        parent.addChild(node);
    }

    if (!hasSameResolutions(reference)) {
        JsonTree node = JsonTree::makeArray("segments");
        // When the counts differ every lane is written, because the reader replaces the whole list
        // rather than patching it.
        for (const DeviceSegment& segment : mSegments) {
            JsonTree entry = JsonTree::makeObject();
            entry.addChild("resolution", segment.resolution);
            node.pushBack(entry);
        }
        parent.addChild(node);
    }
}

} // namespace gm
