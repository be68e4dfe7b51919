/*
 * Checks the cache that holds generated show data per device segment, both through single entries
 * and through the list helpers that find an entry by its segment. An entry is added first, then
 * progress, status and finally the data are written to it, and setting the data is what can make
 * it ready. ZO1 segments hold a command list, while other kinds hold a script, which ZO2 hardware
 * also has compiled into a binary. A failed compile leaves the entry failed and empty. The last
 * test writes from a worker thread while the main thread polls.
 */
#include "model/DataCache.h"

#include "formats/KpoiBinary.h"
#include "model/KpoiCache.h"
#include "model/ZoCache.h"
#include "platform/LogCaptureSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace gm;

namespace {

// The limit is the user's override, and -1 means there is none, so the default of 210 applies.
DeviceHardware hardware(int hwType, double limit = -1)
{
    DeviceHardware hw;
    hw.scaleOne = 420;
    hw.defaultLimitMicroS = 210;
    hw.limitMicroS = limit;
    hw.ledDensity = 144;
    hw.hwType = hwType;
    return hw;
}

// Without ranges the segment gets a default LED map. Tests that need two distinct segments of one
// kind pass ranges or another resolution.
DeviceSegment segment(int hwType, int resolution = 36, std::vector<LedRange> ranges = {})
{
    return DeviceSegment(ranges.empty() ? LedMap() : LedMap(ranges), resolution, hardware(hwType));
}

// A script the Kpoi compiler accepts: one image of two red columns.
const std::string kGoodScript = "*X3\n*Z2\n*3,0xFF0000\n*3,0xFF0000\n*K\n*E\n";
// Four pixels in a column of three: the compiler stops with its image error.
const std::string kBadScript = "*X3\n*Z2\n*4,0xFF0000\n*E\n";

// Sets the data with the compiler's messages kept off the test output.
void setQuietly(DataCache& entry, const std::string& script)
{
    // Google Test permits one capture per stream at a time, so this must not be called while
    // either stream is already being captured.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    entry.setKpoiData(script);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
}

TEST(DataCache, SegmentsDifferingInAnyRawFieldGetTheirOwnEntries)
{
    const DeviceSegment base = segment(DeviceHardware::HW_KPOI, 36, {{0, 35}});
    DeviceSegment otherFirstLed = segment(DeviceHardware::HW_KPOI, 36, {{36, 71}});
    DeviceSegment otherCount = segment(DeviceHardware::HW_KPOI, 37, {{0, 35}});
    // The same LEDs in the other direction still make a different key.
    DeviceSegment reversed = segment(DeviceHardware::HW_KPOI, 36, {{35, 0}});
    DeviceSegment otherKind = segment(DeviceHardware::HW_ZO2_HOOP, 36, {{0, 35}});
    // The override equals the default limit: the effective limit is the same, the raw field not.
    DeviceSegment override = base;
    override.hardware.limitMicroS = base.hardware.defaultLimitMicroS;
    ASSERT_EQ(override.hardware.getEffectiveLimitMicroS(false, 0),
              base.hardware.getEffectiveLimitMicroS(false, 0));

    const DeviceSegment all[] = {base, otherFirstLed, otherCount, reversed, otherKind, override};
    DataCacheList list;
    for (size_t i = 0; i < std::size(all); ++i) {
        // Checked before each add, so every segment is shown to differ from all those added
        // earlier. The status and part numbers then mark the entries, which lets the second loop
        // detect a lookup that lands on the wrong one.
        ASSERT_FALSE(DataCache::isInList(list, all[i])) << i;
        DataCache::addToList(list, all[i], int(i));
        DataCache::setStatusInList(list, all[i], 10 + int(i));
    }
    ASSERT_EQ(list.size(), std::size(all));
    for (size_t i = 0; i < std::size(all); ++i) {
        const DataCacheRef found = DataCache::findInList(list, all[i]);
        ASSERT_EQ(found, list[i]) << i;
        EXPECT_EQ(found->getStatus(), 10 + int(i));
        EXPECT_EQ(found->getDevicePart(), int(i));
        EXPECT_EQ(found->getKey(), all[i]);
    }
}

TEST(DataCache, TheFirstMatchInListOrderAnswers)
{
    const DeviceSegment s = segment(DeviceHardware::HW_KPOI);
    DataCacheList list;
    const DataCacheRef first = DataCache::addToList(list, s, 0);
    const DataCacheRef second = DataCache::addToList(list, s, 1); // no check for a match
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(DataCache::findInList(list, s), first);

    // Writes through the list reach the first match and stop there, so a duplicate further on
    // keeps its progress of -1 and never becomes ready.
    DataCache::setProgressInList(list, s, 40);
    DataCache::setKpoiDataInList(list, s, kGoodScript);
    EXPECT_EQ(first->getProgress(), 40);
    EXPECT_EQ(second->getProgress(), -1);
    EXPECT_TRUE(DataCache::isReadyInList(list, s));
    EXPECT_FALSE(second->isReady());
}

TEST(DataCache, Zo1GetsAQsfEntryEveryOtherKindAKpoiEntry)
{
    // Steps through the hardware kinds as consecutive numbers, starting with -1, which also gets a
    // Kpoi entry. A kind numbered after HW_ZO2_STAFF would need a higher bound to be covered.
    for (int hwType = -1; hwType <= DeviceHardware::HW_ZO2_STAFF; ++hwType) {
        DataCacheList list;
        const DataCacheRef entry = DataCache::addToList(list, segment(hwType), 3);
        const bool zo1 = hwType == DeviceHardware::HW_ZO1;
        EXPECT_EQ(dynamic_cast<ZoCache*>(entry.get()) != nullptr, zo1) << hwType;
        EXPECT_EQ(dynamic_cast<KpoiCache*>(entry.get()) != nullptr, !zo1) << hwType;
        // The ZO1 entry reports part 0 although 3 was passed in; the other kinds keep the part
        // they were given.
        EXPECT_EQ(entry->getDevicePart(), zo1 ? 0 : 3) << hwType;
        EXPECT_FALSE(entry->isReady());
        EXPECT_EQ(entry->getProgress(), -1);
        EXPECT_EQ(entry->getStatus(), 0);
        EXPECT_TRUE(entry->isEmpty());
    }
}

TEST(DataCache, ZoEntryHoldsTheQsfShowAndNoKpoiData)
{
    const DeviceSegment s = segment(DeviceHardware::HW_ZO1);
    DataCacheList list;
    DataCache::addToList(list, s, 2);
    const DataCacheRef entry = DataCache::findInList(list, s);

    // Kpoi data is not taken by a ZO entry.
    DataCache::setKpoiDataInList(list, s, kGoodScript);
    EXPECT_EQ(entry->getKpoiScript(), "");
    EXPECT_FALSE(entry->isReady());

    // Setting the data makes the entry ready even when the list is empty. Code that is about to
    // send a show therefore has to ask for both ready and not empty.
    DataCache::setQsfDataInList(list, s, QsfCommandList());
    EXPECT_TRUE(DataCache::isReadyInList(list, s));
    EXPECT_TRUE(DataCache::isEmptyInList(list, s)); // ready, but nothing to send

    QsfCommandList show;
    show.name = "Show";
    show.commands = {QsfCommand(1, 2, 3), QsfCommand(4, 5, 6)};
    DataCache::setQsfDataInList(list, s, show);
    EXPECT_FALSE(DataCache::isEmptyInList(list, s));
    const QsfCommandList stored = entry->getQsfData();
    EXPECT_EQ(stored.name, "Show");
    EXPECT_EQ(stored.commands, show.commands);
    // Page and binary sizes describe Kpoi data, so they stay 0 for an entry that holds commands.
    EXPECT_EQ(entry->getSizeInPages(), 0);
    EXPECT_EQ(entry->getBinarySize(), 0);
}

TEST(DataCache, ListQueriesWithoutAMatch)
{
    DataCacheList list;
    const DeviceSegment s = segment(DeviceHardware::HW_KPOI);
    EXPECT_FALSE(DataCache::isInList(list, s));
    EXPECT_FALSE(DataCache::isReadyInList(list, s));
    EXPECT_FALSE(DataCache::isFailedInList(list, s));
    // With no matching entry the answer is empty, while ready and failed both answer no, so a
    // missing entry looks like one with nothing to send.
    EXPECT_TRUE(DataCache::isEmptyInList(list, s));
    EXPECT_EQ(DataCache::findInList(list, s), nullptr);
    EXPECT_EQ(DataCache::getProgressForPart(list, 0), -1);
    EXPECT_EQ(DataCache::getFirstStatus(list), 0);

    // Writes to a missing entry change nothing.
    DataCache::addToList(list, segment(DeviceHardware::HW_KPOI, 72), 0);
    DataCache::setProgressInList(list, s, 50);
    DataCache::setStatusInList(list, s, 2);
    DataCache::setKpoiDataInList(list, s, kGoodScript);
    EXPECT_EQ(list[0]->getProgress(), -1);
    EXPECT_EQ(list[0]->getStatus(), 0);
    EXPECT_FALSE(list[0]->isReady());
    // Entries that have not started give no status.
    list[0]->setStatus(3);
    EXPECT_EQ(DataCache::getFirstStatus(list), 0);
}

TEST(DataCache, ProgressAndStatusAreReportedPerDevicePart)
{
    DataCacheList list;
    const DeviceSegment a = segment(DeviceHardware::HW_KPOI, 36, {{0, 35}});
    const DeviceSegment b = segment(DeviceHardware::HW_KPOI, 36, {{36, 71}});
    const DeviceSegment c = segment(DeviceHardware::HW_ZO2_CLUB, 20);
    DataCache::addToList(list, a, 0);
    DataCache::addToList(list, b, 0);
    DataCache::addToList(list, c, 1);

    EXPECT_EQ(DataCache::getProgressForPart(list, 0), -1);
    // Entry b shares part 0 with a, which makes the progress query choose between 30 and 10. The
    // status query goes by list order instead, so a, with the lower progress, still answers first.
    DataCache::setStatusInList(list, b, 2);
    DataCache::setProgressInList(list, b, 30);
    DataCache::setProgressInList(list, a, 10);
    DataCache::setStatusInList(list, c, 3);
    DataCache::setProgressInList(list, c, 75);

    EXPECT_EQ(DataCache::getProgressForPart(list, 0), 30); // the highest of the part
    EXPECT_EQ(DataCache::getProgressForPart(list, 1), 75);
    EXPECT_EQ(DataCache::getProgressForPart(list, 2), -1);
    // a has started (progress 10) but keeps status 0: the first started entry answers.
    EXPECT_EQ(DataCache::getFirstStatus(list), 0);
    // Setting the progress back to -1 makes a count as not started again, so the next entry in the
    // list, b with status 2, answers.
    DataCache::setProgressInList(list, a, -1);
    EXPECT_EQ(DataCache::getFirstStatus(list), 2);

    // Replacing: the group drops its list and generation starts again.
    list.clear();
    EXPECT_FALSE(DataCache::isInList(list, b));
    // The same segment gets a fresh entry, with nothing carried over from the one dropped with the
    // list.
    DataCache::addToList(list, b, 0);
    EXPECT_EQ(DataCache::getProgressForPart(list, 0), -1);
    EXPECT_FALSE(DataCache::isReadyInList(list, b));
}

TEST(KpoiCache, PagesFollowTheByteSize)
{
    struct Case {
        long long bytes;
        int pages;
        int blockPages;
    };
    // A page is 256 bytes. The first figure rounds the pages up to a multiple of 256. The second
    // counts 126 data pages to each block of 128: 256 pages need three blocks, so 3 * 128 = 384.
    // Its 256-page row shows that the two figures can differ either way.
    const Case cases[] = {
        {0, 0, 0},
        {1, 256, 128},
        {256, 256, 128},
        {126 * 256, 256, 128},
        {126 * 256 + 1, 256, 256}, // 127 pages need a second block
        {256 * 256, 256, 384},
        {256 * 256 + 1, 512, 384},
        {70000, 512, 384}, // 274 pages
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KpoiCache::pagesForSize(c.bytes), c.pages) << c.bytes;
        EXPECT_EQ(KpoiCache::blockPagesForSize(c.bytes), c.blockPages) << c.bytes;
    }
}

