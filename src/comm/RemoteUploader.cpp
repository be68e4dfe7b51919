#include "comm/RemoteUploader.h"

#include "platform/Log.h"

namespace gm {

RemoteUploader::RemoteUploader(std::shared_ptr<RemoteCmdQueue> queue, std::shared_ptr<SlaveList> slaveList)
    : callbackUploading([this](RemoteCmdList reply) { handleUploadReply(std::move(reply)); }),
      mQueue(std::move(queue)), mSlaveList(std::move(slaveList))
{
}

void RemoteUploader::uploadKpoiSequence(std::shared_ptr<SlaveDevice>, int, const std::string&,
                                        std::shared_ptr<DataCache>)
{
    LW_LOG_W("Radio upload is not available");
}

void RemoteUploader::uploadQsfSequence(std::shared_ptr<SlaveDevice>, int, std::shared_ptr<DataCache>)
{
    LW_LOG_W("Radio upload is not available");
}

void RemoteUploader::handleUploadReply(RemoteCmdList) {}

void RemoteUploader::update() {}

} // namespace gm
