#include "comm/RemoteProUploader.h"

#include <utility>

#include "comm/RemoteCmdLine.h"

namespace gm {

RemoteProUploader::RemoteProUploader(std::shared_ptr<RemoteCmdQueue> queue, std::shared_ptr<AbstractSerial> port,
                                     std::shared_ptr<FirmwareConfig> firmwareConfig, const std::string& masterUid)
    : mQueue(std::move(queue)), mPort(std::move(port)), mFirmwareConfig(std::move(firmwareConfig)),
      mMasterUid(masterUid)
{
}

void RemoteProUploader::loadFileList()
{
    mQueue->addUnique("pflist", 1);
    fileListRequested = true;
}

void RemoteProUploader::setPort(std::shared_ptr<AbstractSerial> port)
{
    std::atomic_store(&mPort, std::move(port));
}

} // namespace gm
