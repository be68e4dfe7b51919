// The manager's entries, selection and start of an upload, and the target segments, as tables
// over a real track list; the device list has no device here.
#include <gtest/gtest.h>

#include <stdexcept>

#include "UploadMgrSupport.h"
#include "effects/ZoExport.h"
#include "model/DataCache.h"
#include "model/LedRange.h"
#include "upload/QsfGenerator.h"
#include "platform/LogCaptureSink.h"

using namespace gm;

namespace {

// A split configuration: `devices` physical devices of `leds` LEDs each, one lane.
DeviceConfig splitConfig(int devices, int leds)
{
    std::vector<DeviceSegment> parts;
    // The parts repeat the same segment and together cover the whole: splitConfig(3, 40) gives one
    // segment of 120 LEDs and three parts of 40.
    for (int i = 0; i < devices; ++i)
        parts.push_back(lwtest::plainSegment(leds, DeviceHardware::HW_ZO2_CYR_WHEEL));
    return DeviceConfig({lwtest::plainSegment(devices * leds, DeviceHardware::HW_ZO2_CYR_WHEEL)}, 12, VIS_POI, 38.0f,
                        parts);
}

// Group name and device part of every entry, "*" before the selected one.
std::string describe(const UploadManager& manager)
{
    std::string text;
    for (const UploadTrackEntry& entry : manager.getEntries())
        text += std::string(entry.selected ? "*" : "") + entry.group->getName() + ":" +
                std::to_string(entry.devicePart) + " ";
    // Every entry ends in a space, so the expected strings must end in one too; an empty list
    // gives an empty string.
    return text;
}

// Plugs in no simulator, yet still calls startDevices(), because the bench creates the manager
// only there. Groups may be added afterwards, as the manager shares the bench's track list.
class UploadManagerTest : public ::testing::Test, public lwtest::UploadBench {
protected:
    void SetUp() override { startDevices(); }

    // Building the list selects the first entry of the active group, so a group left active by an
    // earlier step would decide the selection. Tests call this first to start from a known state.
    void deactivateAll()
    {
        for (const TrackGroupRef& group : trackList->getGroups(true))
            group->setActive(false);
    }
};

} // namespace

TEST_F(UploadManagerTest, EntriesFollowTheGroupsAndTheirDevices)
{
    addShow("Solo", DeviceConfig(136), 1);
    TrackGroupRef wheel = addShow("Wheel", splitConfig(3, 40), 1);
    addShow("Last", DeviceConfig(136), 1);

    struct Case {
        const char* active; // group activated before the list is built, or none
        std::string expected;
    };
    // An active split group is selected at its first device only. With no group active, the first
    // entry of the list is taken.
    const std::vector<Case> cases = {
        {nullptr, "*Solo:0 Wheel:0 Wheel:1 Wheel:2 Last:0 "},
        {"Wheel", "Solo:0 *Wheel:0 Wheel:1 Wheel:2 Last:0 "},
        {"Last", "Solo:0 Wheel:0 Wheel:1 Wheel:2 *Last:0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.active ? c.active : "none");
        deactivateAll();
        for (const TrackGroupRef& group : trackList->getGroups(false))
            if (c.active && group->getName() == c.active)
                group->activate();
        // Has to follow the activation above, since the selection is made while the list is built.
        manager->createListForUpload();
        EXPECT_EQ(describe(*manager), c.expected);
        // The chosen entry's group is the timeline's active one.
        EXPECT_TRUE(manager->getSelectedTrack().group->isActive());
    }

    // Each device of the split group is its own show, numbered from 1.
    for (unsigned part = 0; part < 3; ++part) {
        // Parts count from 0 but names from 1, so part 2 becomes "Wheel (3)".
        UploadRelation relation(devices, {}, wheel, part, 0);
        EXPECT_EQ(relation.getShowName(), "Wheel (" + std::to_string(part + 1) + ")");
    }
    // A group that is not split keeps its bare name, without a number.
    UploadRelation solo(devices, {}, trackList->getGroups(false).front(), 0, 0);
    EXPECT_EQ(solo.getShowName(), "Solo");
}

TEST_F(UploadManagerTest, AnEmptyViewGivesNoEntryAndNoSelection)
{
    manager->createListForUpload();
    EXPECT_TRUE(manager->getEntries().empty());
    EXPECT_FALSE(manager->hasSelectedTrack());
    EXPECT_THROW(
        {
            try {
                manager->getSelectedTrack();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "No track selected for upload.");
                // Rethrown so that EXPECT_THROW still sees the exception after its text has been
                // checked; swallowing it here would fail the outer check.
                throw;
            }
        },
        std::runtime_error);
    // Wrapping round an empty list has no entry to land on, so both moves must leave things as
    // they are.
    manager->selectNextTrack();
    manager->selectPreviousTrack();
    EXPECT_FALSE(manager->hasSelectedTrack());
}

