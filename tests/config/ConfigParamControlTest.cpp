/*
 * These tests check how the configuration model turns factory parameters into editable fields and
 * back. LoadedModel fills settings in memory and calls reload to read the fields; a test then
 * edits fields and calls update, which recounts, applies limits and writes back the values that
 * differ. Adding or removing segments and outputs changes the parameters first and raises a
 * rebuild request, so the model's lists follow only after takeRebuildRequest and reload. Because
 * update runs once a frame, several tests call it repeatedly or check what a second call does.
 */
#include "config/ConfigParamControl.h"

#include <gtest/gtest.h>

#include "ConfigTestSupport.h"
#include "comm/RemoteCmdLine.h"
#include "comm/RemoteFactorySettings.h"
#include "core/Developer.h"

using gm::ConfigParamControl;
using lwtest::LoadedModel;

namespace {

// Output 0 with the given segments as (first LED, last LED); the rest of the newer set.
lwsim::FactoryParams segments(const std::vector<std::pair<int, int>>& ranges)
{
    lwsim::FactoryParams params;
    int total = 0, buffer = 0;
    for (size_t i = 0; i < ranges.size(); ++i) {
        // Both ends count and the direction does not matter: 10 to 0 gives 11 LEDs.
        const int count = std::abs(ranges[i].second - ranges[i].first) + 1;
        const std::string suffix = "." + std::to_string(i);
        params["ls0-vmn" + suffix] = std::to_string(count);
        params["ls0-vmf" + suffix] = std::to_string(ranges[i].first);
        params["ls0-vmt" + suffix] = std::to_string(ranges[i].second);
        total += count;
        // The buffer reaches to the highest LED used, so overlapping segments share it: 0-499 with
        // 0-99 has 600 LEDs but a buffer of 500.
        buffer = std::max({buffer, ranges[i].first + 1, ranges[i].second + 1});
    }
    params["ls0-sz"] = std::to_string(total);
    params["buf-sz"] = std::to_string(buffer);
    return params;
}

// The values agree with each other: 120 LEDs, the last one at index 119. The low half of ls1-tp is
// the strip type and the low byte of ls1-cfg the brightness.
const lwsim::FactoryParams twoOutputs = {{"ls1-sz", "120"}, {"ls1-tp", "0x00020001"}, {"ls1-cfg", "0x000002FF"},
                                         {"ls1-vmn.0", "120"}, {"ls1-vmt.0", "119"}};

} // namespace

TEST(ConfigParamControl, BrightnessPercentAndByteThroughGamma)
{
    // The curve is not linear: 50 percent is byte 56, and half of the byte range is reached only
    // at 73. One percent still gives 1, so a dim setting does not turn the LEDs off.
    const std::pair<double, int> toByte[] = {{0, 0}, {1, 1}, {50, 56}, {73, 128}, {99, 250}, {100, 255}};
    for (const auto& [percent, byte] : toByte)
        EXPECT_EQ(ConfigParamControl::percentToByte(percent), byte) << percent;
    const std::pair<int, double> toPercent[] = {{0, 0}, {1, 8}, {56, 50}, {128, 73}, {255, 100}};
    for (const auto& [byte, percent] : toPercent)
        EXPECT_EQ(ConfigParamControl::byteToPercent(byte), percent) << byte;

    // Only these whole percentages come back changed from a write and a read.
    std::vector<int> changed;
    for (int percent = 0; percent <= 100; ++percent)
        if (ConfigParamControl::byteToPercent(ConfigParamControl::percentToByte(percent)) != percent)
            changed.push_back(percent);
    // At the low end several percentages share a byte: 5 is written as 1, which reads back as 8.
    // That is why 8 is missing from the list, and from 18 upwards nothing changes.
    EXPECT_EQ(changed, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 14, 17}));
}

