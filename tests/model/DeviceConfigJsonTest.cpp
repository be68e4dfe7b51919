/*
 * Checks how a DeviceConfig is written to JSON and read back. The writer stores the type id and
 * the values that differ from that type's catalogue entry, and the reader starts from the entry
 * and applies what the document holds. Most tests pass text or a config through the helpers write,
 * read and expectDocument and compare the outcome with known rows. The later ones cover the older
 * version 1 form, the cap of 1024 LEDs per device and the replacement of invalid values. Where a
 * warning matters, a LogCaptureSink scope is opened before the read so that it catches the
 * message.
 */
#include "model/DeviceConfig.h"
#include "platform/JsonTree.h"
#include "platform/LogCaptureSink.h"

#include <gtest/gtest.h>

using namespace gm;
using platform::JsonTree;

namespace {

// toJson adds its members to an object that already exists, so the caller has to create the node
// first.
JsonTree write(const DeviceConfig& config) {
    JsonTree node = JsonTree::makeObject("deviceConfig");
    config.toJson(node);
    return node;
}

// Compares documents through the writer, which orders members and formats numbers one way.
void expectDocument(const JsonTree& written, const std::string& expected) {
    EXPECT_EQ(written.serialize(), JsonTree::parse(expected).serialize());
}

DeviceConfig read(const std::string& text) {
    return DeviceConfig(JsonTree::parse(text));
}

} // namespace

TEST(DeviceConfigJson, CatalogueEntryWritesOnlyItsTypeAndReadsBackEqual) {
    for (const DeviceConfig& entry : DeviceConfig::getAllConfigs()) {
        SCOPED_TRACE(entry.getType());
        JsonTree written = write(entry);
        expectDocument(written, R"({"formatVersion": 3, "type": )" + std::to_string(entry.getType()) + "}");
        EXPECT_EQ(DeviceConfig(written), entry);
    }
    // The constructor copies the default entry for an unknown id, so 4711 is already gone before
    // writing and the document says -1.
    DeviceConfig unknown(4711);
    expectDocument(write(unknown), R"({"formatVersion": 3, "type": -1})");
}

