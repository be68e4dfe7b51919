/*
 * Updates the remote's two chips through a chain of queued commands in which the answer to one
 * step picks the next. A full update writes the Nordic chip line by line and then the Cypress chip
 * block by block; an update from a file does just one of the two. The Cypress install restarts the
 * remote, so the chain halts there until the discovery polling sees the port again, and then
 * verifies and tidies up. State shared between threads sits behind mStateMutex, which is not
 * recursive and so is released before another locking method is called. Endings pass through
 * clearState, which hands out the finish callback once and makes late answers stale.
 */
#include "comm/RemoteProUploader.h"

#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

#include "comm/AbstractSerial.h"
#include "comm/FirmwareConfig.h"
#include "comm/RemoteCmdLine.h"
#include "core/TextUtils.h"
#include "core/UpdateTexts.h"
#include "formats/ByteUtils.h"
#include "platform/Log.h"

namespace gm {

namespace {

constexpr int centred = 2;
const char* const doneMessage = "The update of the ZO remote Pro has been finished!";
const char* const doneHint = "Device is ready to use.";

std::string commandHint(const std::string& command) { return "command: \"" + command + "\""; }
std::string codeHint(const std::string& code) { return "code: \"" + code + "\""; }

// The whole file within the library's cap; false when it cannot be read or is larger.
bool readCapped(const std::filesystem::path& path, std::string& bytes)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > FirmwareConfig::maxFileSize)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Measured again on what was read, as the file may have grown after its size was asked. On
    // false, bytes may still hold content, so callers must go by the result.
    return bytes.size() <= FirmwareConfig::maxFileSize;
}

// The Nordic firmware's lines: printable ASCII, each a record holding ":".
bool validHexLines(const std::vector<std::string>& lines)
{
    // The ":" matters beyond the format: nordicControl recognises the answer to a firmware line by
    // it. Bytes from 0x80 up fail whether char is signed or not. An empty list passes, so callers
    // test for that themselves.
    for (const std::string& line : lines) {
        if (line.find(':') == std::string::npos)
            return false;
        for (char c : line)
            if (c < 0x20 || c > 0x7e)
                return false;
    }
    return true;
}

} // namespace

// Uploader.

RemoteProUploader::RemoteProUploader(std::shared_ptr<RemoteCmdQueue> queue, std::shared_ptr<AbstractSerial> port,
                                     std::shared_ptr<FirmwareConfig> firmwareConfig, const std::string& masterUid)
    : mQueue(std::move(queue)), mPort(std::move(port)), mFirmwareConfig(std::move(firmwareConfig)),
      mMasterUid(masterUid)
{
}

// Stored atomically to pair with the atomic loads in isWaitingForPort and isReconnect, which may
// run while the port is being replaced.
void RemoteProUploader::setPort(std::shared_ptr<AbstractSerial> port)
{
    std::atomic_store(&mPort, std::move(port));
}

FormatedText RemoteProUploader::getProgressText()
{
    FormatedText text;
    return text.addText("Updating ZO remote Pro...", centred).addSpace(210.0f).addText(getUpdateStatus(), centred);
}

// Returns a copy made under the lock, because the reply handlers replace the text as the update
// moves on.
std::string RemoteProUploader::getUpdateStatus()
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    return mUpdateStatus;
}

void RemoteProUploader::setUpdateStatus(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    mUpdateStatus = text;
}

// 0 means no update is running, 1 the Nordic chip is being written, 2 the Cypress chip.
int RemoteProUploader::getPhase()
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    return mPhase;
}

// Arms a new update, and is called only after the input files have passed their checks, so a
// refused update leaves the queue untouched. Kind 0 is the full update from the library, kind 1 a
// Nordic file alone and kind 2 a Cypress file alone. The new session number makes answers to
// commands of an earlier update stale.
void RemoteProUploader::begin(FinishCallback callback, int phase, int kind)
{
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        ++mSession;
        mFinishCallback = std::move(callback);
        mReportPending = true;
        mIndex = 0;
        mBootTries = 0;
        mPhase = phase;
        mKind = kind;
        // Held until clearState resets it, since a full update reads the Cypress file only after
        // the Nordic chip is done.
        if (mFirmwareConfig)
            mLibraryUse = std::make_unique<FirmwareConfig::Use>(mFirmwareConfig->holdUse());
    }
    percent = 0;
    waitingForPort = false;
    // Stays locked until clearState, so a path that leaves the update without going through there
    // would keep the queue locked.
    mQueue->mLocked = true;
    mQueue->clear();
}

