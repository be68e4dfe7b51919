/*
 * Turns OSC messages into show and device commands. setOscOn() builds a receiver, registers the
 * listeners and opens the port; update() then polls it each frame, and the listeners post events
 * or invoke actions. Both forms of a start, typed arguments and values written into the address,
 * end in runShow(), which starts at once or keeps one delayed start for update() to run. Bank and
 * brightness count from 1 in messages and from 0 in the stored state.
 */
#include "osc/OscReceiver.h"

#include "comm/RemoteDevice.h"
#include "core/Actions.h"
#include "core/ConfigMessageQueue.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "core/TextUtils.h"
#include "platform/FrameRequest.h"
#include "platform/Log.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

namespace gm {

namespace {

// Converting a double outside the int range is undefined in C++, so the limits are tested first.
// NaN and both infinities give 0, 3e9 gives INT_MAX, and -2.9 gives -2.
int clampToInt(double value)
{
    if (!std::isfinite(value))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return int(value); // truncates toward zero
}

} // namespace

OscReceiver::OscReceiver(Clock clock) : messageLog(std::make_shared<ConfigMessageQueue>()), clock(std::move(clock))
{
    localPort = 65535;
    // The observer holds the log, not this: a remote's serial thread may still answer while the
    // application is shutting down, after the receiver is gone.
    std::shared_ptr<ConfigMessageQueue> replyLog = messageLog;
    // An empty reply stands for a remote that did not answer. Kind 2 marks errors in the log, kind
    // 0 ordinary lines.
    directReplyAction.registerCallback([replyLog](std::vector<std::string> lines) {
        if (lines.empty()) {
            ReceiverBase::pushLine(*replyLog, "Not responding ", 2);
            return;
        }
        for (const std::string& line : lines)
            ReceiverBase::pushLine(*replyLog, ReceiverBase::cutForLog(line), 0);
    });
}

OscReceiver::~OscReceiver()
{
    if (receiver)
        receiver->close();
}

std::chrono::steady_clock::time_point OscReceiver::now() const
{
    return clock ? clock() : std::chrono::steady_clock::now();
}

void OscReceiver::log(const std::string& text, int kind)
{
    ReceiverBase::pushLine(*messageLog, text, kind);
}

// Leaves receiver set only if the port could be bound; toggle() relies on this. The listeners are
// registered before the socket opens, so no message can arrive without a handler.
void OscReceiver::setOscOn()
{
    bindError.clear();
    socketError.clear();
    // Clamped before the cast, which would otherwise wrap: 70000 becomes 65535 and not 4464.
    receiver = std::make_shared<ReceiverUdp>(uint16_t(std::clamp(localPort, 0, 65535)));
    receiver->setMessageLog(messageLog);
    log("OSC on, port: " + std::to_string(localPort), 0);
    registerListeners();
    try {
        receiver->bind();
    } catch (const platform::OscBindError& e) {
        LW_LOG_E("Error binding: " << e.what() << " val: " << e.number());
        bindError = e.what();
        // Drops the receiver again but leaves bindError as it is, so the caller can still report
        // the cause.
        setOscOff();
        return;
    }
    // Only notes the error. Switching off here would destroy the receiver while it is still
    // running its own handler; update() does it afterwards.
    receiver->listen([this](const platform::OscSocketError& e, const std::string& endpoint) {
        LW_LOG_E("Error Listening: " << e.what() << " val: " << e.number() << " endpoint: " << endpoint);
        socketError = e.what();
        return false;
    });
    oscEnabled = true;
}

void OscReceiver::setOscOff()
{
    if (receiver)
        receiver->close();
    receiver.reset();
    oscEnabled = false;
    log("OSC off", 0);
}

void OscReceiver::toggle()
{
    if (receiver) {
        setOscOff();
        postStatusMessage("OSC Off", false);
        return;
    }
    setOscOn();
    if (receiver)
        postStatusMessage("OSC On", false);
    else
        postStatusMessage("OSC could not use port " + std::to_string(localPort) + ": " + bindError, false);
}

void OscReceiver::setPort()
{
    LW_LOG_I("Local port: " << localPort);
    // While OSC is off nothing needs doing, as setOscOn() reads localPort itself. While it is on,
    // only a new receiver can take up another port.
    if (receiver) {
        setOscOff();
        setOscOn();
    }
}

void OscReceiver::update()
{
    // Comes before the receiver test, so a waiting start also runs after OSC was switched off. It
    // is copied first because reset() destroys the stored one.
    if (pendingStart && now() >= pendingStart->due) {
        const PendingStart start = *pendingStart;
        pendingStart.reset();
        startShowNow(start);
        platform::requestFrame();
    }
    if (!receiver)
        return;
    // What a message changes (the log, the clock, the status bar) shows in the next picture.
    if (receiver->poll() > 0)
        platform::requestFrame();
    if (!socketError.empty()) {
        const std::string cause = socketError;
        // Without a receiver the next frames return early, so the error is reported once.
        setOscOff();
        postStatusMessage("OSC off, the port stopped receiving: " + cause, false);
    }
}

// A mismatch is logged here, so callers need only decide whether to go on.
bool OscReceiver::isArgType(const OscArgument& arg, const std::vector<ArgType>& expected)
{
    LW_LOG_I("is arg type");
    if (std::find(expected.begin(), expected.end(), arg.type) != expected.end())
        return true;
    std::string text = "Error argument type: Using " + ReceiverBase::typeName(arg.type) + " instead of ";
    for (size_t n = 0; n < expected.size(); ++n)
        text += (n ? ", " : "") + ReceiverBase::typeName(expected[n]);
    log(text, 2);
    return false;
}

int OscReceiver::secondsToMs(float seconds)
{
    const float ms = seconds * 1000.0f; // single precision, as senders' floats are
    return clampToInt(double(ms));
}

// Multiplied as double, because an int product could overflow: 2147483 s gives 2147483000 ms,
// while 2147484 s is clamped to INT_MAX.
int OscReceiver::secondsToMs(int seconds)
{
    return clampToInt(double(seconds) * 1000.0);
}

// A sender can skip an argument by sending -1. A missing one or one of another type counts as
// skipped too, without a log line from here.
int OscReceiver::optionalInt(const OscMessage& message, size_t index, int fallback) const
{
    if (message.args.size() <= index || message.args[index].type != ArgType::int32)
        return fallback;
    const int value = message.args[index].i;
    return value == -1 ? fallback : value;
}

int OscReceiver::secondsArgument(const OscMessage& message, size_t index) const
{
    if (message.args.size() <= index)
        return 0;
    const OscArgument& arg = message.args[index];
    if (arg.type == ArgType::int32 && arg.i != -1)
        return secondsToMs(arg.i);
    if (arg.type == ArgType::float32 && arg.f != -1.0f)
        return secondsToMs(arg.f);
    return 0;
}

// The arguments are bank, time, delay and brightness. The type tests serve only the log: a wrong
// argument falls back to its default and the show still starts. In seconds mode 2, 1.5, 0, 6 means
// bank 2 from 1500 ms, without delay, at brightness 6.
void OscReceiver::handleStart(const OscMessage& message, bool seconds)
{
    for (size_t n = 0; n < message.args.size(); ++n) {
        if (seconds && (n == 1 || n == 2))
            isArgType(message.args[n], {ArgType::int32, ArgType::float32});
        else
            isArgType(message.args[n], {ArgType::int32});
    }
    const int bank = optionalInt(message, 0, currentBank + 1);
    const int time = seconds ? secondsArgument(message, 1) : optionalInt(message, 1, 0);
    const int delay = seconds ? secondsArgument(message, 2) : optionalInt(message, 2, 0);
    const int brightness = optionalInt(message, 3, brightnessLevel + 1);
    runShow(bank, time, delay, brightness);
}

// Needs the receiver to exist. The handlers capture this and run from poll() on the caller's
// thread.
void OscReceiver::registerListeners()
{
    receiver->setPrefixListener("glimra", [this](const std::string& address) { handleInline(address); });
    receiver->addListener("/glimra/start", [this](const OscMessage& m) { handleStart(m, false); });
    receiver->addListener("/glimra/start/seconds", [this](const OscMessage& m) { handleStart(m, true); });
    receiver->addListener("/glimra/stop", [this](const OscMessage&) {
        // The waiting start goes first, or it would set the show going again after the stop.
        if (pendingStart) {
            pendingStart.reset();
            log("Pending start cancelled", 0);
        }
        postEvent(EventCode::stopToStartMark);
        log("Stop show", 0);
    });
    receiver->addListener("/glimra/ping", [this](const OscMessage&) {
        pingDevicesAction.invoke();
        log("Ping", 0);
    });
    receiver->addListener("/glimra/blackout", [this](const OscMessage&) {
        blackoutDevicesAction.invoke();
        log("Blackout", 0);
    });
    receiver->addListener("/glimra/standby", [this](const OscMessage&) {
        standbyDevicesAction.invoke();
        log("Standby", 0);
    });
    receiver->addListener("/glimra/brightness", [this](const OscMessage& m) {
        if (!m.args.empty() && isArgType(m.args[0], {ArgType::int32}))
            setBrightness(m.args[0].i);
    });
    receiver->addListener("/glimra/direct", [this](const OscMessage& m) {
        if (m.args.empty() || !isArgType(m.args[0], {ArgType::string}))
            return;
        if (!RemoteDevice::isSafeDirectCommand(m.args[0].s)) {
            // The remotes refuse it too; the sender's operator reads this log, not ours.
            log("Direct command refused: printable ASCII only, at most " +
                    std::to_string(RemoteDevice::maxDirectCommandLength) + " characters",
                2);
            return;
        }
        directCommandAction.invoke(m.args[0].s);
    });
}

// Negative times count as 0. A start without delay drops any waiting one, which would otherwise
// jump into the running show later.
void OscReceiver::runShow(int bank, int timeMs, int delayMs, int brightness)
{
    PendingStart start {bank, std::max(timeMs, 0), std::max(delayMs, 0), brightness, {}};
    if (start.delayMs == 0) {
        pendingStart.reset();
        startShowNow(start);
        return;
    }
    // The wait runs while frames go on; only the newest start is kept.
    if (pendingStart)
        log("Pending start replaced", 0);
    // The due time is fixed now, but bank and brightness stay as received until the start runs;
    // until then, defaults in other messages come from the current state.
    start.due = now() + std::chrono::milliseconds(start.delayMs);
    pendingStart = start;
}

// Brings bank into 0 to 4 and brightness into 0 to 5: bank 9 becomes 4, and bank 0 or -3 becomes
// 0. A stopped show gets its cursor set before the event is posted; a running one is moved by a
// seek.
void OscReceiver::startShowNow(const PendingStart& start)
{
    currentBank = start.bank < 1 ? 0 : std::min(start.bank, 5) - 1;
    brightnessLevel = start.brightness < 1 ? 0 : std::min(start.brightness, 6) - 1;
    log("Run show - bank: " + std::to_string(currentBank + 1) + "  time: " + std::to_string(start.timeMs) +
            " mS  delay: " + std::to_string(start.delayMs) +
            " mS  brightness: " + std::to_string(brightnessLevel + 1),
        0);
    if (!playing) {
        timeCursor = start.timeMs;
        postEvent(EventCode::realtimeDevices);
    } else {
        seekAction.invoke(start.timeMs);
    }
}

// Takes 1 to 6 and sends 0 to 5 to the devices: 6 gives 5, 9 also gives 5, and both 0 and 1 give
// 0.
void OscReceiver::setBrightness(int level)
{
    brightnessLevel = level <= 0 ? 0 : std::min(level, 6) - 1;
    log("Brightness " + std::to_string(brightnessLevel + 1), 0);
    brightnessDevicesAction.invoke(brightnessLevel);
}

// Reads a command whose values stand in the address as alternating keys and values: start, 2,
// time, 500 runs bank 2 from 500 ms.
void OscReceiver::handleInline(const std::string& address)
{
    std::string path = address;
    bool secondsMode = false;
    const size_t at = path.find("start/seconds");
    // "start/seconds" is two pieces but one key. It is cut to "start" before the split, or
    // "seconds" would be taken as the bank and shift every later pair.
    if (at != std::string::npos) {
        path.replace(at, 13, "start");
        secondsMode = true;
    }
    std::vector<std::string> pieces = utils::split(path, "/");
    if (!pieces.empty())
        pieces.erase(pieces.begin());
    const std::string unknown = "Error: " + ReceiverBase::cutForLog(address) + " unknow message";
    if (pieces.size() < 2) {
        log(unknown, 2);
        return;
    }
    std::map<std::string, std::string> values;
    // A last key without a value is left out.
    for (size_t n = 0; n + 1 < pieces.size(); n += 2)
        values.emplace(pieces[n], pieces[n + 1]); // the first of a repeated key stands
    auto has = [&](const char* key) { return values.count(key) != 0; };
    // Ask has() first: values[key] adds an empty entry for a missing key, and has() would then
    // find it.
    auto asInt = [&](const char* key) { return utils::safeStoi(values[key], 0); };
    auto asSeconds = [&](const char* key) { return secondsToMs(utils::safeStof(values[key], 0.0f)); };

    const int bank = has("start") ? asInt("start") : currentBank + 1;
    int time = 0;
    int delay = 0;
    // "timeseconds" wins over "time" and also switches the delay to seconds: timeseconds 2 with
    // delay 3 gives 2000 and 3000 ms.
    if (has("timeseconds")) {
        time = asSeconds("timeseconds");
        secondsMode = true;
    } else if (has("time")) {
        time = secondsMode ? asSeconds("time") : asInt("time");
    }
    if (has("delay"))
        delay = secondsMode ? asSeconds("delay") : asInt("delay");
    const int brightness = has("brightness") ? asInt("brightness") : brightnessLevel + 1;

    // With a start, the brightness travels along and waits out the delay with it. Alone it is
    // applied at once. Time or delay without either of them is reported as unknown.
    if (has("start")) {
        log("Inline message: " + ReceiverBase::cutForLog(address), 0);
        runShow(bank, time, delay, brightness);
    } else if (has("brightness")) {
        log("Inline message: " + ReceiverBase::cutForLog(address), 0);
        setBrightness(brightness);
    } else {
        log(unknown, 2);
    }
}

} // namespace gm
