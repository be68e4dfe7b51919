/*
 * Plays the bootloader of a simulated remote, from the reboot request to the restart. The owner
 * hands application lines to command(), which turns the boot state on; while active() holds, each
 * byte goes to take() instead. That collects bytes into lines and either answers a bootloader
 * command, restarts through leave(), or passes the text to line(), which stores it as image data
 * and applies the fault options. The line count behind those options is never reset, so it runs on
 * over several boot sessions.
 */
#include "RemoteBoot.h"

#include <chrono>
#include <cstdlib>

namespace lwsim {

const char* RemoteBoot::usage()
{
    return "Bootloader:\n"
           "  --boot                  start in the bootloader\n"
           "  --boot-ok TEXT          the answer to every firmware line (default OK\\r\\n)\n"
           "  --boot-ok-gap MS        send the answer's line end MS milliseconds after the rest\n"
           "  --boot-mute-after N     answer no firmware line after the first N\n"
           "  --boot-unplug-after N   unplug when the firmware line after the first N comes\n"
           "  --boot-never-back       the new remote's boot port never comes up\n"
           "  --boot-hwid TEXT        the hardware id the new remote's boot port is listed under\n"
           "                          (default: that of its application port)\n"
           "  --boot-stall-after N    stop reading after answering the first N firmware lines\n"
           "  --boot-gone-after N     the same, and unplug 300 ms later\n";
}

// On success i rests on the last argument used, so the caller's own ++i moves on to the next
// option. An option whose value is missing matches no branch and returns false.
bool RemoteBoot::parseOption(const std::vector<std::string>& args, size_t& i)
{
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--boot") {
        mActive = true;
    } else if (arg == "--boot-ok" && hasValue) {
        mOk = unescape(args[++i]);
    } else if (arg == "--boot-ok-gap" && hasValue) {
        mOkGapMs = std::atoi(args[++i].c_str());
    } else if (arg == "--boot-mute-after" && hasValue) {
        mMuteAfter = std::atoi(args[++i].c_str());
    } else if (arg == "--boot-unplug-after" && hasValue) {
        mUnplugAfter = std::atoi(args[++i].c_str());
    } else if ((arg == "--boot-stall-after" || arg == "--boot-gone-after") && hasValue) {
        // Both options share this one count; when both are given, the later one sets the count and
        // decides whether the port is unplugged.
        mStallAfter = std::atoi(args[++i].c_str());
        mGoneAfterStall = arg == "--boot-gone-after";
    } else if (arg == "--boot-never-back") {
        mNeverBack = true;
    } else if (arg == "--boot-hwid" && hasValue) {
        mBootHardwareId = args[++i];
    } else {
        return false;
    }
    return true;
}

bool RemoteBoot::command(SimPort& port, const std::string& line)
{
    // Only the start of the line is compared, so whatever address follows is accepted and ignored.
    if (line.rfind("rst2boot", 0) != 0)
        return false;
    enter(port);
    return true;
}

// With --boot the state is active from the start and this method has not run: no note is written
// and no application id is remembered.
void RemoteBoot::enter(SimPort& port)
{
    mActive = true;
    mPending.clear();
    mImage.clear();
    port.transcript().note("bootloader");
    if (mNewRemote) {
        port.unplugNow();
        // The id changes while the port is down, so the fresh port comes up already listed under
        // it. The application's id is kept for leave() to put back.
        if (!mBootHardwareId.empty()) {
            mAppHardwareId = port.hardwareId();
            port.setHardwareId(mBootHardwareId);
        }
        if (!mNeverBack)
            port.plugNow();
    }
}

void RemoteBoot::leave(SimPort& port)
{
    mActive = false;
    mPending.clear();
    // The image is written out before it is cleared, and ahead of the "application" note, so the
    // transcript shows it as part of the boot session.
    port.transcript().note("image " + std::to_string(mImage.size()) + " lines");
    for (const std::string& text : mImage)
        port.transcript().note("image line: " + text);
    mImage.clear();
    port.transcript().note("application");
    if (mNewRemote) {
        port.unplugNow();
        // Empty when enter() never swapped the id; the port then keeps the one it has.
        if (!mAppHardwareId.empty())
            port.setHardwareId(mAppHardwareId);
        port.plugNow();
    }
}

void RemoteBoot::take(SimPort& port, char c)
{
    if (c != '\r' && c != '\n') {
        mPending += c;
        return;
    }
    const std::string text = mPending;
    mPending.clear();
    // A line ending in "\r\n" is complete at the "\r"; the "\n" then finds nothing pending and is
    // dropped here, so the line counts once.
    if (text.empty())
        return;
    // A command sent as "v\r\n" is complete at the "\r", so it misses this block and counts as an
    // image line.
    if (c == '\n') {
        // The bootloader's own commands end in a line feed.
        if (text == "minfo" && !mNewRemote) {
            port.send("BO\r\n");
            return;
        }
        if (text == "v" && mNewRemote) {
            port.send("GMCTRL\r\n");
            return;
        }
        if ((text == "=r" && !mNewRemote) || (text == "r" && mNewRemote)) {
            leave(port);
            return;
        }
    }
    line(port, text);
}

void RemoteBoot::line(SimPort& port, const std::string& text)
{
    ++mLines;
    // With --boot-unplug-after 3 the fourth line pulls the port and is not stored. Resetting the
    // limit makes this happen once, so lines sent after a replug are taken again.
    if (mUnplugAfter >= 0 && mLines > mUnplugAfter) {
        port.unplugNow();
        mUnplugAfter = -1;
        return;
    }
    // Whatever ends in a line end and is no bootloader command is a line of the image, a
    // command meant for the application included.
    mImage.push_back(text);
    // A muted line is already in the image; only its answer is missing.
    if (mMuteAfter >= 0 && mLines > mMuteAfter)
        return;
    // The answer is split before its first "\r": "OK\r\n" goes out as "OK" and, after the gap,
    // "\r\n". An answer without "\r" is sent whole.
    const size_t end = mOk.find('\r');
    if (mOkGapMs > 0 && end != std::string::npos) {
        port.send(mOk.substr(0, end));
        port.send(mOk.substr(end), mOkGapMs);
    } else {
        port.send(mOk);
    }
    // Tested for equality, so the stall comes once, at line N. A value of 0 never matches, as the
    // count is at least 1 here.
    if (mLines == mStallAfter) {
        // The answer still goes out; whatever the application writes next stays in the port.
        port.stallReading(-1);
        if (mGoneAfterStall) {
            const auto unplugAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
            // The tick outlives this call, so it holds its own deadline and a done flag, which
            // keeps later ticks from unplugging again. The port is held by reference and has to
            // outlive the tick.
            port.setTick(
                [&port, unplugAt, done = false]() mutable {
                    if (!done && std::chrono::steady_clock::now() >= unplugAt) {
                        done = true;
                        port.unplugNow();
                    }
                },
                10);
        }
    }
}

} // namespace lwsim