// Starts the full update. Refusals before begin call the callback directly, as no session exists
// yet that could report them.
void RemoteProUploader::updateFirmware(FinishCallback callback)
{
    if (firmwareRefusedDuringAudio(callback))
        return;
    const std::string text = mFirmwareConfig->loadRemoteProNordicFirmware();
    std::vector<std::string> lines = utils::split(text, "\r\n");
    if (lines.empty()) {
        callback(utils::updateFailedText("Error, firmware file is empty", ""), true);
        return;
    }
    // Both chips' files are checked before the Nordic chip is touched.
    const std::filesystem::path cypress = mFirmwareConfig->getRemoteProCypressPath();
    std::error_code error;
    if (cypress.empty() || !std::filesystem::is_regular_file(cypress, error)) {
        callback(utils::updateFailedText("Error, Cypress firmware not found", ""), true);
        return;
    }
    const auto size = std::filesystem::file_size(cypress, error);
    if (error || size == 0 || size > FirmwareConfig::maxFileSize) {
        callback(utils::updateFailedText("Error, Cypress firmware file is empty", ""), true);
        return;
    }
    if (!validHexLines(lines)) {
        callback(utils::updateFailedText("Error, firmware file is not valid", ""), true);
        return;
    }
    // begin takes the state mutex itself, so it must come before the locked block below. It also
    // has to precede the first command, which captures the session number set here.
    begin(std::move(callback), 1, 0);
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        mHexLines = std::move(lines);
        mUpdateStatus = "Switching to boot mode...";
    }
    sendUpdateCommand("plck f", false, 100);
}

// Picks the chip by the extension, compared exactly and with case: ".ghex" for Nordic, ".fwu" for
// Cypress. Another extension, or a file that fails its checks, falls through to the one error at
// the end; the callback is still intact there because it is moved only in branches that return.
void RemoteProUploader::updateFirmwareFromFile(FinishCallback callback, const std::filesystem::path& path)
{
    if (firmwareRefusedDuringAudio(callback))
        return;
    const std::string extension = path.extension().string();
    if (!extension.empty()) {
        const std::string fileName = path.filename().string();
        if (extension == ".ghex") {
            std::string text;
            std::vector<std::string> lines;
            if (readCapped(path, text))
                lines = utils::split(text, "\r\n");
            if (!lines.empty() && validHexLines(lines)) {
                begin(std::move(callback), 1, 1);
                {
                    std::lock_guard<std::mutex> lock(mStateMutex);
                    mUpdateFileName = fileName;
                    mHexLines = std::move(lines);
                    mUpdateStatus = "Switching to boot mode...";
                }
                sendUpdateCommand("plck f", false, 100);
                return;
            }
        } else if (extension == ".fwu") {
            auto file = std::make_shared<RemoteProUploadFile>(path);
            if (!file->data.empty()) {
                begin(std::move(callback), 2, 2);
                {
                    std::lock_guard<std::mutex> lock(mStateMutex);
                    mUpdateFileName = fileName;
                    mFile = file;
                    mUpdateStatus = "Update file:\n\"" + fileName + "\"";
                    mTimerStart = Clock::now();
                }
                // These two carry no callback, so the chain starts moving with the answer to block
                // 0.
                appendPlain("mecho 0", false);
                appendPlain("plck f", true);
                sendUpdateCommand(file->getWriteCommand(0), true, 100);
                return;
            }
        }
    }
    callback(utils::updateFailedText("Error, firmware file", ""), true);
}

// Queues one step whose answer drives the chain. The session number is captured now and compared
// when the answer comes, so an answer arriving after the update has ended, or during a later one,
// is only logged. The callback holds a plain this, so the uploader must outlive its queued
// commands.
void RemoteProUploader::sendUpdateCommand(const std::string& command, bool noEcho, int waitPolls)
{
    unsigned session;
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        session = mSession;
    }
    RemoteCmd cmd(command);
    cmd.mNoEcho = noEcho;
    cmd.mWaitPolls = waitPolls;
    cmd.setCallbackAlways([this, session](RemoteCmdList reply) {
        {
            std::lock_guard<std::mutex> lock(mStateMutex);
            if (session != mSession) {
                LW_LOG_I("Answer after the end of the update: " << AbstractSerial::excerpt(reply.mCommand));
                return;
            }
        }
        // Called after the lock is released, as updateControl takes it again.
        updateControl(reply);
    });
    mQueue->append(cmd);
}

