#pragma once
// The remote Pro's file store and firmware update. Held idle until the firmware updaters are
// built: the file list is asked for, but its reply is read only once the file store exists.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/FormatedText.h"

namespace gm {

class AbstractSerial;
class FirmwareConfig;
class RemoteCmdQueue;

class RemoteProFileSystem {
public:
    // The audio file linked to each of the banks 1 to 4; empty when none.
    std::vector<std::string> getBankFiles() const { return std::vector<std::string>(4); }
};

class RemoteProUploader {
public:
    RemoteProUploader(std::shared_ptr<RemoteCmdQueue> queue, std::shared_ptr<AbstractSerial> port,
                      std::shared_ptr<FirmwareConfig> firmwareConfig, const std::string& masterUid);

    bool isWaitingForPort() const { return false; }
    bool isReconnect(const std::string&) const { return false; }
    // Queues "pflist" and notes that it was asked for.
    void loadFileList();
    void setPort(std::shared_ptr<AbstractSerial> port);
    // The progress page: the heading and the step the update is at.
    FormatedText getProgressText();
    std::string getUpdateStatus();
    void setUpdateStatus(const std::string& text);

    RemoteProFileSystem fileSystem;
    std::atomic<bool> fileListRequested{false};

private:
    std::shared_ptr<RemoteCmdQueue> mQueue;
    std::shared_ptr<AbstractSerial> mPort;
    std::shared_ptr<FirmwareConfig> mFirmwareConfig;
    const std::string& mMasterUid;
    // Written by the serial and discovery threads, read by the wizard.
    std::mutex mStateMutex;
    std::string mUpdateStatus;
};

} // namespace gm
