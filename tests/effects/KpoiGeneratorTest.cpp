// The Kpoi script: its text from export records, its generation on the worker into the
// generated-data cache, and the Kpoi export folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>

#include "ShowTestSupport.h"
#include "core/Developer.h"
#include "formats/KpoiBinary.h"
#include "core/TextUtils.h"
#include "effects/KpoiGenerator.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoSolidElement.h"
#include "model/KpoiCache.h"
#include "model/TrackList.h"
#include "platform/ImageIo.h"
#include "platform/LogCaptureSink.h"
#include "support/TestSupport.h"

using namespace gm;
using lwtest::plainSegment;
using lwtest::ShowFixture;

namespace fs = std::filesystem;

namespace {

// A record of w columns and h LEDs; column x is filled with colours[x] (0xRRGGBB).
ElementDataRef record(int start, int end, double columnMicroS, int h, const std::vector<uint32_t>& colours,
                      int spacing = 0) {
    auto data = std::make_shared<ElementData>();
    data->startTime = start;
    data->endTime = end;
    data->columnMicroS = columnMicroS;
    // Output time and column time are set equal here, so these records ask for no resampling and
    // the expected texts follow from the surface as painted.
    data->outMicroS = columnMicroS;
    data->spacing = spacing;
    data->surface = platform::Surface8u(int(colours.size()), h, false);
    for (int x = 0; x < int(colours.size()); ++x)
        for (int y = 0; y < h; ++y)
            data->surface.setPixel(x, y, uint8_t(colours[x] >> 16), uint8_t(colours[x] >> 8), uint8_t(colours[x]));
    return data;
}

// Joins the expected lines with a newline after each one, the last included, because the generator
// ends its text that way and the comparisons are exact.
std::string lines(const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& line : list)
        text += line + "\n";
    return text;
}

// Writes column 0 alone and drops the line count, for the tests that look only at the order and
// the cutting of runs.
std::string columnText(const platform::Surface8u& surface, const DeviceSegment& segment) {
    std::string out;
    int count = 0;
    KpoiGenerator::writeColumns(out, count, surface, 0, segment);
    return out;
}

// The element's 250 ms at 50,000 µs make 5 columns, and *p holds 50,000 x 256 = 12,800,000. The
// gaps before and after it use *P1000, so their *Z value is simply their length in ms: 1000 - 0
// and 5000 - 1250 = 3750. The *L header counts all lines including itself: 7 up to the first *K, 8
// for the element, 5 for the rest, so 20.
TEST(KpoiScript, OneElementBetweenTwoGaps) {
    const DeviceSegment segment = plainSegment(36);
    const auto data = record(1000, 1250, 50000.0, 36, {0xFF0000, 0x00FF00, 0x0000FF, 0xFF8000, 0x123456});
    std::vector<int> progress;
    const std::string script = KpoiGenerator::getKpoiData({data}, segment, 0, 5000, false,
                                                          [&](int p) { progress.push_back(p); });
    EXPECT_EQ(script, lines({"*L00000020", "*X36", "*G2250", "*P1000", "*Z1000", "*36,0x000000", "*K",
                             "*p12800000", "*Z5", "*36,0xFF0000", "*36,0x00FF00", "*36,0x0000FF", "*36,0xFF8000",
                             "*36,0x123456", "*K", "*P1000", "*Z3750", "*36,0x000000", "*K", "*E"}));
    // Progress is reported once for the single element, and as 0, so the callback sees the
    // position before the element and gets no closing call.
    EXPECT_EQ(progress, std::vector<int>{0});
    // The compiler of the ZO2 binary takes it.
    KpoiBinary compiled(script);
    EXPECT_TRUE(compiled.succeeded()) << compiled.getResult();
}