// Queues a command whose answer does not advance the chain, which also lets it be answered after
// the update has ended.
void RemoteProUploader::appendPlain(const std::string& command, bool noEcho)
{
    RemoteCmd cmd(command);
    cmd.mNoEcho = noEcho;
    mQueue->append(cmd);
}

// Hands an answer to the handler of the current phase. The phase is copied so that the mutex is
// free when the handler locks it.
void RemoteProUploader::updateControl(const RemoteCmdList& reply)
{
    int phase;
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        phase = mPhase;
    }
    if (phase == 1)
        nordicControl(reply);
    else if (phase == 2)
        cypressControl(reply);
    else
        LW_LOG_I("Answer without an update: " << AbstractSerial::excerpt(reply.mCommand));
}

void RemoteProUploader::updatePercent()
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    const float n = float(mIndex);
    if (mPhase == 1) {
        const float lines = float(mHexLines.size());
        percent = int((mKind == 1 ? 100.0f : 50.0f) / lines * n);
    } else if (mPhase == 2 && mFile) {
        const float blocks = float(mFile->blockCount);
        percent = mKind == 0 ? int(40.0f / blocks * n + 50.0f) : int(90.0f / blocks * n);
    }
}

// Advances the Nordic chain: "plck f", "rst2boot", "=s" until it answers, the firmware lines,
// "=t", a second "=s" to verify, and "=r". The step is recognised from the command text in the
// answer. Success is not checked for the first two steps; the "=s" after them shows whether the
// chip responds.
void RemoteProUploader::nordicControl(const RemoteCmdList& reply)
{
    const bool ok = reply.mOk;
    auto has = [&](const char* text) { return reply.mCommand.find(text) != std::string::npos; };
    if (has("plck f")) {
        sendUpdateCommand("rst2boot " + mMasterUid, false, 100);
        return;
    }
    if (has("rst2boot")) {
        pause(2000);
        sendUpdateCommand("=s", false, 200);
        return;
    }
    if (has("=s")) {
        uint64_t index;
        {
            std::lock_guard<std::mutex> lock(mStateMutex);
            index = mIndex;
        }
        // The same "=s" serves twice, and mIndex tells which: 0 means no line has been sent and
        // this is the wait for boot mode, otherwise it is the check after "=t".
        if (index == 0) {
            if (!ok) {
                int tries;
                {
                    std::lock_guard<std::mutex> lock(mStateMutex);
                    tries = ++mBootTries;
                }
                // The failure that brings the count to maxBootTries ends the update; with a limit
                // of 3 that would be the third one.
                if (tries >= maxBootTries)
                    endOfUpdateNordicFailed("Error verifying data", commandHint("=s"));
                else
                    sendUpdateCommand("=s", false, 200);
                return;
            }
            std::string first;
            unsigned session;
            {
                std::lock_guard<std::mutex> lock(mStateMutex);
                const std::string name =
                    mKind == 0 ? mFirmwareConfig->getRemoteProNordicFileName() : mUpdateFileName;
                mUpdateStatus = "Update file:\n\"" + name + "\"";
                first = mHexLines.front();
                // mIndex counts the lines handed to the queue. With 3 lines it is 1 here, the next
                // two answers send lines[1] and lines[2], and the answer at 3 sends "=t".
                mIndex = 1;
                mTimerStart = Clock::now();
                session = mSession;
            }
            // Built by hand because the first line also needs a pause after its reply, which
            // sendUpdateCommand does not set. The session test has to be repeated here for the
            // same reason.
            RemoteCmd cmd(first);
            cmd.mWaitPolls = 200;
            cmd.mPauseAfterReply = 50;
            cmd.setCallbackAlways([this, session](RemoteCmdList r) {
                {
                    std::lock_guard<std::mutex> lock(mStateMutex);
                    if (session != mSession)
                        return;
                }
                updateControl(r);
            });
            mQueue->append(cmd);
            return;
        }
        if (!ok) {
            endOfUpdateNordicFailed("Error verifying data", commandHint("=s"));
            return;
        }
        // The last piece of the reply is dropped, then the echo, and the last line left is the
        // code. Pieces "=s", "9000" and a final one leave "9000", which starts with "90" and
        // passes. The lists are tested for being empty before front and back are used.
        std::vector<std::string> lines = utils::split(reply.mReply, "\r\n");
        if (!lines.empty())
            lines.pop_back();
        // The remote's echo of "=s" is no verification code.
        if (!lines.empty() && lines.front() == reply.mCommand)
            lines.erase(lines.begin());
        if (lines.empty()) {
            endOfUpdateNordicFailed("Error verifying data", commandHint("=s"));
            return;
        }
        if (lines.back().rfind("90", 0) == 0)
            sendUpdateCommand("=r", false, 100);
        else
            endOfUpdateNordicFailed("Error verifying data, command: \"=s\"", codeHint(lines.back()));
        return;
    }
    if (has(":")) {
        if (!ok) {
            endOfUpdateNordicFailed("Error write data", "");
            return;
        }
        std::string next;
        bool more;
        {
            std::lock_guard<std::mutex> lock(mStateMutex);
            more = mIndex < mHexLines.size();
            if (more)
                next = mHexLines[size_t(mIndex)];
        }
        if (more) {
            // Taken before mIndex grows, so the percentage counts answered lines and not the one
            // being queued.
            updatePercent();
            sendUpdateCommand(next, false, 100);
            std::lock_guard<std::mutex> lock(mStateMutex);
            ++mIndex;
        } else {
            sendUpdateCommand("=t", false, 100);
        }
        return;
    }
    if (has("=t")) {
        if (ok)
            sendUpdateCommand("=s", false, 200);
        else
            endOfUpdateNordicFailed("Error verifying data", commandHint("=t"));
        return;
    }
    if (has("=r")) {
        if (!ok) {
            // Not endOfUpdateNordicFailed, which would send "=r" again, the very command that has
            // just failed.
            endOfUpdateFailed("Error reset nordic chip", commandHint("=r"));
            return;
        }
        int kind;
        {
            std::lock_guard<std::mutex> lock(mStateMutex);
            kind = mKind;
        }
        if (kind == 1) {
            // Queued before the end is reported; having no callback, it is unaffected by the
            // session change in endOfUpdate.
            appendPlain("pulck", false);
            endOfUpdate(doneMessage, doneHint, false);
            endDebugTimer("UPLOADING NORDIC FW DONE");
        } else {
            startCypress();
        }
        return;
    }
    LW_LOG_E("Unexpected answer during the update: " << AbstractSerial::excerpt(reply.mCommand));
    endOfUpdateNordicFailed("Error, unexpected answer", commandHint(reply.mCommand));
}

