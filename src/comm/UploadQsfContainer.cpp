/*
 * Sends one show to one prop as text commands, phase by phase, and gathers the outcome. The show
 * is held as hex text; every command carries the same callback, which receives the reply, and the
 * running phase is kept so that a reply can be matched to its step. The logged phase numbers give
 * the order: init, data blocks, close, erase of the old show, bank list, memory. An error text set
 * on the way and the bank list read near the end together decide whether the upload counts as a
 * success.
 */
#include "comm/UploadQsfContainer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "comm/SlaveDevice.h"
#include "comm/ZoFirmware.h"
#include "core/StatusMessages.h"
#include "core/TextUtils.h"
#include "platform/Log.h"

namespace gm {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

const char* equalsLine = "=======================================================================";

void waitMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool startsWithAny(const std::string& text, const char* letters)
{
    return !text.empty() && std::string(letters).find(text[0]) != std::string::npos;
}

} // namespace

// The switch has no default, so a compiler that warns about unhandled enum values points out a
// phase added without a name.
std::string RemoteUploadContainer::phaseName(UploadPhase phase)
{
    switch (phase) {
    case UploadPhase::initUpload:
        return "Init Upload";
    case UploadPhase::uploadingData:
        return "Uploading Data";
    case UploadPhase::closeFile:
        return "Close File";
    case UploadPhase::checkFile:
        return "Check File";
    case UploadPhase::eraseShow:
        return "Erase Show";
    case UploadPhase::loadBanks:
        return "Load Banks";
    case UploadPhase::loadMemory:
        return "Load Memory";
    }
    return std::string();
}

// The block size is raised to at least 1: the statistics divide by it, and a size of 0 would yield
// only empty blocks, which end the upload.
RemoteUploadContainer::RemoteUploadContainer(std::shared_ptr<SlaveDevice> slave, std::shared_ptr<RemoteCmdQueue> queue,
                                             std::function<void(RemoteCmdList)> callback, int bank,
                                             std::string showStamp, std::string showName, std::string hexData,
                                             std::string modeLetter, int blockSize, std::function<double()> clock)
    : slave(std::move(slave)), showStamp(std::move(showStamp)), showName(std::move(showName)), bank(bank),
      modeLetter(std::move(modeLetter)), queue(std::move(queue)), callback(std::move(callback)),
      hexData(std::move(hexData)), blockSize(std::max(1, blockSize)), mClock(std::move(clock))
{
    // Two hex digits make one byte, so 2048 digits are 1024 bytes. The parameter of the same name
    // has been moved from by now, hence the explicit this.
    totalBytes = this->hexData.size() / 2;
    totalBytesText = std::to_string(totalBytes);
    statistics << "\n" << equalsLine << "\n" << std::string(24, ' ') << "UPLOAD QSF STATISTICS\n" << equalsLine << "\n";
}

std::string RemoteUploadContainer::getCommandTarget()
{
    return slave->getCommandTarget();
}

void RemoteUploadContainer::recordReply(const RemoteCmdList& reply)
{
    statistics << "Queue size: " << queue->size() << "\n";
    statistics << reply.mCommand << "\n";
    statistics << "Status: ";
    if (reply.mValid)
        statistics << " is Done  ";
    statistics << (reply.mOk ? " is OK  " : " is NOT OK  ");
    if (reply.mNoReply)
        statistics << " Not Responding ";
    statistics << "\n";
    for (const RemoteCmdLine& line : reply.mLines)
        statistics << line.mLine << "\n";
    statistics << "\n";
}

void RemoteUploadContainer::sendCommand(const std::string& text)
{
    // Kept as a member so that a repeat can queue the same text, callback and pause again.
    // Resetting the error count gives each new command its own allowance of repeats.
    pendingCommand = RemoteCmd(text);
    pendingCommand.setCallbackAlways(callback);
    if (queue->mFirmware && queue->mFirmware->kind == 0)
        pendingCommand.mPauseAfterWrite = 100;
    errorCount = 0;
    queue->append(pendingCommand);
}

bool RemoteUploadContainer::sendCommandAgain()
{
    ++errorCount;
    LW_LOG_I("UPLOAD PHASE - SEND COMMAND AGAIN - errorCount: " << errorCount);
    // Counted before the comparison: with a limit of 3, two calls queue the command again and the
    // third returns false without sending.
    if (errorCount >= maxErrors)
        return false;
    queue->append(pendingCommand);
    return true;
}

void RemoteUploadContainer::sendInitCommand()
{
    // The end-of-data and total times are measured from here.
    startTime = now();
    LW_LOG_I("UPLOAD PHASE - 1 - InitUpload");
    phase = UploadPhase::initUpload;
    // Banks count from 0 in the code and from 1 in the command, so bank 0 goes out as "b1". The
    // size is in bytes, not hex digits.
    sendCommand("hswr " + getCommandTarget() + "," + showStamp + "," + modeLetter + ",b" + std::to_string(bank + 1) +
                "," + totalBytesText + "," + showName);
}

