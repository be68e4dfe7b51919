/*
 * Updates the firmware of the remote itself and, through the remote, that of a radio prop. The
 * remote's own update stores the lines of a file, brings the remote into its bootloader and lets
 * updateFwLoop send them one by one, each confirmed by an "OK". A prop's update is a chain of
 * "ufw" commands in which slaveReply answers each reply with the next command. Both lock the
 * command queue for their duration and report their end through one finish callback, which report
 * hands out once. The shared state is guarded by mMutex, which is not recursive, so it is released
 * before commands are sent or callbacks called.
 */
#include "comm/RemoteUpdater.h"

#include <thread>
#include <utility>

#include "comm/AbstractSerial.h"
#include "comm/ZoFirmware.h"
#include "core/TextUtils.h"
#include "core/UpdateTexts.h"
#include "formats/ByteUtils.h"
#include "platform/Log.h"

namespace gm {

namespace {

constexpr int centred = 2;
// A remote of this kind closes its port for the reboot and is waited for on a new one; it also
// takes a different restart command after the upload.
constexpr int kindNewRemote = 1;

// Tabs and line ends are refused too. A byte of 0x80 or more fails either way: where char is
// signed it is negative and below 0x20, otherwise it is above 0x7e.
bool isPrintableAscii(const std::string& text)
{
    for (char c : text)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

} // namespace

// The public callback captures this, so no copy of it may be called after the updater is gone.
RemoteUpdater::RemoteUpdater(std::shared_ptr<AbstractSerial> port, std::shared_ptr<RemoteCmdQueue> queue,
                             std::shared_ptr<FirmwareConfig> firmwareConfig, const std::string& masterUid,
                             std::function<void(std::string)> refreshSlaveFw, std::function<void()> setNotResponding)
    : callbackUpdateSlaveFw([this](RemoteCmdList reply) { updateSlaveFw(std::move(reply)); }),
      mPort(std::move(port)), mQueue(std::move(queue)), mFirmwareConfig(std::move(firmwareConfig)),
      mMasterUid(masterUid), mRefreshSlaveFw(std::move(refreshSlaveFw)),
      mSetNotResponding(std::move(setNotResponding))
{
}

// Only checks and stores the update; the transfer itself runs in later passes of updateFwLoop. A
// refused file is reported through the callback before the queue is locked or the remote touched.
void RemoteUpdater::updateRemoteFw(const std::string& firmwareText, const std::string& fileName,
                                   FinishCallback callback)
{
    std::vector<std::string> lines = utils::split(firmwareText, "\r\n");
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mFileName = fileName;
        mProgressMessage = "Updating ZO remote...";
        mResultMessage = "The update of the ZO remote has been finished!";
    }
    if (lines.empty()) {
        callback(utils::updateFailedText("Error, firmware file is empty", ""), true);
        return;
    }
    // The lines go to the bootloader as they are: refused before the remote is rebooted.
    bool valid = firmwareText.size() <= FirmwareConfig::maxFileSize;
    for (size_t i = 0; valid && i < lines.size(); ++i)
        valid = isPrintableAscii(lines[i]);
    if (!valid) {
        LW_LOG_E("Remote firmware refused: too large or not printable text");
        callback(utils::updateFailedText("Error, firmware file is not valid", ""), true);
        return;
    }

    // Locked before it is cleared, so that no command the lock would refuse can slip in behind the
    // clearing.
    mQueue->mLocked = true;
    mQueue->clear();
    // Before the lines are stored: the serial thread may confirm lines before this call ends.
    progress = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mFinishCallback = std::move(callback);
        mRemoteLines = std::move(lines);
        mReportPending = true;
        // While this is true, abortOnDisconnect treats a vanished port as a failed update; while
        // false it returns without a word.
        mDisconnectReported = true;
        if (mFirmwareConfig)
            mLibraryUse = std::make_unique<FirmwareConfig::Use>(mFirmwareConfig->holdUse());
    }
    // Set last: the serial thread starts on it and then finds the lines stored.
    if (!bootMode)
        mRebootRequested = true;
}

