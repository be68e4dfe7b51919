#pragma once
// The radio show upload through a remote. Held idle until the radio upload is built: no
// upload starts, and a reply handed to it changes nothing.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "comm/RemoteCmdLine.h"

namespace gm {

class DataCache;
class SlaveDevice;
class SlaveList;

class RemoteUploader {
public:
    RemoteUploader(std::shared_ptr<RemoteCmdQueue> queue, std::shared_ptr<SlaveList> slaveList);

    void uploadKpoiSequence(std::shared_ptr<SlaveDevice> slave, int bank, const std::string& name,
                            std::shared_ptr<DataCache> data);
    void uploadQsfSequence(std::shared_ptr<SlaveDevice> slave, int bank, std::shared_ptr<DataCache> data);
    void handleUploadReply(RemoteCmdList reply);
    // The per-frame watchdog.
    void update();

    // Set while a radio upload runs.
    std::atomic<bool> busy{false};
    std::atomic<int> uploadBank{-1};
    std::function<void(RemoteCmdList)> callbackUploading;

private:
    std::shared_ptr<RemoteCmdQueue> mQueue;
    std::shared_ptr<SlaveList> mSlaveList;
};

} // namespace gm