// Second half of a full update, entered once the Nordic chip has been written and reset. The file
// is looked up again because much time may have passed since updateFirmware checked it.
void RemoteProUploader::startCypress()
{
    const std::filesystem::path path = mFirmwareConfig->getRemoteProCypressPath();
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(path, error)) {
        endOfUpdateFailed("Error, Cypress firmware not found", "");
        return;
    }
    auto file = std::make_shared<RemoteProUploadFile>(path);
    if (file->data.empty()) {
        endOfUpdateFailed("Error, Cypress firmware file is empty", "");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        mUpdateStatus = "Uploading file:\n\"" + mFirmwareConfig->getRemoteProCypressFileName() + "\"";
        // The index still counts firmware lines and must restart for blocks. It changes together
        // with the phase before a command is queued, so that the answer to block 0 reaches
        // cypressControl.
        mIndex = 0;
        mPhase = 2;
        mFile = file;
    }
    appendPlain("pulck", false);
    appendPlain("mecho 0", false);
    appendPlain("plck f", true);
    sendUpdateCommand(file->getWriteCommand(0), true, 100);
    // Logs the Nordic time before mTimerStart is overwritten for the Cypress part, and before the
    // lock below, since endDebugTimer takes the same mutex.
    endDebugTimer("UPLOADING NORDIC FW DONE");
    std::lock_guard<std::mutex> lock(mStateMutex);
    mTimerStart = Clock::now();
}

// Turns a "UFW" line, received while "pufw" is running, into the last tenth of the percentage: T
// 400 and W 100 give 92.5, shown as 92. Lines with another prefix are ignored.
void RemoteProUploader::parseInstallProgress(const std::string& line)
{
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const RemoteCmdLine parsed(text);
    if (parsed.mPrefix != "UFW")
        return;
    const float total = parsed.getFloatValue("T");
    const float written = parsed.getFloatValue("W");
    // Without a usable total the line tells nothing.
    if (!(total > 0.0f) || !(written >= 0.0f))
        return;
    const float value = 90.0f + 10.0f / total * written;
    // Capped before the conversion, as W may exceed T and a huge float does not fit an int.
    percent = value >= 100.0f ? 100 : int(value);
}