// The two kinds part here. A new remote has its port closed and is then awaited by waitingForPort;
// any other keeps its port, and bootWait makes the next pass of updateFwLoop give it time to start
// its bootloader.
void RemoteUpdater::sendRebootRequest()
{
    // setPort may exchange the port from another thread. The local copy keeps the old one alive
    // until this call is done with it.
    std::shared_ptr<AbstractSerial> port = std::atomic_load(&mPort);
    const bool newRemote = mQueue->mFirmware && mQueue->mFirmware->kind == kindNewRemote;
    // A new remote's port may hang up as soon as it takes the request: that is the reboot, not
    // a lost device.
    if (newRemote)
        beginPortWait();
    if (port)
        port->write("rst2boot " + mMasterUid + "\n");
    if (newRemote) {
        pause(100);
        if (port)
            port->close();
    } else {
        bootWait = true;
    }
}

void RemoteUpdater::beginPortWait()
{
    {
        // The start time is stored before the flag is raised; otherwise the loop could measure the
        // wait from an earlier update's start and give up at once.
        std::lock_guard<std::mutex> lock(mMutex);
        mPortWaitStart = clock();
    }
    waitingForPort = true;
}

// One pass of the remote's update, meant to be called again and again. The tests stand in the
// order of the stages: reboot request, boot pause, port wait, and then the lines once bootMode is
// set. A pass that finds nothing to do returns.
void RemoteUpdater::updateFwLoop()
{
    // Taken and cleared in one step, so that one request sends one reboot.
    if (mRebootRequested.exchange(false)) {
        sendRebootRequest();
        return;
    }
    // After the pause the bootloader is taken to be running without being asked, and the same pass
    // goes on to the upload.
    if (bootWait) {
        pause(bootWaitMs);
        bootWait = false;
        bootMode = true;
    }
    if (waitingForPort) {
        Clock::time_point since;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            since = mPortWaitStart;
        }
        if (clock() - since > bootPortWait) {
            LW_LOG_E("The remote's boot port did not come back");
            // Cleared first, so that the discovery drops the remote.
            waitingForPort = false;
            report(utils::updateFailedText("Error, remote is disconnected", ""), true);
            endUpdate(0);
        }
        return;
    }
    if (!bootMode)
        return;
    bool hasLines = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        hasLines = !mRemoteLines.empty();
    }
    std::shared_ptr<AbstractSerial> port = std::atomic_load(&mPort);
    if (!port)
        return;
    // In boot mode without an update, stray input is thrown away, but only while the queue is
    // empty: otherwise it may be the answer to a command under way.
    if (!hasLines) {
        if (mQueue->isEmpty())
            port->clearInput();
        return;
    }
    uploadLines();
}