TEST(ConfigParamControl, BrightnessIsLimitedByTheNumberOfLeds)
{
    struct Case {
        int leds;
        double limited;
        bool overloaded;
    };
    // Full brightness holds up to exactly 150 LEDs. The percentage falls more slowly than the
    // count grows, since it passes through the gamma curve: twice the LEDs leave 72 percent, not
    // 50.
    const Case cases[] = {{150, 100, false}, {151, 99, true}, {300, 72, true}, {600, 52, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leds);
        LoadedModel m(segments({{0, c.leds - 1}}));
        m.model->brightness = 100;
        // Read before limitBrightness, which removes the overload.
        EXPECT_EQ(m.model->isBrightnessOverloaded(), c.overloaded);
        m.model->limitBrightness();
        EXPECT_EQ(m.model->brightness, c.limited);
    }

    // A new output size written back brings the limit along.
    LoadedModel m(segments({{0, 99}}));
    m.model->brightness = 100;
    m.model->update();
    // From 0 to 299 makes 300 LEDs, so the limit of 72 from the table has to appear without a call
    // to limitBrightness.
    m.model->outputs[0]->segments[0]->end = 299;
    m.model->update();
    EXPECT_EQ(m.settings->getOutputSize(0), 300);
    EXPECT_EQ(m.model->brightness, 72);
}

TEST(ConfigParamControl, BrightnessIsWrittenAsByteAndReadBackAsPercent)
{
    LoadedModel m;
    EXPECT_EQ(m.model->brightness, 100); // brcfg 0x00007FFF
    m.model->brightness = 5;
    m.model->update();
    // Five percent becomes byte 1.
    EXPECT_EQ(m.settings->getParam("brcfg", true), "0x00000001");
    // Every output takes the byte, written at the next frame.
    EXPECT_EQ(m.model->outputs[0]->brightness, 1);
    // The first update only sets the outputs' fields; the second one carries them into the
    // settings, where the byte fills the low 8 bits of ls0-cfg.
    m.model->update();
    EXPECT_EQ(m.settings->getParam("ls0-cfg", true), "0x00000201");
    m.model->reload();
    EXPECT_EQ(m.model->brightness, 8);
}

TEST(ConfigParamControl, RecountsSegmentsOutputsAndBufferFromTheEnds)
{
    LoadedModel m(segments({{10, 0}}));
    // A wrong count on purpose: the recount must take it from the ends, |0 - 10| + 1 = 11, and not
    // trust the field.
    m.model->outputs[0]->segments[0]->ledCount = 3;
    m.model->recountOutputs();
    EXPECT_EQ(m.model->outputs[0]->segments[0]->ledCount, 11);
    EXPECT_EQ(m.model->outputs[0]->segments[0]->countText, "11");
    EXPECT_EQ(m.model->outputs[0]->totalText, "11");
    EXPECT_EQ(m.model->bufferSize, 11);

    m.model->outputs.clear();
    m.model->recountOutputs();
    // No outputs gives 0, which differs from the -1 of a model without parameters.
    EXPECT_EQ(m.model->bufferSize, 0);
}

TEST(ConfigParamControl, AnEditedSegmentEndKeepsTheOutputWithin600Leds)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> ranges;
        int typedEnd;
        int start, end, ledCount; // of the second segment after updateSegmentRange
        int afterUpdate;          // its LED count after the next update
        int outputTotal;
    };
    // First case: 500 LEDs leave room for 100, so with the end at 199 the start moves to 199 - 100
    // + 1 = 100. Second: 0 to 150 is 151 LEDs, 551 in all, which fits, and the count stays at 100
    // until the next update. Third: the end is cut to 600, and the start moves to 1 because 0 to
    // 600 would be 601.
    const Case cases[] = {
        {"over the limit: the start follows", {{0, 499}, {0, 99}}, 199, 100, 199, 100, 100, 600},
        {"within the limit: the ends as typed", {{0, 399}, {0, 99}}, 150, 0, 150, 100, 151, 551},
        {"past LED 600: cut to 600", {{0, 99}}, 700, 1, 600, 600, 600, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadedModel m(segments(c.ranges));
        m.model->update();
        auto output = m.model->outputs[0];
        // The last segment is the edited one; in the third case it is also the only one.
        auto segment = output->segments.back();
        segment->end = c.typedEnd;
        m.model->updateSegmentRange(segment, output, segment->end);
        EXPECT_EQ(segment->start, c.start);
        EXPECT_EQ(segment->end, c.end);
        EXPECT_EQ(segment->ledCount, c.ledCount);
        m.model->update();
        EXPECT_EQ(segment->ledCount, c.afterUpdate);
        EXPECT_EQ(output->ledCount, c.outputTotal);
        EXPECT_EQ(m.settings->getOutputSize(0), c.outputTotal);
        // The pages show the new range after a rebuild.
        EXPECT_TRUE(m.model->takeRebuildRequest());
    }
}

