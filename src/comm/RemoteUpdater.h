#pragma once
// Firmware update of a classic remote and of the slaves behind a remote. Held idle until the
// firmware updaters are built: no update starts, the loop step and the boot test do nothing.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "comm/RemoteCmdLine.h"

namespace gm {

class AbstractSerial;
class FirmwareConfig;

class RemoteUpdater {
public:
    RemoteUpdater(std::shared_ptr<AbstractSerial> port, std::shared_ptr<RemoteCmdQueue> queue,
                  std::shared_ptr<FirmwareConfig> firmwareConfig, const std::string& masterUid,
                  std::function<void(std::string)> refreshSlaveFw, std::function<void()> setNotResponding);

    // Called by the serial thread whenever the queue is empty.
    void updateFwLoop();
    // Every line the serial thread reads, with the command it answers.
    void testBootResponse(const std::string& command, const std::string& line);
    void updateSlaveFw(RemoteCmdList reply);
    void abortOnDisconnect();
    void setPort(std::shared_ptr<AbstractSerial> port);

    // -1 while no update runs.
    std::atomic<int> progress{-1};
    std::atomic<bool> bootMode{false};
    std::atomic<bool> waitingForPort{false};
    std::function<void(RemoteCmdList)> callbackUpdateSlaveFw;

private:
    std::shared_ptr<AbstractSerial> mPort;
    std::shared_ptr<RemoteCmdQueue> mQueue;
    std::shared_ptr<FirmwareConfig> mFirmwareConfig;
    const std::string& mMasterUid;
    std::function<void(std::string)> mRefreshSlaveFw;
    std::function<void()> mSetNotResponding;
};

} // namespace gm
