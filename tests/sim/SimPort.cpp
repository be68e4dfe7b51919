/*
 * Plays a serial device on a pseudo-terminal from one loop. Signal handlers only set flags; a turn
 * of run acts on them, works out how long it may sleep, reads what the input rate allows, hands it
 * to the device's callback, ticks and then writes. Devices answer by queueing chunks, and only the
 * chunk at the head has a running deadline, so output keeps its order. start must come before run,
 * because it records the parent process and opens the terminal. Plugging in also renews the link
 * and the listing before the new name is printed.
 */
#include "SimPort.h"

#include "ExtraPorts.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace lwsim {

namespace {

// Set in the handler and consumed by run, since closing terminals, writing files or printing is
// not allowed inside a signal handler.
volatile sig_atomic_t stopRequested = 0;
volatile sig_atomic_t unplugRequested = 0;
volatile sig_atomic_t plugRequested = 0;

void onSignal(int signal)
{
    if (signal == SIGUSR1)
        unplugRequested = 1;
    else if (signal == SIGUSR2)
        plugRequested = 1;
    else
        stopRequested = 1;
}

void installSignals()
{
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a signal wakes the poll at once.
    for (int s : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2})
        sigaction(s, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// An option that needs a value but stands last is passed on in the rest, so the program's own
// parser gets to reject it.
std::vector<std::string> parseCommonOptions(int argc, char** argv, SimOptions& options)
{
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-pacing")
            options.paced = false;
        else if (arg == "--transcript" && i + 1 < argc)
            options.transcriptPath = argv[++i];
        else if (arg == "--link" && i + 1 < argc)
            options.linkPath = argv[++i];
        else if (arg == "--extra-ports" && i + 1 < argc)
            options.extraPortsPath = argv[++i];
        else if (arg == "--hwid" && i + 1 < argc)
            options.hardwareId = argv[++i];
        else
            rest.push_back(arg);
    }
    return rest;
}

std::string commonUsage(const std::string& defaultHardwareId)
{
    return "  --no-pacing         answer as fast as the pseudo-terminal takes bytes; by default\n"
           "                      both directions run at the line rate, 11.52 bytes/ms\n"
           "  --transcript PATH   write every chunk of traffic, timestamped, to PATH\n"
           "  --link PATH         keep a symbolic link PATH pointing at the current port\n"
           "  --extra-ports FILE  list the port in FILE while it is plugged in, for the\n"
           "                      application's LUMAWEAVE_EXTRA_PORTS: a line of the port (the\n"
           "                      --link path, else the pseudo-terminal), a tab, a description,\n"
           "                      a tab and the hardware id; other lines in FILE are kept\n"
           "  --hwid TEXT         the hardware id on that line (default " +
           (defaultHardwareId.empty() ? std::string("none") : defaultHardwareId) +
           ")\n"
           "Signals: TERM or INT stop; USR1 unplugs (the port vanishes, also from the\n"
           "--extra-ports file); USR2 plugs in again on a new pseudo-terminal (a new PORT line\n"
           "is printed; the link and the listing follow).\n";
}

std::string unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'r')
            out += '\r';
        else if (c == 'n')
            out += '\n';
        else if (c == 't')
            out += '\t';
        else if (c == 'x' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            // "\x1B" gives 1 * 16 + 11 = 27. Without two hex digits the last branch drops only the
            // backslash, so "\x4" becomes "x4".
            out += char(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else
            out += c;
    }
    return out;
}

SimPort::SimPort(SimOptions options)
    : mOptions(std::move(options)), mIn(mOptions.paced), mOut(mOptions.paced)
{
}

void SimPort::start()
{
    installSignals();
    // The harness names itself: a parent that died before this line is noticed as well.
    const char* parent = std::getenv("LW_SIM_PARENT");
    // run compares this with getppid() each turn. If the harness died before this point, getppid()
    // would already name the adopting process and the loss would go unnoticed, hence the variable
    // first.
    mParent = parent ? pid_t(std::atol(parent)) : ::getppid();
    ::unsetenv("LW_SIM_PARENT");
    // A device answers at its own pace whatever the computer is busy with: the simulator takes
    // the processor before the host's other work when it may (root may; others keep their
    // priority).
    ::setpriority(PRIO_PROCESS, 0, -20);
    // Opened before plug, so that the first plugging in is noted too.
    mTranscript.open(mOptions.transcriptPath);
    mTranscript.note(mOptions.paced ? "paced at 11.52 bytes/ms" : "pacing off");
    plug();
}

