// The OSC receiver with real datagrams on the loopback interface: the address table, the
// optional arguments, the inline grammar, switching, and the delayed start counted in frames.
#include "OscWire.h"
#include "core/Actions.h"
#include "core/ConfigMessageQueue.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "osc/OscReceiver.h"
#include "platform/LogCaptureSink.h"
#include "platform/LogFileSink.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <unistd.h>
#include <cmath>
#include <limits>

using namespace lwtest;
using gm::OscReceiver;

namespace {

// What the global device actions and seeks received; registered once, as the actions keep
// their observers for the whole run.
struct ActionRecord {
    // Holds each call as a name followed by its argument, so a test can check the order, the
    // values and the absence of calls in one comparison. SetUp clears it; the callbacks themselves
    // stay registered.
    std::vector<std::string> calls;
    // The callbacks capture this, so the record has to stay at one address for as long as the
    // actions can be invoked. That is why it lives as a static inside actions() and not in the
    // fixture.
    ActionRecord()
    {
        gm::pingDevicesAction.registerCallback([this] { calls.push_back("ping"); });
        gm::blackoutDevicesAction.registerCallback([this] { calls.push_back("blackout"); });
        gm::standbyDevicesAction.registerCallback([this] { calls.push_back("standby"); });
        gm::brightnessDevicesAction.registerCallback([this](int l) { calls.push_back("brightness " + std::to_string(l)); });
        gm::directCommandAction.registerCallback([this](std::string t) { calls.push_back("direct " + t); });
        gm::seekAction.registerCallback([this](int t) { calls.push_back("seek " + std::to_string(t)); });
    }
};
// Built on the first call, which SetUp makes before any message is sent, so the callbacks are in
// place in time and are registered once however many tests run.
ActionRecord& actions()
{
    static ActionRecord record;
    return record;
}

// Copies the texts under the mutex, so a test can compare them after the lock is released. Take no
// lock on statusMessagesMutex around this call, as std::mutex is not recursive.
std::vector<std::string> statusTexts()
{
    std::lock_guard<std::mutex> lock(gm::statusMessagesMutex);
    std::vector<std::string> out;
    for (const auto& m : gm::statusMessages)
        out.push_back(m.text);
    return out;
}

// Each test drives a real receiver on a free port by hand: send() leaves a datagram at the socket,
// frame() moves the test clock and lets the receiver handle what has arrived, and lines(),
// takeEvents() and the globals show the outcome. Nothing waits on real time.
class OscReceiverTest : public ::testing::Test {
protected:
    // Also called by the table tests between cases, so it has to restore everything a case can
    // change. Bank and brightness count from 0 here but from 1 in messages and log lines: bank 1
    // and brightness 3 are logged as bank 2 and brightness 4.
    void SetUp() override
    {
        actions().calls.clear();
        gm::eventQueue = gm::EventQueue();
        {
            std::lock_guard<std::mutex> lock(gm::statusMessagesMutex);
            gm::statusMessages.clear();
        }
        gm::currentBank = 1;
        gm::brightnessLevel = 3;
        gm::playing = false;
        // An odd non-zero value, so that a start which sets the cursor to 0 can be told from a
        // message that leaves it alone.
        gm::timeCursor = 777;
        gm::oscEnabled = false;
        // The receiver gets its time from a lambda that reads clockNow on each call, so frame()
        // can move it past a delay at once.
        osc = std::make_shared<OscReceiver>([this] { return clockNow; });
        osc->localPort = freeUdpPort();
    }

    void on()
    {
        osc->setOscOn();
        ASSERT_TRUE(gm::oscEnabled);
        // Drops the "OSC on" line, so that expected lists begin with the message's own line.
        skipLines();
    }
    // Lines written from here on are the ones lines() returns.
    void skipLines() { seen = osc->messageLog->size(); }
    // Each entry is the message kind, a space and the text: in the expected lists kind 0 marks
    // ordinary lines and kind 2 errors and warnings.
    std::vector<std::string> lines()
    {
        std::vector<std::string> out;
        auto all = osc->messageLog->copyMessages();
        for (size_t n = seen; n < all.size(); ++n)
            out.push_back(std::to_string(all[n].kind) + " " + all[n].text);
        return out;
    }
    // Sending does not run the receiver. Several sends before one frame() are handled in that
    // frame, in the order sent, and some tests rely on this.
    void send(const Bytes& bytes) { ASSERT_TRUE(peer.send(uint16_t(osc->localPort), bytes)); }
    // The clock moves before update(), so a start due exactly at the new time runs in this same
    // frame. With the default of 0 the frame handles datagrams and no time passes.
    void frame(int ms = 0)
    {
        clockNow += std::chrono::milliseconds(ms);
        osc->update();
    }
    // Drains the events with this code and returns how many there were, so a doubled event shows
    // as 2 and a second call starts from nothing.
    int takeEvents(int code)
    {
        int n = 0;
        while (gm::consumeEvent(code))
            ++n;
        return n;
    }

