/*
 * Exercises the remote's command queue and its records without a device: the tests add records,
 * then pop them in place of the serial thread and look at what comes out and in which order. The
 * main rules covered are when a unique add is refused, when the queue counts as settled, and which
 * adds the mLocked flag turns away. A record counts as queued only until it is popped, but the
 * queue stays unsettled until finish() is called for it. The last tests run a record's callbacks
 * directly and replace the queue's line listener.
 */
#include "comm/RemoteCmdLine.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "comm/ZoFirmware.h"

using namespace gm;

namespace {

// Gives each test its own queue. Nothing but the test takes records out of it, so sizes and order
// can be checked exactly.
std::shared_ptr<RemoteCmdQueue> makeQueue()
{
    return std::make_shared<RemoteCmdQueue>(nullptr, nullptr, std::make_shared<ZoFirmware>(1));
}

// Empties the queue in pop order. The look and the pop are separate steps, and value() throws if
// another thread takes the last record between them, so call this only once no other thread uses
// the queue.
std::vector<std::string> drain(RemoteCmdQueue& queue)
{
    std::vector<std::string> commands;
    while (!queue.isEmpty())
        commands.push_back(queue.pop().value().mCommand);
    return commands;
}

using Commands = std::vector<std::string>;

} // namespace

// The serial thread may find the queue emptied by another thread after it looked.
TEST(RemoteCmdQueue, PopOnAnEmptyQueueTakesNothing)
{
    const auto queue = makeQueue();
    EXPECT_FALSE(queue->pop().has_value());
    queue->append(RemoteCmd("minfo"));
    queue->clear();
    EXPECT_FALSE(queue->pop().has_value());
}

// The size after the add tells whether it was kept. With "gping 0" queued, adding "gping 3" gives
// size 2 in mode 1, where the texts differ, but stays at 1 in mode 2, where both start with
// "gping".
TEST(RemoteCmdQueue, UniqueModesLookOnlyAtQueuedRecords) {
    struct Case {
        Commands queued;
        const char* added;
        int mode;
        bool kept;
        const char* why;
    } cases[] = {
        {{"minfo"}, "minfo", 1, false, "mode 1: the same text is queued"},
        {{"gping 0"}, "gping 3", 1, true, "mode 1 compares whole texts"},
        {{"gping 0"}, "gping 3", 2, false, "mode 2: the same first word"},
        {{"gping"}, "gping 3", 2, false, "a word alone matches"},
        {{"minfo"}, "minfo", 0, true, "mode 0 always queues"},
        {{"ginfo 1"}, "minfo", 2, true, "another word"},
        {{}, "minfo", 1, true, "nothing queued"},
        {{"  gping   0"}, "gping 3", 2, false, "blanks around the word do not count"},
    };
    for (const Case& c : cases) {
        auto queue = makeQueue();
        // Plain adds do no duplicate check, so the starting records are all queued whatever the
        // mode under test.
        for (const std::string& q : c.queued)
            queue->addCommand(q);
        queue->addUnique(c.added, c.mode);
        EXPECT_EQ(queue->size(), c.queued.size() + (c.kept ? 1 : 0)) << c.why;
    }
}

TEST(RemoteCmdQueue, ARecordInFlightNoLongerCountsAsQueued) {
    auto queue = makeQueue();
    queue->addUnique("minfo", 1);
    queue->addUnique("minfo", 1);
    EXPECT_EQ(queue->size(), 1u);
    // Popping takes the record off the queue, so the same question may be queued again while the
    // first one is still being answered.
    const RemoteCmd inFlight = queue->pop().value();
    queue->addUnique("minfo", 1);
    EXPECT_EQ(drain(*queue), Commands{"minfo"});

    // The queued record's own mode plays no part.
    queue->addCommand("ginfo");
    queue->addUnique("ginfo", 1);
    EXPECT_EQ(queue->size(), 1u);
}

