#pragma once
// The radio show upload of one remote: a show goes to one slave at a time, either in the
// "hswr" form (a container that the slave's replies drive block by block, watched every frame
// for stalls) or, for slaves dated before 20180814, as the older "lds" sequence queued at
// once. Also the bank erase on the remote's selected slaves.
//
// Threads: the entry points, the watchdog (update) and the erase run on the main thread; the
// replies arrive on the remote's serial thread. One mutex per uploader keeps the two from
// working on the container and the slave at the same time; it is taken before the remote's
// information lock, never after it.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "comm/RemoteCmdLine.h"
#include "comm/UploadQsfContainer.h"

namespace gm {

class DataCache;
class SlaveDevice;
class SlaveList;

class RemoteUploader {
public:
    // Slaves from this date take the "hswr" form; remotes from it answer the memory queries.
    static constexpr int dateContainerUpload = 20180814;
    // Remotes after this date take the larger data blocks.
    static constexpr int dateLargeBlocks = 20210720;
    // Seconds without progress before the watchdog acts.
    static constexpr double watchdogIdleSeconds = 2.0;

    RemoteUploader(std::shared_ptr<RemoteCmdQueue> queue, std::shared_ptr<SlaveList> slaveList);

    void uploadQsfSequence(std::shared_ptr<SlaveDevice> slave, int bank, std::shared_ptr<DataCache> data);
    void uploadKpoiSequence(std::shared_ptr<SlaveDevice> slave, int bank, const std::string& name,
                            std::shared_ptr<DataCache> data);
    void handleUploadReply(RemoteCmdList reply);
    // The watchdog, every frame.
    void update();
    void eraseBank(unsigned bank);
    // The remote's port went away: an upload in progress ends as failed at once.
    void abortOnDisconnect();

    // Data bytes per "hswr" data command for a remote of this kind and firmware date.
    static int blockSizeFor(int kind, int remoteDate);
    // Every byte as two lowercase hexadecimal digits.
    static std::string toHex(const std::string& bytes);

    std::atomic<bool> uploading{false};
    std::atomic<int> bank{0};
    std::function<void(RemoteCmdList)> callbackUploading;
    std::shared_ptr<RemoteCmdQueue> queue;
    std::shared_ptr<SlaveList> slaves;
    // The current container-based upload, or the last one.
    RemoteUploadContainerRef container;
    std::atomic<double> lastActionTime{0};
    // Application seconds; tests may run the watchdog on a clock of their own.
    std::function<double()> clock;

private:
    void prepareUploadQsf(int bank, std::shared_ptr<DataCache> data, std::shared_ptr<SlaveDevice> slave);
    void prepareUploadKpoi(int bank, const std::string& name, std::shared_ptr<DataCache> data,
                           std::shared_ptr<SlaveDevice> slave);
    void legacyUploadQsf(int bank, std::shared_ptr<DataCache> data, std::shared_ptr<SlaveDevice> slave);
    // Under mMutex.
    void startUpload(const std::shared_ptr<SlaveDevice>& slave);
    void startContainer(const std::shared_ptr<SlaveDevice>& slave, int bank, const std::string& stamp,
                        const std::string& name, std::string hexData, const std::string& mode);
    void handleReplyLocked(RemoteCmdList& reply);
    void quitUploading();
    void setUploadFlags(bool on);
    // The older sequence: its replies watched for an unanswered command and for "Error 1"
    // answers beyond the remote's retry cap, either of which ends it as failed.
    void legacyReply(const RemoteCmdList& reply, const std::shared_ptr<SlaveDevice>& slave, int bank,
                     const std::string& name, const std::shared_ptr<int>& error1Count, bool last);
    void endLegacyFailed(const std::shared_ptr<SlaveDevice>& slave, int bank, const std::string& name,
                         const std::string& cause);
    double now() const { return clock(); }
    void setSlaveMessage(const std::shared_ptr<SlaveDevice>& slave, const std::string& text);
    // Shown on the slave's row from the retry after a command went unanswered until the next answer.
    static void setNotAnswering(const std::shared_ptr<SlaveDevice>& slave, bool notAnswering);

    std::recursive_mutex mMutex;
    // A container-based upload runs: its container is the one the replies and the watchdog act on.
    bool mContainerActive = false;
    // The slave of a running older-form upload; empty otherwise.
    std::shared_ptr<SlaveDevice> mLegacySlave;
};

} // namespace gm
