// The built-in device types: every prop model the program knows, keyed by type id, and the
// user's editable custom device beside the fixed type-3 row.
#include "model/DeviceConfig.h"

#include <optional>

namespace gm {

namespace {

// The finished form of a row: it owns its strings and a complete DeviceConfig, which the lookups
// hand out by reference.
struct CatalogueRow {
    DeviceTypeId type;
    std::string name;
    std::string familyName;
    DeviceFamily family;
    DeviceConfig config;
};

// The literal form of a row for the tables below. The tables fill it by position, so adding or
// moving a field means changing every row.
struct RowValues {
    DeviceTypeId type;
    const char* name;
    const char* familyName;
    DeviceFamily family;
    VisualizationType visualization;
    float pivotDistance;
    int segmentCount;
    int segmentLeds;
    int deviceSegmentCount; // identical per-device segments (cyr wheels)
    int deviceSegmentLeds;
    double scaleOne;
    double limitMicroS;
    float ledDensity;
    int hwType;
};

// Builds the timing and density values of one segment. The limit override starts at -1, which
// getLimitMicroS takes as "none", so the default limit applies until setMaxColPerSec sets another.
DeviceHardware hardware(double scaleOne, double limitMicroS, float ledDensity, int hwType) {
    DeviceHardware result;
    result.scaleOne = scaleOne;
    result.defaultLimitMicroS = limitMicroS;
    result.limitMicroS = -1.0;
    result.ledDensity = ledDensity;
    result.hwType = hwType;
    return result;
}

// Turns the literals into a config whose segments all share the same hardware values. Type 2
// becomes two segments of 100 LEDs; type 22 becomes one segment of 525 plus five device segments
// of 105, which cover the same 525 LEDs. Device segments passed in come first and keep their own
// hardware.
CatalogueRow makeRow(const RowValues& v, LedMap leds = {}, std::vector<DeviceSegment> deviceSegments = {}) {
    DeviceHardware sharedHardware = hardware(v.scaleOne, v.limitMicroS, v.ledDensity, v.hwType);
    std::vector<DeviceSegment> segments(v.segmentCount, DeviceSegment(LedMap(), v.segmentLeds, sharedHardware));
    for (int i = 0; i < v.deviceSegmentCount; ++i)
        deviceSegments.emplace_back(LedMap(), v.deviceSegmentLeds, sharedHardware);
    return CatalogueRow{v.type, v.name, v.familyName, v.family,
                        DeviceConfig(std::move(segments), v.type, v.visualization, v.pivotDistance,
                                     std::move(deviceSegments), std::move(leds))};
}

struct Catalogue {
    std::vector<CatalogueRow> rows; // listing order
    // Kept apart from rows, so that an unknown id resolves to it while listings never show it.
    CatalogueRow defaultRow;