// On this hardware there is no *X in the head of the script. It stands before a block instead, 20
// for the image and 200 for the gap. The gap's black column has more LEDs than one run line may
// hold, so it is cut into 136 + 64. The fifth argument asks for a repeating show and adds *J0
// before *E.
TEST(KpoiScript, Zo2BlocksCarryTheirOwnPixelCount) {
    const DeviceSegment segment = plainSegment(200, DeviceHardware::HW_ZO2_HOOP);
    // A 20-LED surface on 200 LEDs: the image's X is the smaller one.
    const auto data = record(0, 100, 50000.0, 20, {0xFFFFFF, 0xFFFFFF});
    const std::string script = KpoiGenerator::getKpoiData({data}, segment, 0, 300, true);
    EXPECT_EQ(script, lines({"*L00000016", "*G2250", "*X20", "*p12800000", "*Z2", "*20,0xFFFFFF", "*20,0xFFFFFF",
                             "*K", "*X200", "*P1000", "*Z200", "*136,0x000000", "*64,0x000000", "*K", "*J0", "*E"}));
}

// The number of columns f is the element's time divided by the column time, cut to a whole number,
// and the column time is then stretched so that f columns fill the element exactly. Spacing is the
// smaller of the wish and the columns the surface lacks: min(7, 5 - 3) = 2 in the first case,
// min(1, 5 - 1) = 1 in the second. Without spacing no *S line is written, even if the surface has
// fewer columns than *Z says.
TEST(KpoiScript, SpacingCutColumnsAndShortElements) {
    const DeviceSegment segment = plainSegment(4);
    const struct {
        const char* what;
        ElementDataRef data;
        std::vector<std::string> block;
    } cases[] = {
        // f = 250000 / 50000 = 5 columns, 3 in the surface: spacing limited to the 2 missing.
        {"spacing", record(0, 250, 50000.0, 4, {0x010101, 0x020202, 0x030303}, 7),
         {"*p12800000", "*Z5", "*4,0x010101", "*4,0x020202", "*4,0x030303", "*S2", "*K"}},
        {"small spacing", record(0, 250, 50000.0, 4, {0x010101}, 1),
         {"*p12800000", "*Z5", "*4,0x010101", "*S1", "*K"}},
        // A surface wider than f is cut to f columns.
        {"cut", record(0, 100, 50000.0, 4, {0x0A0A0A, 0x0B0B0B, 0x0C0C0C, 0x0D0D0D}),
         {"*p12800000", "*Z2", "*4,0x0A0A0A", "*4,0x0B0B0B", "*K"}},
        // 333 ms over 7 columns: 47571.43 µs, in 1/256 µs rounded.
        {"rounding", record(0, 333, 47000.0, 4, {0x000001}),
         {"*p12178286", "*Z7", "*4,0x000001", "*K"}},
    };
    for (const auto& c : cases) {
        std::string out;
        int count = 0;
        ASSERT_TRUE(KpoiGenerator::writeImageBlock(out, count, *c.data, segment)) << c.what;
        EXPECT_EQ(out, lines(c.block)) << c.what;
        // The count grows by one per line written, the closing *K included. The *L header depends
        // on this number, so a line added to the block without counting it would make the header
        // wrong.
        EXPECT_EQ(count, int(c.block.size())) << c.what;
    }
}

// 40 ms / 62.5 ms is 0.64, which cuts to 0 columns. Such a record must write nothing at all, since
// even a *Z0 block would upset the script's timing.
TEST(KpoiScript, ElementsShorterThanAColumnLeaveTheirTimeToTheGap) {
    const DeviceSegment segment = plainSegment(2);
    // 40 ms at 62.5 ms per column: no whole column, and no column time to divide by.
    const auto tiny = record(100, 140, 62500.0, 2, {0xFFFFFF});
    // A column time of zero must be caught before the division, not after it.
    const auto noTime = record(140, 150, 0.0, 2, {0xFFFFFF});
    const auto real = record(200, 300, 50000.0, 2, {0x00FF00});
    std::string out;
    int count = 0;
    EXPECT_FALSE(KpoiGenerator::writeImageBlock(out, count, *tiny, segment));
    EXPECT_EQ(out, "");
    // The two skipped records do not move the time forward: the gap before the real element runs
    // from 0 to its start, hence one *Z200 and not several pieces. The real element ends on the
    // end mark, so no gap follows it.
    const std::string script = KpoiGenerator::getKpoiData({tiny, noTime, real}, segment, 0, 300, false);
    EXPECT_EQ(script, lines({"*L00000012", "*X2", "*G2250", "*P1000", "*Z200", "*2,0x000000", "*K", "*p12800000",
                             "*Z2", "*2,0x00FF00", "*K", "*E"}));
}