// A reply handler queues the next question while its record is in hand: the queue is empty
// meanwhile, yet the chain has not ended.
TEST(RemoteCmdQueue, ARecordInHandKeepsTheQueueUnsettledUntilFinished) {
    const auto queue = makeQueue();
    EXPECT_TRUE(queue->isSettled());
    queue->append(RemoteCmd("minfo"));
    EXPECT_FALSE(queue->isSettled());
    ASSERT_TRUE(queue->pop().has_value());
    EXPECT_TRUE(queue->isEmpty());
    EXPECT_FALSE(queue->isSettled()) << "minfo's reply is still to be handled";
    queue->append(RemoteCmd("glist"));
    // The follow-up has to be appended before this call; the other way round, the queue would look
    // settled for a moment in the middle of the chain.
    queue->finish();
    EXPECT_FALSE(queue->isSettled()) << "its follow-up is queued";
    ASSERT_TRUE(queue->pop().has_value());
    queue->finish();
    EXPECT_TRUE(queue->isSettled());
    // An unmatched finish must not be carried over and set off against the record appended next.
    queue->finish();
    queue->append(RemoteCmd("gping 0"));
    EXPECT_FALSE(queue->isSettled()) << "a finish without a record in hand counts for nothing";
}

TEST(RemoteCmdQueue, TheLockRefusesAddButNotAppendAddAllOrAddFirst) {
    auto queue = makeQueue();
    queue->addCommand("a");
    queue->mLocked = true;
    queue->addCommand("dropped");
    // Mode 0 does no duplicate check, so only the lock can refuse this add.
    queue->addUniqueWithCallback("dropped", [](RemoteCmdList) {}, 0);
    queue->clearAndAddCommand("dropped");
    queue->append(RemoteCmd("b"));
    queue->addAll({RemoteCmd("c"), RemoteCmd("c")});
    queue->addFirst(RemoteCmd("first"));
    // "a" is still there because the refused clearAndAddCommand did not clear either. Draining
    // works with the lock set: it holds back adds, not pops.
    EXPECT_EQ(drain(*queue), (Commands{"first", "a", "b", "c", "c"}));
    queue->mLocked = false;
    queue->addCommand("after");
    EXPECT_EQ(drain(*queue), Commands{"after"});
}

TEST(RemoteCmdQueue, ClearAndAddLeavesOnlyTheNewRecord) {
    auto queue = makeQueue();
    for (int i = 0; i < 5; ++i)
        queue->addCommand("cmd " + std::to_string(i));
    queue->clearAndAddWithPause("soff 0", 5000);
    ASSERT_EQ(queue->size(), 1u);
    const RemoteCmd cmd = queue->pop().value();
    EXPECT_EQ(cmd.mCommand, "soff 0");
    EXPECT_EQ(cmd.mPauseAfterReply, 5000);
    // A lock left set here would make every later addCommand drop its record.
    EXPECT_FALSE(queue->mLocked);
}

TEST(RemoteCmdQueue, AddsFromAnotherThreadDuringAClearAreDroppedOrQueuedWhole) {
    // A producer adds while the main thread clears and adds again and again. Whatever the
    // interleaving, an add either lands before the clear (and is cleared), after it, or is
    // dropped under the lock; the queue never holds a record twice or a torn one, and the
    // lock is always released.
    auto queue = makeQueue();
    std::atomic<bool> running{true};
    std::thread producer([&] {
        int i = 0;
        while (running)
            queue->addCommand("p" + std::to_string(i++));
    });
    for (int round = 0; round < 2000; ++round) {
        queue->clearAndAddCommand("stop");
        // Nothing pops during the rounds, so at least "stop" must be left after each call.
        EXPECT_FALSE(queue->isEmpty());
    }
    running = false;
    // The producer has to be finished before drain, which relies on being the only user of the
    // queue.
    producer.join();
    EXPECT_FALSE(queue->mLocked);
    const Commands left = drain(*queue);
    ASSERT_FALSE(left.empty());
    size_t stops = 0;
    for (const std::string& c : left) {
        EXPECT_TRUE(c == "stop" || c[0] == 'p') << c;
        stops += c == "stop";
    }
    // Each round's clear removes the "stop" of the round before, so only the last of the 2000
    // remains, with whatever the producer added around it.
    EXPECT_EQ(stops, 1u);
}

// The refusal covers both halves: "a" is not cleared and "stop" is not queued. The call must also
// leave a lock it did not take as it found it.
TEST(RemoteCmdQueue, AClearAndAddUnderAHeldLockIsDropped) {
    auto queue = makeQueue();
    queue->addCommand("a");
    queue->mLocked = true;
    queue->clearAndAddCommand("stop");
    EXPECT_TRUE(queue->mLocked) << "the lock belongs to whoever took it";
    queue->mLocked = false;
    EXPECT_EQ(drain(*queue), Commands{"a"});
}