TEST_F(UploadManagerTest, SelectionMovesWrapBothWays)
{
    addShow("A", DeviceConfig(136), 1);
    // Two devices in one group show that a move steps through entries, not groups: B:0 to B:1
    // changes the device while B stays active.
    addShow("B", splitConfig(2, 40), 1);
    deactivateAll();
    manager->createListForUpload();
    ASSERT_EQ(describe(*manager), "*A:0 B:0 B:1 ");

    struct Step {
        bool next;
        std::string expected;
    };
    // The steps build on each other, each starting from the selection the one before left, so
    // their order matters. The run begins at A:0 and ends at B:0.
    const std::vector<Step> steps = {
        {false, "A:0 B:0 *B:1 "}, // the first wraps to the last
        {true, "*A:0 B:0 B:1 "},  // the last wraps to the first
        {true, "A:0 *B:0 B:1 "},
        {true, "A:0 B:0 *B:1 "},
        {false, "A:0 *B:0 B:1 "},
    };
    for (const Step& step : steps) {
        step.next ? manager->selectNextTrack() : manager->selectPreviousTrack();
        EXPECT_EQ(describe(*manager), step.expected);
        EXPECT_TRUE(manager->getSelectedTrack().group->isActive());
    }

    // With no entry selected, either move selects the first.
    for (bool next : {true, false}) {
        // The flags in the entries are the selection, so clearing them is enough. A position
        // remembered elsewhere would show: next from B:0, and then previous from A:0, would both
        // give B:1 instead of A:0.
        for (UploadTrackEntry& entry : manager->getEntries())
            entry.selected = false;
        next ? manager->selectNextTrack() : manager->selectPreviousTrack();
        EXPECT_EQ(describe(*manager), "*A:0 B:0 B:1 ");
    }
}

TEST_F(UploadManagerTest, ASingleEntryStaysSelected)
{
    addShow("Only", DeviceConfig(136), 1);
    manager->createListForUpload();
    manager->selectNextTrack();
    EXPECT_EQ(describe(*manager), "*Only:0 ");
    manager->selectPreviousTrack();
    EXPECT_EQ(describe(*manager), "*Only:0 ");
}

TEST_F(UploadManagerTest, UploadWithoutEntryEmptyGroupOrTargetMakesNoRelation)
{
    platform::LogCaptureSink::Scope log;
    // Drops texts left from before, so that the comparisons below see only what this test causes.
    lwtest::takeStatusTexts();

    // Nothing listed: only the log line.
    manager->uploadTrackToBank(2);
    EXPECT_TRUE(log->contains("upload: 2"));
    EXPECT_FALSE(log->contains("Creating upload relation"));
    EXPECT_TRUE(lwtest::takeStatusTexts().empty());

    // A group without elements, in its only lane or in any: the message, appended.
    postStatusMessage("earlier", false);
    TrackGroupRef empty = trackList->addGroup(DeviceConfig(136), "Empty");
    manager->createListForUpload();
    manager->uploadTrackToBank(0);
    EXPECT_EQ(lwtest::takeStatusTexts(), (std::vector<std::string>{"earlier", "Uploaded track is empty."}));
    EXPECT_TRUE(manager->getRelations().empty());

    // Elements but no selected free target: no relation, no message.
    addShow("Show", DeviceConfig(136), 2);
    deactivateAll();
    manager->createListForUpload();
    // "Empty" was added first and is selected again by the new list. Without this step the upload
    // would stop at the empty group and never reach the check for targets.
    manager->selectNextTrack();
    ASSERT_EQ(manager->getSelectedTrack().group->getName(), "Show");
    manager->uploadTrackToBank(1);
    EXPECT_TRUE(manager->getRelations().empty());
    EXPECT_TRUE(lwtest::takeStatusTexts().empty());
    // The capture has run since the start of the test, so this covers all three uploads.
    EXPECT_FALSE(log->contains("Creating upload relation"));
}

