#pragma once
// A remote's slaves in the order it first reported them, rebuilt from every "glist" reply:
// a slave's record lives on while the remote keeps listing its uid. The serial thread
// refreshes it under the remote's information lock; the views hand out copies of the list.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/SlaveDevice.h"

namespace gm {

class SlaveList {
public:
    SlaveList(std::shared_ptr<FirmwareConfig> firmwareConfig, std::shared_ptr<RemoteCmdQueue> queue);

    // A remote addresses at most this many props: its slave mask has 32 bits.
    static constexpr size_t maxSlaves = 32;

    void updateSlaves(std::vector<RemoteCmdLine>& lines);
    std::vector<SlaveDeviceRef> getSlaves(bool onlyInRange);
    std::vector<SlaveDeviceRef> getUploadSlaves(bool onlyInRange);
    std::vector<SlaveDeviceRef> getSelectedSlaves();
    std::string getSelectedMask();
    SlaveDeviceRef getActiveSlave();
    SlaveDeviceRef findByUid(const std::string& uid);
    void markAllOutOfRange();
    void removeAll();

    std::function<void(std::string)> callbackRefreshSlaveFw;
    std::vector<SlaveDeviceRef> mSlaves;
    std::shared_ptr<FirmwareConfig> mFirmwareConfig;
    std::shared_ptr<RemoteCmdQueue> mQueue;

private:
    std::recursive_mutex& mutex();
    void refreshSlaveFw(const std::string& uid);
};

} // namespace gm