    // Declared before osc so that it is destroyed after it, since the receiver's clock lambda
    // refers to it.
    std::chrono::steady_clock::time_point clockNow {};
    std::shared_ptr<OscReceiver> osc;
    UdpPeer peer;
    // Index into messageLog of the first line lines() returns.
    size_t seen = 0;
};

} // namespace

// Bank, time, delay and brightness are optional and read in that order. A missing, -1 or wrongly
// typed bank or brightness keeps the current value, and such a time becomes 0. Other values are
// limited: bank 9 ends as index 4, logged as 5, and brightness 0 as index 0, logged as 1. In the
// seconds form 1.5 gives 1500 ms, NaN gives 0, and 1e12 would overflow an int in milliseconds and
// stops at INT_MAX.
TEST_F(OscReceiverTest, StartArgumentsSetBankBrightnessAndTime)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        Bytes message;
        int bank, level, cursor;
        std::vector<std::string> lines; // after the message's own line
    } cases[] = {
        {"none", OscOut("/glimra/start").bytes(), 1, 3, 0,
         {"0 Run show - bank: 2  time: 0 mS  delay: 0 mS  brightness: 4"}},
        {"9, 1000, 0, 0", OscOut("/glimra/start").i(9).i(1000).i(0).i(0).bytes(), 4, 0, 1000,
         {"0 Run show - bank: 5  time: 1000 mS  delay: 0 mS  brightness: 1"}},
        {"-1 everywhere", OscOut("/glimra/start").i(-1).i(-1).i(-1).i(-1).bytes(), 1, 3, 0,
         {"0 Run show - bank: 2  time: 0 mS  delay: 0 mS  brightness: 4"}},
        {"float bank", OscOut("/glimra/start").f(3.0f).i(500).bytes(), 1, 3, 500,
         {"2 Error argument type: Using FLOAT instead of INTEGER_32",
          "0 Run show - bank: 2  time: 500 mS  delay: 0 mS  brightness: 4"}},
        {"negative time", OscOut("/glimra/start").i(1).i(-5000).bytes(), 0, 3, 0,
         {"0 Run show - bank: 1  time: 0 mS  delay: 0 mS  brightness: 4"}},
        {"seconds int and float", OscOut("/glimra/start/seconds").i(2).f(1.5f).bytes(), 1, 3, 1500,
         {"0 Run show - bank: 2  time: 1500 mS  delay: 0 mS  brightness: 4"}},
        {"seconds int and int", OscOut("/glimra/start/seconds").i(2).i(3).bytes(), 1, 3, 3000,
         {"0 Run show - bank: 2  time: 3000 mS  delay: 0 mS  brightness: 4"}},
        {"seconds string time", OscOut("/glimra/start/seconds").i(2).s("5").bytes(), 1, 3, 0,
         {"2 Error argument type: Using STRING instead of INTEGER_32, FLOAT",
          "0 Run show - bank: 2  time: 0 mS  delay: 0 mS  brightness: 4"}},
        {"seconds NaN", OscOut("/glimra/start/seconds").i(1).f(nan).bytes(), 0, 3, 0,
         {"0 Run show - bank: 1  time: 0 mS  delay: 0 mS  brightness: 4"}},
        {"seconds too large", OscOut("/glimra/start/seconds").i(1).f(1e12f).bytes(), 0, 3, INT_MAX,
         {"0 Run show - bank: 1  time: " + std::to_string(INT_MAX) + " mS  delay: 0 mS  brightness: 4"}},
        {"seconds -1.0 and a negative int", OscOut("/glimra/start/seconds").i(1).f(-1.0f).i(-3).bytes(), 0, 3, 0,
         {"0 Run show - bank: 1  time: 0 mS  delay: 0 mS  brightness: 4"}},
    };
    for (const auto& c : cases) {
        // A fresh receiver and fresh globals for each case; otherwise "keeps the current bank"
        // would be measured against what the previous case set.
        SetUp();
        on();
        send(c.message);
        frame();
        auto got = lines();
        // Has to stop the test here, as got[0] and the erase below need at least one line.
        ASSERT_FALSE(got.empty()) << c.name;
        EXPECT_EQ(got[0].rfind("0 >>> /glimra/start", 0), 0u) << c.name;
        got.erase(got.begin());
        EXPECT_EQ(got, c.lines) << c.name;
        EXPECT_EQ(gm::currentBank, c.bank) << c.name;
        EXPECT_EQ(gm::brightnessLevel, c.level) << c.name;
        EXPECT_EQ(gm::timeCursor, c.cursor) << c.name;
        // One start posts exactly one event, also when some of its arguments were refused.
        EXPECT_EQ(takeEvents(gm::EventCode::realtimeDevices), 1) << c.name;
    }
}