TEST(UploadSegment, FollowsTheGroupsConfigurationAndDevicePart)
{
    const DeviceSegment kpoi200 = DeviceConfig::getDeviceSegment(200);
    const DeviceSegment fullBuugeng = DeviceConfig::getDeviceSegment(11);
    // The buugeng cases below mean something only if this segment really has that hardware.
    ASSERT_EQ(fullBuugeng.hardware.getHwType(), DeviceHardware::HW_ZO2_BUUGENG);

    DeviceConfig slower(136);
    slower.setMaxColPerSec(1000); // 1000 µs against the type's own limit
    // If both limits were equal, the column limit case would pass even when the group's limit was
    // ignored.
    ASSERT_NE(slower.getLimitMicroS(), DeviceConfig::getReferenceConfig(136).getLimitMicroS());

    DeviceConfig custom(DeviceConfig::TYPE_ZO2_CUSTOM);
    custom.setScaleOne(3210.0);
    DeviceConfig wand(199);
    wand.setScaleOne(777.0);
    const DeviceConfig split = splitConfig(3, 40);

    // Each expected segment is a copy of the target with only the affected values changed, so the
    // comparison also proves that the rest of the target is kept.
    DeviceSegment withLimit = kpoi200;
    withLimit.hardware.setLimitMicroS(1000.0);
    DeviceSegment customScale = kpoi200;
    customScale.hardware.setScaleOne(3210.0);
    DeviceSegment wandScale = kpoi200;
    wandScale.hardware.setScaleOne(777.0);
    DeviceSegment part2 = kpoi200;
    // The third device starts after two parts of 40 LEDs, at 80. The range is as long as the
    // target's own resolution, not the part's 40, while the resolution and scale below come from
    // the split configuration.
    part2.leds = LedMap({LedRange{80, 80 + kpoi200.resolution - 1}});
    part2.resolution = split.getResolution();
    part2.hardware.setScaleOne(split.getScaleOne());

    struct Case {
        const char* name;
        DeviceConfig config;
        unsigned part;
        DeviceSegment target;
        int modelCode;
        DeviceSegment expected;
    };
    // The two wand cases differ only in the model code: the group's scale is carried over for 200
    // and not for 72. Likewise, the buugeng prop takes the group's segment only when the group is
    // a buugeng too.
    const std::vector<Case> cases = {
        {"plain group, the target's own segment", DeviceConfig(136), 0, kpoi200, 200, kpoi200},
        {"buugeng group on a buugeng prop", DeviceConfig(10), 0, fullBuugeng, -1, DeviceConfig::getDeviceSegment(10)},
        {"buugeng prop, other group", DeviceConfig(136), 0, fullBuugeng, -1, fullBuugeng},
        {"column limit of the group", slower, 0, kpoi200, 200, withLimit},
        {"custom device's scale", custom, 0, kpoi200, 200, customScale},
        {"wand on model 200", wand, 0, kpoi200, 200, wandScale},
        {"wand on another model", wand, 0, kpoi200, 72, kpoi200},
        {"third device of a split group", split, 2, kpoi200, 200, part2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceSegment got = makeDeviceSegment(c.config, c.part, c.target, c.modelCode);
        // The fields are compared singly first, so that a failure names the one that differs; the
        // final == compares the segments as a whole.
        EXPECT_EQ(got.resolution, c.expected.resolution);
        EXPECT_EQ(got.leds.indices, c.expected.leds.indices);
        EXPECT_EQ(got.leds.firstLed, c.expected.leds.firstLed);
        EXPECT_EQ(got.hardware.getHwType(), c.expected.hardware.getHwType());
        EXPECT_EQ(got.hardware.getScaleOne(), c.expected.hardware.getScaleOne());
        EXPECT_EQ(got.hardware.getLimitMicroS(), c.expected.hardware.getLimitMicroS());
        EXPECT_TRUE(got == c.expected);
    }
}

TEST(QsfGeneration, CompilesTheGroupsScriptIntoItsCacheEntry)
{
    // startDevices() is not called, so this bench has no device list or manager; the generator
    // needs only the group.
    lwtest::UploadBench bench;
    TrackGroupRef group = bench.addShow("Radio", DeviceConfig(1), 6);
    const DeviceSegment key = DeviceConfig::getDeviceSegment(1);
    QsfGenerator generator(group);
    generator.generate(key);
    // The entry is listed at once, so that other targets of the segment wait for this compile.
    ASSERT_TRUE(DataCache::isInList(group->getDataCaches(), key));
    // Being listed does not mean being ready: the stored data may be read only after this wait.
    generator.wait();
    EXPECT_TRUE(generator.isDone());
    ASSERT_TRUE(DataCache::isReadyInList(group->getDataCaches(), key));
    // Compiles the same script directly, as a reference for the bytes and the name that the
    // generator stored.
    const QsfCommandList expected(ZoExport::createScript(group));
    const QsfCommandList stored = DataCache::findInList(group->getDataCaches(), key)->getQsfData();
    EXPECT_EQ(stored.toHex(), expected.toHex());
    EXPECT_EQ(stored.name, expected.name);

    // A script the compiler cannot read leaves a ready entry with nothing to send.
    DataCacheList list;
    const DataCacheRef broken = DataCache::addToList(list, key, 0);
    // Called directly on an entry, without a generator, so there is nothing to wait for before the
    // checks.
    QsfGenerator::compileInto("Name\nx1 1 2 3\n", broken);
    // The entry must become ready even on failure, or whoever waits for it would never go on;
    // emptiness is what tells the failure apart.
    EXPECT_TRUE(broken->isReady());
    EXPECT_TRUE(broken->isEmpty());
}
