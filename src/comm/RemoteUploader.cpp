#include "comm/RemoteUploader.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <sstream>
#include <thread>

#include "comm/AbstractSerial.h"
#include "comm/RemoteDevice.h"
#include "comm/ShowNames.h"
#include "comm/SlaveDevice.h"
#include "comm/SlaveList.h"
#include "comm/ZoFirmware.h"
#include "core/StatusMessages.h"
#include "formats/ShowStamp.h"
#include "model/DataCache.h"
#include "platform/App.h"
#include "platform/Log.h"

namespace gm {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

bool startsWithAny(const std::string& text, const char* letters)
{
    return !text.empty() && std::string(letters).find(text[0]) != std::string::npos;
}

// A value that reads as a number; "HFT>S:1000" has no "R", and R:0 must not stand in for it.
bool hasNumber(const RemoteCmdLine& line, const std::string& key)
{
    return line.getIntValue(key, INT_MIN) != INT_MIN || line.getIntValue(key, INT_MAX) != INT_MAX;
}

std::string notUploadedText(const std::string& name, int bank)
{
    return "Sequence \"" + name + "\" not uploaded to bank: " + std::to_string(bank + 1);
}

// The prop as the upload rows name it; one that has told no name by its command target.
std::string propName(SlaveDevice& slave)
{
    const std::string name = slave.getName();
    return name == "N/A" ? slave.getCommandTarget() : name;
}

const std::string stoppedAnsweringCause = "the remote stopped answering";

std::string unfinishedText(int bank, SlaveDevice& slave, const std::string& cause)
{
    return "Upload to Bank " + std::to_string(bank + 1) + " of " + propName(slave) + " did not finish: " + cause;
}

} // namespace

RemoteUploader::RemoteUploader(std::shared_ptr<RemoteCmdQueue> queue, std::shared_ptr<SlaveList> slaveList)
    : callbackUploading([this](RemoteCmdList reply) { handleUploadReply(std::move(reply)); }), queue(std::move(queue)),
      slaves(std::move(slaveList)), clock([] { return platform::App::getElapsedSeconds(); })
{
}

int RemoteUploader::blockSizeFor(int kind, int remoteDate)
{
    if (remoteDate > dateLargeBlocks)
        return kind == RemoteDevice::KIND_NEW ? 384 : 480;
    return 128;
}

std::string RemoteUploader::toHex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        text += digits[b >> 4];
        text += digits[b & 0x0f];
    }
    return text;
}

void RemoteUploader::setSlaveMessage(const SlaveDeviceRef& slave, const std::string& text)
{
    Lock lock(slave->mZoFirmware->infoMutex);
    slave->mMessage = {text, false};
}

void RemoteUploader::setNotAnswering(const SlaveDeviceRef& slave, bool notAnswering)
{
    Lock lock(slave->mZoFirmware->infoMutex);
    if (slave->mNotAnswering != notAnswering)
        LW_LOG_I("Radio upload: " << slave->getCommandTarget() << (notAnswering ? " not answering" : " answers again"));
    slave->mNotAnswering = notAnswering;
}

void RemoteUploader::setUploadFlags(bool on)
{
    if (std::shared_ptr<AbstractSerial> port = std::atomic_load(&queue->mSerial))
        port->mBusy = on;
    uploading = on;
    queue->mLocked = on;
}

// Entry points.

void RemoteUploader::uploadQsfSequence(SlaveDeviceRef slave, int bank, std::shared_ptr<DataCache> data)
{
    LW_LOG_I("RemoteUploader UPLOAD QSF");
    if (!slave)
        return;
    {
        Lock lock(slave->mZoFirmware->infoMutex);
        slave->mWaitingForUpload = false;
    }
    if (unsigned(bank) > 3 || !data || data->isEmpty())
        return;
    this->bank = bank;
    if (slave->hasOlderFirmware()) {
        legacyUploadQsf(bank, data, slave);
        return;
    }
    const int size = int(12 * data->getQsfData().commands.size());
    if (!slave->getMainVariables().isSpaceAvailable(size, -1)) {
        setSlaveMessage(slave, "Sequence is too large for upload to Bank " + std::to_string(bank + 1));
        return;
    }
    {
        Lock lock(slave->mZoFirmware->infoMutex);
        slave->mUploadSize = size;
    }
    prepareUploadQsf(bank, data, slave);
}