// During playback a start becomes a seek: the seek action gets 4000, while the cursor stays at 777
// and no start event is posted. The stop is sent with an argument it has no use for and still
// works.
TEST_F(OscReceiverTest, StartWhilePlayingSeeksAndStopPostsTheStopCode)
{
    on();
    gm::playing = true;
    send(OscOut("/glimra/start").i(1).i(4000).bytes());
    send(OscOut("/glimra/stop").i(5).bytes());
    frame();
    EXPECT_EQ(actions().calls, (std::vector<std::string> {"seek 4000"}));
    EXPECT_EQ(gm::timeCursor, 777);
    EXPECT_EQ(takeEvents(gm::EventCode::realtimeDevices), 0);
    EXPECT_EQ(takeEvents(gm::EventCode::stopToStartMark), 1);
    EXPECT_EQ(lines().back(), "0 Stop show");
}

// Brightness is one higher in a message than in the action, and limited at both ends: 7 becomes
// index 5, logged as 6, and 0 becomes index 0, logged as 1. Without an argument nothing is called.
// A direct text is refused as a whole, not cut: 257 characters is one too many, and the log shows
// the first 200 followed by dots.
TEST_F(OscReceiverTest, DeviceActionsBrightnessAndDirect)
{
    on();
    const struct {
        Bytes message;
        std::vector<std::string> calls;
        std::vector<std::string> lines;
    } cases[] = {
        {OscOut("/glimra/ping").i(1).bytes(), {"ping"}, {"0 >>> /glimra/ping args(1)   INTEGER_32 : 1 ", "0 Ping"}},
        {OscOut("/glimra/blackout").bytes(), {"blackout"}, {"0 >>> /glimra/blackout args(0)  ", "0 Blackout"}},
        {OscOut("/glimra/standby").bytes(), {"standby"}, {"0 >>> /glimra/standby args(0)  ", "0 Standby"}},
        {OscOut("/glimra/brightness").i(0).bytes(), {"brightness 0"},
         {"0 >>> /glimra/brightness args(1)   INTEGER_32 : 0 ", "0 Brightness 1"}},
        {OscOut("/glimra/brightness").i(7).bytes(), {"brightness 5"},
         {"0 >>> /glimra/brightness args(1)   INTEGER_32 : 7 ", "0 Brightness 6"}},
        {OscOut("/glimra/brightness").bytes(), {}, {"0 >>> /glimra/brightness args(0)  "}},
        {OscOut("/glimra/direct").s("gping").i(3).bytes(), {"direct gping"},
         {"0 >>> /glimra/direct args(2)   STRING : gping  INTEGER_32 : 3 "}},
        {OscOut("/glimra/direct").i(3).bytes(), {},
         {"0 >>> /glimra/direct args(1)   INTEGER_32 : 3 ", "2 Error argument type: Using INTEGER_32 instead of STRING"}},
        {OscOut("/glimra/direct").s("bad\r\nline").bytes(), {},
         {"0 >>> /glimra/direct args(1)   STRING : bad\r\nline ",
          "2 Direct command refused: printable ASCII only, at most 256 characters"}},
        {OscOut("/glimra/direct").s(std::string(257, 'a')).bytes(), {},
         {"0 >>> /glimra/direct args(1)   STRING : " + std::string(200, 'a') + "... ",
          "2 Direct command refused: printable ASCII only, at most 256 characters"}},
    };
    for (const auto& c : cases) {
        // The same receiver serves all cases here, so the recorded calls and the line position are
        // reset by hand.
        actions().calls.clear();
        skipLines();
        send(c.message);
        frame();
        EXPECT_EQ(actions().calls, c.calls) << c.lines[0];
        EXPECT_EQ(lines(), c.lines);
    }
}