// Holds the calling thread until the last line is confirmed or one fails. A failure at any line
// ends the whole update; nothing is resumed from the middle.
void RemoteUpdater::uploadLines()
{
    std::shared_ptr<AbstractSerial> port = std::atomic_load(&mPort);
    std::vector<std::string> lines;
    std::string resultMessage;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Worked on as a copy, so that the mutex is free during the long transfer and the progress
        // page can still read its texts.
        lines = mRemoteLines;
        resultMessage = mResultMessage;
    }
    LW_LOG_I("Clear buffer");
    std::string waiting;
    // Old input must be gone before the first line, or a leftover "OK" would confirm it. The bound
    // on the reads keeps a port that never falls silent from holding the loop here.
    for (int i = 0; i < 65536 && port->available() != 0; ++i)
        waiting += port->read();
    if (!waiting.empty())
        LW_LOG_I(AbstractSerial::excerpt(waiting));

    const size_t n = lines.size();
    LW_LOG_I("Lines size: " << n);
    // With 200 lines the step is 0.5: the line with index 50 shows 25, and the last, index 199,
    // shows 99. The full 100 is set only after the loop.
    const float step = 100.0f / float(n);
    int nonOk = 0;
    for (size_t i = 0; i < n; ++i) {
        const std::string text = lines[i] + "\r";
        // Without the port's trace: the turnaround per line is what sets the upload's speed.
        if (port->macWrite(text, 0) != text.size()) {
            LW_LOG_E("Error write data");
            report(utils::updateFailedText("Error, cannot write data", ""), true);
            endUpdate(nonOk);
            return;
        }
        // One deadline for the whole line: other answers arriving meanwhile do not extend it.
        const Clock::time_point deadline = Clock::now() + lineOkWait;
        bool ok = false;
        // The answer's bytes are taken as they come, each wake-up on the port's readiness:
        // waiting for a whole line to gather would add its pause to every line's turnaround.
        std::string reply;
        for (bool timeUp = false; !ok && !timeUp;) {
            // What has come is read before the time is judged: a thread woken late finds the
            // "OK" a device sent in time.
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            timeUp = left.count() <= 0 || !port->waitReadable(left);
            bool took = false;
            while (!ok && port->available() != 0) {
                // Relies on read giving a single byte at a time, as only the first character is
                // compared with the line feed.
                const std::string byte = port->read();
                if (byte.empty())
                    break;
                took = true;
                reply += byte;
                if (byte[0] != '\n')
                    continue;
                // Any other complete answer is counted and thrown away, and the wait for this
                // line's "OK" goes on. The line is not sent again: "E1\r\n" followed by "OK\r\n"
                // raises nonOk by one and still confirms it.
                if (reply == "OK\r\n") {
                    progress = int(float(i) * step);
                    ok = true;
                } else {
                    ++nonOk;
                }
                reply.clear();
            }
            // A closed port with nothing left to read cannot answer any more, so the rest of the
            // deadline is not waited out; the failure below is the same.
            if (!took && !port->isOpen())
                break;
        }
        if (!ok) {
            LW_LOG_E("End of limit for read OK, micross, upload failed");
            report(utils::updateFailedText("Error, cannot read data", ""), true);
            endUpdate(nonOk);
            return;
        }
    }

    // Every line is confirmed: the remote's restart that follows is no failure.
    FinishCallback callback;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Stays empty when a disconnect has already taken the report, so that no success follows a
        // reported failure.
        if (mReportPending)
            callback = mFinishCallback;
        mReportPending = false;
        mDisconnectReported = false;
        mFinishCallback = nullptr;
    }
    progress = 100;
    pause(100);
    const bool newRemote = mQueue->mFirmware && mQueue->mFirmware->kind == kindNewRemote;
    port->write(newRemote ? "r\n" : "=r\n");
    pause(1);
    // Cleared so that later passes of updateFwLoop stop at their bootMode test instead of emptying
    // the restarted remote's input.
    bootMode = false;
    std::string rest;
    for (int i = 0; i < 65536 && port->available() != 0; ++i)
        rest += port->read();
    if (!rest.empty())
        LW_LOG_I(AbstractSerial::excerpt(rest));
    if (callback)
        callback(utils::updateSuccessText(resultMessage, "You can now unplug the ZO remote."), false);
    endUpdate(nonOk);
}

// Several threads may find an update's end; the first one here gets the callback and true, the
// others false. The callback runs outside the mutex, as it may well call getProgressText, which
// locks it again.
bool RemoteUpdater::report(const FormatedText& text, bool failed)
{
    FinishCallback callback;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mReportPending)
            return false;
        mReportPending = false;
        mDisconnectReported = false;
        callback = std::move(mFinishCallback);
        mFinishCallback = nullptr;
    }
    if (callback)
        callback(text, failed);
    return true;
}

// Ends the remote's own update without reporting it, which the callers do beforehand. The queue is
// unlocked last, when the lines and the hold on the library are already gone.
void RemoteUpdater::endUpdate(int nonOk)
{
    progress = -1;
    LW_LOG_I("Upload FW done, lines repeated: " << nonOk);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRemoteLines.clear();
        mLibraryUse.reset();
    }
    mQueue->mLocked = false;
}

// Judges the answer to "minfo" only. One of the four bootloader answers sets bootMode and saves
// the pause of bootWait; any other line means that the normal firmware is running, and clears
// bootMode.
void RemoteUpdater::testBootResponse(const std::string& command, const std::string& line)
{
    if (command != "minfo")
        return;
    if (line == "BO\r\n" || line == "E1\r\n" || line == "E2\r\n" || line == "E4\r\n") {
        LW_LOG_I("!!!ZO remote is in boot mode, prepared for FW update");
        bootMode = true;
        bootWait = false;
    } else {
        bootMode = false;
    }
}

void RemoteUpdater::abortOnDisconnect()
{
    // A new remote's port goes away on purpose while it reboots into its bootloader.
    if (waitingForPort)
        return;
    bool slave = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mDisconnectReported)
            return;
        slave = mSlaveActive;
    }
    // A reboot still waiting to be sent is dropped, so that it does not go to whatever port comes
    // next.
    mRebootRequested = false;
    // Only the caller whose report was taken goes on to clean up; otherwise the update has already
    // been ended elsewhere.
    if (!report(utils::updateFailedText("Error, remote is disconnected", ""), true))
        return;
    if (slave) {
        // The shorter end, without "ufwoff" and the refresh: there is no remote left to take a
        // command.
        endSlaveSession();
        progress = -1;
        mQueue->mLocked = false;
    } else {
        endUpdate(0);
    }
}