TEST(KpoiScript, RunsFollowTheLedOrder) {
    // Six rows of distinct colours, row r = 0x0000rr.
    platform::Surface8u surface(1, 6, false);
    for (int y = 0; y < 6; ++y)
        surface.setPixel(0, y, 0, 0, uint8_t(y));
    // Builds the line for one row from its decimal number. That equals the hexadecimal form only
    // below 10, which is enough for rows 0 to 5.
    const auto row = [](int r) { return "*1,0x0000" + std::string(r < 10 ? "0" : "") + std::to_string(r) + "\n"; };

    // Without indices: bottom row first.
    EXPECT_EQ(columnText(surface, plainSegment(6)), row(5) + row(4) + row(3) + row(2) + row(1) + row(0));

    // With indices: pixel p is row index[c - 1 - p].
    DeviceSegment mapped = plainSegment(6);
    // The list is read from its end: pixel 0 takes entry 5, which is row 3, then come rows 4, 5,
    // 2, 1 and 0. Neighbouring rows differ in colour, so each pixel gives a line of its own and a
    // swapped pair would show.
    mapped.leds.indices = {0, 1, 2, 5, 4, 3};
    EXPECT_EQ(columnText(surface, mapped), row(3) + row(4) + row(5) + row(2) + row(1) + row(0));

    // ZO2 with more indices than rows: c = 4 pixels, shifted by 6 mod 4 = 2.
    platform::Surface8u four(1, 4, false);
    for (int y = 0; y < 4; ++y)
        four.setPixel(0, y, 0, 0, uint8_t(y));
    DeviceSegment zo2 = plainSegment(6, DeviceHardware::HW_ZO2_CUSTOM);
    zo2.leds.indices = {0, 1, 2, 5, 4, 3};
    // The four pixels read entries 3, 2, 1 and 0 of the list, which are 5, 2, 1 and 0. Adding the
    // shift of 2 and taking the remainder by 4 gives rows 3, 0, 3 and 2. Without the remainder,
    // entry 5 would point outside the four rows.
    EXPECT_EQ(columnText(four, zo2), row(3) + row(0) + row(3) + row(2));

    // A surface without rows has no pixels and no remainder to divide by.
    EXPECT_EQ(columnText(platform::Surface8u(1, 0, false), zo2), "");
}

// A run line holds at most 136 LEDs, so 300 equal ones become 136 + 136 + 28.
TEST(KpoiScript, LongRunsAreCutAt136AndAlphaSplitsRuns) {
    platform::Surface8u tall(1, 300, false);
    EXPECT_EQ(columnText(tall, plainSegment(300)), "*136,0x000000\n*136,0x000000\n*28,0x000000\n");

    platform::Surface8u clear(1, 3, true);
    // All three pixels have the same red, green and blue, and only the top one is opaque. Alpha is
    // not printed but still ends a run, so two lines with the same colour come out, the bottom two
    // LEDs first.
    clear.setPixel(0, 0, 255, 128, 0, 255);
    clear.setPixel(0, 1, 255, 128, 0, 0);
    clear.setPixel(0, 2, 255, 128, 0, 0);
    EXPECT_EQ(columnText(clear, plainSegment(3)), "*2,0xFF8000\n*1,0xFF8000\n");
}