// Values can be part of the address, as name and value pairs. The first of a repeated name wins,
// so start/1/start/3 runs bank 1. A name without a value counts as not given, but a bank that is
// no number ends as bank 1, not as the current bank 2. Ping has no inline form, so /glimra/ping/1
// is an unknown message.
TEST_F(OscReceiverTest, InlineGrammar)
{
    const struct {
        std::string address;
        int bank, level, cursor;
        std::vector<std::string> lines; // after the message's own line
    } cases[] = {
        {"/glimra/start/2/time/2000/delay/0/brightness/1", 1, 0, 2000,
         {"0 Inline message: /glimra/start/2/time/2000/delay/0/brightness/1",
          "0 Run show - bank: 2  time: 2000 mS  delay: 0 mS  brightness: 1"}},
        {"/glimra/start/seconds/3/time/1.5", 2, 3, 1500,
         {"0 Inline message: /glimra/start/seconds/3/time/1.5",
          "0 Run show - bank: 3  time: 1500 mS  delay: 0 mS  brightness: 4"}},
        {"/glimra/start/1/start/3", 0, 3, 0,
         {"0 Inline message: /glimra/start/1/start/3", "0 Run show - bank: 1  time: 0 mS  delay: 0 mS  brightness: 4"}},
        {"/glimra/start/2/time", 1, 3, 0,
         {"0 Inline message: /glimra/start/2/time", "0 Run show - bank: 2  time: 0 mS  delay: 0 mS  brightness: 4"}},
        {"/glimra/start/x/time/abc", 0, 3, 0,
         {"0 Inline message: /glimra/start/x/time/abc", "0 Run show - bank: 1  time: 0 mS  delay: 0 mS  brightness: 4"}},
        {"/glimra/start/1/timeseconds/nan", 0, 3, 0,
         {"0 Inline message: /glimra/start/1/timeseconds/nan",
          "0 Run show - bank: 1  time: 0 mS  delay: 0 mS  brightness: 4"}},
        {"/glimra/brightness/6", 1, 5, 777, {"0 Inline message: /glimra/brightness/6", "0 Brightness 6"}},
        {"/glimra", 1, 3, 777, {"2 Error: /glimra unknow message"}},
        {"/glimra/ping/1", 1, 3, 777, {"2 Error: /glimra/ping/1 unknow message"}},
    };
    for (const auto& c : cases) {
        SetUp();
        on();
        send(OscOut(c.address).bytes());
        frame();
        auto got = lines();
        ASSERT_FALSE(got.empty()) << c.address;
        // Removes the message's own line, which the expected lists leave out.
        got.erase(got.begin());
        EXPECT_EQ(got, c.lines) << c.address;
        EXPECT_EQ(gm::currentBank, c.bank) << c.address;
        EXPECT_EQ(gm::brightnessLevel, c.level) << c.address;
        EXPECT_EQ(gm::timeCursor, c.cursor) << c.address;
    }
}