std::string RemoteUploadContainer::getBlockOfData(int offset) const
{
    if (offset < 0)
        return std::string();
    // Offsets are in bytes, the text in digits: offset 1024 with a block size of 512 starts at
    // digit 2048 and takes 1024 digits. The 64-bit type keeps the doubling from overflowing, and
    // substr shortens the last block.
    const uint64_t from = 2 * uint64_t(offset);
    if (from >= hexData.size())
        return std::string();
    return hexData.substr(size_t(from), size_t(2 * uint64_t(blockSize)));
}

void RemoteUploadContainer::sendHexBlock(int offset)
{
    // A new data request starts the file checks afresh, so only checks without a block between
    // them add up to the limit.
    checkCount = 0;
    phase = UploadPhase::uploadingData;
    const std::string block = getBlockOfData(offset);
    if (!block.empty()) {
        sendCommand("hswr " + getCommandTarget() + ",o" + std::to_string(offset) + "," + block);
    } else {
        // No data at this offset means that the end is reached, or that the offset is unusable, so
        // the file is closed.
        forceCloseFile();
    }
    // An offset behind the end would give more than 100.
    int progress = 0;
    // Offset 512 in a text of 2048 digits gives 1024 * 100 / 2048, which is 50 percent.
    if (!hexData.empty())
        progress = int(float(2 * int64_t(std::max(offset, 0))) * (100.0f / float(hexData.size())));
    progress = std::clamp(progress, 0, 100);
    Lock lock(slave->mZoFirmware->infoMutex);
    slave->mProgress = progress;
}

void RemoteUploadContainer::forceCloseFile()
{
    LW_LOG_I("UPLOAD PHASE - 3 - CloseFile");
    phase = UploadPhase::closeFile;
    waitMs(100);
    sendCommand("hswr " + getCommandTarget() + ",h");
    // Taken after the 100 ms wait above, so the reported time includes it.
    dataEndTime = now() - startTime;
}

void RemoteUploadContainer::checkFile()
{
    if (checkCount < maxChecks) {
        LW_LOG_I("UPLOAD PHASE - ERROR - CheckFile");
        ++checkCount;
        phase = UploadPhase::checkFile;
        sendCommand("hswr " + getCommandTarget() + ",s");
        return;
    }
    // Once this text is set the upload cannot count as a success, whatever the bank list shows
    // later.
    errorText = "ERROR: Uploading show interrupted";
    forceCloseFile();
}

// Goes by the bank table as last read, not by a fresh question to the prop. Ask this before
// erasing, since the erase command needs a key to name the old show.
bool RemoteUploadContainer::needEraseBank()
{
    std::string key;
    {
        Lock lock(slave->mZoFirmware->infoMutex);
        key = slave->mMainVariables->banks[size_t(bank)].key;
    }
    LW_LOG_I("UPLOAD PHASE - Need erase bank? - uid: " << key);
    return !key.empty();
}

void RemoteUploadContainer::sendEraseOldShow()
{
    std::string key;
    {
        // The key is copied out so that the lock is not held while the command is queued.
        Lock lock(slave->mZoFirmware->infoMutex);
        key = slave->mMainVariables->banks[size_t(bank)].key;
    }
    LW_LOG_I("UPLOAD PHASE - 4 - EraseOldShow - uid: " << key);
    phase = UploadPhase::eraseShow;
    sendCommand("dcmd " + getCommandTarget() + ",fd " + key);
}

void RemoteUploadContainer::sendLoadBanks()
{
    LW_LOG_I("UPLOAD PHASE - 5- LoadBanks");
    phase = UploadPhase::loadBanks;
    sendCommand("dcmd " + getCommandTarget() + ",sd");
}

void RemoteUploadContainer::handleBanksReply(RemoteCmdList& reply)
{
    {
        Lock lock(slave->mZoFirmware->infoMutex);
        // After an error only the message is set. Otherwise the expected bank and name are stored
        // before the list is parsed, so that they are in place when it is taken in.
        if (!errorText.empty()) {
            slave->mMessage = {errorText, false};
        } else {
            slave->mUploadCheckBank = bank;
            slave->mUploadCheckName = SlaveDevice::listedBankName(showName);
            slave->mUploadFailText = "Sequence \"" + showName + "\" not uploaded to bank: " + std::to_string(bank + 1);
        }
    }
    // Without a good reply the table may still show the banks from before the upload, so success
    // is then ruled out.
    banksListed = reply.mOk;
    slave->parseBanks(reply, SlaveDevice::BankList::current);
}

