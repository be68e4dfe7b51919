#include "comm/RemoteUpdater.h"

#include <thread>
#include <utility>

#include "comm/AbstractSerial.h"
#include "comm/ZoFirmware.h"
#include "core/TextUtils.h"
#include "core/UpdateTexts.h"
#include "platform/Log.h"

namespace gm {

namespace {

constexpr int centred = 2;
constexpr int kindNewRemote = 1;

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool isPrintableAscii(const std::string& text)
{
    for (char c : text)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

} // namespace

RemoteUpdater::RemoteUpdater(std::shared_ptr<AbstractSerial> port, std::shared_ptr<RemoteCmdQueue> queue,
                             std::shared_ptr<FirmwareConfig> firmwareConfig, const std::string& masterUid,
                             std::function<void(std::string)> refreshSlaveFw, std::function<void()> setNotResponding)
    : callbackUpdateSlaveFw([this](RemoteCmdList reply) { updateSlaveFw(std::move(reply)); }),
      mPort(std::move(port)), mQueue(std::move(queue)), mFirmwareConfig(std::move(firmwareConfig)),
      mMasterUid(masterUid), mRefreshSlaveFw(std::move(refreshSlaveFw)),
      mSetNotResponding(std::move(setNotResponding))
{
}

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

    mQueue->mLocked = true;
    mQueue->clear();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mFinishCallback = std::move(callback);
        mRemoteLines = std::move(lines);
        mReportPending = true;
        if (mFirmwareConfig)
            mLibraryUse = std::make_unique<FirmwareConfig::Use>(mFirmwareConfig->holdUse());
    }
    progress = 0;
    // Set last: the serial thread starts on it and then finds the lines stored.
    if (!bootMode)
        mRebootRequested = true;
}

void RemoteUpdater::sendRebootRequest()
{
    std::shared_ptr<AbstractSerial> port = std::atomic_load(&mPort);
    if (port)
        port->write("rst2boot " + mMasterUid + "\n");
    if (mQueue->mFirmware && mQueue->mFirmware->kind == kindNewRemote) {
        sleepMs(100);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mPortWaitStart = clock();
        }
        waitingForPort = true;
        if (port)
            port->close();
    } else {
        bootWait = true;
    }
}

void RemoteUpdater::updateFwLoop()
{
    if (mRebootRequested.exchange(false)) {
        sendRebootRequest();
        return;
    }
    if (bootWait) {
        sleepMs(bootWaitMs);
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
    if (!hasLines) {
        if (mQueue->isEmpty())
            port->clearInput();
        return;
    }
    uploadLines();
}

void RemoteUpdater::uploadLines()
{
    std::shared_ptr<AbstractSerial> port = std::atomic_load(&mPort);
    std::vector<std::string> lines;
    std::string resultMessage;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        lines = mRemoteLines;
        resultMessage = mResultMessage;
    }
    LW_LOG_I("Clear buffer");
    std::string waiting;
    for (int i = 0; i < 65536 && port->available() != 0; ++i)
        waiting += port->read();
    if (!waiting.empty())
        LW_LOG_I(waiting);

    const size_t n = lines.size();
    LW_LOG_I("Lines size: " << n);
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
        const Clock::time_point deadline = Clock::now() + lineOkWait;
        bool ok = false;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            if (left.count() <= 0 || !port->waitReadable(left))
                break;
            const std::string reply = port->readLine();
            if (reply == "OK\r\n") {
                progress = int(float(i) * step);
                ok = true;
                break;
            }
            if (reply.empty()) {
                if (!port->isOpen())
                    break;
                continue;
            }
            ++nonOk;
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
        if (mReportPending)
            callback = mFinishCallback;
        mReportPending = false;
        mFinishCallback = nullptr;
    }
    progress = 100;
    sleepMs(100);
    const bool newRemote = mQueue->mFirmware && mQueue->mFirmware->kind == kindNewRemote;
    port->write(newRemote ? "r\n" : "=r\n");
    sleepMs(1);
    bootMode = false;
    std::string rest;
    for (int i = 0; i < 65536 && port->available() != 0; ++i)
        rest += port->read();
    if (!rest.empty())
        LW_LOG_I(rest);
    if (callback)
        callback(utils::updateSuccessText(resultMessage, "You can now unplug the ZO remote."), false);
    endUpdate(nonOk);
}

bool RemoteUpdater::report(const FormatedText& text, bool failed)
{
    FinishCallback callback;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mReportPending)
            return false;
        mReportPending = false;
        callback = std::move(mFinishCallback);
        mFinishCallback = nullptr;
    }
    if (callback)
        callback(text, failed);
    return true;
}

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

void RemoteUpdater::updateSlaveFw(RemoteCmdList) {}

void RemoteUpdater::abortOnDisconnect()
{
    // A new remote's port goes away on purpose while it reboots into its bootloader.
    if (waitingForPort)
        return;
    mRebootRequested = false;
    if (report(utils::updateFailedText("Error, remote is disconnected", ""), true))
        endUpdate(0);
}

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

} // namespace gm