// Advances the Cypress chain: "pfwr" for each block, "pufw" to install, then after the restart
// "pinfo", "pvfw" and "pfrem". "pfwr" is tested first because its base64 text could by chance
// contain the name of another command.
void RemoteProUploader::cypressControl(const RemoteCmdList& reply)
{
    const bool ok = reply.mOk;
    auto has = [&](const char* text) { return reply.mCommand.find(text) != std::string::npos; };
    std::shared_ptr<RemoteProUploadFile> file;
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        file = mFile;
    }
    if (has("pfwr ") && file) {
        if (!ok) {
            endOfUpdateFailed("Error write file", commandHint("pfwr"));
            return;
        }
        uint64_t index;
        {
            std::lock_guard<std::mutex> lock(mStateMutex);
            // Counts the blocks confirmed, which is also the number of the next one. With 3
            // blocks, answers 1 and 2 send blocks 1 and 2, and answer 3 equals blockCount and
            // starts the install.
            index = ++mIndex;
        }
        updatePercent();
        if (index == file->blockCount) {
            setUpdateStatus("Updating device...");
            // Set before "pufw" is queued so that its first progress lines are not missed. The
            // wait of 2000 polls, against 100 for a block, leaves room for the install.
            mQueue->callbackListenLines = [this](const std::string& line) { parseInstallProgress(line); };
            sendUpdateCommand("pufw " + file->getName(), true, 2000);
            endDebugTimer("UPLOADING CYPRESS FW DONE");
        } else {
            sendUpdateCommand(file->getWriteCommand(index), true, 100);
        }
        return;
    }
    if (has("pufw ")) {
        mQueue->disableListenLines();
        if (!ok) {
            endOfUpdateFailed("Error update device", commandHint("pufw"));
            return;
        }
        setUpdateStatus("Resetting device...");
        // Nothing is queued here: the chain rests until isReconnect sends "pinfo" or
        // isWaitingForPort gives up. The flag also keeps abortOnDisconnect from treating the
        // restart as a failure.
        waitingForPort = true;
        return;
    }
    if (has("pinfo")) {
        if (ok)
            sendUpdateCommand("pvfw", false, 100);
        else
            endOfUpdateFailed("Error validatin firmware", commandHint("pinfo"));
        return;
    }
    if (has("pvfw")) {
        // Removes the uploaded file from the remote's store once the firmware has been checked;
        // this is the last step before success is reported.
        if (ok && file)
            sendUpdateCommand("pfrem " + file->getName(), false, 100);
        else
            endOfUpdateFailed("Error validatin firmware", commandHint("pvfw"));
        return;
    }
    if (has("pfrem ")) {
        if (ok)
            endOfUpdate(doneMessage, doneHint, false);
        else
            endOfUpdateFailed("Error erasing file from cache", commandHint("pfrem"));
        return;
    }
    LW_LOG_E("Unexpected answer during the update: " << AbstractSerial::excerpt(reply.mCommand));
    endOfUpdateFailed("Error, unexpected answer", commandHint(reply.mCommand));
}

// Polled during the restart; true means the wait goes on. The first call closes the port and
// starts the clock, and later calls, finding no port name, only compare the time. False means
// there is no wait, or that it has just run out and the failure was reported.
bool RemoteProUploader::isWaitingForPort()
{
    if (!waitingForPort)
        return false;
    std::shared_ptr<AbstractSerial> port = std::atomic_load(&mPort);
    // Not closed yet (it may have hung up, which isOpen counts as closed): the first check.
    // Without the exchange lock: the discovery never waits on the serial thread's exchange;
    // close() wakes that exchange itself.
    const std::string name = port ? port->getPortName() : std::string();
    if (!name.empty()) {
        LW_LOG_I("REMOTE PRO WAITING FOR PORT - FIRST CHECK");
        {
            std::lock_guard<std::mutex> lock(mStateMutex);
            // Kept before closing, because isReconnect accepts only this name and the port no
            // longer supplies it afterwards.
            mPortName = name;
            mWaitStart = clock();
        }
        port->close();
        return true;
    }
    Clock::time_point start;
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        start = mWaitStart;
    }
    const auto waited = clock() - start;
    if (waited > portWait) {
        LW_LOG_I("REMOTE PRO WAITING FOR PORT - TIME IS OVER");
        waitingForPort = false;
        endOfUpdateFailed("Error, connection lost", "");
        return false;
    }
    LW_LOG_I("REMOTE PRO WAITING FOR PORT - STILL WAITING time:"
             << std::chrono::duration_cast<std::chrono::seconds>(waited).count() << " seconds");
    return true;
}