// The wait is counted on the injected clock inside update(), so no call blocks: a ping sent during
// the wait is answered before the start runs.
TEST_F(OscReceiverTest, DelayedStartWaitsWhileFramesGoOn)
{
    on();
    send(OscOut("/glimra/start/2/time/2000/delay/5000/brightness/1").bytes());
    frame();
    EXPECT_TRUE(osc->hasPendingStart());
    EXPECT_EQ(takeEvents(gm::EventCode::realtimeDevices), 0);
    // Frames keep coming and other messages are handled during the wait.
    int frames = 0;
    // The limit of 1000 frames ends the loop if the start does not come; the frame count below
    // then fails instead of the test hanging.
    while (osc->hasPendingStart() && frames < 1000) {
        if (frames == 10)
            send(OscOut("/glimra/ping").bytes());
        frame(16);
        ++frames;
    }
    // The division gives 312, and 312 frames of 16 ms make 4992 ms, still too early; frame 313
    // reaches 5008 ms.
    EXPECT_EQ(frames, 5000 / 16 + 1); // the first frame at or after the due time
    EXPECT_EQ(actions().calls, (std::vector<std::string> {"ping"}));
    EXPECT_EQ(takeEvents(gm::EventCode::realtimeDevices), 1);
    EXPECT_EQ(gm::timeCursor, 2000);
    EXPECT_EQ(lines().back(), "0 Run show - bank: 2  time: 2000 mS  delay: 5000 mS  brightness: 1");

    // A later start replaces a pending one; a stop cancels it.
    skipLines();
    send(OscOut("/glimra/start").i(1).i(0).i(1000).bytes());
    send(OscOut("/glimra/start").i(3).i(100).i(2000).bytes());
    frame();
    // At 1500 ms the first start, due at 1000, would have run had it not been replaced. The next
    // 500 ms land exactly on the second one's due time of 2000.
    frame(1500);
    EXPECT_EQ(takeEvents(gm::EventCode::realtimeDevices), 0);
    frame(500);
    EXPECT_EQ(takeEvents(gm::EventCode::realtimeDevices), 1);
    EXPECT_EQ(gm::currentBank, 2);
    auto got = lines();
    // Index 2 comes after the two messages' own lines: a start that is put off writes its "Run
    // show" line when it runs, not when it arrives.
    EXPECT_EQ(got[2], "0 Pending start replaced");
    // Brightness is 1 although this message gives none: it was left so by the first delayed start.
    EXPECT_EQ(got.back(), "0 Run show - bank: 3  time: 100 mS  delay: 2000 mS  brightness: 1");

    send(OscOut("/glimra/start").i(1).i(0).i(1000).bytes());
    send(OscOut("/glimra/stop").bytes());
    frame();
    EXPECT_FALSE(osc->hasPendingStart());
    // Well past the 1000 ms of the cancelled start, so a start that had survived the stop would
    // show up as an event.
    frame(5000);
    EXPECT_EQ(takeEvents(gm::EventCode::realtimeDevices), 0);
    got = lines();
    EXPECT_EQ(got[got.size() - 2], "0 Pending start cancelled");
    EXPECT_EQ(got.back(), "0 Stop show");
}

// The receiver object exists while OSC is on and is gone when it is off. A new localPort takes
// effect through setPort(), which switches off and on again if OSC is on and does nothing visible
// if it is off.
TEST_F(OscReceiverTest, SwitchingPortChangesAndBindFailure)
{
    osc->toggle();
    EXPECT_TRUE(gm::oscEnabled);
    EXPECT_TRUE(osc->receiver);
    osc->toggle();
    EXPECT_FALSE(gm::oscEnabled);
    const std::string port = std::to_string(osc->localPort);
    EXPECT_EQ(lines(), (std::vector<std::string> {"0 OSC on, port: " + port, "0 OSC off"}));
    EXPECT_EQ(statusTexts(), (std::vector<std::string> {"OSC On", "OSC Off"}));

    // While off a port change writes nothing; while on it restarts on the new port.
    skipLines();
    osc->localPort = freeUdpPort();
    osc->setPort();
    EXPECT_TRUE(lines().empty());
    osc->setOscOn();
    const int newPort = freeUdpPort();
    osc->localPort = newPort;
    skipLines();
    osc->setPort();
    EXPECT_EQ(lines(), (std::vector<std::string> {"0 OSC off", "0 OSC on, port: " + std::to_string(newPort)}));
    send(OscOut("/glimra/ping").bytes());
    frame();
    EXPECT_EQ(actions().calls, (std::vector<std::string> {"ping"}));
    // OSC has to be off at this point, so that the toggle() below is an attempt to switch on.
    osc->setOscOff();

    // A port another socket holds.
    UdpPeer holder;
    osc->localPort = holder.port();
    skipLines();
    {
        std::lock_guard<std::mutex> lock(gm::statusMessagesMutex);
        gm::statusMessages.clear();
    }
    // Has to be in place before toggle(), as it collects what is logged during its own lifetime.
    platform::LogCaptureSink::Scope appLog;
    osc->toggle();
    EXPECT_FALSE(gm::oscEnabled);
    EXPECT_FALSE(osc->receiver);
    const std::string held = std::to_string(holder.port());
    // The "on" line is written before the bind is tried, so a failure shows as on followed by off.
    // The user's status has just the one message with the cause, without "OSC On" or "OSC Off".
    EXPECT_EQ(lines(), (std::vector<std::string> {"0 OSC on, port: " + held, "0 OSC off"}));
    EXPECT_EQ(statusTexts(),
              (std::vector<std::string> {"OSC could not use port " + held + ": Address already in use"}));
    EXPECT_TRUE(appLog->contains("Error binding: Address already in use val: 98"));
}

