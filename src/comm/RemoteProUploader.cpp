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

FormatedText RemoteProUploader::getProgressText()
{
    FormatedText text;
    return text.addText("Updating ZO remote Pro...", 2).addSpace(210.0f).addText(getUpdateStatus(), 2);
}

std::string RemoteProUploader::getUpdateStatus()
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    return mUpdateStatus;
}

void RemoteProUploader::setUpdateStatus(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    mUpdateStatus = text;
}

} // namespace gm
