#include "comm/SlaveList.h"

#include <algorithm>

#include "comm/ZoFirmware.h"
#include "core/TextUtils.h"
#include "platform/Log.h"

namespace gm {

using Lock = std::lock_guard<std::recursive_mutex>;

SlaveList::SlaveList(std::shared_ptr<FirmwareConfig> firmwareConfig, std::shared_ptr<RemoteCmdQueue> queue)
    : callbackRefreshSlaveFw([this](std::string uid) { refreshSlaveFw(uid); }),
      mFirmwareConfig(std::move(firmwareConfig)), mQueue(std::move(queue))
{
}

std::recursive_mutex& SlaveList::mutex()
{
    return mQueue->mFirmware->infoMutex;
}

void SlaveList::updateSlaves(std::vector<RemoteCmdLine>& lines)
{
    Lock lock(mutex());
    std::vector<RemoteCmdLine> safe;
    for (RemoteCmdLine& line : lines) {
        const std::string uid = line.getValue("DA");
        if (!uid.empty() && !SlaveDevice::isSafeUid(uid)) {
            LW_LOG_W("Slave line dropped, bad uid: " << utils::escapeControlChars(line.mLine));
            continue;
        }
        safe.push_back(line);
    }
    mSlaves.erase(std::remove_if(mSlaves.begin(), mSlaves.end(),
                                 [&](const SlaveDeviceRef& slave) {
                                     for (const RemoteCmdLine& line : safe)
                                         if (line.getValue("DA") == slave->mUid)
                                             return false;
                                     return true;
                                 }),
                  mSlaves.end());
    const bool uidOnly = !mQueue->mFirmware->isGroupMode();
    for (RemoteCmdLine& line : safe) {
        const std::string uid = line.getValue("DA");
        SlaveDeviceRef found = findByUid(uid);
        if (found)
            found->loadListValues(line, uidOnly);
        else if (!uid.empty())
            mSlaves.push_back(SlaveDevice::make(line, mFirmwareConfig, mQueue));
    }
}

std::vector<SlaveDeviceRef> SlaveList::getSlaves(bool onlyInRange)
{
    Lock lock(mutex());
    std::vector<SlaveDeviceRef> slaves;
    for (const SlaveDeviceRef& slave : mSlaves)
        if (!onlyInRange || slave->isInRange() || slave->mEverInRange)
            slaves.push_back(slave);
    return slaves;
}

std::vector<SlaveDeviceRef> SlaveList::getUploadSlaves(bool onlyInRange)
{
    Lock lock(mutex());
    std::vector<SlaveDeviceRef> slaves;
    for (const SlaveDeviceRef& slave : getSlaves(onlyInRange))
        if (!slave->mIsZoKpoi)
            slaves.push_back(slave);
    return slaves;
}

std::vector<SlaveDeviceRef> SlaveList::getSelectedSlaves()
{
    Lock lock(mutex());
    std::vector<SlaveDeviceRef> slaves;
    for (const SlaveDeviceRef& slave : mSlaves)
        if (!slave->mIsZoKpoi && slave->mSelected)
            slaves.push_back(slave);
    return slaves;
}

std::string SlaveList::getSelectedMask()
{
    std::vector<int> bits;
    for (const SlaveDeviceRef& slave : getSelectedSlaves())
        bits.push_back(slave->mIndex);
    return utils::maskFromBits(bits);
}

SlaveDeviceRef SlaveList::getActiveSlave()
{
    Lock lock(mutex());
    for (const SlaveDeviceRef& slave : mSlaves)
        if (!slave->mIsZoKpoi && slave->mActive)
            return slave;
    return nullptr;
}

SlaveDeviceRef SlaveList::findByUid(const std::string& uid)
{
    Lock lock(mutex());
    for (const SlaveDeviceRef& slave : mSlaves)
        if (slave->mUid == uid)
            return slave;
    return nullptr;
}

void SlaveList::markAllOutOfRange()
{
    Lock lock(mutex());
    for (const SlaveDeviceRef& slave : mSlaves)
        slave->markOutOfRange();
}

void SlaveList::removeAll()
{
    Lock lock(mutex());
    mSlaves.clear();
}

void SlaveList::refreshSlaveFw(const std::string& uid)
{
    LW_LOG_I("Refresh slave fw: " << uid);
    Lock lock(mutex());
    if (SlaveDeviceRef slave = findByUid(uid)) {
        LW_LOG_I("slave found, erase fw info " << uid);
        slave->mHardware.clear();
    }
}

} // namespace gm
