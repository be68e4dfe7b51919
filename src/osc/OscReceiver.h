#pragma once
// OSC remote control of the show and the devices: the address table on a ReceiverUdp, the
// message log the OSC console shows, and the one pending delayed start. Main thread, except the
// direct-reply observer, which runs on a remote's serial thread and touches only the log.
#include "model/OscControl.h"
#include "osc/ReceiverUdp.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gm {

class ConfigMessageQueue;

class OscReceiver : public OscControl {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Without a clock the steady clock is used.
    explicit OscReceiver(Clock clock = {});
    ~OscReceiver() override;
    OscReceiver(const OscReceiver&) = delete;
    OscReceiver& operator=(const OscReceiver&) = delete;

    void setOscOn() override;
    void setOscOff();
    void toggle();
    // Applies a localPort the caller has already written.
    void setPort();
    // At the start of every frame: runs a start that has come due, then handles what the
    // socket holds, at most ReceiverUdp::maxDatagramsPerFrame datagrams.
    void update();

    void runShow(int bank, int timeMs, int delayMs, int brightness);
    void setBrightness(int level);
    bool isArgType(const OscArgument& arg, const std::vector<ArgType>& expected);

    bool hasPendingStart() const { return pendingStart.has_value(); }
    // Why the last switch-on failed; empty after a successful one.
    const std::string& lastBindError() const { return bindError; }

    // Whole seconds or fractions of them from the network, as milliseconds: not finite reads as
    // 0, the product is clamped to the int range.
    static int secondsToMs(float seconds);
    static int secondsToMs(int seconds);

    std::shared_ptr<ConfigMessageQueue> messageLog;
    std::shared_ptr<ReceiverUdp> receiver;

private:
    struct PendingStart {
        int bank, timeMs, delayMs, brightness;
        std::chrono::steady_clock::time_point due;
    };

    void log(const std::string& text, int kind);
    void registerListeners();
    void startShowNow(const PendingStart& start);
    void handleStart(const OscMessage& message, bool seconds);
    void handleInline(const std::string& address);
    int optionalInt(const OscMessage& message, size_t index, int fallback) const;
    int secondsArgument(const OscMessage& message, size_t index) const;
    std::chrono::steady_clock::time_point now() const;

    Clock clock;
    std::optional<PendingStart> pendingStart;
    std::string bindError;
    std::string socketError; // set by the receiver's error handler, acted on after the poll
};

} // namespace gm