// Exchanged atomically to match the atomic loads; a transfer already running goes on with the port
// it loaded.
void RemoteUpdater::setPort(std::shared_ptr<AbstractSerial> port)
{
    std::atomic_store(&mPort, std::move(port));
}

FormatedText RemoteUpdater::getProgressText()
{
    std::string message, fileName;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        message = mProgressMessage;
        fileName = mFileName;
    }
    if (bootWait) {
        FormatedText text;
        return text.addText(message, centred).addSpace(210.0f).addText("Switching to boot mode...", centred);
    }
    return utils::updateProgressText(message, fileName);
}

// Radio props.

namespace {

// The low 32 bits of a hexadecimal text ("0x" allowed); false for anything else.
bool parseHex(const std::string& text, uint32_t& value)
{
    std::string digits = text;
    // The prefix is cut only when digits follow it: a bare "0x" stays whole and fails at its "x".
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits = digits.substr(2);
    // 16 digits fill the 64 bits of the number exactly, so the shifts below lose nothing.
    if (digits.empty() || digits.size() > 16)
        return false;
    uint64_t number = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        number = (number << 4) | uint64_t(d);
    }
    // Only the low half is kept: "0x100000090" gives 0x90.
    value = uint32_t(number);
    return true;
}

std::string hexText(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

bool hasUfw(const RemoteCmdList& reply) { return reply.getLine("UFW").mPrefix == "UFW"; }

std::string ufwValue(const RemoteCmdList& reply) { return reply.getLine("UFW").mRest; }

} // namespace

// Opens a prop session: the remote is switched to update mode and begins to look for a prop.
// Nothing is written until updateSlaveFromLibrary or updateSlaveFromFile is called, which may
// happen before or after the prop is found.
void RemoteUpdater::prepareUpdateSlaveFw(FinishCallback callback, int target, bool keepUid)
{
    LW_LOG_I("Prepare Update Slave FW");
    const std::string address = mMasterUid;
    if (address.empty()) {
        callback(utils::updateFailedText("Error, remote uid is empty", ""), true);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mFinishCallback = std::move(callback);
        mReportPending = true;
        mDisconnectReported = false;
        // Commands carry the session they were sent in, so the replies of an earlier update no
        // longer match and are dropped by slaveReply.
        ++mSession;
        mSlaveActive = true;
        mSearchInFlight = false;
        mSearchAgain = false;
        mChainStarted = false;
        mProgressMessage = "Updating...";
        mResultMessage = "The update of the firmware has been finished!";
        mFileName.clear();
        mLineIndex = 0;
        mPropLines.clear();
        // A kept uid counts as a prop already found: when the first search then fails, searchReply
        // marks it as lost.
        if (!keepUid)
            mUid.clear();
        mRunning = false;
        mTarget = target;
        mCpuId = 0;
        mBootloaderVersion = 0;
        mBootloaderStep = false;
        mRetries = 0;
        if (mFirmwareConfig)
            mLibraryUse = std::make_unique<FirmwareConfig::Use>(mFirmwareConfig->holdUse());
    }
    mQueue->mLocked = true;
    // Before the command: its reply may end the update (progress -1) before this call ends.
    progress = 0;
    sendCommand("ufwon " + address);
}

// With mRunning set, the chain reads the prop's bootloader version and picks the firmware by it.
// The callback is kept for the case that a bootloader is uploaded first.
void RemoteUpdater::updateSlaveFromLibrary(std::function<void()> afterBootloader)
{
    bool send = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mSlaveActive)
            return;
        mRunning = true;
        mLost = false;
        mAfterBootloaderCallback = std::move(afterBootloader);
        mDisconnectReported = true;
        // One search at a time: one in flight goes on into the update when it ends.
        send = !mSearchInFlight && !mChainStarted;
        // The search under way may already have handled its reply and be in its pause. The flag
        // makes it search once more, and that reply then starts the update.
        if (mSearchInFlight)
            mSearchAgain = true;
        if (send)
            mSearchInFlight = true;
    }
    if (send)
        sendCommand("ufwcmd 0,0");
}

