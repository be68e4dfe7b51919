#include "comm/RemoteUpdater.h"

#include <utility>

namespace gm {

RemoteUpdater::RemoteUpdater(std::shared_ptr<AbstractSerial> port, std::shared_ptr<RemoteCmdQueue> queue,
                             std::shared_ptr<FirmwareConfig> firmwareConfig, const std::string& masterUid,
                             std::function<void(std::string)> refreshSlaveFw, std::function<void()> setNotResponding)
    : callbackUpdateSlaveFw([this](RemoteCmdList reply) { updateSlaveFw(std::move(reply)); }),
      mPort(std::move(port)), mQueue(std::move(queue)), mFirmwareConfig(std::move(firmwareConfig)),
      mMasterUid(masterUid), mRefreshSlaveFw(std::move(refreshSlaveFw)),
      mSetNotResponding(std::move(setNotResponding))
{
}

void RemoteUpdater::updateFwLoop() {}

void RemoteUpdater::testBootResponse(const std::string&, const std::string&) {}

void RemoteUpdater::updateSlaveFw(RemoteCmdList) {}

void RemoteUpdater::abortOnDisconnect() {}

void RemoteUpdater::setPort(std::shared_ptr<AbstractSerial> port)
{
    std::atomic_store(&mPort, std::move(port));
}

} // namespace gm