// Resumes the chain when the remote's port is listed again under its old name. Returns true only
// if that port could be opened, in which case "pinfo" has been queued as the first check of the
// new firmware.
bool RemoteProUploader::isReconnect(const std::string& portName)
{
    if (!waitingForPort)
        return false;
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        if (portName != mPortName)
            return false;
    }
    // A name listed for a port that cannot be opened (gone again, or held by another
    // program) is not the remote back: the wait goes on.
    std::shared_ptr<AbstractSerial> port = std::atomic_load(&mPort);
    if (!port)
        return false;
    port->open(portName);
    if (!port->isOpen())
        return false;
    LW_LOG_I("REMOTE PRO WAITING FOR PORT - PORT FOUND: " << portName);
    waitingForPort = false;
    percent = 100;
    sendUpdateCommand("pinfo", false, 100);
    return true;
}

// Ends a running update when the remote vanishes. It goes straight to clearState instead of
// endOfUpdateFailed, since commands queued now would have no remote to answer them.
void RemoteProUploader::abortOnDisconnect()
{
    // The restart after the install is expected; the port wait has its own end.
    if (waitingForPort)
        return;
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        if (mPhase == 0 || !mReportPending)
            return;
    }
    FinishCallback callback = clearState();
    // May be empty if the update ended on another thread between the check above and clearState.
    if (callback)
        callback(utils::updateFailedText("Error, remote is disconnected", ""), true);
}

// Brings the uploader back to idle and returns the callback instead of calling it, so that it runs
// without the mutex held. A second call finds mReportPending false and returns an empty callback,
// which keeps one update from being reported twice.
RemoteProUploader::FinishCallback RemoteProUploader::clearState()
{
    FinishCallback callback;
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        if (mReportPending)
            callback = std::move(mFinishCallback);
        mReportPending = false;
        mFinishCallback = nullptr;
        // From here on, answers to steps still in the queue no longer match and are dropped.
        ++mSession;
        mHexLines.clear();
        mFile.reset();
        mIndex = 0;
        mPhase = 0;
        mLibraryUse.reset();
    }
    percent = -1;
    waitingForPort = false;
    mQueue->disableListenLines();
    mQueue->mLocked = false;
    return callback;
}

// Reports the result once; an empty callback means that another path has already done so.
void RemoteProUploader::endOfUpdate(const std::string& message, const std::string& hint, bool failed)
{
    FinishCallback callback = clearState();
    if (!callback)
        return;
    if (failed)
        callback(utils::updateFailedText(message, hint), true);
    else
        callback(utils::updateSuccessText(message, hint), false);
}

// Failure outside the writing of the Nordic chip. Both commands are queued before the state is
// cleared and carry no callback, so they need no live session.
void RemoteProUploader::endOfUpdateFailed(const std::string& message, const std::string& hint)
{
    appendPlain("pulck", true);
    appendPlain("mecho 1", true);
    endOfUpdate(message, hint, true);
}

// Failure while the Nordic chip is in boot mode: "=r" goes out first, and the report waits for its
// answer, whether good or bad. "mecho 1" is not needed, as this phase never sends "mecho 0".
void RemoteProUploader::endOfUpdateNordicFailed(const std::string& message, const std::string& hint)
{
    unsigned session;
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        mFailMessage = message;
        mFailHint = hint;
        session = mSession;
    }
    RemoteCmd reset("=r");
    reset.setCallbackAlways([this, session](RemoteCmdList) {
        std::string failMessage, failHint;
        {
            std::lock_guard<std::mutex> lock(mStateMutex);
            // If the update has ended meanwhile, for example through abortOnDisconnect, the
            // failure was already reported there.
            if (session != mSession)
                return;
            failMessage = mFailMessage;
            failHint = mFailHint;
        }
        endOfUpdate(failMessage, failHint, true);
    });
    mQueue->append(reset);
    appendPlain("pulck", true);
}

// Logs the seconds since mTimerStart without resetting it. clearState leaves that time alone, so
// the call also works after endOfUpdate.
void RemoteProUploader::endDebugTimer(const std::string& label)
{
    Clock::time_point start;
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        start = mTimerStart;
    }
    LW_LOG_I(label << " time: " << std::chrono::duration<double>(Clock::now() - start).count());
}

} // namespace gm