TEST(DeviceConfigJson, WritesDifferencesAndReadsThemBack) {
    struct Case {
        const char* what;
        DeviceConfig config;
        const char* expected;
    };
    DeviceConfig club(20);
    // Joins two lanes of 16 into one of 32. The total stays 32, so a writer that compared totals
    // instead of lanes would leave the segments out.
    club.setSegments(DeviceConfig::resizeSegments({club.getSegments()[0]}, 32));
    DeviceConfig wand(199);
    wand.setVisualization(VIS_STAFF);
    DeviceConfig poi(80);
    poi.setPivotDistance(50.5f);
    DeviceConfig hoop(6);
    hoop.setScaleOne(2000);
    hoop.setLedDensity(60);
    DeviceConfig kind(16);
    DeviceHardware hw = kind.getHardware();
    hw.hwType = 3;
    kind.setHardware(hw);
    DeviceConfig limited(72);
    // 1000000 / 1000 columns per second gives 1000 microseconds, and the document stores that
    // time, not the rate.
    limited.setMaxColPerSec(1000);
    DeviceConfig buugeng(11);
    // 140 splits into 70 and 70. The LED map is left as the catalogue has it, with 160 entries,
    // and is not written; the reader takes it from the reference.
    buugeng.setSegments(DeviceConfig::resizeSegments(buugeng.getSegments(), 140));

    Case cases[] = {
        {"merged club", club, R"({"formatVersion": 3, "type": 20, "segments": [{"resolution": 32}]})"},
        {"wand drawn as staff", wand, R"({"formatVersion": 3, "type": 199, "visualization": {"type": 7}})"},
        {"pivot", poi, R"({"formatVersion": 3, "type": 80, "visualization": {"pivotDistance": 50.5}})"},
        {"timing", hoop, R"({"formatVersion": 3, "type": 6, "hardware": {"scaleOne": 2000.0, "ledDensity": 60.0}})"},
        {"kind", kind, R"({"formatVersion": 3, "type": 16, "hardware": {"hwType": 3}})"},
        {"limit", limited, R"({"formatVersion": 3, "type": 72, "hardware": {"limitMicroS": 1000.0}})"},
        {"buugeng", buugeng,
         R"({"formatVersion": 3, "type": 11, "segments": [{"resolution": 70}, {"resolution": 70}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JsonTree written = write(c.config);
        expectDocument(written, c.expected);
        DeviceConfig back(written);
        EXPECT_EQ(back.getType(), c.config.getType());
        EXPECT_EQ(back.getVisualization(), c.config.getVisualization());
        EXPECT_EQ(back.getPivotDistance(), c.config.getPivotDistance());
        EXPECT_TRUE(back.hasSameResolutions(c.config));
        EXPECT_EQ(back.getScaleOne(), c.config.getScaleOne());
        EXPECT_EQ(back.getLedDensity(), c.config.getLedDensity());
        EXPECT_EQ(back.getHardware().hwType, c.config.getHardware().hwType);
        // Compares the effective limit and not the whole config, because reading a hardware object
        // can set the override itself, as the test with the empty object below shows. Such a
        // config times its columns the same but is not equal to the one written.
        EXPECT_EQ(back.getLimitMicroS(), c.config.getLimitMicroS());
        EXPECT_EQ(back.getDeviceSegments(), c.config.getDeviceSegments());
        EXPECT_EQ(back.getLeds(), c.config.getLeds());
        // Writing what was read gives the same document.
        EXPECT_EQ(write(back).serialize(), written.serialize());
    }
}

// Taking the override away must also drop the hardware object. An empty one left behind would set
// an override again when read.
TEST(DeviceConfigJson, RemovedOverrideWritesNoHardware) {
    DeviceConfig config(72);
    config.setMaxColPerSec(1000);
    config.setMaxColPerSec(-1);
    expectDocument(write(config), R"({"formatVersion": 3, "type": 72})");
}

// Row 136 has a default limit of 285 and no override. The mere presence of the hardware object
// turns that 285 into an override on each lane, which makes the config unequal to its reference
// although it runs at the same limit.
TEST(DeviceConfigJson, EmptyHardwareObjectSetsTheOverrideToTheEffectiveLimit) {
    DeviceConfig config = read(R"({"formatVersion": 3, "type": 136, "hardware": {}})");
    for (const DeviceSegment& segment : config.getSegments())
        EXPECT_EQ(segment.hardware.limitMicroS, 285);
    EXPECT_NE(config, DeviceConfig::getReferenceConfig(136));
    // No member differs in effective value, so the object is written empty.
    expectDocument(write(config), R"({"formatVersion": 3, "type": 136, "hardware": {}})");
}

TEST(DeviceConfigJson, ReaderTakesMissingValuesFromTheReference) {
    // An empty segment object still counts as one lane and takes its LED count, 80, from the row.
    DeviceConfig poi = read(R"({"formatVersion": 3, "type": 80, "segments": [{}]})");
    ASSERT_EQ(poi.getSegmentCount(), 1);
    EXPECT_EQ(poi.getSegments()[0].resolution, 80);
    EXPECT_EQ(poi.getHardware(), DeviceConfig::getReferenceConfig(80).getHardware());

    // The LED count comes from the document, 70 + 70 = 140, while the map stays the reference's
    // with 160 entries, so the two need not agree.
    DeviceConfig buugeng = read(R"({"formatVersion": 3, "type": 11, "segments": [{"resolution": 70}, {"resolution": 70}]})");
    EXPECT_EQ(buugeng.getResolution(), 140);
    EXPECT_EQ(buugeng.getLeds().indices.size(), 160u);

    // A single segment replaces both lanes of type 20, and the new scale applies to it while the
    // default limit still comes from the row.
    DeviceConfig club = read(R"({"formatVersion": 3, "type": 20, "hardware": {"scaleOne": 3000}, "segments": [{"resolution": 32}]})");
    ASSERT_EQ(club.getSegmentCount(), 1);
    EXPECT_EQ(club.getScaleOne(), 3000);
    EXPECT_EQ(club.getHardware().defaultLimitMicroS, 1000);

    // An empty list is treated like a missing one and keeps the row's two lanes. A config without
    // lanes would raise an error as soon as its segments were asked for.
    EXPECT_EQ(read(R"({"formatVersion": 3, "type": 20, "segments": []})"), DeviceConfig::getReferenceConfig(20));
    EXPECT_EQ(read(R"({"formatVersion": 3})"), DeviceConfig::getBuiltInConfig(-1));
    EXPECT_EQ(read(R"({"formatVersion": 3, "type": 4711})").getType(), -1);
}

TEST(DeviceConfigJson, ReaderLogsTheType) {
    platform::LogCaptureSink::Scope log;
    read(R"({"formatVersion": 3, "type": 80})");
    EXPECT_TRUE(log->contains("Create default type = 80"));
}

TEST(DeviceConfigJson, ReadsVersionOne) {
    // Without "formatVersion" the older form is read: it names its type "device".
    EXPECT_EQ(read(R"({"type": 48})"), DeviceConfig::getBuiltInConfig(-1));
    // An explicit version 1 is read the same way as a missing version, from "device" and not from
    // "type".
    EXPECT_EQ(read(R"({"formatVersion": 1, "device": 136})"), DeviceConfig::getReferenceConfig(136));
    // Custom values are read for type 3 only.
    EXPECT_EQ(read(R"({"formatVersion": 1, "device": 80, "deviceResolution": 50})"), DeviceConfig::getReferenceConfig(80));

    // Values the document leaves out come from the type 3 row, hence the scale of 2000.
    DeviceConfig custom = read(R"({"formatVersion": 1, "device": 3, "deviceResolution": 50})");
    EXPECT_EQ(custom.getType(), 3);
    EXPECT_EQ(custom.getResolution(), 50);
    EXPECT_EQ(custom.getScaleOne(), 2000);

    DeviceConfig full = read(R"({"formatVersion": 1, "device": 3, "deviceResolution": 120, "customScaleOne": 1500,
                                 "ledDensity": 60, "pivotDistance": 12.5, "customVisualization": 2})");
    EXPECT_EQ(full.getResolution(), 120);
    EXPECT_EQ(full.getScaleOne(), 1500);
    EXPECT_EQ(full.getLedDensity(), 60);
    EXPECT_EQ(full.getPivotDistance(), 12.5f);
    EXPECT_EQ(full.getVisualization(), VIS_HOOP);
}

