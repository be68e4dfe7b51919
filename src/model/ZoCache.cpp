/*
 * Keeps one compiled show under the inherited mutex. Storing it also marks the entry ready, and
 * reading hands out a copy, so callers hold nothing that a later store could change.
 */
#include "model/ZoCache.h"

namespace gm {

// ZO entries always belong to device part 0.
ZoCache::ZoCache(const DeviceSegment& key) : DataCache(key, 0) {}

void ZoCache::setQsfData(const QsfCommandList& show)
{
    std::lock_guard<std::mutex> lock(dataMutex);
    qsfShow = show;
    markReady();
}

QsfCommandList ZoCache::getQsfData() const
{
    std::lock_guard<std::mutex> lock(dataMutex);
    return qsfShow;
}

bool ZoCache::isEmpty() const
{
    std::lock_guard<std::mutex> lock(dataMutex);
    return qsfShow.commands.empty();
}

} // namespace gm