void RemoteUpdater::updateSlaveFromFile(const std::string& firmwareText, const std::string& fileName)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mSlaveActive)
            return;
        mLost = false;
        mDisconnectReported = true;
    }
    // The lines must be stored before the search is sent, since searchReply starts the chain only
    // when it finds lines or mRunning. On false the update has already been ended.
    if (!loadSlaveFirmware(firmwareText))
        return;
    bool send = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mFileName = fileName;
        send = !mSearchInFlight && !mChainStarted;
        if (mSearchInFlight)
            mSearchAgain = true;
        if (send)
            mSearchInFlight = true;
    }
    if (send)
        sendCommand("ufwcmd 0,0");
}

// Goes on in the session that the bootloader step left open. The prop is known, so the search is
// skipped; mRunning is still set, so the version is read afresh and decides what is uploaded now.
void RemoteUpdater::updateAfterBootloader()
{
    std::string uid;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mSlaveActive)
            return;
        mProgressMessage = "Uploading...";
        mResultMessage = "The upload of the bootloader has been finished!";
        mFileName.clear();
        mLineIndex = 0;
        mPropLines.clear();
        mCpuId = 0;
        mBootloaderVersion = 0;
        mBootloaderStep = false;
        mRetries = 0;
        mDisconnectReported = true;
        // Marks the search as over, so that a late search answer cannot start a second chain
        // beside this one.
        mChainStarted = true;
        uid = mUid;
    }
    progress = 0;
    sendCommand("ufwcmd 1," + uid);
}

// Cuts the firmware into pieces of chunkSize bytes, each encoded on its own; the last may be
// shorter, so two and a half chunks give three lines. On failure it reports, ends the session and
// returns false, and the caller must send nothing more. It locks mMutex itself.
bool RemoteUpdater::loadSlaveFirmware(const std::string& firmwareText)
{
    if (firmwareText.size() > FirmwareConfig::maxFileSize) {
        LW_LOG_E("Firmware file refused: " << firmwareText.size() << " bytes");
        if (report(utils::updateFailedText("Error, firmware file is not valid", ""), true))
            endOfUpdateSlaveFw();
        return false;
    }
    std::vector<std::string> lines;
    for (size_t at = 0; at < firmwareText.size(); at += chunkSize)
        lines.push_back(utils::base64Encode(firmwareText.substr(at, chunkSize), true));
    LW_LOG_I("Base 64 container size: " << lines.size());
    if (lines.empty()) {
        if (report(utils::updateFailedText("Error, firmware file is empty", ""), true))
            endOfUpdateSlaveFw();
        return false;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mPropLines = std::move(lines);
    return true;
}

void RemoteUpdater::sendCommand(const std::string& text)
{
    unsigned session;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        session = mSession;
    }
    RemoteCmd cmd(text);
    // The session is fixed at sending, not at the reply: that is what lets slaveReply tell an old
    // answer from a current one.
    cmd.setCallbackAlways([this, session](RemoteCmdList reply) { slaveReply(reply, session); });
    mQueue->append(cmd);
}

void RemoteUpdater::updateSlaveFw(RemoteCmdList reply)
{
    unsigned session;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        session = mSession;
    }
    slaveReply(reply, session);
}

void RemoteUpdater::setSessionProgress(unsigned session, int value)
{
    // An update that ended meanwhile (the remote unplugged during the pause) keeps its -1.
    std::lock_guard<std::mutex> lock(mMutex);
    // Tested and written under one lock: endSlaveSession needs the same mutex, and the -1 is
    // written after it, so a late percentage cannot overwrite it.
    if (session == mSession && mSlaveActive)
        progress = value;
}

// Raising the session number cuts off all replies still to come. The report is not touched, so a
// caller may still deliver it afterwards.
void RemoteUpdater::endSlaveSession()
{
    std::lock_guard<std::mutex> lock(mMutex);
    ++mSession;
    mSlaveActive = false;
    mSearchInFlight = false;
    mSearchAgain = false;
    mChainStarted = false;
    mDisconnectReported = false;
    mLibraryUse.reset();
}

