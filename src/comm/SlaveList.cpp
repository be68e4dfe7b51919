/*
 * Keeps one record per prop that the remote lists, matched by uid, and hands out filtered copies
 * of that list. Each new listing is reconciled with the stored records: absent props are dropped,
 * known ones refreshed and new ones made. The methods here reach the records under the firmware's
 * information lock, which is recursive, so one query can call another while holding it.
 */
#include "comm/SlaveList.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "comm/AbstractSerial.h"
#include "comm/ZoFirmware.h"
#include "core/TextUtils.h"
#include "platform/Log.h"

namespace gm {

using Lock = std::lock_guard<std::recursive_mutex>;

// The callback captures this, so it must not run after the list is gone, and a copied list would
// carry a callback that still points at the original.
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
    // Sorted out before the lock, which the frame waits for: the uids, at most the 32 props a
    // remote can address (its mask has 32 bits), found again through a map, not by searching.
    std::vector<std::pair<std::string, RemoteCmdLine*>> listed;
    std::unordered_set<std::string> uids;
    size_t badUids = 0, beyond = 0;
    for (RemoteCmdLine& line : lines) {
        std::string uid = line.getValue("DA");
        if (!uid.empty() && !SlaveDevice::isSafeUid(uid)) {
            // The old count is compared, so 40 bad lines give 32 single warnings and then one
            // summary of 8 more.
            if (badUids++ < maxSlaves)
                LW_LOG_W("Slave line dropped, bad uid: " << AbstractSerial::excerpt(line.mLine));
            continue;
        }
        // A uid already counted passes even when the set is full, so a repeated line still
        // refreshes its prop while a 33rd different uid is dropped.
        if (!uid.empty() && uids.count(uid) == 0 && uids.size() >= maxSlaves) {
            ++beyond;
            continue;
        }
        if (!uid.empty())
            uids.insert(uid);
        // Only a pointer to the line is kept, so the vector must not be resized before the second
        // loop reads it.
        listed.emplace_back(std::move(uid), &line);
    }
    if (badUids > maxSlaves)
        LW_LOG_W((badUids - maxSlaves) << " more slave lines with a bad uid dropped");
    if (beyond > 0)
        LW_LOG_W(beyond << " slave lines beyond the " << maxSlaves << " props a remote addresses dropped");

    Lock lock(mutex());
    // A listing without a usable uid empties the list. Survivors keep their order.
    mSlaves.erase(std::remove_if(mSlaves.begin(), mSlaves.end(),
                                 [&](const SlaveDeviceRef& slave) { return uids.count(slave->mUid) == 0; }),
                  mSlaves.end());
    std::unordered_map<std::string, SlaveDeviceRef> known;
    for (const SlaveDeviceRef& slave : mSlaves)
        known.emplace(slave->mUid, slave);
    const bool uidOnly = !mQueue->mFirmware->isGroupMode();
    for (auto& [uid, line] : listed) {
        if (uid.empty())
            continue;
        const auto found = known.find(uid);
        if (found != known.end()) {
            found->second->loadListValues(*line, uidOnly);
        } else {
            SlaveDeviceRef slave = SlaveDevice::make(*line, mFirmwareConfig, mQueue);
            // Entered in the map at once, so that a second line with the same uid refreshes this
            // record instead of making a twin.
            known.emplace(uid, slave);
            mSlaves.push_back(std::move(slave));
        }
    }
}

std::vector<SlaveDeviceRef> SlaveList::getSlaves(bool onlyInRange)
{
    Lock lock(mutex());
    std::vector<SlaveDeviceRef> slaves;
    // A prop that was in range once stays in the filtered list after it drops out.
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
    // Drops only the list's own references: a record still held elsewhere lives on.
    mSlaves.clear();
}

void SlaveList::refreshSlaveFw(const std::string& uid)
{
    LW_LOG_I("Refresh slave fw: " << uid);
    Lock lock(mutex());
    // A uid that is no longer listed is ignored.
    if (SlaveDeviceRef slave = findByUid(uid)) {
        LW_LOG_I("slave found, erase fw info " << uid);
        slave->mHardware.clear();
    }
}

} // namespace gm
