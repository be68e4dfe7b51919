/*
 * Takes StoredBufferList through its states: empty, requested once a file is set, then done or
 * failed after a background loader has decoded it. setFile comes first, requestBuffers adds a slot
 * per sample rate and starts a loader, and getBuffer hands out what has been decoded. Because
 * requests return before decoding ends, the tests hold the loader with HeldLoads when they need to
 * look at pending rates, and poll with waitFor before they check results.
 */
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/LogCaptureSink.h"
#include "preview/PreviewTestSupport.h"
#include "preview/StoredBufferList.h"
#include "support/AudioFixtures.h"

namespace {

using gm::StoredBufferList;
using previewtest::HeldLoads;
using previewtest::takeStatusMessages;
using previewtest::waitFor;

// GoogleTest builds a new fixture for each test, so no file or rate carries over. dir is declared
// before list and is therefore destroyed after it.
class StoredBufferListTest : public ::testing::Test {
protected:
    // Throws away messages already waiting, so that later comparisons with the whole returned list
    // see this test's own.
    void SetUp() override { takeStatusMessages(); }

    lwtest::TempDir dir;
    StoredBufferList list;
};

TEST_F(StoredBufferListTest, NothingIsRequestedWithoutAFile) {
    list.requestBuffers({48000});
    EXPECT_EQ(list.getState(), StoredBufferList::empty);
    EXPECT_FALSE(list.getBuffer(48000));
    EXPECT_TRUE(list.getPendingRates().empty());
    EXPECT_FALSE(list.isActive());
}

TEST_F(StoredBufferListTest, DecodesRatesInTheOrderAskedAndKeepsEachOnce) {
    const auto path = lwtest::makeTone(dir, "tone.wav", 440, 44100, 2);
    list.setFile(path);
    EXPECT_EQ(list.getState(), StoredBufferList::requested);
    EXPECT_EQ(list.getPath(), path);
    EXPECT_TRUE(list.getPendingRates().empty()) << "nothing is pending before a loader runs";

    {
        // The hold keeps the loader from finishing, so the pending list can be read without a
        // race. The inner block ends the hold before waitFor starts to poll for the end of the
        // load.
        HeldLoads held;
        list.requestBuffers({48000});
        EXPECT_TRUE(list.isLoading());
        EXPECT_EQ(list.getPendingRates(), std::vector<size_t>{48000});
    }
    ASSERT_TRUE(waitFor([&] { return list.getState() == StoredBufferList::done; }));
    const platform::AudioBufferRef at48 = list.getBuffer(48000);
    ASSERT_TRUE(at48);
    EXPECT_TRUE(list.getPendingRates().empty());

    // 48000 is kept; only 44100 is appended, and decoded by a new loader.
    {
        HeldLoads held;
        list.requestBuffers({44100, 48000});
        EXPECT_TRUE(list.isLoading());
        EXPECT_EQ(list.getPendingRates(), std::vector<size_t>{44100});
        // Shows that this request started a loader of its own, since the first load had already
        // reached done.
        EXPECT_TRUE(held.waitArrived(1)) << "no loader started";
    }
    ASSERT_TRUE(waitFor([&] { return list.getState() == StoredBufferList::done; }));
    const platform::AudioBufferRef at44 = list.getBuffer(44100);
    ASSERT_TRUE(at44);
    // The references are shared pointers, so equality means the very same buffer and not merely
    // equal samples.
    EXPECT_EQ(list.getBuffer(48000), at48);
    // Both rates must give the same length in seconds; the tolerance is two frames at 44100 Hz,
    // about 0.045 ms.
    EXPECT_NEAR(double(at44->getNumFrames()) / 44100, double(at48->getNumFrames()) / 48000, 2.0 / 44100);

    // A rate never asked for starts nothing.
    EXPECT_FALSE(list.getBuffer(96000));
    EXPECT_EQ(list.getState(), StoredBufferList::done);
    EXPECT_TRUE(takeStatusMessages().empty());
}

TEST_F(StoredBufferListTest, RequestWhileLoadingJoinsTheRunningLoader) {
    const auto path = lwtest::makeTone(dir, "tone.flac", 440, 44100, 20);
    // Taken before the first request, so that the loader is still busy when the second request
    // arrives.
    HeldLoads held;
    list.setFile(path);
    list.requestBuffers({48000});
    list.requestBuffers({22050, 48000, 44100});
    // Returned at once; the running loader takes the new slots in order.
    EXPECT_TRUE(list.isLoading());
    // 48000 already has a slot, so the second request adds just 22050 and 44100 behind it.
    EXPECT_EQ(list.getPendingRates(), (std::vector<size_t>{48000, 22050, 44100}));
    held.release();
    ASSERT_TRUE(waitFor([&] { return list.getState() == StoredBufferList::done; }));
    for (size_t rate : {22050u, 44100u, 48000u})
        EXPECT_TRUE(list.getBuffer(rate)) << rate;
    EXPECT_EQ(held.arrived(), 1) << "one loader decoded every rate";
}

TEST_F(StoredBufferListTest, ClearingStopsALoadWithoutMessage) {
    // Two minutes of audio make it likely that clear() arrives in the middle of decoding.
    const auto path = lwtest::makeTone(dir, "long.flac", 440, 44100, 120);
    list.setFile(path);
    list.requestBuffers({48000, 44100});
    list.clear();
    EXPECT_EQ(list.getState(), StoredBufferList::empty);
    EXPECT_TRUE(list.getPath().empty());
    EXPECT_FALSE(list.getBuffer(48000));
    // A cancelled load is not a failure, so the user is told nothing.
    EXPECT_TRUE(takeStatusMessages().empty());

    // The list is usable again at once.
    list.setFile(lwtest::makeTone(dir, "short.wav", 440, 44100, 1));
    list.requestBuffers({48000});
    ASSERT_TRUE(waitFor([&] { return list.getState() == StoredBufferList::done; }));
    EXPECT_TRUE(list.getBuffer(48000));
}

// Setting a file discards the rates asked of the one before; they must be requested again for the
// new file.
TEST_F(StoredBufferListTest, NewFileWhileDecodingDropsTheOldSlots) {
    list.setFile(lwtest::makeTone(dir, "first.flac", 440, 44100, 60));
    list.requestBuffers({48000});
    const auto second = lwtest::makeTone(dir, "second.wav", 440, 44100, 1);
    list.setFile(second);
    EXPECT_EQ(list.getState(), StoredBufferList::requested);
    EXPECT_EQ(list.getPath(), second);
    EXPECT_FALSE(list.getBuffer(48000));
    EXPECT_EQ(list.getState(), StoredBufferList::requested) << "no slot, so no loader";
}

TEST_F(StoredBufferListTest, MissingFileLeavesTheListAsItWas) {
    const auto path = lwtest::makeTone(dir, "tone.wav", 440, 44100, 1);
    list.setFile(path);
    try {
        // The check for the file has to come before any change to the list: the old path and state
        // must survive the exception.
        list.setFile(dir / "gone.wav");
        ADD_FAILURE() << "accepted";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "File does not exist");
    }
    EXPECT_EQ(list.getPath(), path);
    EXPECT_EQ(list.getState(), StoredBufferList::requested);
}