void RemoteUpdater::endOfUpdateSlaveFw()
{
    LW_LOG_I("End of update slave FW");
    std::string uid;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        uid = mUid;
    }
    endSlaveSession();
    // Ended before the queue is given back: whoever waits for the queue sees the end.
    progress = -1;
    mQueue->mLocked = false;
    mQueue->addCommand("ufwoff");
    if (mRefreshSlaveFw)
        mRefreshSlaveFw(uid);
}

// Sends the failed command again as it was. Each step that succeeds sets the count back to zero,
// so the limit holds per step: the first try and maxRetries repeats, then the failure is reported
// and the session ended.
void RemoteUpdater::retryStep(const RemoteCmdList& reply, const FormatedText& failure)
{
    bool give = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        give = mRetries >= maxRetries;
        if (!give)
            ++mRetries;
    }
    if (give) {
        report(failure, true);
        endOfUpdateSlaveFw();
        return;
    }
    sendCommand(reply.mCommand);
}

// Sends the piece at mLineIndex to mAddress, in hexadecimal: an address of 32768 goes out as
// "0x8000". The reply to "ufwcmd 8" moves both on before the next call.
void RemoteUpdater::sendChunk()
{
    std::string text;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mLineIndex >= mPropLines.size())
            return;
        text = "ufwcmd 8," + mUid + ",0x" + hexText(mAddress) + "," + mPropLines[mLineIndex];
    }
    sendCommand(text);
}

// Handles one answer of the search. A valid uid starts the chain if firmware is waiting; without
// firmware the search rests until an update asks for it. Without a valid uid it is repeated after
// a pause, for as long as the session lives.
void RemoteUpdater::searchReply(const RemoteCmdList& reply, unsigned session)
{
    uint32_t value = 0;
    const std::string found = ufwValue(reply);
    // Zero and the top 256 values, from 0xFFFFFF00 up, are not taken as a uid.
    const bool valid = reply.mOk && parseHex(found, value) && value >= 1 && value <= 0xFFFFFEFFu;
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (mChainStarted) {
            LW_LOG_I("Search answer dropped: the update is past its search");
            return;
        }
        const bool held = !mUid.empty();
        if (reply.mOk)
            mUid = found;
        if (valid) {
            mRetries = 0;
            LW_LOG_I("Device found: " << mUid);
            // A prop that was lost is not updated merely because it answers again: mLost has to be
            // cleared by a new call to updateSlaveFromLibrary or updateSlaveFromFile.
            if ((!mPropLines.empty() || mRunning) && !mLost) {
                mChainStarted = true;
                mSearchInFlight = false;
                mSearchAgain = false;
                const std::string uid = mUid;
                // Must be released here, because sendCommand locks the same mutex.
                lock.unlock();
                sendCommand("ufwcmd 1," + uid);
                return;
            }
            LW_LOG_I("Waiting for FW ");
        } else {
            if (reply.mOk)
                LW_LOG_I("Wrong uid: " << found);
            else
                LW_LOG_I("Device not found");
            // A prop that had been found stopped answering.
            if (held)
                mLost = true;
            mUid.clear();
        }
    }
    pause(500);
    LW_LOG_I("Check uid: ");
    bool send = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The mutex was free during the pause, so the update may have ended or gone past its
        // search meanwhile.
        if (session != mSession || mChainStarted)
            return;
        send = mUid.empty() || mSearchAgain;
        mSearchAgain = false;
        // Written under the same lock as the decision, so that an update starting now either sees
        // the search running or sends its own, never both.
        mSearchInFlight = send;
    }
    if (send)
        sendCommand("ufwcmd 0,0");
}