void RemoteUploader::uploadKpoiSequence(SlaveDeviceRef slave, int bank, const std::string& name,
                                        std::shared_ptr<DataCache> data)
{
    LW_LOG_I("RemoteUploader UPLOAD KPOI");
    if (!slave)
        return;
    {
        Lock lock(slave->mZoFirmware->infoMutex);
        slave->mWaitingForUpload = false;
    }
    const int size = data ? data->getBinarySize() : 0;
    if (!slave->getMainVariables().isSpaceAvailable(size, -1)) {
        setSlaveMessage(slave, "Sequence is too large for upload to Bank " + std::to_string(bank + 1));
        return;
    }
    if (unsigned(bank) > 3 || !data || data->isEmpty())
        return;
    {
        Lock lock(slave->mZoFirmware->infoMutex);
        slave->mUploadSize = size;
    }
    this->bank = bank;
    if (!startsWithAny(slave->getModelCode(), "F")) {
        LW_LOG_I("Error, this device not support KPOI data!");
        setSlaveMessage(slave, "ERROR: This device does not support Kpoi data");
        return;
    }
    prepareUploadKpoi(bank, slaveShowName(name), data, slave);
}

void RemoteUploader::startUpload(const SlaveDeviceRef& slave)
{
    setUploadFlags(true);
    {
        Lock lock(slave->mZoFirmware->infoMutex);
        slave->mUploading = true;
        slave->mUploadStartedAt = platform::App::getElapsedSeconds();
        slave->mNotAnswering = false;
        slave->mMessage = {};
    }
    queue->clear();
}

void RemoteUploader::startContainer(const SlaveDeviceRef& slave, int bank, const std::string& stamp,
                                    const std::string& name, std::string hexData, const std::string& mode)
{
    Lock lock(mMutex);
    startUpload(slave);
    mLegacySlave.reset();
    lastActionTime = now();
    const int size = blockSizeFor(queue->mFirmware ? int(queue->mFirmware->kind) : 0,
                                  queue->mFirmware ? int(queue->mFirmware->firmwareDate) : -1);
    container = std::make_shared<RemoteUploadContainer>(slave, queue, callbackUploading, bank, stamp,
                                                        name, std::move(hexData), mode, size, clock);
    mContainerActive = true;
    container->sendInitCommand();
}

void RemoteUploader::prepareUploadQsf(int bank, std::shared_ptr<DataCache> data, SlaveDeviceRef slave)
{
    LW_LOG_I("Prepare UPLOAD QSF");
    if (!startsWithAny(slave->getModelCode(), "LPX")) {
        LW_LOG_I("Error, this device not support QSF!");
        setSlaveMessage(slave, "ERROR: This device does not support QSF");
        return;
    }
    QsfCommandList show = data->getQsfData();
    // The name record holds the name sent and listed; a name the slave takes as it is leaves
    // the show as compiled.
    const std::string name = slaveShowName(show.name);
    if (QsfCommandList::packShowName(name) != QsfCommandList::packShowName(show.name))
        show.rename(name);
    startContainer(slave, bank, utils::showStampText(utils::kShowStampQsfUpload), name, show.toHex(), "i");
}

void RemoteUploader::prepareUploadKpoi(int bank, const std::string& name, std::shared_ptr<DataCache> data,
                                       SlaveDeviceRef slave)
{
    LW_LOG_I("Prepare UPLOAD KPOI");
    const std::string image = data->getBinary();
    // The image begins with its stamp, read back to front.
    std::string stampBytes;
    for (int i = 3; i >= 0; --i)
        stampBytes += size_t(i) < image.size() ? image[size_t(i)] : '\0';
    startContainer(slave, bank, toHex(stampBytes), name, toHex(image), "e");
}