// The run lines of column x by the rule itself, pixel by pixel in LED order (the surface row
// of each LED given), each run cut into lines of at most 136.
std::string runsByRule(const platform::Surface8u& surface, int x, const std::vector<int>& ledRows) {
    std::string text;
    size_t p = 0;
    while (p < ledRows.size()) {
        const uint8_t* first = surface.pixel(x, ledRows[p]);
        size_t q = p + 1;
        // The comparison covers all channels, so on a surface with alpha a change of alpha alone
        // ends the run. Comparing just the three printed bytes would join lines that the generator
        // keeps apart.
        while (q < ledRows.size() &&
               std::memcmp(surface.pixel(x, ledRows[q]), first, size_t(surface.getChannels())) == 0)
            ++q;
        // A run of 140 would give one line of 136 and one of 4; a run of exactly 136 leaves
        // nothing over and gives no line of zero.
        for (size_t left = q - p; left > 0;) {
            const size_t n = std::min<size_t>(left, 136);
            char line[32];
            std::snprintf(line, sizeof line, "*%zu,0x%02X%02X%02X\n", n, first[0], first[1], first[2]);
            text += line;
            left -= n;
        }
        // The next run starts at the first pixel that differed. Since q is at least p + 1, the
        // loop moves on even when each LED has its own colour.
        p = q;
    }
    return text;
}

TEST(KpoiScript, WideSurfacesWriteEveryColumnsRunsInLedOrder) {
    // Column x repeats a colour for 1 + (7x mod 140) rows, so runs of every size up to a split
    // one meet at every place; the columns of a block sometimes all go on from the LED before
    // and sometimes not. Two of the colours differ in blue alone. Alpha, where present, changes
    // every 5 rows under an unchanged colour, at other rows in each column.
    const auto paint = [](int width, int height, bool alpha) {
        platform::Surface8u surface(width, height, alpha);
        const uint32_t palette[] = {0xFF8000, 0xFF8001, 0x0000FF};
        for (int x = 0; x < width; ++x) {
            // Column 0 changes colour on each row, column 1 after 8 rows, and column 20 is back at
            // 1 because 140 mod 140 is 0.
            const int run = 1 + (x * 7) % 140;
            for (int y = 0; y < height; ++y) {
                // With alpha the whole column has one colour, so any break between runs there can
                // come from alpha alone. Without alpha the colour moves on by one palette entry
                // per run, and by one more per column, so adjacent runs always differ.
                const uint32_t c = alpha ? palette[x % 3] : palette[(y / run + x) % 3];
                // Adding x shifts the pattern: column 0 changes alpha at rows 5 and 10, column 1
                // at rows 4 and 9.
                const uint8_t a = (y + x) / 5 % 2 ? 255 : 0;
                surface.setPixel(x, y, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), a);
            }
        }
        return surface;
    };
    // Unmapped LEDs start at the bottom row, so the row list for 300 LEDs is 299 down to 0.
    const auto countdown = [](int from) {
        std::vector<int> rows;
        for (int row = from; row >= 0; --row)
            rows.push_back(row);
        return rows;
    };
    DeviceSegment mapped = plainSegment(42);
    // 42 LEDs on a surface of 64 rows. Read from the end, the strip begins at rows 50, 62, 63, 1,
    // 2, 3 and then runs from 40 down to 5, so it has both jumps in either direction and a long
    // stretch of neighbouring rows.
    mapped.leds.indices = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                           26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 3, 2, 1, 63, 62, 50};
    std::vector<int> mappedRows; // pixel p is row index[n - 1 - p]
    for (size_t p = 0; p < mapped.leds.indices.size(); ++p)
        mappedRows.push_back(mapped.leds.indices[mapped.leds.indices.size() - 1 - p]);

    struct Case {
        const char* name;
        platform::Surface8u surface;
        DeviceSegment segment;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"300 LEDs, 37 columns", paint(37, 300, false), plainSegment(300), countdown(299)},
        {"alpha, 21 columns", paint(21, 120, true), plainSegment(120), countdown(119)},
        {"mapped LEDs, 50 columns", paint(50, 64, false), mapped, mappedRows},
        {"one column", paint(1, 300, false), plainSegment(300), countdown(299)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = c.surface.getWidth();
        // All columns, and a count that stops short of the surface's width.
        for (const int count : {width, width - width / 3}) {
            // The expected text is built column by column, so a run may not carry on into the next
            // column even where the colour is the same. For 37 columns the shorter count is 37 -
            // 12 = 25; for a single column both counts are 1.
            std::string expected;
            for (int x = 0; x < count; ++x)
                expected += runsByRule(c.surface, x, c.rows);
            std::string out;
            int lineCount = 0;
            KpoiGenerator::writeFirstColumns(out, lineCount, c.surface, c.segment, count);
            EXPECT_EQ(out, expected) << "count " << count;
            // The reported count must match the newlines really written, since it feeds the
            // script's *L header.
            EXPECT_EQ(lineCount, int(std::count(out.begin(), out.end(), '\n')));
        }
    }
}

