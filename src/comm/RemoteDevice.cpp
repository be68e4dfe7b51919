/*
 * Drives one radio remote over its serial port. A serial thread pops one queued command at a time,
 * writes it, gathers the lines that answer it and hands the parsed reply to the command's
 * callbacks. The handlers queue the next question in turn: minfo, then pinfo on a Pro, then glist,
 * then the queries for each prop. Other code puts its commands in through the queue and reads the
 * results from atomic flags or from fields guarded by infoMutex. The port pointer is loaded and
 * stored atomically, because takeBootPort can exchange it while the thread runs.
 */
#include "comm/RemoteDevice.h"

#include <algorithm>
#include <chrono>

#include "comm/FirmwareConfig.h"
#include "comm/RemoteFactorySettings.h"
#include "comm/RemoteProUploader.h"
#include "comm/RemoteUpdater.h"
#include "comm/RemoteUploader.h"
#include "comm/SlaveList.h"
#include "comm/ZoFirmware.h"
#include "core/Actions.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "core/TextUtils.h"
#include "platform/Log.h"

namespace gm {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

void sleepMs(int64_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// With 0 as the position, rfind can match only at the very start, so the rest of the text is not
// searched.
bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

std::string withoutLineEnd(std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    // Text made of blanks alone ends here; below, a first and a last non-blank character are sure
    // to exist.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The date of a remote's "DT" text, or -1 when the rule gives none.
int remoteDateFromDt(const std::string& dt)
{
    std::string text;
    if (dt.size() == 14) {
        text = dt.substr(0, 8);
    } else if (dt.size() >= 16) {
        // The longer form carries its date in the eight characters after the first underscore.
        // With 17 characters and the bar at index 8, 17 - 8 - 1 = 8 remain and are taken; with the
        // bar at index 9 only 7 remain and the result is -1. A text of 15 characters fits neither
        // form and gives -1 too.
        const size_t bar = dt.find('_');
        if (bar != std::string::npos && dt.size() - bar - 1 >= 8)
            text = dt.substr(bar + 1, 8);
    }
    if (text.empty())
        return -1;
    return utils::safeStoi(text, 0);
}

} // namespace

// The prop list and the uploaders are given the same queue as the device, so the commands they
// queue take their turn with the device's own.
RemoteDevice::RemoteDevice(std::shared_ptr<AbstractSerial> port, std::shared_ptr<FirmwareConfig> firmwareConfig,
                           int kind)
    : SerialDevice(std::move(port), TYPE_REMOTE, std::move(firmwareConfig)),
      zoFirmware(std::make_shared<ZoFirmware>(kind)),
      callbackLoadGlist([this](RemoteCmdList reply) { loadGlist(std::move(reply)); }),
      setNotResponding([this] { notResponding = true; })
{
    cmdQueue = std::make_shared<RemoteCmdQueue>(mPort, mFirmwareConfig, zoFirmware);
    slaveList = std::make_shared<SlaveList>(mFirmwareConfig, cmdQueue);
    remoteUploader = std::make_shared<RemoteUploader>(cmdQueue, slaveList);
    remoteUpdater = std::make_shared<RemoteUpdater>(mPort, cmdQueue, mFirmwareConfig, masterUid,
                                                    slaveList->callbackRefreshSlaveFw, setNotResponding);
    remoteProUploader = std::make_shared<RemoteProUploader>(cmdQueue, mPort, mFirmwareConfig, masterUid);
    // Set before the thread starts, since serialLoop leaves at once when it finds it false. The
    // helpers above must exist by then too: the first turn with an empty queue already calls
    // remoteUpdater.
    running = true;
    serialThread = std::make_shared<std::thread>([this] { serialLoop(); });
}

// The join waits for the turn in progress. nap and readReply watch running, so their waits end
// early, but a reply handler that blocks holds the destructor up as well. Must not run on the
// serial thread, which cannot join itself.
RemoteDevice::~RemoteDevice()
{
    cmdQueue->clear();
    running = false;
    if (serialThread && serialThread->joinable())
        serialThread->join();
}

// The device's information shares one lock with zoFirmware. It is recursive, so code that holds it
// may call a method that takes it again.
std::recursive_mutex& RemoteDevice::infoMutex()
{
    return zoFirmware->infoMutex;
}

// Sleeps in steps of at most 10 ms and looks at running between them: a nap of 2000 ms delays the
// destructor by about one step, not by two seconds.
void RemoteDevice::nap(int64_t ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (running && std::chrono::steady_clock::now() < end)
        sleepMs(std::min<int64_t>(10, ms));
}

// Holds its own reference to the port, so an exchange by takeBootPort cannot destroy the port in
// the middle of the write. Without a port the text is dropped silently.
void RemoteDevice::writeLine(const std::string& text)
{
    std::shared_ptr<AbstractSerial> port = std::atomic_load(&mPort);
    if (port)
        port->write(text + "\n");
}

// One turn handles one record from the write to the last callback, so commands and their handlers
// never overlap on this thread. A firmware update is moved on from here as well, in the turns that
// find the queue empty.
void RemoteDevice::serialLoop()
{
    while (running) {
        std::optional<RemoteCmd> next = cmdQueue->pop();
        if (!next) {
            remoteUpdater->updateFwLoop();
            sleepMs(10);
            continue;
        }
        const RemoteCmd& cmd = *next;
        // Whatever way this turn ends, the queue learns the record is done with.
        struct Finish {
            RemoteCmdQueue& queue;
            // Also runs on the early return below and on the way to the next turn. Without it the
            // record would stay in hand and isSettled would not become true again.
            ~Finish() { queue.finish(); }
        } finish{*cmdQueue};
        const bool refused = refusedInBootLoader(cmd);
        if (!refused) {
            // Must come before the write: after it, an old line could no longer be told from the
            // start of this command's answer.
            dropLeftoverLines(cmd.mCommand);
            writeLine(cmd.mCommand);
        }
        // This pause comes before the reply is read and applies to commands without a reply too;
        // mPauseAfterReply counts only after a valid reply.
        if (!refused && cmd.mPauseAfterWrite > 0)
            nap(cmd.mPauseAfterWrite);
        if (refused) {
            // Not sent is not answered: a sequence waiting on the reply takes its no-reply branch.
            if (cmd.mCallbackAlways) {
                try {
                    cmd.runCallbacks(RemoteCmdList(cmd.mCommand, std::string(), cmd.mNoEcho));
                } catch (...) {
                    LW_LOG_CURRENT_EXC("Reply handler of " + cmd.mCommand + " failed");
                }
            }
        } else if (!cmd.mNoReply) {
            const RemoteCmdList list = readReply(cmd);
            // The device is being destroyed, so a reply that may have been cut short reaches no
            // handler.
            if (!running)
                return;
            // An exception that left the thread's function would end the program. One thrown by a
            // handler skips what follows it in this block, the retry and the follow-up included,
            // but the busy release after the block still runs.
            try {
                // Valid means complete, not successful: an "Error 1" answer comes this way too, so
                // handlers have to look at mOk or mError themselves.
                if (list.mValid) {
                    cmd.runCallbacks(list);
                    if (cmd.mPauseAfterReply > 0)
                        nap(cmd.mPauseAfterReply);
                    if (cmd.mRetryOnError1 && list.mError == "Error 1") {
                        // The count travels in the copy that is put back, and the copy goes to the
                        // front so that later commands do not overtake it. Were the limit 3, the
                        // record would go back with counts 1, 2 and 3 and be dropped at the fourth
                        // "Error 1", after four sendings. The callbacks have run for each of these
                        // answers.
                        if (cmd.mError1Retries < maxError1Retries) {
                            RemoteCmd again = cmd;
                            ++again.mError1Retries;
                            cmdQueue->addFirst(again);
                            sleepMs(10);
                        } else {
                            LW_LOG_W(utils::threadLogPrefix() << "COM <<< " << cmd.mCommand << " dropped after "
                                                              << maxError1Retries << " retries on Error 1");
                        }
                    }
                    sendFollowUp(cmd);
                } else if (list.mNoReply) {
                    LW_LOG_I(utils::threadLogPrefix() << "COM <<< " << cmd.mCommand << " NOT RESPONDING!");
                    // Silence on minfo makes getStatusLine report the remote as turned off;
                    // silence on another command leaves the flag alone.
                    if (cmd.mCommand == "minfo")
                        notResponding = true;
                    if (cmd.mCallbackAlways)
                        cmd.runCallbacks(list);
                } else {
                    // A garbled reply is as good as none to the records that wait for an answer.
                    LW_LOG_W(utils::threadLogPrefix() << "COM <<< " << cmd.mCommand << " malformed reply: "
                                                      << AbstractSerial::excerpt(list.mReply));
                    if (cmd.mCallbackAlways)
                        cmd.runCallbacks(RemoteCmdList(cmd.mCommand, std::string(), cmd.mNoEcho));
                }
            } catch (...) {
                LW_LOG_CURRENT_EXC("Reply handler of " + cmd.mCommand + " failed");
            }
        }
        // Reached after a valid, a garbled, a missing and a refused answer alike, so the record
        // that ends an upload gives the port and the queue free whatever became of it.
        if (cmd.mReleaseBusy) {
            if (std::shared_ptr<AbstractSerial> port = std::atomic_load(&mPort))
                port->mBusy = false;
            remoteUploader->uploading = false;
            cmdQueue->mLocked = false;
        }
    }
}

// A refusal is final for the record: serialLoop does not put it back, and runs its callbacks only
// when they are to run always.
bool RemoteDevice::refusedInBootLoader(const RemoteCmd& cmd)
{
    if (!remoteUpdater->bootMode && !remoteUpdater->bootWait && !remoteUpdater->waitingForPort)
        return false;
    // The classic boot loader answers "minfo" (that is how it is found, and how its leaving is
    // seen); every other line it stores as a firmware line, and the new remote's stores all.
    if (cmd.mCommand == "minfo" && zoFirmware->kind != KIND_NEW)
        return false;
    LW_LOG_I(utils::threadLogPrefix() << "COM >>> " << cmd.mCommand << " not sent, the remote is in its boot loader");
    return true;
}

// Returns true when the line belonged to the late reply of an earlier command and was used up
// here. mSkippingOwed keeps the state between calls: empty while nothing is skipped, else the
// command whose reply is passing. Say "glist" went unanswered and "minfo" is now being read:
// "glist", its body lines and its "CMD>OK" are skipped one by one, the prompt clears the state,
// and the following "minfo" returns false and is taken as the echo.
bool RemoteDevice::skipOwedLine(AbstractSerial& port, const std::string& line, const std::string& command)
{
    const std::string bare = withoutLineEnd(line);
    if (mSkippingOwed.empty()) {
        if (bare.empty() || !port.isOwed(bare))
            return false;
        mSkippingOwed = bare;
        mSkippedText.clear();
    } else if (bare == command && command != mSkippingOwed) {
        // The owed reply lost its prompt: this command's own echo ends it.
        port.payOwedAnswerTo(mSkippingOwed, mSkippedText, command);
        mSkippingOwed.clear();
        return false;
    }
    // Skipped lines still reach the watchers, since a late reply can carry a boot answer or a
    // newly paired prop. The returns of false above come before this, so the caller can watch
    // those lines without doing it twice.
    watchLine(line, command);
    if (mSkippedText.size() < AbstractSerial::maxLineBytes)
        mSkippedText += line;
    if (isPromptLine(line)) {
        port.payOwedAnswerTo(mSkippingOwed, mSkippedText, command);
        mSkippingOwed.clear();
        mSkippedText.clear();
    }
    return true;
}

// Empties the port of what has already arrived, just before a new command is written. The limit of
// one second keeps a remote that talks without pause from holding the command back for ever.
void RemoteDevice::dropLeftoverLines(const std::string& command)
{
    std::shared_ptr<AbstractSerial> port = std::atomic_load(&mPort);
    if (!port)
        return;
    std::string dropped;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (port->available() > 0 && std::chrono::steady_clock::now() < end) {
        const std::string line = port->readLine();
        if (line.empty())
            break;
        // A piece without its line end cannot be compared with an owed echo, so it counts as a
        // leftover.
        if (line.back() == '\n' && skipOwedLine(*port, line, command))
            continue;
        watchLine(line, command);
        // Only the head is logged; a remote that keeps talking must not grow this.
        if (dropped.size() < AbstractSerial::maxLineBytes)
            dropped += line;
    }
    if (!dropped.empty())
        LW_LOG_I(utils::threadLogPrefix() << "COM >>> " << command << ": dropped what an earlier reply left: "
                                          << AbstractSerial::excerpt(dropped));
}

// The first four characters decide, so "CMD>Error 1" ends a reply just as "CMD>OK" does.
bool RemoteDevice::isPromptLine(const std::string& line)
{
    return line.size() >= 4 && (startsWith(line, "CMD>") || startsWith(line, "CFG>") || startsWith(line, "HFT>"));
}

// Runs on the serial thread for lines of the current reply, of skipped replies and of leftovers.
// Prop uids are picked from this stream while pairing, so they are noticed whichever command
// happens to be in flight. The lock covers just the uid list, which getPairedUids copies for other
// threads; the updater and the listener are called without it.
void RemoteDevice::watchLine(const std::string& line, const std::string& command)
{
    remoteUpdater->testBootResponse(command, line);
    cmdQueue->callbackListenLines(line);
    if (pairing) {
        const RemoteCmdLine parsed(withoutLineEnd(line));
        const std::string role = parsed.getValue("R");
        if (parsed.mPrefix == "GRP" && (role == "slave" || role == "s")) {
            const std::string uid = parsed.getValue("DA");
            Lock lock(infoMutex());
            // A remote addresses at most 32 props; one that reports more is not believed.
            if (pairedUids.size() < SlaveList::maxSlaves && !uid.empty() &&
                std::find(pairedUids.begin(), pairedUids.end(), uid) == pairedUids.end())
                pairedUids.push_back(uid);
        }
    }
}

// Sorts one line into the reply and returns true when it is the prompt that ends it. Until taken
// is set, lines are watched and then dropped. A prompt that comes before the echo therefore ends
// nothing.
bool RemoteDevice::takeLine(const std::string& line, const RemoteCmd& cmd, std::string& command,
                            std::string& buffer, bool& taken)
{
    watchLine(line, command);
    if (!taken) {
        const std::string bare = withoutLineEnd(line);
        const std::string trim = trimmed(bare);
        // Three ways to begin the reply: the exact echo, a damaged echo that is still a part of
        // the command, or any line at all when the command has no echo.
        if (bare == command) {
            taken = true;
        } else if (command.size() >= 3 && !trim.empty() && command.find(trim) != std::string::npos) {
            taken = true;
            // The reply is later parsed against the echo as it arrived. When "glist" was sent and
            // "list" came back, "list" is found within "glist", and command becomes "list" so that
            // it agrees with the first line in the buffer.
            command = bare;
        } else if (cmd.mNoEcho) {
            taken = true;
        }
    }
    if (!taken)
        return false;
    const bool prompt = isPromptLine(line);
    // Far beyond any real reply, the list of 32 props included: the rest of the body is read
    // and dropped, the prompt still ends the reply.
    if (buffer.size() < AbstractSerial::maxReplyBytes || prompt)
        buffer += line;
    return prompt;
}

// Collects the answer to a command that was just written. Idle polls of about 10 ms add up over
// the whole reply and are not reset when something is heard. With the default of 100 polls,
// silence ends the wait after about one second and endless talk after about eleven. A count below
// 1 gives an empty reply without reading the port.
RemoteCmdList RemoteDevice::readReply(const RemoteCmd& cmd)
{
    std::string command = cmd.mCommand;
    std::string buffer;
    if (cmd.mWaitPolls >= 1) {
        std::shared_ptr<AbstractSerial> port = std::atomic_load(&mPort);
        bool taken = false, prompt = false;

        // A line that takes longer than one readLine to arrive comes in pieces; they are
        // joined before the echo and prompt rules see the line.
        std::string partial;
        // Equal to mWaitPolls as long as no "HFT>" line has shortened the wait; a lower value is
        // the poll count at which waiting for the remote's own prompt ends.
        int hftEnd = cmd.mWaitPolls;
        // Idle polls make the budget; a device that keeps talking without a prompt is given up
        // on after the budget and ten seconds more, far beyond any real reply.
        const auto talkingEnd = std::chrono::steady_clock::now() +
                                std::chrono::milliseconds(int64_t(cmd.mWaitPolls) * 10 + 10000);
        // When the device last gave a piece: one that talked until just before the end is still
        // talking, though a busy computer let this side catch up with it for a moment.
        auto lastPieceAt = std::chrono::steady_clock::time_point{};
        // A port that hung up answers nothing more: the reply ends at once, and the device
        // leaves the list at the next scan.
        for (int polls = 0; port && polls < cmd.mWaitPolls && running && !port->isGone();) {
            bool heard = false;
            // Reads everything that is waiting without a sleep in between, and stops at the prompt
            // so that later lines stay in the port.
            while (!prompt && running && port->available() > 0 &&
                   std::chrono::steady_clock::now() < talkingEnd) {
                const std::string piece = port->readLine();
                if (piece.empty())
                    break;
                heard = true;
                lastPieceAt = std::chrono::steady_clock::now();
                // A line without end is kept no longer than any real line; the talking limit
                // ends it.
                if (partial.size() < AbstractSerial::maxLineBytes)
                    partial += piece;
                // Half a line must not be judged: of "CMD>OK" arriving as "CMD>" and "OK", the
                // first piece alone would already pass for a prompt.
                if (partial.back() != '\n')
                    continue;
                std::string line;
                line.swap(partial);
                // After an "HFT>" line only the remote's own prompt belongs to the reply;
                // anything else came later and is dropped, whatever the timing.
                if (hftEnd < cmd.mWaitPolls && !startsWith(line, "CMD>") && !startsWith(line, "CFG>")) {
                    LW_LOG_I(utils::threadLogPrefix() << "COM <<< " << cmd.mCommand
                                                      << " line after the slave's answer dropped: "
                                                      << AbstractSerial::excerpt(withoutLineEnd(line)));
                    // Ends the reply without adding the line, so the buffer still closes with the
                    // "HFT>" line, which counts as a prompt.
                    prompt = true;
                    break;
                }
                // Replies come in order: the late reply to an earlier command comes first.
                if (!taken && skipOwedLine(*port, line, command))
                    continue;
                prompt = takeLine(line, cmd, command, buffer, taken);
                // A radio upload's "HFT>" line is the slave's answer, usually followed at once
                // by the remote's "CMD>" prompt; only when none follows does it end the reply.
                if (prompt && startsWith(line, "HFT>")) {
                    prompt = false;
                    // With polls at 5 and a grace of 20, for example, the wait ends at 25 instead
                    // of 100. If no "CMD>" follows, the loop ends with prompt still false, yet the
                    // buffer closes with the "HFT>" line and is a whole reply for RemoteCmdList.
                    hftEnd = std::min(hftEnd, polls + hftGracePolls);
                }
            }
            // A whole reply goes on at once: a nap after its prompt would be paid by every
            // command of a transfer.
            if (prompt)
                break;
            if (port->isFlooding())
                break;
            const auto now = std::chrono::steady_clock::now();
            if (now >= talkingEnd) {
                // The time may also run out on a device that has just gone quiet. It is treated as
                // flooding only when bytes are waiting or a piece came within the last second.
                if (port->available() > 0 || now - lastPieceAt < std::chrono::seconds(1))
                    port->dropFlooding();
                break;
            }
            sleepMs(10);
            // Only a poll that heard nothing is idle: a device that keeps talking, even at the
            // line rate, which leaves the port empty between its bytes, is read until it stops
            // or the talking limit drops it.
            if (!heard)
                ++polls;
            if (polls >= hftEnd)
                break;
        }
        // The wait ended in the middle of a line. The rest is still handed over, so that a
        // "CMD>OK" whose line end never came completes the reply. The result is ignored on
        // purpose: prompt stays false.
        if (!prompt && !partial.empty())
            takeLine(partial, cmd, command, buffer, taken);
        if (port && taken && prompt) {
            // Replies come in order, so once this one is complete, no earlier one can still
            // follow.
            port->clearOwedAnswers();
        } else if (port && !taken && !cmd.mNoEcho && running && !port->isGone()) {
            // Its reply may still come, and is known by its echo: the commands after it do not
            // wait for it, nor take it for theirs.
            port->oweAnswer(cmd.mCommand);
        }
        if (buffer.size() >= AbstractSerial::maxReplyBytes)
            LW_LOG_W(utils::threadLogPrefix() << "COM <<< " << cmd.mCommand << " reply cut at "
                                              << AbstractSerial::maxReplyBytes << " bytes");
    }
    // Uses the local command, which takeLine may have replaced by the echo that really arrived.
    return RemoteCmdList(command, buffer, cmd.mNoEcho);
}

// Writes past the queue, so no other record gets between a command and its follow-up. It is
// repeated until the remote says OK, at most 20 times. Against a silent remote each try takes
// about one second plus 50 ms, so the serial thread is held for some 21 seconds before it gives up
// without a message.
void RemoteDevice::sendFollowUp(const RemoteCmd& cmd)
{
    if (cmd.mFollowUp.empty())
        return;
    for (int attempt = 0; attempt < 20 && running; ++attempt) {
        const RemoteCmd followUp(cmd.mFollowUp);
        writeLine(followUp.mCommand);
        if (readReply(followUp).mOk)
            return;
        nap(50);
    }
}

bool RemoteDevice::isWaitingForPort()
{
    return zoFirmware->kind == KIND_PRO && remoteProUploader->isWaitingForPort();
}

bool RemoteDevice::reconnectPort(const std::string& portName)
{
    return zoFirmware->kind == KIND_PRO && remoteProUploader->isReconnect(portName);
}

// The new port is stored in all its holders before the flags change, because the serial thread
// acts on the flags and must then find the port in place. A reply being read at that moment goes
// on with the old port, to which readReply holds its own reference.
void RemoteDevice::takeBootPort(std::shared_ptr<AbstractSerial> port)
{
    std::atomic_store(&mPort, port);
    std::atomic_store(&cmdQueue->mSerial, port);
    remoteUpdater->setPort(port);
    remoteProUploader->setPort(port);
    remoteUpdater->waitingForPort = false;
    remoteUpdater->bootMode = true;
}

bool RemoteDevice::isUpdatingFirmware()
{
    return remoteUpdater->waitingForPort;
}

void RemoteDevice::notifyDisconnected()
{
    remoteUpdater->abortOnDisconnect();
    remoteUploader->abortOnDisconnect();
    remoteProUploader->abortOnDisconnect();
}

// Information.

void RemoteDevice::initialize()
{
    std::shared_ptr<AbstractSerial> port = std::atomic_load(&mPort);
    if (!port || !port->isOpen() || port->mBusy || paused)
        return;
    for (const SlaveDeviceRef& slave : slaveList->getSlaves(false)) {
        Lock lock(infoMutex());
        slave->mRefresh = true;
    }
    // First link of the reply chain. Mode 1 lets repeated calls add nothing while a minfo is still
    // queued.
    cmdQueue->addUniqueWithCallback("minfo", [this](RemoteCmdList reply) { loadMinfo(std::move(reply)); }, 1);
}

void RemoteDevice::queueGlist()
{
    cmdQueue->addUniqueWithCallback("glist", callbackLoadGlist, 1);
}

void RemoteDevice::loadMinfo(RemoteCmdList reply)
{
    // The prefix is compared afterwards because getLine returns a line object even when the reply
    // holds no such line.
    const RemoteCmdLine info = reply.getLine("INF");
    if (info.mPrefix != "INF") {
        // An answer without the information ("Error 1" to everything) is as good as none: the
        // remote is shown as not responding rather than initialising for ever.
        LW_LOG_I(utils::threadLogPrefix() << "COM <<< minfo gave no information: " << AbstractSerial::excerpt(reply.mError));
        // The exchange yields the former value, so the status is marked as changed on the first
        // failure and not on each later one.
        if (!notResponding.exchange(true))
            mStatusChanged = true;
        return;
    }
    {
        // The block ends the lock before the nap further down; held for two seconds, it would
        // stall every reader of the information.
        Lock lock(infoMutex());
        hardwareId = info.getValue("HW");
        zoFirmware->setKindFromHardwareId(hardwareId);
        const int date = remoteDateFromDt(info.getValue("DT"));
        if (date >= 0)
            zoFirmware->firmwareDate = date;
        // The range test is written as a negation because both comparisons are false for a NaN,
        // which then falls into the zero branch as well.
        float ns = info.getFloatValue("NS");
        // A count no remote can have (negative, not a number, beyond 32 bits) reads as none;
        // converting it would be undefined.
        if (!(ns >= 0.0f && ns < 4294967296.0f))
            ns = 0.0f;
        if (ns != float(groupSize)) {
            groupSize = uint32_t(ns);
            mStatusChanged = true;
        }
        const std::string mode = info.getValue("M");
        // Only a move into or out of mode "G" matters here, and it must be looked at before
        // setMode replaces the old value.
        if ((zoFirmware->getMode() == "G") != (mode == "G"))
            mStatusChanged = true;
        zoFirmware->setMode(mode);
        groupMask = uint32_t(info.getUlongValue("SB"));
        const std::string status = info.getValue("ST");
        // pairing is derived again only when the status text changes. The flag that groupAdd sets
        // in advance thus survives a reply that still reports the former status.
        if (status != remoteStatus) {
            remoteStatus = status;
            pairing = status == "pair";
            if (!pairing)
                pairedUids.clear();
            mStatusChanged = true;
            mChanged = true;
        }
        vcValue = info.getFloatValue("VC");
    }
    // Remembered for groupAdd, which turns it into the "b" or "g" of its command.
    if (pairing)
        broadcastPairing = !zoFirmware->isGroupMode();
    // A remote that was silent gets two seconds before the next question. This runs on the serial
    // thread, so nothing else is sent meanwhile, and as the flag is cleared afterwards the status
    // stays "turned off" until then.
    if (notResponding)
        nap(2000);
    notResponding = false;
    // A Pro is asked pinfo first, and loadPinfo goes on to glist; the others go to glist directly.
    // While pairing, both ways leave the list out.
    if (zoFirmware->kind == KIND_PRO)
        cmdQueue->addUniqueWithCallback("pinfo", [this](RemoteCmdList r) { loadPinfo(std::move(r)); }, 1);
    else if (!pairing)
        queueGlist();
}

void RemoteDevice::loadPinfo(RemoteCmdList reply)
{
    const RemoteCmdLine info = reply.getLine("INF");
    if (info.mPrefix == "INF") {
        zoFirmware->setSecondChipDate(info.getValue("BDT"));
        if (info.getValue("FV") == "0") {
            LW_LOG_I("Firmware need verification - sending pvfw");
            cmdQueue->addUnique("pvfw", 1);
        }
    }
    // Outside the test for the information line, so a Pro whose pinfo answer lacks it still gets
    // its prop list loaded.
    if (!pairing)
        queueGlist();
}

void RemoteDevice::loadMasterUid(RemoteCmdList& reply)
{
    Lock lock(infoMutex());
    // The first accepted uid is kept. A refused one leaves the field empty, so the next glist
    // reply tries again.
    if (!masterUid.empty())
        return;
    const RemoteCmdLine line = reply.getLine("GRP");
    const std::string role = line.getValue("R");
    if (role != "master" && role != "m")
        return;
    const std::string uid = line.getValue("DA");
    if (!SlaveDevice::isSafeUid(uid)) {
        LW_LOG_W("Remote line dropped, bad uid: " << utils::escapeControlChars(line.mLine));
        return;
    }
    masterUid = uid;
}

// The order matters: configureSlaves puts the master uid into some commands and works on the list
// that updateSlaves has just brought up to date.
void RemoteDevice::loadGlist(RemoteCmdList reply)
{
    loadMasterUid(reply);
    std::vector<RemoteCmdLine> lines = reply.getSlaveLines();
    slaveList->updateSlaves(lines);
    configureSlaves();
    if (zoFirmware->kind == KIND_PRO && !remoteProUploader->fileListLoaded)
        remoteProUploader->loadFileList();
}

// Queues the questions about each prop, with the firmware date choosing which commands the remote
// is sent. It runs after every glist reply, so many queries are tied to a value that is still
// unread; without these tests each new list would repeat them.
void RemoteDevice::configureSlaves()
{
    const std::vector<SlaveDeviceRef> slaves = slaveList->getSlaves(false);
    const bool group = zoFirmware->isGroupMode();
    const int date = zoFirmware->firmwareDate;
    if (date < ZoFirmware::dateListValues) {
        for (const SlaveDeviceRef& slave : slaves) {
            // In group mode a name is asked for only when the prop is in range and has none.
            // Outside it, the name is asked for in any case.
            const bool inRange = slave->isInRange();
            if ((inRange && slave->getMainVariables().name.empty()) || !group)
                slave->loadName();
            if (inRange && slave->getModelCode().empty())
                slave->loadProductId();
        }
        for (const SlaveDeviceRef& slave : slaves)
            slave->loadBanks();
        for (const SlaveDeviceRef& slave : slaves)
            if (slave->isInRange() && date >= ZoFirmware::dateNewCommands && !slave->getModelCode().empty() &&
                slave->getMainVariables().memoryFree == -1)
                slave->loadMemory();
        if (group) {
            for (const SlaveDeviceRef& slave : slaves)
                slave->loadGinfo();
            const std::string master = getMasterUid();
            for (const SlaveDeviceRef& slave : slaves) {
                if (!slave->isInRange())
                    continue;
                RemoteFactorySettings& settings = *slave->mFactorySettings;
                const std::string target = slave->getCommandTarget();
                const std::string model = slave->getModelCode();
                if (date < ZoFirmware::dateNewCommands) {
                    // Zero and an empty text count as not yet read. These older reads name both
                    // the prop and the master in the command.
                    if (settings.getVmax(false) == 0)
                        settings.legacyLoadParam("gsfcfg " + target + "," + master + ",1,7,3");
                    if (settings.getUserString(false).empty())
                        settings.legacyLoadParam("gsfcfg " + target + "," + master + ",1,11,8");
                } else {
                    const bool zo2 = !model.empty() && model[0] == 'F';
                    if (!settings.isValid(zo2)) {
                        // The list answered once is what lets single reads go out; the whole
                        // parameter set is only read by the configurator.
                        if (!settings.configLoadedInDevice)
                            settings.loadParamList();
                        if (settings.getVmin(false) == 0)
                            settings.loadParam("vmin");
                        if (settings.getVmax(false) == 0)
                            settings.loadParam("vmax");
                        if (settings.getUserString(false).empty())
                            settings.loadParam("ustr");
                        if (zo2 && settings.getBufferSize(false) == -1)
                            settings.loadParam("buf-sz");
                    }
                }
            }
        }
    } else {
        // Each loop runs over all props before the next begins, so the general information of the
        // last prop is asked for ahead of the banks of the first.
        if (!group)
            for (const SlaveDeviceRef& slave : slaves)
                slave->broadcastLoadListValues();
        for (const SlaveDeviceRef& slave : slaves)
            slave->loadGinfo();
        for (const SlaveDeviceRef& slave : slaves)
            slave->loadBanks();
    }
    for (const SlaveDeviceRef& slave : slaves) {
        Lock lock(infoMutex());
        slave->mRefresh = true;
    }
    // Set when the questions are queued, not when they are answered; from here on getStatusLine
    // may show the remote's own status.
    initialized = true;
}

std::string RemoteDevice::describeMinfo()
{
    Lock lock(infoMutex());
    return utils::threadLogPrefix() + "minfo: loaded " + hardwareId + " " +
           std::to_string(zoFirmware->firmwareDate.load()) + " " + std::to_string(groupSize) + " " +
           std::to_string(groupMask) + " " + remoteStatus + " " + std::to_string(vcValue);
}

void RemoteDevice::update()
{
    std::shared_ptr<AbstractSerial> port = std::atomic_load(&mPort);
    const bool busy = port && port->mBusy;
    // A ping asked for while the port is busy waits for a later call. Once the port is free the
    // request is cleared, even when there is no active prop to send it to.
    if (pingRequested && !busy) {
        if (zoFirmware->isGroupMode())
            pingGroup(slaveList->getSelectedMask());
        else if (SlaveDeviceRef slave = slaveList->getActiveSlave())
            pingGroup(slave->getCommandTarget());
        pingRequested = false;
    }
    if (!busy)
        for (const SlaveDeviceRef& slave : slaveList->getSlaves(false))
            if (slave->isRenamePending()) {
                slave->applyPendingName();
                // One rename per call; other pending ones are left for the calls that follow.
                break;
            }
    const std::string line = getStatusLine();
    if (line != lastStatusLine) {
        lastStatusLine = line;
        mStatusChanged = true;
        // Only changes of state are logged, not each percent of an update, so that the log tells
        // when each remote became ready.
        const std::string state = line.compare(0, 12, "Uploading FW") == 0 ? "Uploading FW" : line;
        if (state != lastLoggedStatus) {
            lastLoggedStatus = state;
            LW_LOG_I("Remote " << (port ? port->getPortName() : std::string()) << " status: "
                                << AbstractSerial::excerpt(line));
        }
    }
    remoteUploader->update();
}

// The order of the tests is their priority: update progress hides boot mode, which hides "turned
// off", which hides the initialising state. Only after these is the remote's own status looked at;
// an unknown one is shown as it came, with non-ASCII characters replaced, and an empty one reads
// "error".
std::string RemoteDevice::getStatusLine()
{
    const int progress = remoteUpdater->progress;
    if (progress >= 0)
        return "Uploading FW " + std::to_string(progress) + "%";
    if (remoteUpdater->bootMode)
        return "boot mode";
    if (notResponding)
        return "turned off";
    if (!initialized)
        return "initializing...";
    const std::string status = getRemoteStatus();
    if (status == "idle")
        return "ready";
    if (status == "pair")
        return "pairing";
    if (status == "show")
        return "playing show";
    if (!status.empty())
        return utils::replaceNonAscii(status, '_');
    return "error";
}

std::string RemoteDevice::getDisplayName()
{
    return std::string("> Remote control ") + (zoFirmware->kind == KIND_PRO ? "Pro " : "") + std::to_string(number);
}

bool RemoteDevice::needsFirmwareUpdate()
{
    const int date = zoFirmware->firmwareDate;
    // A date of 0 or below means it is not known, and an unknown firmware is not reported as
    // outdated.
    if (date <= 0 || !mFirmwareConfig)
        return false;
    switch (zoFirmware->kind) {
    case KIND_CLASSIC:
        return date < mFirmwareConfig->remoteFirmware;
    case KIND_NEW:
        return date < mFirmwareConfig->newRemoteFirmware;
    case KIND_PRO:
        return date < mFirmwareConfig->remoteProFirmware;
    default:
        return false;
    }
}

bool RemoteDevice::needsCypressFirmwareUpdate()
{
    const int date = zoFirmware->secondChipDate;
    return zoFirmware->kind == KIND_PRO && mFirmwareConfig && date > 0 &&
           date < mFirmwareConfig->remoteProCypressFirmware;
}

bool RemoteDevice::isFirmwareOutdated()
{
    return needsFirmwareUpdate() || needsCypressFirmwareUpdate();
}

// Returns a copy made under the lock, as do the getters below, because the serial thread may
// assign a new value at any time.
std::string RemoteDevice::getHardwareId()
{
    Lock lock(infoMutex());
    return hardwareId;
}

std::string RemoteDevice::getRemoteStatus()
{
    Lock lock(infoMutex());
    return remoteStatus;
}

std::string RemoteDevice::getMasterUid()
{
    Lock lock(infoMutex());
    return masterUid;
}

std::vector<std::string> RemoteDevice::getPairedUids()
{
    Lock lock(infoMutex());
    return pairedUids;
}

// Commands.

bool RemoteDevice::refusedDuringUpload(const std::string& what)
{
    // The queue would drop most commands silently while locked, so this check comes first and
    // tells the user. Both flags are needed: clearAndAdd also holds the lock for a moment, with no
    // upload going on.
    if (!remoteUploader->uploading || !cmdQueue->mLocked)
        return false;
    LW_LOG_I("Remote busy with an upload, refused: " << what);
    postStatusMessage("Remote is busy with an upload, " + what + " not sent", false);
    return true;
}

std::string RemoteDevice::maskText()
{
    Lock lock(infoMutex());
    // The mask is read as hexadecimal but sent as decimal: "1F" in the minfo reply becomes 31
    // here.
    return std::to_string(groupMask);
}

std::string RemoteDevice::groupTarget()
{
    if (zoFirmware->isGroupMode())
        return maskText();
    return "0";
}

void RemoteDevice::playShow()
{
    if (refusedDuringUpload("show start"))
        return;
    // A show started with the cursor before the start mark starts at its beginning.
    const int offset = std::max(0, timeCursor - startMark);
    // The older command goes behind what is already queued and names the mask in either mode. The
    // newer one empties the queue first, so the start does not wait behind polls.
    if (zoFirmware->usesOlderShowCommands()) {
        LW_LOG_I("! START SHOW ZO1!");
        cmdQueue->addCommand("sstart " + maskText() + "," + std::to_string(currentBank) + ",0," +
                             std::to_string(offset));
        return;
    }
    // With mask 31, bank 1, cursor 5000, start mark 3000 and brightness 50 this gives "splay
    // 31,1,o2000,b50".
    const std::string command = "splay " + groupTarget() + "," + std::to_string(currentBank) + ",o" +
                                std::to_string(offset) + ",b" + std::to_string(brightnessLevel);
    LW_LOG_I("! START SHOW ZO2! " << command);
    cmdQueue->clearAndAddCommand(command);
}

void RemoteDevice::stopShow()
{
    if (refusedDuringUpload("show stop"))
        return;
    LW_LOG_I("! STOP SHOW !");
    if (zoFirmware->usesOlderShowCommands())
        cmdQueue->addCommand("sstop " + maskText());
    else
        cmdQueue->clearAndAddCommand("sstop " + groupTarget());
}

void RemoteDevice::playBank(int bank, int brightness)
{
    if (refusedDuringUpload("bank start"))
        return;
    const std::string t = groupTarget();
    if (bank <= 3) {
        cmdQueue->clearAndAddCommand("splay " + t + "," + std::to_string(bank) + ",o0,b" + std::to_string(brightness));
    } else {
        // A bank above 3 stops the playback instead of starting one. Only the first command clears
        // the queue; a second clearing would throw out the "lstop" before it was sent.
        cmdQueue->clearAndAddCommand("lstop " + t);
        cmdQueue->addCommand("sstop " + t);
    }
}

void RemoteDevice::setLiveBrightness(int value)
{
    if (refusedDuringUpload("brightness"))
        return;
    cmdQueue->clearAndAddCommand("lprog " + groupTarget() + ",b" + std::to_string(value));
}

void RemoteDevice::sendLiveProgram(const std::string& program)
{
    if (refusedDuringUpload("live program"))
        return;
    cmdQueue->clearAndAddCommand("lprog " + groupTarget() + "," + program);
}

void RemoteDevice::ping()
{
    pingGroup(groupTarget());
}

void RemoteDevice::pingGroup(const std::string& target)
{
    if (refusedDuringUpload("ping"))
        return;
    // The clearing comes first: queued after the stop, it would drop the stop again.
    if (zoFirmware->sendsStopBeforePing()) {
        RemoteCmd stop("lstop " + target);
        // With no reply to wait for, the serial loop can send the ping right after the stop.
        stop.mNoReply = true;
        cmdQueue->clearAndAdd(stop);
        cmdQueue->addCommand("gping " + target);
        return;
    }
    cmdQueue->clearAndAddCommand("gping " + target);
}

void RemoteDevice::pingSlave()
{
    for (const SlaveDeviceRef& slave : slaveList->getSlaves(false))
        if (slave->mOpenedInDialog) {
            pingGroup(slave->getCommandTarget());
            return;
        }
}

void RemoteDevice::setBrightness(int value)
{
    if (refusedDuringUpload("brightness"))
        return;
    cmdQueue->addCommand("bright " + std::to_string(value));
}

void RemoteDevice::blackout()
{
    if (refusedDuringUpload("blackout"))
        return;
    if (zoFirmware->usesOlderShowCommands())
        cmdQueue->addWithoutReply("gmute " + maskText() + ",1");
    else
        cmdQueue->clearAndAddCommand("gmute 1");
}

void RemoteDevice::standby()
{
    if (refusedDuringUpload("standby"))
        return;
    cmdQueue->clearAndAddCommand("lstop 0");
    // Added without clearing, which would remove the "lstop" queued just above.
    cmdQueue->addCommand("gmute 0");
}

void RemoteDevice::groupAdd(bool fresh)
{
    if (refusedDuringUpload("group add"))
        return;
    // Set before the command goes out, so watchLine collects uids from the first lines on and does
    // not depend on a minfo reply that reports "pair".
    pairing = true;
    if (fresh)
        slaveList->removeAll();
    std::string command = "gadd ";
    // Newer firmware also gets a letter for the kind of pairing: "gadd b1" for a fresh broadcast
    // group, "gadd g0" to extend a normal one. Older firmware gets just "gadd 1" or "gadd 0".
    if (zoFirmware->firmwareDate >= ZoFirmware::dateListValues)
        command += broadcastPairing ? "b" : "g";
    command += fresh ? "1" : "0";
    LW_LOG_I("group add: " << command);
    cmdQueue->clearAndAddCommand(command);
    // Comes after the clearing command, which would otherwise drop the minfo. Its reply brings the
    // new status.
    initialize();
}

void RemoteDevice::groupStop()
{
    if (refusedDuringUpload("group stop"))
        return;
    LW_LOG_I("gstop");
    cmdQueue->clearAndAddCommand("gstop");
    initialize();
}

void RemoteDevice::groupRemove(const std::string& uid)
{
    // The uid becomes part of a command line, so it is checked before it is put in.
    if (!SlaveDevice::isSafeUid(uid)) {
        LW_LOG_W("grem refused, bad uid: " << utils::escapeControlChars(uid));
        return;
    }
    if (refusedDuringUpload("group remove"))
        return;
    LW_LOG_I("grem " << uid);
    cmdQueue->clearAndAddCommand("grem " + uid);
    initialize();
}

void RemoteDevice::switchOffSlave()
{
    if (refusedDuringUpload("switch off"))
        return;
    for (const SlaveDeviceRef& slave : slaveList->getSlaves(false))
        if (slave->mOpenedInDialog) {
            cmdQueue->clearAndAddCommand("goff " + slave->getCommandTarget());
            return;
        }
}

void RemoteDevice::switchOffAll()
{
    if (refusedDuringUpload("switch off"))
        return;
    if (zoFirmware->isGroupMode())
        cmdQueue->clearAndAddWithPause("goff " + maskText(), 5000);
    else
        cmdQueue->clearAndAddWithPause("goff 0", 5000);
    // Marked at once rather than when a later list shows the props missing.
    slaveList->markAllOutOfRange();
}

void RemoteDevice::userReset()
{
    if (refusedDuringUpload("reset"))
        return;
    cmdQueue->clearAndAddCommand("mset ureset,1");
    cmdQueue->addCommand("moff");
}

void RemoteDevice::formatSlaveMemory(std::shared_ptr<SlaveDevice> slave)
{
    if (!slave || !slave->isInRange() || refusedDuringUpload("format"))
        return;
    const std::string model = slave->getModelCode();
    const std::string target = slave->getCommandTarget();
    // The first letter of the model picks the command: L, P, V or X gets "ff!", F gets "fDe". For
    // any other or an unknown model nothing is formatted, but the banks are still read again.
    if (!model.empty() && std::string("LPVX").find(model[0]) != std::string::npos)
        cmdQueue->clearAndAddWithPause("dcmd " + target + ",ff!", 100);
    else if (!model.empty() && model[0] == 'F')
        cmdQueue->clearAndAddWithPause("dcmd " + target + ",fDe", 100);
    {
        Lock lock(infoMutex());
        slave->mMessage = {};
        // Cleared before loadBanks, so that what was loaded earlier no longer counts as current.
        slave->mBanksLoaded = false;
    }
    slave->loadBanks();
    if (zoFirmware->hasMemoryQueries())
        slave->loadMemory();
}

bool RemoteDevice::isSafeDirectCommand(const std::string& command)
{
    if (command.empty() || command.size() > maxDirectCommandLength)
        return false;
    // A line end inside the text would make one write into two commands. Bytes above 0x7f are
    // refused whether char is signed or not: they are either negative, and so below 0x20, or above
    // 0x7e.
    for (char c : command)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

void RemoteDevice::sendDirectCommand(const std::string& command)
{
    if (!isSafeDirectCommand(command)) {
        LW_LOG_W("Direct command refused: " << utils::escapeControlChars(command.substr(0, maxDirectCommandLength)));
        return;
    }
    if (refusedDuringUpload("direct command"))
        return;
    // Runs always, so a silent remote still gives the listener an answer, with no lines in it. The
    // handler captures nothing of the device and runs on the serial thread.
    cmdQueue->addWithCallbackAlways(
        command,
        [](RemoteCmdList reply) {
            std::vector<std::string> lines;
            for (const std::string& line : utils::split(reply.mReply, "\r\n"))
                if (!line.empty())
                    lines.push_back(line);
            directReplyAction.invoke(lines);
        },
        100);
}

} // namespace gm