void SimPort::plug()
{
    mPty.open();
    if (!mOptions.linkPath.empty()) {
        // Replaced in one rename, so that a listing never sees the link missing.
        const std::string temporary = mOptions.linkPath + ".new";
        ::unlink(temporary.c_str());
        // The rename happens only when the new link exists, so a failed symlink leaves the old
        // link in place.
        if (::symlink(mPty.slavePath().c_str(), temporary.c_str()) == 0)
            ::rename(temporary.c_str(), mOptions.linkPath.c_str());
    }
    mTranscript.note("plugged in at " + mPty.slavePath());
    if (!mOptions.extraPortsPath.empty()) {
        // plugNow can come without an unplug before it; the line of the earlier terminal has to go
        // before its path is overwritten.
        unlist();
        mListedPath = mOptions.linkPath.empty() ? mPty.slavePath() : mOptions.linkPath;
        listExtraPort(mOptions.extraPortsPath, mListedPath, mOptions.portDescription, mOptions.hardwareId);
    }
    // Printed last: whoever reads the PORT line finds the link and the listing already in place.
    publish();
}

void SimPort::unlist()
{
    if (!mListedPath.empty())
        unlistExtraPort(mOptions.extraPortsPath, mListedPath);
    mListedPath.clear();
}

void SimPort::unplug()
{
    unlist();
    mPty.close();
    // Queued output dies with the old terminal. The head's started flag goes with it, or the first
    // chunk after a replug would inherit an old deadline.
    mQueue.clear();
    mHeadStarted = false;
    mTranscript.note("unplugged");
}

void SimPort::publish()
{
    std::printf("PORT %s\n", mPty.slavePath().c_str());
    // Standard output is a pipe under the harness and therefore buffered; without the flush the
    // harness would keep waiting for the name.
    std::fflush(stdout);
}

void SimPort::queue(Chunk chunk)
{
    if (mAnswerOnNext)
        mHeld.push_back(std::move(chunk));
    else
        mQueue.push_back(std::move(chunk));
}

void SimPort::send(const std::string& bytes, int delayMs)
{
    queue({bytes, delayMs, {}});
}

void SimPort::sendLate(const std::string& bytes, int lateMs)
{
    // The deadline is absolute, unlike the delay in send, which starts at the head of the queue.
    // Two answers made 200 ms late at 0 and 50 ms go out at 200 and 250 ms, not at 200 and 400.
    queue({bytes, 0, Clock::now() + std::chrono::milliseconds(lateMs)});
}

void SimPort::questionArrived()
{
    if (mHeld.empty())
        return;
    mTranscript.note("a question came: the answer held goes out");
    const Clock::time_point now = Clock::now();
    for (Chunk& chunk : mHeld) {
        // A late answer held meanwhile keeps the rest of its delay.
        if (chunk.notBefore < now)
            chunk.notBefore = now;
        mQueue.push_back(std::move(chunk));
    }
    mHeld.clear();
}

void SimPort::stallReading(int ms)
{
    mStalled = true;
    mStalledForEver = ms < 0;
    // A negative ms counts as 0 here; mStalledForEver then keeps run from looking at this time.
    mStallEnd = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    mTranscript.note(ms < 0 ? "stops reading" : "stops reading for " + std::to_string(ms) + " ms");
}

void SimPort::setTick(std::function<void()> tick, int periodMs)
{
    mTick = std::move(tick);
    mTickPeriodMs = std::max(periodMs, 1);
}