TEST(ConfigParamControl, SwappingASegmentRunsItBackwards)
{
    LoadedModel m(segments({{0, 59}}));
    // Exchanges the two ends in the model; the settings see the reversed range only after the
    // update.
    m.model->outputs[0]->segments[0]->swapCallback();
    m.model->update();
    EXPECT_EQ(m.settings->getSegmentFirstLed(0, 0), 59);
    EXPECT_EQ(m.settings->getSegmentLastLed(0, 0), 0);
    EXPECT_TRUE(m.model->takeRebuildRequest());
}

TEST(ConfigParamControl, AddSegmentCopiesTheLastOneWithinTheOutputsLimit)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> ranges;
        bool added;
        int lastEnd, lastCount; // of the output's last segment afterwards
    };
    // 450 + 100 leaves room for 50, so the copy of 0-99 ends at 49. At exactly 600 no segment is
    // added, and the last one listed is the old one.
    const Case cases[] = {
        {"550 LEDs, last of 100: cut to 50", {{0, 449}, {0, 99}}, true, 49, 50},
        {"room for a whole copy", {{0, 99}}, true, 99, 100},
        {"exactly 600 LEDs: nothing", {{0, 499}, {0, 99}}, false, 99, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadedModel m(segments(c.ranges));
        m.model->addSegment(0);
        // A refused addition must not ask for a rebuild either.
        EXPECT_EQ(m.model->takeRebuildRequest(), c.added);
        // addSegment writes parameters, so the new segment shows up in the list only after reading
        // them again.
        m.model->reload();
        m.model->update();
        const auto& segs = m.model->outputs[0]->segments;
        ASSERT_EQ(segs.size(), c.ranges.size() + (c.added ? 1 : 0));
        EXPECT_EQ(segs.back()->start, 0);
        EXPECT_EQ(segs.back()->end, c.lastEnd);
        EXPECT_EQ(segs.back()->ledCount, c.lastCount);
    }

    LoadedModel m;
    // The default set has a single output, which makes index 1 the first invalid one.
    EXPECT_THROW(m.model->addSegment(1), std::out_of_range);
    EXPECT_THROW(m.model->removeLastSegment(1), std::out_of_range);
}

TEST(ConfigParamControl, RemoveLastSegmentEndsTheList)
{
    LoadedModel m(segments({{0, 49}, {50, 99}}));
    m.model->removeLastSegment(0);
    m.rebuildAndUpdate();
    ASSERT_EQ(m.model->outputs[0]->segments.size(), 1u);
    // A count of 0 marks the end of the segment list, so reading stops before the removed entry.
    EXPECT_EQ(m.settings->getParam("ls0-vmn.1", true), "0");
    EXPECT_EQ(m.model->outputs[0]->ledCount, 50);
    EXPECT_EQ(m.model->bufferSize, 50);
}

TEST(ConfigParamControl, AddOutputSpansTheBufferOnlyBesideASingleOutput)
{
    LoadedModel m;
    // The new output takes its strip type from the model's field, even though no update has
    // written it yet.
    m.model->ledStripType = 3;
    m.model->addOutput();
    EXPECT_EQ(m.settings->getParam("ls1-sz", true), "120");
    EXPECT_EQ(m.settings->getParam("ls1-cfg", true), "0x000002FF");
    EXPECT_EQ(m.settings->getLow16("ls1-tp", true), 3);
    m.rebuildAndUpdate();
    ASSERT_EQ(m.model->outputs.size(), 2u);
    EXPECT_EQ(m.model->outputs[1]->name, "Digital output 2");
    ASSERT_EQ(m.model->outputs[1]->segments.size(), 1u);
    EXPECT_EQ(m.model->outputs[1]->segments[0]->start, 0);
    EXPECT_EQ(m.model->outputs[1]->segments[0]->end, 119);
    EXPECT_EQ(m.model->outputs[1]->ledCount, 120);

    // The rebuild request was used up above and the set is copied here, so the second call has to
    // show that with two outputs nothing is changed or requested.
    const auto before = m.settings->currentParams;
    m.model->addOutput();
    EXPECT_FALSE(m.model->takeRebuildRequest());
    EXPECT_EQ(m.settings->currentParams, before);
}

