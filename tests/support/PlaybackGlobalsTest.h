#pragma once
// A fixture base for tests of the playback clock: the cursor, marks, playback flags and the
// event queue start from a known state (a one-minute show, stopped at 0) and the flags and
// queued events do not leak into the next test. For test programs that link lw_core.
#include <gtest/gtest.h>

#include "core/EventQueue.h"
#include "core/Globals.h"

class PlaybackGlobalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        gm::eventQueue = gm::EventQueue();
        gm::timeCursor = 0;
        gm::startMark = 0;
        gm::endMark = 60000;
        gm::playing = false;
        gm::repeatShow = false;
        gm::devicesFollow = false;
    }
    void TearDown() override {
        gm::eventQueue = gm::EventQueue();
        gm::playing = false;
        gm::devicesFollow = false;
    }
};
