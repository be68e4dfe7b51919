#pragma once
// The run loop every device simulator shares: one pseudo-terminal (PtyMaster), both
// directions paced at the line rate (LineRate) unless pacing is turned off, a transcript, a
// queue of timed output, and the harness's signals:
//   SIGTERM, SIGINT  stop (the link, if any, is removed)
//   SIGUSR1          unplug: close the master, so the application's port reads as gone, and
//                    drop the port's line from the extra-ports file
//   SIGUSR2          plug in again on a fresh pseudo-terminal; the link and the line follow it
// Every (re)plug prints "PORT <slave path>" on its own line to standard output. The simulator
// ends when the process that started it ends, however that one died.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "LineRate.h"
#include "PtyMaster.h"
#include "Transcript.h"

namespace lwsim {

struct SimOptions {
    bool paced = true;
    std::string transcriptPath;
    // A symbolic link kept pointing at the current slave, as a real device keeps its name
    // when it is plugged in again.
    std::string linkPath;
    // The extra-ports file (ExtraPorts.h) that lists the port while it is plugged in, with the
    // description and hardware id of its line.
    std::string extraPortsPath;
    std::string portDescription;
    std::string hardwareId;
};

// Takes the options every simulator understands out of argv: --no-pacing, --transcript PATH,
// --link PATH, --extra-ports FILE, --hwid TEXT. The rest is returned in order for the
// program's own parsing.
std::vector<std::string> parseCommonOptions(int argc, char** argv, SimOptions& options);
// The lines of usage text for those options, for every program's --help; defaultHardwareId
// says which hardware id the program lists without --hwid.
std::string commonUsage(const std::string& defaultHardwareId);

// \r \n \t \\ and \xHH in a text given on the command line or in a table.
std::string unescape(const std::string& text);

class SimPort {
public:
    using Clock = std::chrono::steady_clock;

    explicit SimPort(SimOptions options);

    // Opens the pseudo-terminal and publishes its name. Throws when none can be had.
    void start();
    // Runs until stopped by a signal; onBytes receives what the application wrote, chunk by
    // chunk, as the pacing lets it in. Returns the exit code.
    int run(const std::function<void(const std::string&)>& onBytes);

    // Queues bytes to go out once everything queued before them went out and delayMs more
    // passed.
    void send(const std::string& bytes, int delayMs = 0);
    // Queues bytes to go out lateMs after now, the time their question came, and not before
    // everything queued before them went out: each answer of a late device keeps its own delay.
    void sendLate(const std::string& bytes, int lateMs);
    // The worst case of a late device, the same on any machine: what the device sends is held
    // until the next question comes (questionArrived), then goes out.
    void setAnswerOnNextQuestion(bool on) { mAnswerOnNext = on; }
    // Called by the device as each question (a line, a frame) arrives, before it is handled.
    void questionArrived();
    // Reads nothing for ms milliseconds; a negative ms for ever. Bytes the application writes
    // meanwhile fill the kernel's buffer until its writes stall.
    void stallReading(int ms);
    // Called about every periodMs while the port runs, for what a device does by the clock
    // (ending a payload at an idle gap, answering after a while); after the bytes waiting
    // were read.
    void setTick(std::function<void()> tick, int periodMs);
    // Unplugs now; the device stays away until the harness plugs it in again.
    void unplugNow() { unplug(); }
    // Plugs in again at once on a fresh pseudo-terminal, as a device that restarts as another
    // port.
    void plugNow() { plug(); }
    // The hardware id the port is listed under from its next plugging in.
    const std::string& hardwareId() const { return mOptions.hardwareId; }
    void setHardwareId(const std::string& id) { mOptions.hardwareId = id; }

    Transcript& transcript() { return mTranscript; }
    uint64_t receivedBytes() const { return mReceived; }

private:
    struct Chunk {
        std::string bytes;
        int delayMs = 0;
        Clock::time_point notBefore{};
    };
    void queue(Chunk chunk);

    void plug();
    void unplug();
    void publish();
    void unlist();
    bool inputWaiting();
    void readSome(const std::function<void(const std::string&)>& onBytes);
    void writeSome();

    SimOptions mOptions;
    PtyMaster mPty;
    // The path of the extra-ports line this port keeps, empty while it has none.
    std::string mListedPath;
    Transcript mTranscript;
    LineRate mIn, mOut;
    std::deque<Chunk> mQueue;
    bool mAnswerOnNext = false;
    std::deque<Chunk> mHeld;
    bool mHeadStarted = false;
    Clock::time_point mHeadReadyAt;
    bool mStalled = false;
    bool mStalledForEver = false;
    Clock::time_point mStallEnd;
    uint64_t mReceived = 0;
    std::function<void()> mTick;
    int mTickPeriodMs = 50;
    // The process that started the simulator: once it is gone, so is the device.
    pid_t mParent = -1;
};

} // namespace lwsim
