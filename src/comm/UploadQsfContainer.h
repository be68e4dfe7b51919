#pragma once
// One radio upload of a show to one slave in the "hswr" form: the commands it puts into the
// remote's queue, one at a time, the counters of repeats and checks, and the statistics text
// logged at its end. Which command comes next is the uploader's decision (RemoteUploader);
// the container only makes the commands and keeps the record.
//
// Not locked itself: the uploader holds its own mutex around every call, from the serial
// thread (replies) and from the main thread (watchdog).
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "comm/RemoteCmdLine.h"

namespace gm {

class SlaveDevice;

class RemoteUploadContainer {
public:
    enum class UploadPhase {
        initUpload = 0,
        uploadingData = 1,
        closeFile = 2,
        checkFile = 3,
        eraseShow = 5,
        loadBanks = 7,
        loadMemory = 8,
    };
    static std::string phaseName(UploadPhase phase);

    RemoteUploadContainer(std::shared_ptr<SlaveDevice> slave, std::shared_ptr<RemoteCmdQueue> queue,
                          std::function<void(RemoteCmdList)> callback, int bank, std::string showStamp,
                          std::string showName, std::string hexData, std::string modeLetter, int blockSize,
                          std::function<double()> clock);

    // The reply's record in the statistics: queue size, command, status, lines.
    void recordReply(const RemoteCmdList& reply);
    void sendCommand(const std::string& text);
    // False once the pending command has failed maxErrors times.
    bool sendCommandAgain();
    void sendInitCommand();
    std::string getBlockOfData(int offset) const;
    void sendHexBlock(int offset);
    void forceCloseFile();
    void checkFile();
    bool needEraseBank();
    void sendEraseOldShow();
    void sendLoadBanks();
    void handleBanksReply(RemoteCmdList& reply);
    void sendLoadMemory();
    void handleMemoryReply(RemoteCmdList& reply);
    void recordRequestedOffset(int offset);
    // Counts every offset the slave asks for; true once one was asked for more than
    // maxOffsetRequests times, a slave going round in circles.
    bool countOffsetRequest(int offset);
    void setSlaveMessage(const std::string& text);
    // The summary and the end messages; true when the bank list showed the show in its bank.
    bool writeStatistics();
    // The bank list after the upload gave the target bank the name sent, and nothing failed.
    bool succeeded();

    std::string getCommandTarget();

    std::ostringstream statistics;
    double startTime = 0;
    double createFileTime = 0;
    double dataEndTime = 0;
    double totalTime = 0;
    int lastOffset = -1;
    int repeatCount = 0;
    int repeatRun = 0;
    int maxRepeatRun = 0;
    int checkFileCalls = 0;
    std::atomic<UploadPhase> phase{UploadPhase::initUpload};
    std::shared_ptr<SlaveDevice> slave;
    uint64_t totalBytes = 0;
    RemoteCmd pendingCommand{""};
    std::string showStamp;
    std::string showName;
    int bank = 0;
    std::string totalBytesText;
    std::string errorText;
    std::string modeLetter;
    std::shared_ptr<RemoteCmdQueue> queue;
    std::function<void(RemoteCmdList)> callback;
    std::string hexData;
    int blockSize = 128;
    int maxErrors = 10;
    int errorCount = 0;
    int maxChecks = 10;
    int checkCount = 0;

    // How often one offset may be asked for before the upload is given up.
    static constexpr int maxOffsetRequests = 10;
    // The bank list after the upload was answered OK.
    bool banksListed = false;

private:
    double now() const { return mClock(); }
    std::function<double()> mClock;
    std::map<int, int> mOffsetRequests;
};

using RemoteUploadContainerRef = std::shared_ptr<RemoteUploadContainer>;

} // namespace gm
