#include "model/TimeControl.h"

#include <chrono>
#include <cmath>
#include <utility>

#include "core/Actions.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "model/PlaybackDevices.h"
#include "model/PlaybackMusic.h"
#include "platform/Log.h"

namespace gm {

namespace {

const std::chrono::steady_clock::time_point programStart = std::chrono::steady_clock::now();

// Seconds since the program started.
double applicationSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now() - programStart).count();
}

} // namespace

TimeControl::TimeControl(Clock timeSource)
    : clock(timeSource ? std::move(timeSource) : Clock(applicationSeconds)),
      seekTarget(std::make_shared<TimeControl*>(this)) {
    std::weak_ptr<TimeControl*> target = seekTarget;
    seekAction.registerCallback([target](int time) {
        if (std::shared_ptr<TimeControl*> self = target.lock())
            (*self)->seek(time);
    });
}

void TimeControl::setup(std::shared_ptr<PlaybackMusic> waveform,
                        std::shared_ptr<PlaybackDevices> deviceList,
                        const std::function<void()>& onShowEnd) {
    LW_LOG_I("time controll setup ");
    this->waveform = std::move(waveform);
    this->deviceList = std::move(deviceList);
    this->onShowEnd = onShowEnd;
}

void TimeControl::update() {
    const double now = clock();

    // Following devices that were waiting for the cursor to reach the start mark.
    if (devicesFollow && !devicesRunning && timeCursor >= startMark) {
        startDevices();
        devicesRunning = true;
    }

    if (playing) {
        // Elapsed time to the nearest ms, halves up.
        timeCursor = int(std::floor((now - playStartTime) * 1000.0 + 0.5)) + startCursor;
        if (timeCursor >= endMark) {
            timeCursor = endMark != 0 ? startMark : startCursor;
            playing = false;
            stopMusic();
            onShowEnd();
            if (repeatShow) {
                startPlaying(now);
            } else if (endMark != 0 && devicesFollow) {
                endFollowing();
            }
        }
        // The timeline names the parts its scroll changes: the rest of the window is not drawn
        // again for it.
        if ((timeCursor < visibleStartTime - 500 || timeCursor > visibleEndTime) &&
            now - followHoldTime >= 1.0)
            postEventQuietly(EventCode::followCursor);
    } else {
        position = timeCursor;
    }

    if (consumeEvent(EventCode::play)) {
        followHoldTime = now;
        startPlaying(now);
        endFollowing();
    }
    if (consumeEvent(EventCode::playFromStartMark)) {
        timeCursor = startMark;
        startPlaying(now);
        endFollowing();
    }
    if (consumeEvent(EventCode::pause)) {
        playing = false;
        pauseMusic();
        endFollowing();
    }
    if (consumeEvent(EventCode::stop)) {
        playing = false;
        pauseMusic();
        timeCursor = startCursor;
        postEvent(EventCode::followCursor);
        endFollowing();
    }
    if (consumeEvent(EventCode::stopToStartMark)) {
        playing = false;
        timeCursor = startMark;
        stopMusic();
        postEvent(EventCode::scrollToStartMark);
        endFollowing();
    }
    if (consumeEvent(EventCode::realtimeDevices)) {
        devicesFollow = true;
        if (timeCursor >= startMark) {
            startDevices();
            devicesRunning = true;
        } else if (devicesRunning) {
            stopDevices();
            devicesRunning = false;
        }
        // The devices follow only while the music plays from the clock.
        startPlaying(now);
    }
}

void TimeControl::holdFollowForWheel() {
    followHoldTime = clock();
}

void TimeControl::seek(int time) {
    timeCursor = time;
    startCursor = time;
    // Playing, if it is, goes on from the new time without a jump.
    playStartTime = clock();
    if (!devicesFollow)
        return;
    if (time < startMark) {
        if (devicesRunning)
            stopDevices();
        devicesRunning = false;
    } else {
        startDevices();
        devicesRunning = true;
    }
}

void TimeControl::startPlaying(double now) {
    playing = true;
    startCursor = timeCursor;
    position = timeCursor;
    playStartTime = now;
    playMusic();
}

void TimeControl::endFollowing() {
    if (!devicesFollow)
        return;
    devicesFollow = false;
    stopDevices();
    devicesRunning = false;
}

// Both targets are set at start-up before the first frame; the checks only keep a clock that
// was never set up (tests, a failed start) from crashing.
void TimeControl::startDevices() {
    if (deviceList)
        deviceList->playShowOnDevices();
}

void TimeControl::stopDevices() {
    if (deviceList)
        deviceList->stopShowOnDevices();
}

void TimeControl::playMusic() {
    if (waveform)
        waveform->play();
}

void TimeControl::pauseMusic() {
    if (waveform)
        waveform->pause();
}

void TimeControl::stopMusic() {
    if (waveform)
        waveform->stop();
}

} // namespace gm