TEST(DeviceConfigJson, SegmentsTogetherStayWithinWhatOneDeviceTakes) {
    // Every segment of a config goes to one device merged, so the sum is capped.
    struct Case {
        const char* segments;
        std::vector<int> expected;
    } cases[] = {
        {R"([{"resolution": 1024}, {"resolution": 1024}])", {512, 512}},
        {R"([{"resolution": 5000}, {"resolution": 16}])", {1008, 16}},
        {R"([{"resolution": 600}, {"resolution": 600}, {"resolution": 600}])", {341, 341, 342}},
        // A lane never shrinks to nothing.
        {R"([{"resolution": 1}, {"resolution": 1024}])", {1, 1023}},
        {R"([{"resolution": 1}, {"resolution": 1024}, {"resolution": 1024}])", {1, 511, 512}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segments);
        // A new scope for each document, so the count below does not include warnings from earlier
        // cases.
        platform::LogCaptureSink::Scope log;
        // Type 20 has two lanes in the catalogue, but the reader takes as many as the document
        // lists, three in some cases.
        DeviceConfig config = read(std::string(R"({"formatVersion": 3, "type": 20, "segments": )") + c.segments + "}");
        std::vector<int> got;
        for (const DeviceSegment& segment : config.getSegments())
            got.push_back(segment.resolution);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(log->count("is more than devices take, using 1024"), 1u) << log->text();
    }
}