    // Never fails: an unknown id gives defaultRow. The reference points into the catalogue and
    // stays valid as long as the rows are not changed, which holds once buildCatalogue has
    // returned.
    const CatalogueRow& find(DeviceTypeId type) const {
        for (const CatalogueRow& row : rows)
            if (row.type == type)
                return row;
        return defaultRow;
    }
};

// Rows are appended in the order that getAllConfigs lists them, so the position of a row matters
// and its id does not have to ascend. Where a row has device segments, their LED counts add up to
// its own resolution, as with 72 + 136 + 200 = 408 for the test device.
Catalogue buildCatalogue() {
    const DeviceFamily KPOI = FAMILY_KPOI, ZO1 = FAMILY_ZO1, PROP = FAMILY_ZO2_PROP;
    Catalogue c{{}, makeRow({-1, "", "Unknown", FAMILY_OTHER, VIS_POI, 25.4f, 1, 200, 0, 0, 1840, 1000, 96, -1})};
    // Types 22 and 21 stand before 12 so that the wheels are listed by size. Types 32 and 20 have
    // the same name but differ in layout, one segment of 32 LEDs against two of 16, so a name does
    // not identify a type.
    const RowValues plain[] = {
        {1, "ZO Device", "Device", ZO1, VIS_POI, 80.0f, 1, 100, 0, 0, 1000, 1000, 1, 0},
        {2, "ZO Device AB", "Device AB", ZO1, VIS_POI, 80.0f, 2, 100, 0, 0, 1000, 1000, 1, 0},
        {3, "ZO2 custom", "Device", FAMILY_ZO2_CUSTOM, VIS_POI, 30.0f, 1, 100, 0, 0, 2000, 1000, 96, 2},
        {4, "Kiro Hoop 18\"", "Hoop", PROP, VIS_HOOP, 5.0f, 1, 147, 0, 0, 1840, 1000, 96, 3},
        {5, "Kiro Hoop 20\"", "Hoop", PROP, VIS_HOOP, 5.0f, 1, 163, 0, 0, 1840, 1000, 96, 3},
        {6, "Kiro Hoop 28\"", "Hoop", PROP, VIS_HOOP, 5.0f, 1, 224, 0, 0, 1840, 1000, 96, 3},
        {7, "Kiro Hoop 30\"", "Hoop", PROP, VIS_HOOP, 5.0f, 1, 239, 0, 0, 1840, 1000, 96, 3},
        {8, "Kiro Hoop 32\"", "Hoop", PROP, VIS_HOOP, 5.0f, 1, 255, 0, 0, 1840, 1000, 96, 3},
        {9, "Kiro Hoop 34\"", "Hoop", PROP, VIS_HOOP, 5.0f, 1, 270, 0, 0, 1840, 1000, 96, 3},
        {22, "Cyr Wheel 170cm", "Cyr Wheel", PROP, VIS_CYR_WHEEL, 5.0f, 1, 525, 5, 105, 1300, 1000, 96, 6},
        {21, "Cyr Wheel 175cm", "Cyr Wheel", PROP, VIS_CYR_WHEEL, 5.0f, 1, 540, 5, 108, 1300, 1000, 96, 6},
        {12, "Cyr Wheel 180cm", "Cyr Wheel", PROP, VIS_CYR_WHEEL, 5.0f, 1, 555, 5, 111, 1300, 1000, 96, 6},
        {13, "Cyr Wheel 185cm", "Cyr Wheel", PROP, VIS_CYR_WHEEL, 5.0f, 1, 570, 5, 114, 1300, 1000, 96, 6},
        {14, "Cyr Wheel 190cm", "Cyr Wheel", PROP, VIS_CYR_WHEEL, 5.0f, 1, 585, 5, 117, 1300, 1000, 96, 6},
        {15, "Cyr Wheel 195cm", "Cyr Wheel", PROP, VIS_CYR_WHEEL, 5.0f, 1, 600, 5, 120, 1300, 1000, 96, 6},
        {16, "Tesk Staff 85cm", "Tesk Staff", PROP, VIS_STAFF, 0.0f, 1, 80, 0, 0, 1300, 1000, 96, 7},
        {17, "Tesk Staff 90cm", "Tesk Staff", PROP, VIS_STAFF, 0.0f, 1, 85, 0, 0, 1300, 1000, 96, 7},
        {18, "Tesk Staff 95cm", "Tesk Staff", PROP, VIS_STAFF, 0.0f, 1, 89, 0, 0, 1300, 1000, 96, 7},
        {19, "Tesk Staff 100cm", "Tesk Staff", PROP, VIS_STAFF, 0.0f, 1, 94, 0, 0, 1300, 1000, 96, 7},
        {32, "Club ZO2", "Club", PROP, VIS_CLUB, 30.0f, 1, 32, 0, 0, 5000, 1000, 67, 4},
        {20, "Club ZO2", "Club", PROP, VIS_CLUB, 30.0f, 2, 16, 0, 0, 5000, 1000, 67, 4},
        {10, "Buugeng ZO2 (simple)", "Buugeng", PROP, VIS_BUUGENG, 5.0f, 1, 80, 0, 0, 4000, 1000, 144, 5},
    };
    for (const RowValues& v : plain)
        c.rows.push_back(makeRow(v));
    // The second blade of the full buugeng is addressed from its far end.
    c.rows.push_back(makeRow({11, "Buugeng ZO2 (full)", "Buugeng", PROP, VIS_BUUGENG, 5.0f, 2, 80, 0, 0, 4000, 1000, 144, 5},
                             LedMap({{0, 79}, {159, 80}})));
    // Several ids here equal the LED count, but not all: type 199 has 200 LEDs and type 501 has
    // 80. Take the count from the config, never from the id.
    const RowValues kpoi[] = {
        {48, "Kiro Poi V3 MINI", "Kiro Poi", KPOI, VIS_POI, 64.0f, 1, 48, 0, 0, 700, 350, 200, 1},
        {80, "Kiro Poi V3", "Kiro Poi", KPOI, VIS_POI, 38.8f, 1, 80, 0, 0, 750, 375, 200, 1},
        {72, "Kiro Poi V4 MINI", "Kiro Poi", KPOI, VIS_POI, 46.3f, 1, 72, 0, 0, 420, 210, 375, 1},
        {136, "Kiro Poi V4 CLASSIC", "Kiro Poi", KPOI, VIS_POI, 28.5f, 1, 136, 0, 0, 420, 285, 375, 1},
        {200, "Kiro Poi V4 MAXI", "Kiro Poi", KPOI, VIS_POI, 25.4f, 1, 200, 0, 0, 420, 420, 375, 1},
        {199, "Kiro Wand", "Kiro Wand", KPOI, VIS_WAND, 79.5f, 1, 200, 0, 0, 600, 420, 375, 1},
        {501, "Kiro Poi V5 MINI", "Kiro Poi", KPOI, VIS_POI, 46.3f, 1, 80, 0, 0, 350, 350, 457, 1},
        {502, "Kiro Poi V5 CLASSIC", "Kiro Poi", KPOI, VIS_POI, 28.5f, 1, 160, 0, 0, 350, 350, 457, 1},
        {503, "Kiro Poi V5 MAXI", "Kiro Poi", KPOI, VIS_POI, 25.4f, 1, 240, 0, 0, 350, 350, 457, 1},
    };
    for (const RowValues& v : kpoi)
        c.rows.push_back(makeRow(v));
    // The test device chains the three poi of generation 4, each with its own timing.
    c.rows.push_back(makeRow({666, "TestDevice", "TestDevice", KPOI, VIS_POI, 25.4f, 1, 408, 0, 0, 420, 420, 375, 1}, {},
                             {DeviceSegment(LedMap(), 72, hardware(420, 210, 375, 1)),
                              DeviceSegment(LedMap(), 136, hardware(420, 285, 375, 1)),
                              DeviceSegment(LedMap(), 200, hardware(420, 420, 375, 1))}));
    return c;
}

// The language guarantees that the static is built once, even when several threads arrive
// together. It is const afterwards, so its rows can be read without a lock.
const Catalogue& catalogue() {
    static const Catalogue instance = buildCatalogue();
    return instance;
}

// Built before main so that no frame ever pays for it; function-local so that other
// static objects may use the catalogue during their own construction.
[[maybe_unused]] const bool catalogueBuilt = (catalogue(), true);

// The wheel ids are not contiguous: 16 to 20 in the gap belong to staffs and a club.
bool isCyrWheelType(DeviceTypeId t) {
    return (t >= 12 && t <= 15) || t == 21 || t == 22;
}

} // namespace

// Returns the one custom device of the process for reading and editing, so a change through the
// reference is seen by every later caller. It reads the catalogue directly because
// getBuiltInConfig would call back into this function for the custom type.
DeviceConfig& DeviceConfig::getZo2CustomConfig() {
    static std::optional<DeviceConfig> custom;
    if (!custom)
        custom = catalogue().defaultRow.config;
    // Checked on each call, not just the first: a default config assigned through the reference
    // counts as unset, and the next access replaces it with the catalogue row.
    if (custom->mType == TYPE_DEFAULT)
        *custom = catalogue().find(TYPE_ZO2_CUSTOM).config;
    return *custom;
}

// For the custom type the result is the live, editable object, so its contents can change while a
// caller holds the reference. Other types give the constant row, and unknown ones the default row.
const DeviceConfig& DeviceConfig::getBuiltInConfig(DeviceTypeId type) {
    if (type == TYPE_ZO2_CUSTOM)
        return getZo2CustomConfig();
    return catalogue().find(type).config;
}

// Gives the catalogue row even for the custom type, unaffected by edits; resetCustomDevice relies
// on this to get back to the starting values.
const DeviceConfig& DeviceConfig::getReferenceConfig(DeviceTypeId type) {
    return catalogue().find(type).config;
}

void DeviceConfig::resetCustomDevice() {
    DeviceConfig& custom = getZo2CustomConfig();
    // Assigns in place, so references obtained earlier stay valid and see the reset values. The
    // rate has to be set after this, because the copied row brings its own limit of -1.
    custom = getReferenceConfig(TYPE_ZO2_CUSTOM);
    // Gives a limit of 1000000 / 100 = 10000 microseconds, where the row's default of 1000 would
    // allow 1000 columns per second.
    custom.setMaxColPerSec(100);
}

void DeviceConfig::applyUserCustomDevice() {
    resetCustomDevice();
}

// A cyr wheel is made of identical devices, so one of them stands for all: type 22 gives 105 LEDs,
// not 525. Other types give all their LEDs as one segment, 200 for type 2. Edits to the custom
// device have no effect here, since the reference row is used.
DeviceSegment DeviceConfig::getDeviceSegment(DeviceTypeId type) {
    const DeviceConfig& reference = getReferenceConfig(type);
    if (isCyrWheelType(type) && !reference.mDeviceSegments.empty())
        return reference.mDeviceSegments.front();
    return reference.getMergedSegment();
}

// Returns copies in listing order, with the edited custom device in place of its catalogue row.
// Later edits do not reach a list already returned.
std::vector<DeviceConfig> DeviceConfig::getAllConfigs() {
    std::vector<DeviceConfig> configs;
    for (const CatalogueRow& row : catalogue().rows)
        configs.push_back(row.type == TYPE_ZO2_CUSTOM ? getZo2CustomConfig() : row.config);
    return configs;
}

// An unknown type gives an empty string, the name of the default row.
std::string DeviceConfig::getTypeName(DeviceTypeId type) {
    return catalogue().find(type).name;
}

// The segments are tested before the type, so a config without any reports "Empty" even if its
// type is known; an unknown type with segments gives "Unknown".
std::string DeviceConfig::getFamilyName() const {
    if (mSegments.empty())
        return "Empty";
    return catalogue().find(mType).familyName;
}

DeviceFamily DeviceConfig::getDeviceFamily() const {
    return catalogue().find(mType).family;
}

bool DeviceConfig::isZo1() const { return mType == 1 || mType == 2; }
// The range takes in the custom device, hoops, buugengs, wheels, staffs and the two-segment club;
// the one-segment club, type 32, lies outside it and needs its own test. A new id in the range is
// counted automatically.
bool DeviceConfig::isZo2() const { return (mType >= 3 && mType <= 22) || mType == 32; }
bool DeviceConfig::isHoop() const { return mType >= 4 && mType <= 9; }
bool DeviceConfig::isBuugeng() const { return mType == 10 || mType == 11; }
bool DeviceConfig::isCyrWheel() const { return isCyrWheelType(mType); }
bool DeviceConfig::isStaff() const { return mType >= 16 && mType <= 19; }
bool DeviceConfig::isClub() const { return mType == 20 || mType == 32; }
bool DeviceConfig::isKpoiGen3() const { return mType == 48 || mType == 80; }
// Includes the wand, type 199, and the test device, which chains three segments with the values of
// types 72, 136 and 200.
bool DeviceConfig::isKpoiGen4() const {
    return mType == 72 || mType == 136 || mType == 199 || mType == 200 || mType == 666;
}
bool DeviceConfig::isKpoiGen5() const { return mType >= 501 && mType <= 503; }

} // namespace gm
