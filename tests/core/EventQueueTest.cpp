/*
 * Checks a queue of integer event codes that is searched by value instead of being popped from the
 * front. Posting appends, duplicates included, and a successful take removes one matching entry
 * and leaves the rest in posting order. Because a take removes the code, parts of the program that
 * poll in the same frame compete for it, and the order of polling decides who gets it. A sweep at
 * the end of a frame removes certain codes, while other untaken codes go on waiting. The last
 * tests cover the free functions over the shared queue and the fixed numbers of the codes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/EventCodes.h"
#include "core/EventQueue.h"

using namespace gm;

TEST(EventQueue, DuplicatesAreKeptAndTakenOncePerConsume) {
    EventQueue queue;
    queue.postEvent(EventCode::clearSelection);
    queue.postEvent(EventCode::clearSelection);
    EXPECT_TRUE(queue.consumeEvent(EventCode::clearSelection));
    EXPECT_TRUE(queue.consumeEvent(EventCode::clearSelection));
    // Two posts allow exactly two takes; the third finds nothing left and reports false.
    EXPECT_FALSE(queue.consumeEvent(EventCode::clearSelection));
    EXPECT_EQ(queue.size(), 0u);
}

TEST(EventQueue, ConsumingAnAbsentCodeReportsFalseAndChangesNothing) {
    EventQueue queue;
    queue.postEvent(EventCode::play);
    queue.postEvent(EventCode::undo);
    EXPECT_FALSE(queue.consumeEvent(EventCode::redo));
    // Comparing the whole list, not just its size, also shows that a failed search does not
    // reorder anything.
    EXPECT_EQ(queue.getCodes(), (std::vector<int>{EventCode::play, EventCode::undo}));
}

TEST(EventQueue, TakingFromTheMiddleKeepsTheOrderOfTheOthers) {
    EventQueue queue;
    for (int code : {5, 7, 9, 7, 11})
        queue.postEvent(code);
    EXPECT_TRUE(queue.consumeEvent(7));
    // Only the first 7 goes; the later one stays where it was.
    EXPECT_EQ(queue.getCodes(), (std::vector<int>{5, 9, 7, 11}));
}

TEST(EventQueue, DiscardRemovesOneOccurrence) {
    EventQueue queue;
    queue.postEvent(EventCode::restoreAutosave);
    queue.postEvent(EventCode::restoreAutosave);
    queue.discardEvent(EventCode::restoreAutosave);
    EXPECT_EQ(queue.getCodes(), (std::vector<int>{EventCode::restoreAutosave}));
    queue.discardEvent(EventCode::newTrack); // absent: no effect
    EXPECT_EQ(queue.size(), 1u);
}

TEST(EventQueue, FirstTakerInTheFrameWins) {
    EventQueue queue;
    queue.postEvent(EventCode::escape);
    int dialogTook = 0, trackListTook = 0;
    // One frame: the dialog's update runs before the track list's.
    if (queue.consumeEvent(EventCode::escape)) ++dialogTook;
    // The dialog's take removed the only escape, so this poll fails although it asks for the same
    // code in the same frame.
    if (queue.consumeEvent(EventCode::escape)) ++trackListTook;
    EXPECT_EQ(dialogTook, 1);
    EXPECT_EQ(trackListTook, 0);
}

TEST(EventQueue, ACodeNobodyTakesStaysQueuedAcrossFrames) {
    EventQueue queue;
    queue.postEvent(EventCode::showAbout);
    // Neither a poll for a different code nor the sweep may remove showAbout, so it is still there
    // after three frames for an owner that starts polling late.
    for (int frame = 0; frame < 3; ++frame) {
        queue.consumeEvent(EventCode::play); // some other owner polls its code
        queue.dropOrphanCodes();             // the end of the frame
    }
    EXPECT_EQ(queue.getCodes(), (std::vector<int>{EventCode::showAbout}));
}

TEST(EventQueue, CodesWithoutTakerAreDroppedAtTheEndOfTheFrame) {
    EventQueue queue;
    // Ctrl+D pressed three times among other codes.
    for (int code : {EventCode::cmdDShortcut, EventCode::play, EventCode::cmdDShortcut, EventCode::unused10,
                     EventCode::undo, EventCode::cmdDShortcut, EventCode::unused79})
        queue.postEvent(code);
    // One sweep removes every occurrence, not just the first: all three cmdDShortcut entries go,
    // together with the two unused codes, and play and undo keep their order.
    queue.dropOrphanCodes();
    EXPECT_EQ(queue.getCodes(), (std::vector<int>{EventCode::play, EventCode::undo}));
}

TEST(EventQueue, GlobalFunctionsWorkOnTheProcessQueue) {
    // The global queue outlives a single test, so sizes are compared with the starting size
    // instead of with zero.
    const size_t before = eventQueue.size();
    postEvent(EventCode::zoomIn);
    postEvent(EventCode::zoomOut);
    EXPECT_EQ(eventQueue.size(), before + 2);
    EXPECT_TRUE(consumeEvent(EventCode::zoomOut));
    discardEvent(EventCode::zoomIn);
    EXPECT_FALSE(consumeEvent(EventCode::zoomIn));
    EXPECT_EQ(eventQueue.size(), before);
}

TEST(EventCodes, NamedCodesKeepTheirNumbers) {
    // Spot checks across the table; the numbers are shared with every part of the program.
    const std::pair<int, int> cases[] = {
        {EventCode::addMarker, 0},        {EventCode::escape, 2},          {EventCode::clearSelection, 13},
        {EventCode::cmdDShortcut, 14},    {EventCode::exportQsf, 17},      {EventCode::exportKpoi, 19},
        {EventCode::historyChanged, 26},  {EventCode::restoreAutosave, 33}, {EventCode::play, 43},
        {EventCode::redo, 48},            {EventCode::reloadLibrary, 49},  {EventCode::realtimeDevices, 55},
        {EventCode::refreshTrackView, 61}, {EventCode::stopToStartMark, 75}, {EventCode::undo, 83},
        {EventCode::zoomOut, 89},
    };
    // Codes convert to plain int, so a renumbered constant shows up here as a mismatch.
    for (const auto& [code, number] : cases)
        EXPECT_EQ(code, number);
    EXPECT_EQ(EventCode::count, 90);
}