TEST(ConfigParamControl, RemoveLastOutputClearsItsParameters)
{
    LoadedModel m(twoOutputs);
    ASSERT_EQ(m.model->outputs.size(), 2u);
    // The parameters are cleared immediately, while the outputs list keeps its second entry until
    // the rebuild.
    m.model->removeLastOutput();
    EXPECT_EQ(m.settings->getParam("ls1-tp", true), "0x00000000");
    EXPECT_EQ(m.settings->getParam("ls1-cfg", true), "0x00000000");
    EXPECT_EQ(m.settings->getParam("ls1-sz", true), "0");
    EXPECT_EQ(m.settings->getParam("ls1-vmn.0", true), "0");
    m.rebuildAndUpdate();
    EXPECT_EQ(m.model->outputs.size(), 1u);
}

TEST(ConfigParamControl, ARecountThatGrowsTheBufferMovesTheSplitPoint)
{
    LoadedModel m;
    EXPECT_EQ(m.model->abSplitPoint, 60);
    m.model->outputs[0]->segments[0]->end = 199;
    // Asks the next update for a recount by hand.
    m.model->recountRequested = true;
    m.model->update();
    EXPECT_EQ(m.settings->getParam("buf-sz", true), "200");
    // The split point stays in the middle as the buffer grows: 60 of 120 becomes 100 of 200.
    EXPECT_EQ(m.settings->getLow16("ab-pos", true), 100);
    EXPECT_EQ(m.model->bufferSizeText, "Buffer size:   200");
    EXPECT_EQ(m.settings->getParam("ls0-vmn.0", true), "200");
    EXPECT_EQ(m.settings->getParam("ls0-sz", true), "200");
}

TEST(ConfigParamControl, StripAndAbTypesAreReadAndWritten)
{
    // Each value packs two numbers: 0x00030010 holds the type 3 in its upper half and the split
    // point 0x10 = 16 in its lower half.
    LoadedModel m({{"ls0-tp", "0x00020004"}, {"ab-pos", "0x00030010"}, {"ls1-tp", "0x00020001"}});
    EXPECT_EQ(m.model->ledStripType, 4);
    EXPECT_EQ(m.model->abType, 3);
    EXPECT_EQ(m.model->abSplitPoint, 16);

    LoadedModel two(twoOutputs);
    two.model->ledStripType = 7;
    two.model->abType = 2;
    two.model->update();
    // Only the low half takes the strip type; the 2 above it is kept. In ab-pos the type goes into
    // the upper half and the split point 60 = 0x3C stays.
    EXPECT_EQ(two.settings->getParam("ls0-tp", true), "0x00020007");
    EXPECT_EQ(two.settings->getParam("ls1-tp", true), "0x00020007");
    EXPECT_EQ(two.settings->getParam("ab-pos", true), "0x0002003C");

    // A device without these keys reads -1 and keeps missing them.
    LoadedModel none({}, "older");
    EXPECT_EQ(none.model->abType, -1);
    EXPECT_EQ(none.model->abSplitPoint, -1);
}

TEST(ConfigParamControl, OnlyDifferingValuesAreWrittenBack)
{
    LoadedModel m(twoOutputs);
    // Repeated frames would expose a value that changes a little each time it is converted and
    // written back.
    for (int frame = 0; frame < 3; ++frame)
        m.model->update();
    EXPECT_TRUE(m.settings->getChanges().empty());
    EXPECT_FALSE(m.model->takeRebuildRequest());

    m.model->deviceName = "Staff";
    m.model->update();
    EXPECT_EQ(m.settings->getChanges(), (gm::ZoFactorySettings::ParamMap{{"ustr", "Staff"}}));
}