TEST_F(OscReceiverTest, SocketFailureSwitchesOff)
{
    on();
    // Another descriptor dropped over the socket's number: reading it now fails.
    const int devNull = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(devNull, 0);
    // dup2 closes the socket and puts /dev/null under the same number, so the receiver still holds
    // a valid descriptor, but receiving from it fails with ENOTSOCK, which is 88 on Linux.
    ASSERT_GE(::dup2(devNull, osc->receiver->nativeHandle()), 0);
    ::close(devNull);
    platform::LogCaptureSink::Scope appLog;
    // One update() is enough: it meets the error, logs it, drops the receiver and clears
    // oscEnabled.
    frame();
    EXPECT_FALSE(gm::oscEnabled);
    EXPECT_FALSE(osc->receiver);
    EXPECT_EQ(lines(), (std::vector<std::string> {"0 OSC off"}));
    EXPECT_EQ(statusTexts(), (std::vector<std::string> {"OSC off, the port stopped receiving: Socket operation on non-socket"}));
    EXPECT_TRUE(appLog->contains("Error Listening: Socket operation on non-socket val: 88 endpoint: 0.0.0.0:"));
}

// Each element of a reply becomes one line, and an empty reply is reported as "Not responding".
// Replies go to the message log without needing the receiver, so one may arrive after the receiver
// has been destroyed.
TEST_F(OscReceiverTest, DirectRepliesReachTheLogEvenAfterTheReceiverIsGone)
{
    // A second owner of the log. After osc.reset() the helper lines() can no longer be used, as it
    // goes through osc.
    auto log = osc->messageLog;
    skipLines();
    gm::directReplyAction.invoke({"line one", "line two"});
    gm::directReplyAction.invoke({});
    EXPECT_EQ(lines(), (std::vector<std::string> {"0 line one", "0 line two", "2 Not responding "}));
    osc.reset();
    gm::directReplyAction.invoke({"late"}); // a serial thread answering during shut-down
    EXPECT_EQ(log->copyMessages().back().text, "late");
}