// The picture has one column per colour column of the script, whatever time it lasts: a gap, five
// colours and a gap make 7, although the last gap is 3750 ms long.
TEST(KpoiScript, PictureOfTheScript) {
    const auto data = record(1000, 1250, 50000.0, 36, {0xFF0000, 0x00FF00, 0x0000FF, 0xFF8000, 0x123456});
    const std::string script = KpoiGenerator::getKpoiData({data}, plainSegment(36), 0, 5000, false);
    const platform::Surface8u picture = KpoiGenerator::kpoiImage(script);
    ASSERT_EQ(picture.getWidth(), 7);
    ASSERT_EQ(picture.getHeight(), 36);
    const auto rgb = [&](int x, int y) {
        const uint8_t* p = picture.pixel(x, y);
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    EXPECT_EQ(rgb(0, 0), 0x000000u);
    // Row 35 is the bottom of the picture and x = 1 is the first column after the leading gap.
    EXPECT_EQ(rgb(1, 35), 0xFF0000u);
    EXPECT_EQ(rgb(4, 0), 0xFF8000u);
    EXPECT_EQ(rgb(6, 17), 0x000000u);

    // Spacing columns stay grey; a shorter ZO2 column fills from the bottom.
    const std::string spaced = lines({"*X4", "*Z3", "*4,0xFFFFFF", "*S2", "*K", "*X2", "*Z1", "*2,0x0000FF", "*K"});
    const platform::Surface8u p2 = KpoiGenerator::kpoiImage(spaced);
    // One white column, two of spacing and one blue make 4. The height is the larger of the two *X
    // values.
    ASSERT_EQ(p2.getWidth(), 4);
    ASSERT_EQ(p2.getHeight(), 4);
    EXPECT_EQ(p2.pixel(1, 0)[0], 20);
    // The blue column has 2 LEDs in a picture of 4 rows, so rows 2 and 3 are blue and rows 0 and 1
    // keep the background value 20.
    EXPECT_EQ(p2.pixel(3, 3)[2], 255);
    EXPECT_EQ(p2.pixel(3, 1)[2], 20);
}

class KpoiGeneratorTest : public ::testing::Test, public ShowFixture {
protected:
    // The debug switch and the data folder outlive a single test, so they are saved here and put
    // back in the destructor. Otherwise a test that changes them would make later ones write debug
    // files.
    KpoiGeneratorTest() : savedDebug(Developer::debugKpoiOutput), savedAppData(appDataDir) {}
    ~KpoiGeneratorTest() override {
        Developer::debugKpoiOutput = savedDebug;
        appDataDir = savedAppData;
    }

    // One lane with a red element from 1000 to 1250 ms and a gradient from 2000 to 2600 ms.
    // Several tests rely on these times and on there being exactly two elements.
    TrackGroupRef show(const std::string& name, int leds, int hwType = DeviceHardware::HW_KPOI) {
        TrackGroupRef group = makeGroup(name, {leds}, hwType);
        place(group->getTrack(0), std::make_shared<ZoSolidElement>(Color(1.0f, 0.0f, 0.0f)), 1000, 1250);
        place(group->getTrack(0), std::make_shared<ZoGradientElement>(Color(0.0f), Color(1.0f)), 2000, 2600);
        return group;
    }

    // The same script made on this thread from the lane as it is now.
    std::string expectedScript(const TrackGroupRef& group, const DeviceSegment& segment) {
        // Follows the generator's own steps: clone the elements inside the marks, turn them into
        // records, write the text. The lane's own segment and the segment to export are separate
        // inputs, as the two can differ.
        KpoiGenerator::Job job;
        job.segment = segment;
        job.laneSegment = group->getTrack(0)->getDeviceSegment();
        job.startMark = startMark;
        job.endMark = endMark;
        job.elements = KpoiGenerator::cloneElementsInMarks(group->getTrack(0)->getElements(), startMark, endMark);
        const auto records = KpoiGenerator::getExportableElements(job);
        return KpoiGenerator::getKpoiData(records, segment, startMark, endMark, repeatShow);
    }

    bool savedDebug;
    fs::path savedAppData;
};

TEST_F(KpoiGeneratorTest, GeneratesOnTheWorkerIntoTheCache) {
    endMark = 5000;
    TrackGroupRef group = show("Poi", 36);
    const DeviceSegment segment = group->getDeviceConfig().getSegments().front();
    // Taken before the worker starts, so that the reference does not depend on anything the
    // generator does to the group.
    const std::string expected = expectedScript(group, segment);
    ASSERT_FALSE(expected.empty());

    platform::LogCaptureSink::Scope capture;
    KpoiGenerator generator(group);
    generator.generate(segment, 2, 1);
    // The cache entry is there as soon as generate returns, before the script is finished. It
    // already carries the status and device part passed in and can be found in the group's list by
    // its segment.
    const DataCacheRef entry = generator.getCacheEntry();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->getStatus(), 2);
    EXPECT_EQ(entry->getDevicePart(), 1);
    EXPECT_EQ(DataCache::findInList(group->getDataCaches(), segment), entry);
    // The result may be read only after this, as the worker fills the entry on its own thread.
    generator.wait();

    EXPECT_TRUE(generator.isDone());
    EXPECT_TRUE(entry->isReady());
    EXPECT_EQ(entry->getProgress(), -1);
    EXPECT_EQ(entry->getKpoiScript(), expected);
    EXPECT_EQ(generator.getLineCount(), int(utils::splitLines(expected).size()));
    // The line count is padded with zeros to eight digits, so 20 lines start with *L00000020 and
    // the header is always 10 characters long.
    EXPECT_EQ(expected.substr(0, 10), "*L" + std::string(8 - std::to_string(generator.getLineCount()).size(), '0') +
                                          std::to_string(generator.getLineCount()));
    EXPECT_TRUE(generator.hasUploadableData());
    EXPECT_EQ(takeStatusProgressText(), "Composing...");
    EXPECT_TRUE(capture->contains("New thread for Kpoi generator..."));
    EXPECT_TRUE(capture->contains("] Generating Kpoi data for device: 36"));
    // Nothing is exported without the export or the debug switch.
    EXPECT_EQ(lwtest::takeStatusTexts(), std::vector<std::string>{});
}