// The older form.

void RemoteUploader::legacyUploadQsf(int bank, std::shared_ptr<DataCache> data, SlaveDeviceRef slave)
{
    LW_LOG_I("Legacy UPLOAD QSF");
    QsfCommandList show = data->getQsfData();
    // The slave lists the name its name record holds; a name it can list leaves the show as
    // compiled.
    const std::string name = legacySlaveShowName(show.name);
    if (QsfCommandList::packShowName(name) != QsfCommandList::packShowName(show.name))
        show.rename(name);
    const std::string target = slave->getCommandTarget();
    const std::string b = std::to_string(bank);
    const std::string followUp = "loprc " + target;
    const unsigned long blocks = show.getBlockCount();

    // Weakly: the slave holds the queue, and the queue these records.
    std::weak_ptr<SlaveDevice> weakSlave = slave;
    auto guard = [this, weakSlave, bank, name](std::shared_ptr<int> error1Count, bool last) {
        return [this, weakSlave, bank, name, error1Count, last](RemoteCmdList reply) {
            if (SlaveDeviceRef target = weakSlave.lock())
                legacyReply(reply, target, bank, name, error1Count, last);
        };
    };

    std::vector<RemoteCmd> commands;
    RemoteCmd on("ldson " + target);
    on.setDoneCallback(slave->callbackInitUpload);
    on.setCallbackAlways(guard(nullptr, false));
    commands.push_back(on);

    RemoteCmd clear("ldsclear " + target + "," + b);
    clear.mFollowUp = followUp;
    clear.setCallbackAlways(guard(nullptr, false));
    commands.push_back(clear);

    for (unsigned long i = 0; i < blocks; ++i) {
        RemoteCmd write("ldswrite " + target + "," + show.getBlockText(i, bank));
        write.mFollowUp = followUp;
        write.mRetryOnError1 = true;
        write.mPauseAfterReply = 10;
        write.setProgressCallback(slave->callbackProgress, int(float(i) * (100.0f / float(blocks))));
        write.setCallbackAlways(guard(std::make_shared<int>(0), false));
        commands.push_back(write);
    }

    RemoteCmd update("ldsupdate " + target + "," + b + ",-1");
    update.mFollowUp = followUp;
    update.setCallbackAlways(guard(nullptr, false));
    commands.push_back(update);

    RemoteCmd off("ldsoff " + target);
    off.mFollowUp = followUp;
    off.setProgressCallback(slave->callbackProgress, 100);
    off.setCallbackAlways(guard(nullptr, false));
    commands.push_back(off);

    RemoteCmd list("slist " + target);
    list.setReplyTextCallback(slave->callbackLegacyEndUpload, bank, name);
    list.mReleaseBusy = true;
    list.setCallbackAlways(guard(nullptr, true));
    commands.push_back(list);

    Lock lock(mMutex);
    startUpload(slave);
    mContainerActive = false;
    mLegacySlave = slave;
    queue->addAll(commands);
}

void RemoteUploader::legacyReply(const RemoteCmdList& reply, const SlaveDeviceRef& slave, int bank,
                                 const std::string& name, const std::shared_ptr<int>& error1Count, bool last)
{
    Lock lock(mMutex);
    if (mLegacySlave != slave)
        return;
    if (!reply.mValid) {
        LW_LOG_I("Legacy upload: " << AbstractSerial::excerpt(reply.mCommand) << " not answered");
        endLegacyFailed(slave, bank, name, stoppedAnsweringCause);
        return;
    }
    // The remote's serial loop gives such a record up after its retries; the rest of the show
    // must not go out without it.
    if (error1Count && reply.mError == "Error 1" && ++*error1Count > RemoteDevice::maxError1Retries) {
        LW_LOG_I("Legacy upload: " << AbstractSerial::excerpt(reply.mCommand) << " refused with Error 1 too often");
        endLegacyFailed(slave, bank, name, "the remote refused it: Error 1");
        return;
    }
    if (!last)
        return;
    mLegacySlave.reset();
    if (!reply.mOk) {
        endLegacyFailed(slave, bank, name, "the remote refused it: " + (reply.mError.empty() ? "no OK" : reply.mError));
        return;
    }
    std::string message;
    {
        Lock info(slave->mZoFirmware->infoMutex);
        message = slave->mMessage.text;
    }
    LW_LOG_I("End of upload");
    if (!message.empty())
        postStatusMessage(message, false);
}