// A count, scale or density of zero or less falls back to the value in the type's row, while a
// count above 1024 is cut to 1024 instead: type 80 reads 0 as 80 but 5000 as 1024.
TEST(DeviceConfigJson, InvalidValuesAreReplacedAndLogged) {
    struct Case {
        const char* document;
        int resolution;
        double scaleOne;
        float ledDensity;
        // Start of the expected message. The trailing space closes the number, so "Device scaleOne
        // -2 " does not match a message about -20.
        const char* logged;
    } cases[] = {
        {R"({"formatVersion": 3, "type": 80, "segments": [{"resolution": 0}]})", 80, 750, 200, "Device resolution 0 "},
        {R"({"formatVersion": 3, "type": 80, "segments": [{"resolution": -4}]})", 80, 750, 200, "Device resolution -4 "},
        {R"({"formatVersion": 3, "type": 80, "segments": [{"resolution": 5000}]})", 1024, 750, 200,
         "Device resolution 5000 "},
        {R"({"formatVersion": 3, "type": 80, "hardware": {"scaleOne": 0}})", 80, 750, 200, "Device scaleOne 0 "},
        {R"({"formatVersion": 3, "type": 80, "hardware": {"scaleOne": -2}})", 80, 750, 200, "Device scaleOne -2 "},
        {R"({"formatVersion": 3, "type": 80, "hardware": {"ledDensity": 0}})", 80, 750, 200, "Device ledDensity 0 "},
        {R"({"formatVersion": 1, "device": 3, "deviceResolution": 0})", 100, 2000, 96, "Device resolution 0 "},
        {R"({"formatVersion": 1, "device": 3, "deviceResolution": 2000})", 1024, 2000, 96, "Device resolution 2000 "},
        {R"({"formatVersion": 1, "device": 3, "customScaleOne": 0})", 100, 2000, 96, "Device scaleOne 0 "},
        {R"({"formatVersion": 1, "device": 3, "ledDensity": 0})", 100, 2000, 96, "Device ledDensity 0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        platform::LogCaptureSink::Scope log;
        DeviceConfig config = read(c.document);
        EXPECT_EQ(config.getResolution(), c.resolution);
        EXPECT_EQ(config.getScaleOne(), c.scaleOne);
        EXPECT_EQ(config.getLedDensity(), c.ledDensity);
        ASSERT_EQ(log->count(c.logged), 1u) << log->text();
        // The reader logs other lines too, such as the type it creates, so the level is checked on
        // entries that begin with the expected text.
        for (const platform::LogEntry& entry : log->entries()) {
            if (entry.text.find(c.logged) == 0) {
                EXPECT_EQ(entry.level, platform::LogLevel::Warning);
            }
        }
        // What was read is now safe to divide by.
        EXPECT_GT(config.getScaleOne(), 0);
        EXPECT_GT(config.getLedDensity(), 0);
    }
    // The largest valid value passes without a word.
    {
        // 1000 + 24 is exactly 1024, the highest sum that is left alone. The braces end this
        // capture before the next one opens.
        platform::LogCaptureSink::Scope quiet;
        EXPECT_EQ(read(R"({"formatVersion": 3, "type": 20, "segments": [{"resolution": 1000}, {"resolution": 24}]})")
                      .getResolution(),
                  1024);
        EXPECT_EQ(quiet->count("Device resolution"), 0u);
    }
    platform::LogCaptureSink::Scope log;
    EXPECT_EQ(read(R"({"formatVersion": 3, "type": 80, "segments": [{"resolution": 1024}]})").getResolution(), 1024);
    EXPECT_EQ(log->count("Device resolution"), 0u);
}