TEST(KpoiCache, SizesComeFromTheStoredScriptNotItsLineCount)
{
    // 20,000 lines of 14 bytes: 280,000 bytes = 1,094 pages. Counting lines would give
    // 79 pages and let a show through that the device cannot hold.
    std::string script;
    for (int i = 0; i < 20000; ++i)
        script += "*136,0xFF8000\n";
    ASSERT_EQ(script.size(), 280000u);

    KpoiCache entry(segment(DeviceHardware::HW_KPOI), 0);
    // This hardware kind does not compile the script, so it need not be a valid show; its length
    // alone sets the sizes.
    entry.setKpoiData(script);
    // 1,094 pages round up to 5 * 256 = 1,280. In blocks they need 1,094 / 126 = 8.7, so 9 blocks,
    // which is 9 * 128 = 1,152.
    EXPECT_EQ(entry.getSizeInPages(), 1280);
    EXPECT_EQ(entry.getSizeInBlockPages(), 1152);
    EXPECT_EQ(entry.getKpoiScript(), script);

    entry.setKpoiData("");
    EXPECT_EQ(entry.getSizeInPages(), 0);
    EXPECT_EQ(entry.getSizeInBlockPages(), 0);
    EXPECT_TRUE(entry.isEmpty());
}

TEST(KpoiCache, OnlyZo2HardwareGetsACompiledBinary)
{
    KpoiCache kpoi(segment(DeviceHardware::HW_KPOI), 0);
    setQuietly(kpoi, kGoodScript);
    EXPECT_TRUE(kpoi.isReady());
    EXPECT_FALSE(kpoi.isEmpty());
    // No compile was attempted, so the entry is ready without a binary, and the result code says
    // not compiled instead of reporting a failure.
    EXPECT_EQ(kpoi.getBinarySize(), 0);
    EXPECT_EQ(kpoi.getCompileResult(), KpoiBinary::resultNotCompiled);

    testing::internal::CaptureStderr();
    // The same script compiled directly gives the expected image. It has to succeed, or comparing
    // the cached binaries with it would prove nothing.
    const KpoiBinary reference(kGoodScript);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reference.succeeded());
    // Relies on the ZO2 kinds having consecutive numbers between these two constants.
    for (int hwType = DeviceHardware::HW_ZO2_CUSTOM; hwType <= DeviceHardware::HW_ZO2_STAFF; ++hwType) {
        KpoiCache zo2(segment(hwType), 0);
        setQuietly(zo2, kGoodScript);
        EXPECT_TRUE(zo2.isReady()) << hwType;
        EXPECT_FALSE(zo2.isFailed()) << hwType;
        EXPECT_EQ(zo2.getCompileResult(), KpoiBinary::resultOk);
        // The 8-byte stamp carries the time; the rest is the same image.
        const std::string binary = zo2.getBinary();
        ASSERT_EQ(binary.size(), reference.binary.size()) << hwType;
        EXPECT_EQ(zo2.getBinarySize(), int(binary.size()));
        // The first 8 bytes hold the time stamp and can differ between two compiles, so the
        // comparison starts after them.
        EXPECT_EQ(binary.substr(8), reference.binary.substr(8));
        EXPECT_EQ(binary.substr(binary.size() - 4), "sIOP");
        EXPECT_EQ(zo2.getKpoiScript(), kGoodScript);
    }
}