// The chain of a prop's update, one step per reply: "ufwon", the search 0, connect 1, CPU id 9,
// version 10 on the library's way only, address 4, reset 3, the pieces with 8, test 5 and its
// result 6. Most failed steps go to retryStep; the others end the session.
void RemoteUpdater::slaveReply(const RemoteCmdList& reply, unsigned session)
{
    const std::string& command = reply.mCommand;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (session != mSession || !mSlaveActive) {
            LW_LOG_I("Answer after the end of the update: " << AbstractSerial::excerpt(command));
            return;
        }
    }
    // This local hides the method of the same name, which is why the calls below are written
    // this->report.
    const std::string report = "\nUpload exited with code: " + ufwValue(reply);
    std::string uid, resultMessage;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        uid = mUid;
        resultMessage = mResultMessage;
    }
    auto failedText = [&](const std::string& hint) { return utils::updateFailedText(resultMessage, hint); };
    // The comma in the searched texts matters: "ufwcmd 1," does not match "ufwcmd 10,".
    auto has = [&](const char* text) { return command.find(text) != std::string::npos; };

    if (reply.mNoReply) {
        // Unplugged mid-update: the serial thread can see the port go before the device list
        // does, and a session ended here in silence would leave the loss unreported.
        std::shared_ptr<AbstractSerial> port = std::atomic_load(&mPort);
        if (port && port->isGone())
            abortOnDisconnect();
        if (mSetNotResponding)
            mSetNotResponding();
        LW_LOG_E("!!!Not responding!!!");
        endSlaveSession();
        progress = -1;
        mQueue->mLocked = false;
        return;
    }
    if (has("ufwon")) {
        if (reply.mOk) {
            LW_LOG_I("Update FW slave turned on, now find device...");
            bool send = false;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                // An update started before this reply may have sent the search already; a second
                // one would run beside it.
                send = !mSearchInFlight && !mChainStarted;
                if (send)
                    mSearchInFlight = true;
            }
            if (send)
                sendCommand("ufwcmd 0,0");
        } else {
            LW_LOG_E("Error turn on update mode");
            this->report(failedText("Error turn on update mode"), true);
            endOfUpdateSlaveFw();
        }
        return;
    }
    if (has("ufwcmd 0,0")) {
        searchReply(reply, session);
        return;
    }
    uint32_t value = 0;
    const bool number = hasUfw(reply) && parseHex(ufwValue(reply), value);
    if (has("ufwcmd 1,")) {
        if (reply.mOk) {
            {
                std::lock_guard<std::mutex> lock(mMutex);
                mRetries = 0;
            }
            LW_LOG_I("Device connected: " << uid);
            sendCommand("ufwcmd 9," + uid);
        } else {
            retryStep(reply, failedText("Can't connect to: " + uid + " unit " + report));
        }
        return;
    }
    if (has("ufwcmd 9,")) {
        if (!reply.mOk || !number || value == 0) {
            retryStep(reply, failedText("reading CPUID failed" + report));
            return;
        }
        bool running = false;
        int target = -1;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mCpuId = value;
            running = mRunning;
            target = mTarget;
        }
        // Tested before anything is written to the prop, and not retried: another attempt would
        // find the same device.
        if (mFirmwareConfig && !mFirmwareConfig->cpuIdMatchesWithSelection(value, target)) {
            this->report(failedText("Wrong selected device" + report), false);
            endOfUpdateSlaveFw();
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mRetries = 0;
        }
        LW_LOG_I("CPUID id is ok");
        // The library's way still has to choose its firmware by the version; a file's lines are
        // already loaded, so that step is left out.
        sendCommand((running ? "ufwcmd 10," : "ufwcmd 4,") + uid);
        return;
    }
    if (has("ufwcmd 10,")) {
        // Only the low 16 bits are the version: an answer of 0x20105 counts as 0x105, and one with
        // these bits zero as a failed read.
        const uint32_t version = value & 0xFFFFu;
        if (!reply.mOk || !number || version == 0) {
            retryStep(reply, failedText("reading bootloader version failed" + report));
            return;
        }
        LW_LOG_I("Bootloader version: " << hexText(version));
        uint32_t cpuId;
        int target;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mBootloaderVersion = version;
            mRetries = 0;
            cpuId = mCpuId;
            target = mTarget;
        }
        const FirmwareConfig& library = *mFirmwareConfig;
        std::string text, fileName, progressMessage, result;
        bool bootloader = true;
        progressMessage = "Uploading bootloader...";
        result = "The upload of the bootloader has been finished!";
        // The order decides: a generic CPU id gets the old bootloader whatever its version, then
        // an outdated bootloader is replaced, and only a current one lets the application through.
        if (library.isGenericCpuId(cpuId, target)) {
            fileName = library.getOldBouperFileName(target);
            text = library.loadOldBouperFirmware(target);
        } else if (library.isBootloaderOutdated(version, target)) {
            fileName = library.getBouperFileName(version, target);
            text = library.loadBouperFirmware(version, target);
        } else {
            bootloader = false;
            progressMessage = "Updating application...";
            result = "The update of the application has been finished!";
            fileName = library.getAppFileName(target);
            text = library.loadAppFirmware(target);
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mBootloaderStep = bootloader;
            mProgressMessage = progressMessage;
            mResultMessage = result;
            mFileName = fileName;
        }
        if (text.empty()) {
            this->report(utils::updateFailedText(result, "ERROR Can't load firmware"), false);
            endOfUpdateSlaveFw();
            return;
        }
        if (loadSlaveFirmware(text))
            sendCommand("ufwcmd 4," + uid);
        return;
    }
    if (has("ufwcmd 4,")) {
        if (!reply.mOk || !number) {
            retryStep(reply, failedText("Cant read app address" + report));
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // Where the first piece goes. The replies to "ufwcmd 8" advance it, so a new upload
            // has to read it again.
            mAddress = value;
            mRetries = 0;
        }
        LW_LOG_I("App address is ok: 0x" << hexText(value));
        sendCommand("ufwcmd 3," + uid);
        return;
    }
    if (has("ufwcmd 3,")) {
        if (!reply.mOk) {
            retryStep(reply, failedText("Reseting bootloader failed" + report));
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mRetries = 0;
            mLineIndex = 0;
        }
        LW_LOG_I("Reset device bootloader ok, sleep 100ms before uploading");
        pause(100);
        sendChunk();
        return;
    }
    if (has("ufwcmd 8,")) {
        if (!reply.mValid) {
            LW_LOG_E("Error firmware write line");
            this->report(failedText("Error firmware write line"), true);
            endOfUpdateSlaveFw();
            return;
        }
        size_t index, count;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mRetries = 0;
            // Now the number of pieces answered and the index of the next. With three pieces from
            // 0x8000, the address moves after the first and second replies and stays after the
            // third.
            index = ++mLineIndex;
            count = mPropLines.size();
            if (index < count)
                mAddress += chunkSize;
            else
                mDisconnectReported = false;
        }
        if (index < count) {
            pause(70);
            sendChunk();
            // After 1 of 4 pieces this shows 25. It goes through the session test because the
            // update may have ended during the pause above.
            setSessionProgress(session, int(float(index) * (100.0f / float(count))));
        } else {
            LW_LOG_I("Done uploading data, try test FW");
            pause(100);
            sendCommand("ufwcmd 5," + uid);
            setSessionProgress(session, 100);
        }
        return;
    }
    if (has("ufwcmd 5,")) {
        if (!reply.mOk) {
            retryStep(reply, failedText("Error test FW" + report));
            return;
        }
        LW_LOG_I("Test fw");
        pause(100);
        sendCommand("ufwcmd 6," + uid);
        return;
    }
    if (has("ufwcmd 6,")) {
        if (!reply.mOk) {
            retryStep(reply, failedText("Error bad result of test FW"));
            return;
        }
        LW_LOG_I("Test  fw is ok");
        if (ufwValue(reply).find("0x90") == std::string::npos) {
            const FormatedText text = failedText(report);
            // Ending first does not lose the failure: the end leaves the finish callback in place,
            // and the report after it finds the queue already free.
            endOfUpdateSlaveFw();
            this->report(text, true);
            return;
        }
        std::function<void()> afterBootloader;
        bool bootloader;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            bootloader = mBootloaderStep;
            afterBootloader = mAfterBootloaderCallback;
        }
        const FormatedText text = utils::updateSuccessText(resultMessage, "You can now turn off the ZO device.");
        // The finish callback is still owed at this point; it is called at the end of the
        // application's upload, which updateAfterBootloader starts.
        if (bootloader) {
            // The update mode stays on and the queue locked until the user goes on.
            if (afterBootloader)
                afterBootloader();
            return;
        }
        // Taken before the end, which closes the report.
        FinishCallback callback;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mReportPending)
                callback = mFinishCallback;
            mReportPending = false;
            mFinishCallback = nullptr;
        }
        // Ended before the callback is called, so that it finds the progress at -1 and the queue
        // unlocked, and may start another update.
        endOfUpdateSlaveFw();
        if (callback)
            callback(text, false);
        return;
    }
    LW_LOG_I("Unexpected answer: " << AbstractSerial::excerpt(command));
}

// Empty as long as no prop has been found, and again after a search that found none.
std::string RemoteUpdater::getUid()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mUid;
}

// True once a prop that had been found stops answering the search, until an update is started
// anew.
bool RemoteUpdater::isLost()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLost;
}

} // namespace gm