TEST_F(KpoiGeneratorTest, WorkerUsesItsOwnCopiesOfTheShow) {
    endMark = 5000;
    TrackGroupRef group = show("Poi", 36);
    const DeviceSegment segment = group->getDeviceConfig().getSegments().front();
    const std::string expected = expectedScript(group, segment);
    {
        KpoiGenerator generator(group);
        generator.generate(segment, 0, 0);
        // The live show changes at once: marks, elements, lanes.
        endMark = 100;
        // These changes come before the wait on purpose: the worker may be anywhere in its work by
        // now, and the script must still be the one of the old show. Reading live elements or
        // marks from the thread would make this fail, perhaps only now and then.
        group->getTrack(0)->getElement(0)->setTimes(0, 50);
        group->clearTracks();
        generator.wait();
        EXPECT_EQ(generator.getCacheEntry()->getKpoiScript(), expected);
    }
    EXPECT_NE(expected.find("*Z2400"), std::string::npos) << expected; // the last gap, 2600 to 5000
}

TEST_F(KpoiGeneratorTest, ClonesForTheWorkerCarryNoListeners) {
    TrackGroupRef group = show("Poi", 36);
    int calls = 0;
    for (const AbstractElementRef& element : group->getTrack(0)->getElements())
        element->addListener([&calls] { ++calls; });
    // The marks cut through both elements, 1000 to 1250 and 2000 to 2600, and an element that is
    // only partly inside is still cloned.
    const auto clones = KpoiGenerator::cloneElementsInMarks(group->getTrack(0)->getElements(), 1100, 2100);
    ASSERT_EQ(clones.size(), 2u);
    for (const AbstractElementRef& clone : clones) {
        EXPECT_TRUE(clone->getListeners().empty());
        EXPECT_TRUE(clone->isTemplate());
        EXPECT_TRUE(clone->isTemplateOverride());
    }
    // The originals keep their listener, and the zero calls checked below show that cloning does
    // not notify them either. A clone that kept listeners could call into the live show from the
    // worker thread.
    EXPECT_EQ(group->getTrack(0)->getElement(0)->getListeners().size(), 1u);
    // Elements that end at the start mark or start at the end mark stay out.
    EXPECT_TRUE(KpoiGenerator::cloneElementsInMarks(group->getTrack(0)->getElements(), 1250, 2000).empty());
    EXPECT_EQ(calls, 0);
}