bool SimPort::inputWaiting()
{
    pollfd p{mPty.fd(), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void SimPort::readSome(const std::function<void(const std::string&)>& onBytes)
{
    char buffer[4096];
    // Reading no more than the rate allows leaves the rest in the kernel's buffer, which is how
    // the application comes to feel a slow line.
    const size_t want = mIn.allowance(sizeof buffer);
    if (want == 0)
        return;
    const ssize_t n = ::read(mPty.fd(), buffer, want);
    if (n <= 0)
        return;
    mIn.spend(size_t(n));
    mIn.backlog(inputWaiting());
    mReceived += uint64_t(n);
    // Recorded before the callback runs, so that the question stands ahead of whatever the device
    // notes while handling it.
    mTranscript.received(buffer, size_t(n));
    onBytes(std::string(buffer, size_t(n)));
}

void SimPort::writeSome()
{
    if (mQueue.empty())
        mOut.rest();
    while (!mQueue.empty()) {
        Chunk& head = mQueue.front();
        const Clock::time_point now = Clock::now();
        if (!mHeadStarted) {
            mHeadStarted = true;
            // Fixed once, when the chunk reaches the head. With a delay of 20 ms, reached at 100
            // ms and not before 150 ms, it is ready at 150 ms, the later of the two.
            mHeadReadyAt = std::max(now + std::chrono::milliseconds(head.delayMs), head.notBefore);
        }
        if (now < mHeadReadyAt) {
            mOut.rest();
            return;
        }
        // A chunk without bytes is a pure pause: its delay passes, nothing is written and the next
        // chunk starts its own wait.
        if (head.bytes.empty()) {
            mQueue.pop_front();
            mHeadStarted = false;
            continue;
        }
        const size_t want = mOut.allowance(head.bytes.size());
        if (want == 0)
            return;
        const ssize_t n = ::write(mPty.fd(), head.bytes.data(), want);
        // Nothing was taken, so the bytes stay at the head for a later turn.
        if (n <= 0)
            return;
        mOut.spend(size_t(n));
        mTranscript.sent(head.bytes.data(), size_t(n));
        // After a partial write the remainder stays at the head with mHeadStarted still set, so
        // its delay is not applied a second time.
        head.bytes.erase(0, size_t(n));
        if (head.bytes.empty()) {
            mQueue.pop_front();
            mHeadStarted = false;
        }
    }
}

int SimPort::run(const std::function<void(const std::string&)>& onBytes)
{
    using std::chrono::microseconds;
    while (!stopRequested) {
        // When the parent dies the system gives this process another one, so a changed id means
        // the harness is gone.
        if (::getppid() != mParent) {
            mTranscript.note("the program that started the simulator ended");
            break;
        }
        // Unplug is handled before plug, so both signals pending in one turn end with a fresh
        // terminal.
        if (unplugRequested) {
            unplugRequested = 0;
            unplug();
        }
        if (plugRequested) {
            plugRequested = 0;
            if (!mPty.isOpen())
                plug();
        }
        if (mStalled && !mStalledForEver && Clock::now() >= mStallEnd) {
            mStalled = false;
            mTranscript.note("reads again");
        }

        // Sleeps at most 50 ms, or one tick period if shorter: a period of 10 ms gives 10000
        // microseconds. The cap also bounds how late the parent's end is noticed.
        microseconds wait(mTick ? std::min(50000, mTickPeriodMs * 1000) : 50000);
        pollfd p{mPty.fd(), 0, 0};
        if (mPty.isOpen()) {
            if (!mStalled) {
                const microseconds untilIn = mIn.untilNextByte();
                if (untilIn.count() == 0)
                    p.events |= POLLIN;
                else
                    wait = std::min(wait, untilIn);
            } else if (!mStalledForEver) {
                // The cast to microseconds rounds down; the extra one keeps the loop from waking
                // just short of the deadline and spinning.
                wait = std::min(wait, std::chrono::duration_cast<microseconds>(mStallEnd - Clock::now()) +
                                          microseconds(1));
            }
            if (!mQueue.empty()) {
                const Clock::time_point now = Clock::now();
                // A delayed chunk that has just reached the head has no deadline yet, so the
                // middle case does not sleep and lets writeSome set one in this turn.
                if (mHeadStarted && now < mHeadReadyAt)
                    wait = std::min(wait, std::chrono::duration_cast<microseconds>(mHeadReadyAt - now) +
                                              microseconds(1));
                else if (!mHeadStarted && mQueue.front().delayMs > 0)
                    wait = microseconds(0);
                else {
                    // POLLOUT is asked for only when a byte may go out now. A terminal is nearly
                    // always writable, so asking earlier would make the poll return at once, over
                    // and over.
                    const microseconds untilOut = mOut.untilNextByte();
                    if (untilOut.count() == 0)
                        p.events |= POLLOUT;
                    else
                        wait = std::min(wait, untilOut);
                }
            }
        }
        // A deadline may have passed since it was checked, and ppoll rejects a negative time.
        wait = std::max(wait, microseconds(0));
        // Whole seconds and the remainder in nanoseconds: 50000 microseconds become 0 and
        // 50000000.
        timespec ts{long(wait.count() / 1000000), long((wait.count() % 1000000) * 1000)};
        const int ready = ::ppoll(mPty.isOpen() ? &p : nullptr, mPty.isOpen() ? 1 : 0, &ts, nullptr);
        // An interrupted wait is normal, as the loop's condition and first checks then act on the
        // signal's flag.
        if (ready < 0 && errno != EINTR)
            break;
        // While unplugged the tick still runs, which lets a device plug itself in again by the
        // clock.
        if (!mPty.isOpen()) {
            if (mTick)
                mTick();
            continue;
        }
        // A turn that waited for the line rate asked for no input; the bytes are read all the
        // same, and the clock is judged after them: bytes that waited while the scheduler kept
        // the simulator from running are no idle gap on the line.
        if (!mStalled && ((p.revents & POLLIN) || (!(p.events & POLLIN) && inputWaiting())))
            readSome(onBytes);
        else if (p.events & POLLIN)
            mIn.rest();
        if (mTick)
            mTick();
        // Comes after reading and ticking, so an answer queued by either can leave in the same
        // turn.
        writeSome();
    }
    mTranscript.note("stopped");
    unlist();
    mPty.close();
    if (!mOptions.linkPath.empty())
        std::filesystem::remove(mOptions.linkPath);
    return 0;
}

} // namespace lwsim