TEST(KpoiCache, AFailedCompileIsNeverReadyNorOfferedForUpload)
{
    // Collects log messages for as long as the test runs, so that the compiler's failure message
    // can be checked further down.
    platform::LogCaptureSink::Scope capture;
    const DeviceSegment hoop = segment(DeviceHardware::HW_ZO2_HOOP);
    DataCacheList list;
    const DataCacheRef entry = DataCache::addToList(list, hoop, 0);

    // First a good show, then the show changes into one the compiler rejects.
    setQuietly(*entry, kGoodScript);
    // The entry must hold a good show first; otherwise the checks below could not show that the
    // failure clears the old data.
    ASSERT_TRUE(DataCache::isReadyInList(list, hoop));
    setQuietly(*entry, kBadScript);

    EXPECT_FALSE(entry->isReady());
    EXPECT_FALSE(DataCache::isReadyInList(list, hoop));
    EXPECT_TRUE(entry->isFailed());
    EXPECT_TRUE(DataCache::isFailedInList(list, hoop));
    EXPECT_TRUE(DataCache::isEmptyInList(list, hoop));
    // The binary and the script of the previous show are both gone, so a failed compile cannot
    // lead to the old show being sent in place of the new one.
    EXPECT_EQ(entry->getBinary(), "");
    EXPECT_EQ(entry->getBinarySize(), 0);
    EXPECT_EQ(entry->getKpoiScript(), "");
    EXPECT_EQ(static_cast<KpoiCache&>(*entry).getCompileResult(), KpoiBinary::resultImage);
    EXPECT_TRUE(capture->contains("Kpoi binary compile failed with code -4"));

    // A script without its end never compiles either.
    KpoiCache unfinished(hoop, 0);
    // The closing *E is missing. This gives a different result code from the image error above, so
    // callers can tell the two failures apart.
    setQuietly(unfinished, "*X1\n*Z1\n*1,0xFF0000\n*K\n");
    EXPECT_FALSE(unfinished.isReady());
    EXPECT_TRUE(unfinished.isFailed());
    EXPECT_EQ(unfinished.getCompileResult(), KpoiBinary::resultScript);

    // A good show afterwards recovers the entry.
    setQuietly(*entry, kGoodScript);
    EXPECT_TRUE(entry->isReady());
    EXPECT_FALSE(entry->isFailed());
    EXPECT_GT(entry->getBinarySize(), 0);
}