TEST_F(KpoiGeneratorTest, FailedZo2CompileIsNeverOffered) {
    endMark = 5000;
    // 1,100 LEDs are more than a ZO2 column holds: the script is written, the binary fails.
    TrackGroupRef tooLong = show("Long", 1100, DeviceHardware::HW_ZO2_CUSTOM);
    KpoiGenerator failing(tooLong);
    failing.generate(tooLong->getDeviceConfig().getSegments().front(), 0, 0);
    failing.wait();
    // Done means that the worker has ended, not that it succeeded. Code that offers an upload has
    // to ask hasUploadableData, which stays false for a failed entry.
    EXPECT_TRUE(failing.isDone());
    EXPECT_TRUE(failing.getCacheEntry()->isFailed());
    EXPECT_FALSE(failing.getCacheEntry()->isReady());
    EXPECT_FALSE(failing.hasUploadableData());
    EXPECT_TRUE(failing.getCacheEntry()->getBinary().empty());

    TrackGroupRef fine = show("Fine", 60, DeviceHardware::HW_ZO2_CUSTOM);
    KpoiGenerator working(fine);
    working.generate(fine->getDeviceConfig().getSegments().front(), 0, 0);
    working.wait();
    EXPECT_TRUE(working.hasUploadableData());
    EXPECT_GT(working.getCacheEntry()->getBinarySize(), 128);
    EXPECT_EQ(working.getCacheEntry()->getBinary().substr(working.getCacheEntry()->getBinarySize() - 4), "sIOP");
}

TEST_F(KpoiGeneratorTest, NothingToExportLeavesAnEmptyEntry) {
    endMark = 5000;
    TrackGroupRef empty = makeGroup("Empty", {36});
    TrackGroupRef noLanes = makeGroup("None", {36});
    noLanes->clearTracks();
    // Two ways of having nothing to export: a lane without elements, and a group without lanes.
    // Both end normally with an empty entry, not a failed one, and each leaves exactly one
    // message.
    for (const TrackGroupRef& group : {empty, noLanes}) {
        KpoiGenerator generator(group);
        generator.generate(plainSegment(36), 0, 0);
        generator.wait();
        EXPECT_TRUE(generator.isDone());
        EXPECT_TRUE(generator.getCacheEntry()->isEmpty());
        EXPECT_FALSE(generator.hasUploadableData());
        EXPECT_EQ(generator.getLineCount(), 0);
        EXPECT_EQ(lwtest::takeStatusTexts(), std::vector<std::string>{"The track does not contain images"});
    }
}