TEST(ConfigParamControl, TheAdvancedBoxRequestsARebuild)
{
    LoadedModel m;
    m.model->showAdvanced = true;
    m.model->update();
    EXPECT_TRUE(m.model->takeRebuildRequest());
    // Without a new change of the box the request must not repeat, or the view would be rebuilt
    // every frame.
    m.model->update();
    EXPECT_FALSE(m.model->takeRebuildRequest());
}

TEST(ConfigParamControl, AnOlderParameterSetShowsOnlyTheListing)
{
    // The real settings class is used because its own check of the required parameters matters
    // here; MemorySettings simply returns fullSet.
    auto settings = gm::RemoteFactorySettings::make(std::make_shared<gm::RemoteCmdQueue>(nullptr, nullptr, nullptr),
                                                    std::make_shared<gm::ZoMainVariables>(), [] { return "1"; });
    lwsim::FactoryParams params;
    lwsim::factoryParamSet("older", params);
    settings->setParams(std::vector<std::pair<std::string, std::string>>(params.begin(), params.end()));
    auto model = std::make_shared<ConfigParamControl>(settings);
    model->reload();
    // An edit that must not reach the settings, because the older set lacks required parameters.
    model->deviceName = "Other";
    model->update();
    EXPECT_EQ(settings->getChanges().size(), 0u);
    EXPECT_EQ(model->listingText.rfind("Stored params: 12\nChanged params: 0\n\nbrcfg:0x00007FFF\n", 0), 0u)
        << model->listingText;

    // A full set shows it only with the developer switch and the Advanced box.
    LoadedModel m;
    m.model->update();
    EXPECT_EQ(m.model->listingText, "");
    m.model->showAdvanced = true;
    gm::Developer::configShowParams = true;
    m.model->update();
    // The switch is global, so it is put back before the check to keep it from affecting other
    // tests.
    gm::Developer::configShowParams = false;
    EXPECT_EQ(m.model->listingText.rfind("Stored params: 112\nChanged params: 0\n\nab-pos:", 0), 0u);
}

TEST(ConfigParamControl, WithoutParametersThereIsNothingToShow)
{
    auto settings = std::make_shared<lwtest::MemorySettings>();
    auto model = std::make_shared<ConfigParamControl>(settings);
    model->reload();
    model->update();
    EXPECT_TRUE(model->outputs.empty());
    // -1 means unknown, as no parameter gave a size.
    EXPECT_EQ(model->bufferSize, -1);
    EXPECT_EQ(model->configFileText, "Config file:    N/A");
    EXPECT_EQ(model->listingText, "");
}

TEST(ConfigParamControl, ALoadFinishedBeforeItsRebuildIsNotOverwrittenByTheFields)
{
    // The device's thread replaces the set (a verifying load after an apply, or the first load
    // into a model not read yet) while the fields still hold the values from before.
    LoadedModel m;
    m.model->deviceName = "Staff";
    m.model->brightness = 50;
    // Clearing and loading replaces the set behind the model's back, with the two edits still
    // unwritten.
    m.settings->clearParams();
    m.settings->load("newer", {{"ustr", "Kept"}});
    // The update has to notice that its fields come from an earlier set; writing them would
    // replace "Kept" with "Staff".
    m.model->update();
    EXPECT_EQ(m.settings->getChanges().size(), 0u);
    EXPECT_EQ(m.settings->getUserString(true), "Kept");

    // This reloads only if the update above raised a request, so the next checks cover that as
    // well.
    m.rebuildAndUpdate();
    EXPECT_EQ(m.model->deviceName, "Kept");
    EXPECT_EQ(m.model->brightness, 100);
    EXPECT_EQ(m.settings->getChanges().size(), 0u);

    // The fields read from that set are written back again.
    m.model->deviceName = "Staff";
    m.model->update();
    EXPECT_EQ(m.settings->getUserString(true), "Staff");

    // A model never read from a loaded set writes nothing either.
    auto fresh = std::make_shared<ConfigParamControl>(m.settings);
    // Removes the "Staff" change, so a change found below could only come from the fresh model.
    m.settings->clearParams();
    m.settings->load();
    fresh->update();
    EXPECT_EQ(m.settings->getChanges().size(), 0u);
    // The refused write still asks for a rebuild, which is how the fields get read from the new
    // set.
    EXPECT_TRUE(fresh->takeRebuildRequest());
}