void RemoteUploader::endLegacyFailed(const SlaveDeviceRef& slave, int bank, const std::string& name,
                                     const std::string& cause)
{
    queue->clear();
    // The prop and the cause, as the container's uploads tell them; the show's name for the log.
    const std::string text = unfinishedText(bank, *slave, cause);
    LW_LOG_I(notUploadedText(name, bank) << ": " << cause);
    {
        Lock info(slave->mZoFirmware->infoMutex);
        slave->mMessage = {text, false};
        slave->mBusy = false;
        slave->mUploading = false;
        slave->mProgress = -1;
        slave->mUploadCheckBank = -1;
        slave->mUploadCheckName.clear();
        slave->mUploadFailText.clear();
    }
    mLegacySlave.reset();
    LW_LOG_I("End of upload");
    postStatusMessage(text, false);
    setUploadFlags(false);
}

// The phase machine.

void RemoteUploader::handleUploadReply(RemoteCmdList reply)
{
    Lock lock(mMutex);
    if (!mContainerActive || !container)
        return;
    handleReplyLocked(reply);
}

void RemoteUploader::handleReplyLocked(RemoteCmdList& reply)
{
    RemoteUploadContainer& c = *container;
    c.recordReply(reply);
    // An answer to a command sent before the current one (its resend by the watchdog, or a
    // close the watchdog forced meanwhile) must not move the machine a second time.
    const std::string& pending = c.pendingCommand.mCommand;
    if (reply.mCommand != pending && (reply.mCommand.empty() || pending.find(reply.mCommand) == std::string::npos)) {
        LW_LOG_I("UPLOAD PHASE - late reply ignored: " << AbstractSerial::excerpt(reply.mCommand.substr(0, 40)));
        return;
    }
    // Only an answer is progress: a remote that stopped answering has each command's window end
    // without one, and the watchdog tells the user so.
    if (reply.mValid)
        lastActionTime = now();
    // Set before the retry below goes out, so the row tells of it while the retry waits.
    setNotAnswering(c.slave, !reply.mValid);
    const bool ok = reply.mOk;
    const RemoteCmdLine hft = reply.getLine("HFT");
    const int64_t total = int64_t(c.totalBytes);
    // The slave asks for an offset: clamped to the data, and given up when it keeps asking.
    auto resumeAt = [&](int offset, bool fromCheck) {
        offset = int(std::min<int64_t>(offset, total));
        if (c.countOffsetRequest(offset)) {
            LW_LOG_I("UPLOAD PHASE - offset " << offset << " asked for too often");
            c.errorText = "ERROR: Uploading show interrupted";
            c.forceCloseFile();
            return;
        }
        c.sendHexBlock(offset);
        if (fromCheck)
            ++c.checkFileCalls;
        else
            c.recordRequestedOffset(offset);
    };

    switch (c.phase.load()) {
    case RemoteUploadContainer::UploadPhase::initUpload:
        if (ok) {
            c.sendHexBlock(0);
            c.createFileTime = now() - c.startTime;
        } else if (!c.sendCommandAgain()) {
            c.errorText = "ERROR: Can't write data";
            c.sendLoadBanks();
        }
        break;
    case RemoteUploadContainer::UploadPhase::uploadingData:
        // Without an offset the slave has not said where it stands: asked again by a check.
        if (!ok || !hasNumber(hft, "R") || hft.getIntValue("R", 0) < 0)
            c.checkFile();
        else
            resumeAt(hft.getIntValue("R", 0), false);
        break;
    case RemoteUploadContainer::UploadPhase::closeFile:
        if (ok) {
            if (queue->mFirmware && queue->mFirmware->kind == RemoteDevice::KIND_PRO)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (c.needEraseBank())
                c.sendEraseOldShow();
            else
                c.sendLoadBanks();
        } else if (!c.sendCommandAgain()) {
            c.errorText = "ERROR: Can't map bank";
            c.sendLoadBanks();
        }
        break;
    case RemoteUploadContainer::UploadPhase::checkFile:
        if (!ok) {
            c.checkFile();
        } else if (uint64_t(int64_t(hft.getIntValue("S", 0))) < c.totalBytes) {
            c.forceCloseFile();
            c.errorText = "ERROR: Bad memory allocation";
        } else if (hasNumber(hft, "R") && hft.getIntValue("R", 0) >= 0) {
            resumeAt(hft.getIntValue("R", 0), true);
        } else {
            c.checkFile();
        }
        break;
    case RemoteUploadContainer::UploadPhase::eraseShow:
        if (ok || !c.sendCommandAgain())
            c.sendLoadBanks();
        break;
    case RemoteUploadContainer::UploadPhase::loadBanks:
        if (ok) {
            c.handleBanksReply(reply);
            c.sendLoadMemory();
        } else if (!c.sendCommandAgain()) {
            c.setSlaveMessage("ERROR: Can't load banks");
            quitUploading();
        }
        break;
    case RemoteUploadContainer::UploadPhase::loadMemory:
        if (ok) {
            c.handleMemoryReply(reply);
            quitUploading();
        } else if (!c.sendCommandAgain()) {
            c.setSlaveMessage("ERROR: Can't load memory size");
            quitUploading();
        }
        break;
    }
}