TEST_F(StoredBufferListTest, FailureIsToldOnceAndNotRetried) {
    struct Case {
        const char* name;
        bool removeAfterSetting;
        std::string logged;
    };
    const Case cases[] = {
        {"notes.mp3", false,
         "Music loading exception, exception type: AudioLoadingException, what: Couldn't open audio file"},
        // Not the reader's own failure, but the user hears nothing all the same.
        {"gone.wav", true, "Music loading exception, exception type: platform::Exception, what: File does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / c.name;
        // Both files start out as 4000 bytes that are not audio, because setFile throws for a
        // missing one. Removing the second afterwards moves its failure into the loader.
        lwtest::writeFile(path, std::string(4000, 'x'));
        list.setFile(path);
        if (c.removeAfterSetting)
            std::filesystem::remove(path);
        // Opened before the request, so that the loader's log line falls inside the scope.
        platform::LogCaptureSink::Scope log;
        list.requestBuffers({48000});
        ASSERT_TRUE(waitFor([&] { return list.getState() == StoredBufferList::failed; }));
        EXPECT_EQ(takeStatusMessages(), std::vector<std::string>{"Audio file cannot be loaded."});
        EXPECT_TRUE(log->contains(c.logged)) << log->text();

        // After a failure, asking for another rate must neither start a loader nor leave a rate
        // pending.
        list.requestBuffers({44100});
        EXPECT_FALSE(list.getBuffer(48000));
        EXPECT_EQ(list.getState(), StoredBufferList::failed);
        EXPECT_FALSE(list.isActive());
        EXPECT_TRUE(list.getPendingRates().empty());
        list.clear();
    }
}

} // namespace