TEST_F(KpoiGeneratorTest, ExportWritesScriptPictureAndElementImages) {
    endMark = 5000;
    lwtest::TempDir start, target;
    exportQsfDir = start.path();
    TrackList trackList;
    trackList.setup(&tracksArea, &timelineView);
    // The second group has another LED count, so the 36 in the folder name below proves that the
    // active group was exported and not the first one.
    TrackGroupRef other = show("Other", 12);
    TrackGroupRef poi = show("Poi", 36);
    trackList.addGroups({other, poi});
    trackList.activateGroup(poi, true);
    ASSERT_EQ(trackList.getActiveGroup(), poi);

    // The answer must be queued before the export starts, because the folder dialog takes it from
    // there.
    dialogs->queueAnswer(target.path());
    KpoiGenerator generator;
    // The list lives on the stack, so the shared pointer gets a deleter that does nothing; the
    // default one would delete a local object. The generator is declared after the list and is
    // therefore destroyed before it.
    generator.exportKpoiToFolder(std::shared_ptr<TrackList>(&trackList, [](TrackList*) {}));
    generator.wait();

    // The chosen folder is remembered in place of the old one, which had served as the dialog's
    // starting point.
    EXPECT_EQ(exportQsfDir, target.path());
    EXPECT_EQ(dialogs->requests().at(0).startPath, start.path());
    const auto texts = lwtest::takeStatusTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Kpoi data exported.");

    // One sub-folder "<date> <time> <LEDs>" holding the script, its picture and the images.
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(target.path()))
        folders.push_back(entry.path());
    ASSERT_EQ(folders.size(), 1u);
    const std::string name = folders[0].filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d 36)"))) << name;
    const std::string script = lwtest::readFile(folders[0] / (name + ".kpoi"));
    EXPECT_EQ(script, generator.getCacheEntry()->getKpoiScript());
    // The folder export works on the merged segment of the device, while the tests above pass the
    // first single segment.
    EXPECT_EQ(script, expectedScript(poi, poi->getDeviceConfig().getMergedSegment()));
    const platform::Surface8u picture = platform::loadImage(folders[0] / (name + ".png"));
    EXPECT_EQ(picture.getWidth(), KpoiGenerator::kpoiImage(script).getWidth());
    EXPECT_EQ(picture.getHeight(), 36);
    const fs::path images = folders[0] / (name + " images");
    EXPECT_TRUE(fs::exists(images / "0.png"));
    EXPECT_TRUE(fs::exists(images / "1.png"));
    // One picture per exported element, numbered from 0: two elements, so there must be no third
    // file.
    EXPECT_FALSE(fs::exists(images / "2.png"));
}

TEST_F(KpoiGeneratorTest, ExportFailuresAreReported) {
    endMark = 5000;
    TrackGroupRef poi = show("Poi", 36);
    KpoiGenerator generator;

    generator.exportKpoiToFolder(poi); // cancelled
    EXPECT_EQ(lwtest::takeStatusTexts(), std::vector<std::string>{"Please select a folder."});

    lwtest::TempDir outer;
    // This folder was not created. The export must report the failure and must not create the
    // folder itself, which the last check confirms.
    dialogs->queueAnswer(outer / "gone");
    generator.exportKpoiToFolder(poi);
    generator.wait();
    const auto texts = lwtest::takeStatusTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Kpoi data could not be exported.");
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Kpoi data exported."), 0);
    EXPECT_FALSE(fs::exists(outer / "gone"));
}

TEST_F(KpoiGeneratorTest, DebugSwitchWritesIntoTheDataFolder) {
    endMark = 5000;
    lwtest::TempDir data;
    appDataDir = data.path();
    // Set before generate, and with the data folder already moved to a temporary one, so that the
    // debug files land there.
    Developer::debugKpoiOutput = true;
    TrackGroupRef poi = show("Poi", 36);
    KpoiGenerator generator(poi);
    generator.generate(poi->getDeviceConfig().getSegments().front(), 0, 0);
    generator.wait();
    // Must hold before the next check, since is_empty throws on a path that does not exist.
    ASSERT_TRUE(fs::is_directory(data / "debugKpoi"));
    EXPECT_FALSE(fs::is_empty(data / "debugKpoi"));
    // Debug output is silent: unlike the folder export it leaves no status message.
    EXPECT_EQ(lwtest::takeStatusTexts(), std::vector<std::string>{});
}

} // namespace