// A worker keeps its entry's shared pointer and writes progress and data while the main
// thread polls, appends to and finally drops the list.
TEST(DataCache, WorkerWritesAreSeenByTheMainThread)
{
    // Builds 2,000 image blocks with a single *E at the end, since a script without its end does
    // not compile. The length gives the worker real work while the main thread polls.
    std::string script;
    for (int i = 0; i < 2000; ++i)
        script += "*X3\n*Z2\n*3,0xFF0000\n*3,0x00FF00\n*K\n";
    script += "*E\n";

    const DeviceSegment s = segment(DeviceHardware::HW_ZO2_STAFF, 3);
    DataCacheList list;
    // This second reference keeps the entry reachable after the list is cleared, for the check at
    // the very end.
    const DataCacheRef mine = DataCache::addToList(list, s, 1);
    DataCache::setStatusInList(list, s, 2);

    std::atomic<bool> go{false};
    // The worker copies the shared pointer and does not touch the list, so the main thread may add
    // to the list meanwhile. The flag and the script are captured by reference and have to outlive
    // the thread, which the join ensures.
    std::thread worker([entry = mine, &go, &script] {
        while (!go.load())
            std::this_thread::yield();
        // Progress rises to 100 before the data is set, so a poller should never see it fall, and
        // it already reads 100 once the entry is ready.
        for (int p = 0; p <= 100; ++p)
            entry->setProgress(p);
        entry->setKpoiData(script);
    });

    go.store(true);
    // Starts at the value for not started, so polls made before the worker's first write also
    // count as in order.
    int last = -1;
    bool monotonic = true;
    int polls = 0;
    // Waiting for failed as well as ready keeps the loop from running forever if the script is
    // rejected; the check after it then reports the problem.
    while (!DataCache::isReadyInList(list, s) && !DataCache::isFailedInList(list, s)) {
        const int p = DataCache::getProgressForPart(list, 1);
        monotonic = monotonic && p >= last;
        last = p;
        // The main thread keeps using the list meanwhile.
        if (++polls % 64 == 0)
            DataCache::addToList(list, segment(DeviceHardware::HW_KPOI, polls), 0);
        // The entries added while polling belong to part 0 and another hardware kind, so they
        // affect neither the progress of part 1 nor the lookup of this segment.
        std::this_thread::yield();
    }
    // Once ready, the whole data is there.
    EXPECT_TRUE(DataCache::isReadyInList(list, s));
    EXPECT_EQ(DataCache::findInList(list, s)->getKpoiScript(), script);
    EXPECT_GT(DataCache::findInList(list, s)->getBinarySize(), 0);
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(DataCache::getProgressForPart(list, 1), 100);
    // The added entries have not started, so the worker's entry is the one that supplies the
    // status.
    EXPECT_EQ(DataCache::getFirstStatus(list), 2);

    // The worker's own reference keeps the entry alive past the list.
    list.clear();
    // A thread must be joined before its object is destroyed, or the program terminates. The
    // checks above are non-fatal, so this line is reached even when one of them fails.
    worker.join();
    EXPECT_TRUE(mine->isReady());
}

} // namespace