void RemoteUploader::quitUploading()
{
    Lock lock(mMutex);
    if (!container)
        return;
    {
        Lock info(container->slave->mZoFirmware->infoMutex);
        container->slave->mBusy = false;
        container->slave->mUploading = false;
        container->slave->mNotAnswering = false;
        container->slave->mProgress = -1;
    }
    mContainerActive = false;
    LW_LOG_I("End of upload");
    // The end is told before the flags fall, so that whoever sees them down sees the outcome.
    container->writeStatistics();
    setUploadFlags(false);
}

// The watchdog.

void RemoteUploader::update()
{
    if (!uploading || !(now() - lastActionTime > watchdogIdleSeconds))
        return;
    // Held by the reply handler, which may wait 100 ms before a close: that is progress, and
    // the frame does not wait for it.
    std::unique_lock<std::recursive_mutex> lock(mMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    // The older form has no container of its own; its own replies end it.
    if (!mContainerActive || !container)
        return;
    const double idle = now() - lastActionTime;
    if (!(idle > watchdogIdleSeconds))
        return;
    RemoteUploadContainer& c = *container;
    const RemoteUploadContainer::UploadPhase phase = c.phase;
    std::string phaseText = " Upload phase: " + RemoteUploadContainer::phaseName(phase);
    std::ostringstream idleStream;
    idleStream << " idle time: " << idle;
    const std::string idleText = idleStream.str();
    switch (phase) {
    case RemoteUploadContainer::UploadPhase::initUpload:
        c.statistics << "\n" << "WATCHDOG try send command again " << phaseText << idleText << "\n";
        LW_LOG_I("WATCHDOG try send command again " << phaseText << idleText);
        lastActionTime = now();
        // Before the resend goes out; an interruption below ends it with the upload.
        setNotAnswering(c.slave, true);
        if (c.sendCommandAgain())
            return;
        break;
    case RemoteUploadContainer::UploadPhase::uploadingData:
    case RemoteUploadContainer::UploadPhase::checkFile:
        c.statistics << "\n" << "WATCHDOG try close file " << phaseText << idleText << "\n";
        LW_LOG_I("WATCHDOG try close file " << phaseText << idleText);
        lastActionTime = now();
        c.errorText = "WATCHDOG: Uploading show interrupted";
        setNotAnswering(c.slave, true);
        c.forceCloseFile();
        return;
    default:
        break;
    }
    // Nothing came back within the watchdog's time: the user learns that the remote stopped
    // answering and whose upload did not finish; the phase stays in the log and the statistics.
    // Once the whole show went out and the close was sent, the prop may have filed it: that is
    // not known until its banks are read again, which the remote's next answer brings.
    const bool closedWhole = c.errorText.empty() && phase != RemoteUploadContainer::UploadPhase::initUpload;
    // (The data and check phases were ended above by a forced close, which sets the error.)
    const std::string text = closedWhole ? "Upload to Bank " + std::to_string(c.bank + 1) + " of " +
                                               propName(*c.slave) +
                                               ": not known whether it was stored, the remote stopped answering; "
                                               "its banks are read again when it answers"
                                         : unfinishedText(c.bank, *c.slave, stoppedAnsweringCause);
    c.errorText = text;
    c.setSlaveMessage(text);
    if (closedWhole) {
        Lock info(c.slave->mZoFirmware->infoMutex);
        c.slave->mUploadCheckBank = c.bank;
        c.slave->mUploadCheckName = SlaveDevice::listedBankName(c.showName);
        c.slave->mUploadFailText = unfinishedText(c.bank, *c.slave, "the prop does not list the show");
        c.slave->mUploadStoredText = "Upload to Bank " + std::to_string(c.bank + 1) + " of " + propName(*c.slave) +
                                     " finished: the prop lists the show";
        c.slave->mBanksLoaded = false;
    }
    c.statistics << "\n" << "WATCHDOG quit uploading " << phaseText << idleText << "\n";
    LW_LOG_I("WATCHDOG quit uploading " << phaseText << idleText);
    quitUploading();
    if (closedWhole)
        c.slave->loadBanks();
}

void RemoteUploader::abortOnDisconnect()
{
    Lock lock(mMutex);
    if (!uploading)
        return;
    const std::string text = "ERROR: Remote disconnected";
    LW_LOG_I("Upload ended, the remote is gone");
    if (mContainerActive && container) {
        container->errorText = text;
        container->setSlaveMessage(text);
        quitUploading();
        return;
    }
    queue->clear();
    if (SlaveDeviceRef slave = mLegacySlave) {
        {
            Lock info(slave->mZoFirmware->infoMutex);
            slave->mMessage = {text, false};
            slave->mBusy = false;
            slave->mUploading = false;
            slave->mProgress = -1;
        }
        mLegacySlave.reset();
        postStatusMessage(text, false);
    }
    setUploadFlags(false);
}

// Bank erase.

void RemoteUploader::eraseBank(unsigned bank)
{
    if (bank > 3)
        return;
    const std::vector<SlaveDeviceRef> targets = slaves->getSelectedSlaves();
    // The queue would drop the commands and leave the rows waiting; the rows say why instead.
    if (uploading && queue->mLocked) {
        LW_LOG_I("Remote busy with an upload, bank erase refused");
        for (const SlaveDeviceRef& slave : targets)
            setSlaveMessage(slave, "Remote is busy with an upload, erase not sent");
        return;
    }
    const std::string b = std::to_string(bank);
    for (const SlaveDeviceRef& slave : targets) {
        std::string key;
        {
            Lock info(slave->mZoFirmware->infoMutex);
            slave->mBusy = true;
            key = slave->mMainVariables->banks[bank].key;
        }
        const std::string target = slave->getCommandTarget();
        if (slave->hasOlderFirmware()) {
            queue->addCommand("ldson " + target);
            queue->addWithFollowUp("ldsclear " + target + "," + b, "loprc " + target);
            queue->addCommand("ldsoff " + target);
            RemoteCmd list("slist " + target);
            list.setReplyIndexCallback(slave->callbackAfterErasing, int(bank));
            queue->add(list);
        } else {
            queue->addCommand("dcmd " + target + ",sm " + std::to_string(bank + 1) + " 0");
            queue->addCommand("dcmd " + target + ",fd " + key);
            RemoteCmd list("dcmd " + target + ",sd");
            list.setReplyIndexCallback(slave->callbackAfterErasing, int(bank));
            queue->add(list);
        }
    }
}

} // namespace gm