void RemoteUploadContainer::sendLoadMemory()
{
    LW_LOG_I("UPLOAD PHASE - 6- LoadMemory");
    phase = UploadPhase::loadMemory;
    // An empty model code matches no letter and takes the second form.
    const bool zo1 = startsWithAny(slave->getModelCode(), "LPVX");
    sendCommand("dcmd " + getCommandTarget() + (zo1 ? ",fsi" : ",fse"));
}

void RemoteUploadContainer::handleMemoryReply(RemoteCmdList& reply)
{
    const int freeMemory = utils::safeStoi(reply.getLine("DCR").mRest, -1);
    Lock lock(slave->mZoFirmware->infoMutex);
    ZoMainVariables& v = *slave->mMainVariables;
    v.memoryFree = freeMemory;
    // With either figure unknown the previous remainder stays. Otherwise a total of 1000, 600 free
    // and 300 in named banks leave 100 for other use.
    if (v.memoryTotal >= 0 && freeMemory >= 0) {
        int used = 0;
        for (const ZoBank& b : v.banks)
            if (!b.name.empty())
                used += b.size;
        v.memoryOther = v.memoryTotal - freeMemory - used;
    }
}

void RemoteUploadContainer::recordRequestedOffset(int offset)
{
    // Three requests in a row for one offset count as two repeats. A different offset ends the
    // run, but the total and the longest run stay.
    if (offset == lastOffset) {
        ++repeatCount;
        ++repeatRun;
        maxRepeatRun = std::max(maxRepeatRun, repeatRun);
    } else {
        repeatRun = 0;
    }
    lastOffset = offset;
}

bool RemoteUploadContainer::countOffsetRequest(int offset)
{
    // Counts every request for an offset, also with others in between. With a limit of 3, the
    // fourth returns true.
    return ++mOffsetRequests[offset] > maxOffsetRequests;
}

void RemoteUploadContainer::setSlaveMessage(const std::string& text)
{
    Lock lock(slave->mZoFirmware->infoMutex);
    slave->mMessage = {text, false};
}

bool RemoteUploadContainer::succeeded()
{
    if (!errorText.empty() || !banksListed)
        return false;
    // Stored means listed under the name sent: a bank may still hold the show it had before.
    const std::string expected = SlaveDevice::listedBankName(showName);
    Lock lock(slave->mZoFirmware->infoMutex);
    // An empty expected name is refused, because it would match an empty bank.
    return !expected.empty() && slave->mMainVariables->banks[size_t(bank)].name == expected;
}

// Call it after the bank reply has been handled, since the verdict rests on the table and flag set
// there.
bool RemoteUploadContainer::writeStatistics()
{
    totalTime = now() - startTime;
    // Rounded up for a partly filled last block: 1000 bytes in blocks of 512 make 2.
    const float blocks = std::ceil(float(totalBytes) / float(blockSize));
    statistics << "\t Size:\n";
    statistics << "\t\t Total: " << totalBytes << " byte\n";
    statistics << "\t\t Block size: " << blockSize << " byte\n";
    statistics << "\t\t Num. of blocks: " << blocks << "\n";
    statistics << "\n";
    statistics << "\t Repeats & errors:\n";
    statistics << "\t\t Num. of repats: " << repeatCount << "\n";
    statistics << "\t\t Max repeats of same block: " << maxRepeatRun << "\n";
    statistics << "\t\t Check file calls: " << checkFileCalls << "\n";
    statistics << "\n";
    statistics << "\t Time: \n";
    statistics << "\t\t Create file time: " << createFileTime << " sec\n";
    statistics << "\t\t End of uploading data: " << dataEndTime << " sec\n";
    statistics << "\t\t Total time: " << totalTime << " sec\n";
    statistics << "\n\n";
    statistics << "============================END=OF=STATISTICS==========================\n";

    const bool success = succeeded();
    if (success) {
        std::ostringstream text;
        // Rounds to hundredths: 12.3456 is shown as 12.35.
        text << "Upload finished " << std::round(totalTime * 100.0) / 100.0 << " sec";
        postStatusMessage(text.str(), false);
    } else {
        // The failure the slave's row shows, so that the status bar does not call it finished.
        std::string failure;
        {
            Lock lock(slave->mZoFirmware->infoMutex);
            failure = slave->mMessage.text;
        }
        // The slave's own message comes first, then the error text, then a general one, so the
        // status bar is never given an empty failure.
        if (failure.empty())
            failure = errorText.empty() ? "ERROR: Uploading show interrupted" : errorText;
        postStatusMessage(failure, false);
    }
    LW_LOG_I(statistics.str());
    return success;
}

} // namespace gm
