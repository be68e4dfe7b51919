#pragma once
// The playback clock and transport of the show. Once per frame, before the Gui, it moves the
// global timeCursor from the application clock while playing, stops or repeats at the end mark,
// and starts and stops the music and, while the devices follow the playback, the show on every
// connected device. Other parts reach it only through the transport event codes and seekAction;
// the cursor and the transport flags are globals that they read and write directly.
// Main thread only.
#include <functional>
#include <memory>

namespace gm {

class PlaybackMusic;
class PlaybackDevices;

class TimeControl {
public:
    // Application clock in seconds. Only differences matter, except that the auto-scroll hold
    // counts from 0 until the first play command or wheel event.
    using Clock = std::function<double()>;

    // Without a clock the application's elapsed time is used. Subscribes to seekAction for the
    // object's lifetime.
    explicit TimeControl(Clock timeSource = {});
    TimeControl(const TimeControl&) = delete;
    TimeControl& operator=(const TimeControl&) = delete;

    // onShowEnd runs each time playing reaches the end mark; it must not be empty.
    void setup(std::shared_ptr<PlaybackMusic> waveform, std::shared_ptr<PlaybackDevices> deviceList,
               const std::function<void()>& onShowEnd);

    // Takes the transport codes play, playFromStartMark, pause, stop, stopToStartMark and
    // realtimeDevices, each at most once per call; posts followCursor and scrollToStartMark.
    void update();

    // Called by the application after a mouse-wheel event: the auto-scroll keeps still for a
    // second so that it does not fight the user's scrolling.
    void holdFollowForWheel();

    double getPlayStartTime() const { return playStartTime; }
    double getPosition() const { return position; }
    int getStartCursor() const { return startCursor; }
    bool areDevicesRunning() const { return devicesRunning; }
    double getFollowHoldTime() const { return followHoldTime; }

private:
    void seek(int time);
    void startPlaying(double now);
    // Ends the devices' following of the playback, stopping them.
    void endFollowing();
    void startDevices();
    void stopDevices();
    void playMusic();
    void pauseMusic();
    void stopMusic();

    double playStartTime = 0.0;     // s; when playing last started or the cursor was last sought
    double position = 0.0;          // ms
    int startCursor = 0;            // ms; where the stop command returns to
    bool devicesRunning = false;
    double followHoldTime = 0.0;    // s
    std::shared_ptr<PlaybackMusic> waveform;
    std::shared_ptr<PlaybackDevices> deviceList;
    std::function<void()> onShowEnd;

    Clock clock;
    // seekAction keeps its callbacks for the whole run; the callback holds this weakly so that
    // it does nothing once the object is gone.
    std::shared_ptr<TimeControl*> seekTarget;
};

} // namespace gm