TEST(RemoteCmdQueue, ConvenienceAddsSetTheirFields) {
    auto queue = makeQueue();
    queue->addWithoutReply("lstop 0");
    queue->addWithPause("sname 1,x", 100);
    queue->addWithFollowUp("fd b1", "fdc");
    queue->addWithCallbackAlways("dcmd x", [](RemoteCmdList) {}, 300);
    queue->addUniqueWithCallbackAlways("cr ustr", [](RemoteCmdList) {}, 2);
    // Records come out in the order they were added, so each pop below belongs to the matching add
    // above.
    const RemoteCmd noReply = queue->pop().value();
    EXPECT_TRUE(noReply.mNoReply);
    EXPECT_EQ(queue->pop().value().mPauseAfterReply, 100);
    EXPECT_EQ(queue->pop().value().mFollowUp, "fdc");
    const RemoteCmd always = queue->pop().value();
    EXPECT_TRUE(always.mCallbackAlways);
    // Asking for a call in every case does not mark the record as having a plain callback; the two
    // are tracked separately.
    EXPECT_FALSE(always.mHasCallback);
    EXPECT_EQ(always.mWaitPolls, 300);
    const RemoteCmd unique = queue->pop().value();
    EXPECT_EQ(unique.mUniqueMode, 2);
    EXPECT_TRUE(unique.mCallbackAlways);

    const RemoteCmd fresh("x");
    EXPECT_EQ(fresh.mWaitPolls, 100);
    EXPECT_EQ(fresh.mProgressValue, -1);
    EXPECT_EQ(fresh.mUniqueMode, 0);
}

TEST(RemoteCmd, RunsCallbacksInTheirOrderAndTheAlwaysCallbackTwice) {
    std::vector<std::string> calls;
    RemoteCmd cmd("minfo");
    cmd.setCallback([&](RemoteCmdList r) { calls.push_back("reply " + r.mCommand); });
    cmd.setReplyIndexCallback([&](RemoteCmdList, int i) { calls.push_back("index " + std::to_string(i)); }, 7);
    cmd.setReplyTextCallback(
        [&](RemoteCmdList, int i, std::string t) { calls.push_back("text " + std::to_string(i) + " " + t); }, 3,
        "name");
    cmd.setDoneCallback([&] { calls.push_back("done"); });
    cmd.setProgressCallback([&](int v) { calls.push_back("progress " + std::to_string(v)); }, 42);
    // With this flag set beside a plain callback, the same function runs first and again last,
    // which gives the two "reply minfo" entries.
    cmd.mCallbackAlways = true;
    cmd.runCallbacks(RemoteCmdList("minfo", "minfo\r\nCMD>OK\r\n", false));
    // The index is shared: the reply-index callback set last put 3 in its place.
    EXPECT_EQ(calls, (Commands{"reply minfo", "progress 42", "done", "text 3 name", "index 3", "reply minfo"}));

    calls.clear();
    RemoteCmd onlyAlways("dcmd");
    onlyAlways.setCallbackAlways([&](RemoteCmdList) { calls.push_back("always"); });
    onlyAlways.runCallbacks(RemoteCmdList());
    EXPECT_EQ(calls, Commands{"always"});
}

// Leading blanks are skipped, and a text that is empty or all blanks gives an empty word instead
// of failing.
TEST(RemoteCmd, TheCommandWordIsTheFirstBlankSeparatedWord) {
    EXPECT_EQ(RemoteCmd("gping 3").getCommandWord(), "gping");
    EXPECT_EQ(RemoteCmd("  minfo").getCommandWord(), "minfo");
    EXPECT_EQ(RemoteCmd("").getCommandWord(), "");
    EXPECT_EQ(RemoteCmd("   ").getCommandWord(), "");
}

TEST(RemoteCmdQueue, TheLineListenerDefaultsToIgnoringAndCanBeRestored) {
    auto queue = makeQueue();
    ASSERT_TRUE(queue->callbackListenLines);
    queue->callbackListenLines("CMD>OK");
    std::vector<std::string> heard;
    queue->callbackListenLines = [&](const std::string& line) { heard.push_back(line); };
    queue->callbackListenLines("GMCTRL");
    // This puts back a listener that ignores its line, not an empty one, so the call after it must
    // still work and add nothing to heard.
    queue->disableListenLines();
    queue->callbackListenLines("later");
    EXPECT_EQ(heard, Commands{"GMCTRL"});
}