// A sender may put about 1,500 arguments in one datagram; only the four an address can use are
// read, so the checks and their log lines stay four per message.
TEST_F(OscReceiverTest, AMessageIsReadWithNoMoreArgumentsThanAnAddressUses)
{
    on();
    const struct {
        const char* what;
        // The first case puts valid values in the four places that are read and 7s after them; a 7
        // that was used would change the "Run show" line. In the second case all four are floats,
        // so each gives a type error and the defaults apply.
        std::function<OscOut()> message;
        std::string runShow;
        size_t typeErrors;
    } cases[] = {
        {"1500 int32",
         [] {
             OscOut m("/glimra/start");
             m.i(2).i(1000).i(0).i(1);
             for (int n = 4; n < 1500; ++n)
                 m.i(7);
             return m;
         },
         "0 Run show - bank: 2  time: 1000 mS  delay: 0 mS  brightness: 1", 0},
        {"1500 float32",
         [] {
             OscOut m("/glimra/start");
             for (int n = 0; n < 1500; ++n)
                 m.f(1.5f);
             return m;
         },
         "0 Run show - bank: 2  time: 0 mS  delay: 0 mS  brightness: 4", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case leaves brightness at index 0, while the second expects the default of 4
        // in its line, so both values are set again.
        gm::currentBank = 1;
        gm::brightnessLevel = 3;
        skipLines();
        platform::LogCaptureSink::Scope log;
        const Bytes bytes = c.message().bytes();
        // The message has to fit in one datagram as the receiver reads it; with 4 bytes per
        // argument plus its type tag it takes about 7.5 KB.
        ASSERT_LT(bytes.size(), platform::OscSocket::maxDatagramSize);
        send(bytes);
        frame();
        const auto got = lines();
        ASSERT_GE(got.size(), 3u);
        EXPECT_EQ(got[0].rfind("0 >>> /glimra/start args(4)  ", 0), 0u) << got[0];
        EXPECT_EQ(got[1], "2 Message: /glimra/start carries 1500 arguments; only the first 4 are read.");
        // The message's own line, the warning about the surplus, the type errors and the "Run
        // show" line: 3 lines in the first case, 7 in the second.
        EXPECT_EQ(got.size(), 2 + c.typeErrors + 1);
        EXPECT_EQ(got.back(), c.runShow);
        // Counted in the application log, where a check leaves a line whether the type fits or
        // not, hence four in both cases.
        EXPECT_EQ(log->count("is arg type"), 4u);
        EXPECT_LT(log->text().size(), 1000u) << "the application log gets four short lines";
        takeEvents(gm::EventCode::realtimeDevices);
    }
}

TEST_F(OscReceiverTest, ABundleIsReadForNoMoreThanSixteenMessages)
{
    on();
    std::vector<Bytes> pings(40, OscOut("/glimra/ping").bytes());
    send(bundle(pings));
    frame();
    EXPECT_EQ(actions().calls, std::vector<std::string>(16, "ping"));
    const auto got = lines();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], "2 Datagram from 127.0.0.1:" + std::to_string(peer.port()) +
                          " carries 40 messages; only the first 16 are read.");
    // One warning for the datagram, then two lines for each ping handled, its own and "Ping": 33
    // in all. The other 24 messages are dropped, not kept for a later frame.
    EXPECT_EQ(got.size(), 1u + 16 * 2);
}

// A host that floods the port with such datagrams: the log file stays within its limit and goes
// on holding the newest lines.
TEST_F(OscReceiverTest, AFloodKeepsTheLogFileWithinItsSize)
{
    lwtest::TempDir dir;
    const std::uintmax_t limit = 64 * 1024;
    auto sink = std::make_shared<platform::LogFileSink>(dir / "logs", "Lumaweave.%Y.%m.%d-%H.%M-%S.log", limit);
    struct Attached {
        std::shared_ptr<platform::LogFileSink> sink;
        // Takes the sink out of the global log also when an ASSERT leaves the test early, so that
        // later tests do not go on writing to this file.
        ~Attached() { platform::Log::removeSink(sink); }
    } attached {sink};
    platform::Log::addSink(sink);
    platform::LogCaptureSink::Scope log;
    on();
    OscOut message("/glimra/start/seconds");
    for (int n = 0; n < 1500; ++n)
        message.i(1);
    const Bytes bytes = message.bytes();
    int datagrams = 0;
    // Runs until the file has been trimmed three times, which shows that trimming works
    // repeatedly. The cap on datagrams makes the test fail rather than run on if no trimming
    // happens.
    while (sink->trimCount() < 3 && datagrams < 20000) {
        for (int n = 0; n < 8; ++n, ++datagrams)
            send(bytes);
        frame();
        takeEvents(gm::EventCode::realtimeDevices);
        const std::filesystem::path path = sink->currentPath();
        ASSERT_FALSE(path.empty());
        // Checked after each batch and not just at the end, so that a file which outgrows the
        // limit between two trims is noticed.
        ASSERT_LE(std::filesystem::file_size(path), limit) << "after " << datagrams << " datagrams";
    }
    EXPECT_GE(sink->trimCount(), 3);
    // An upper bound, not an exact count, since UDP may drop datagrams in a flood.
    EXPECT_LE(log->count("is arg type"), size_t(4 * datagrams)) << "four checks a datagram at most";
    const std::string text = lwtest::readFile(sink->currentPath());
    EXPECT_NE(text.find("bytes of older lines were left out here"), std::string::npos);
    // The search starts at size - 2 to pass over the newline that ends the file. With "a\nbc\n" it
    // starts at index 3, finds the newline at 1 and yields "bc\n".
    const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
    EXPECT_NE(last.find("is arg type"), std::string::npos) << "the newest lines stay: " << last;
}
