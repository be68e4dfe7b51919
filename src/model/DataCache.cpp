/*
 * Finds, creates and updates the cached show data of device segments. The list functions all
 * search through findInList or walk the list themselves, and pass the work to the entry's virtual
 * operations, which the derived caches override to store real data. Updates for a segment without
 * an entry are dropped silently, and queries then give a neutral answer. Readiness and failure are
 * two flags that are set through markReady and markFailed.
 */
#include "model/DataCache.h"

#include "model/KpoiCache.h"
#include "model/ZoCache.h"

#include <algorithm>

namespace gm {

DataCache::DataCache(const DeviceSegment& key, int devicePart) : key(key), devicePart(devicePart) {}

// The base versions of the data operations do nothing and return empty values, so list code can
// call any of them on any entry without knowing its kind; a derived cache overrides those that
// apply to it.
void DataCache::setKpoiData(std::string) {}

void DataCache::setQsfData(const QsfCommandList&) {}

std::string DataCache::getKpoiScript() const { return {}; }

QsfCommandList DataCache::getQsfData() const { return {}; }

int DataCache::getSizeInPages() const { return 0; }

int DataCache::getSizeInBlockPages() const { return 0; }

int DataCache::getBinarySize() const { return 0; }

std::string DataCache::getBinary() const { return {}; }

bool DataCache::isEmpty() const { return true; }

// Clears the opposite flag before setting its own, as markFailed does, so that one marking thread
// never lets a reader see an entry both ready and failed. The brief state with both flags false
// reads as not finished.
void DataCache::markReady()
{
    failed.store(false);
    ready.store(true);
}

void DataCache::markFailed()
{
    ready.store(false);
    failed.store(true);
}

bool DataCache::isInList(const DataCacheList& list, const DeviceSegment& segment)
{
    return findInList(list, segment) != nullptr;
}

// The caller checks isInList first if it wants one entry per segment: lookups stop at the first
// match, so a second entry for the same segment would stay unreachable through them.
DataCacheRef DataCache::addToList(DataCacheList& list, const DeviceSegment& segment, int devicePart)
{
    DataCacheRef entry;
    if (segment.hardware.isNotZo1Hardware())
        entry = std::make_shared<KpoiCache>(segment, devicePart);
    else
        entry = std::make_shared<ZoCache>(segment);
    list.push_back(entry);
    return entry;
}

bool DataCache::isReadyInList(const DataCacheList& list, const DeviceSegment& segment)
{
    const DataCacheRef entry = findInList(list, segment);
    return entry && entry->isReady();
}

bool DataCache::isFailedInList(const DataCacheList& list, const DeviceSegment& segment)
{
    const DataCacheRef entry = findInList(list, segment);
    return entry && entry->isFailed();
}

// Returns a shared pointer, so the entry outlives the list if the caller keeps it. Null elements
// are skipped.
DataCacheRef DataCache::findInList(const DataCacheList& list, const DeviceSegment& segment)
{
    for (const DataCacheRef& entry : list)
        if (entry && entry->matches(segment))
            return entry;
    return nullptr;
}

void DataCache::setStatusInList(const DataCacheList& list, const DeviceSegment& segment, int value)
{
    if (const DataCacheRef entry = findInList(list, segment))
        entry->setStatus(value);
}

void DataCache::setProgressInList(const DataCacheList& list, const DeviceSegment& segment, int percent)
{
    if (const DataCacheRef entry = findInList(list, segment))
        entry->setProgress(percent);
}

void DataCache::setKpoiDataInList(const DataCacheList& list, const DeviceSegment& segment,
                                  const std::string& script)
{
    if (const DataCacheRef entry = findInList(list, segment))
        entry->setKpoiData(script);
}

void DataCache::setQsfDataInList(const DataCacheList& list, const DeviceSegment& segment,
                                 const QsfCommandList& show)
{
    if (const DataCacheRef entry = findInList(list, segment))
        entry->setQsfData(show);
}

// A missing entry counts as empty, just like one that holds nothing to send.
bool DataCache::isEmptyInList(const DataCacheList& list, const DeviceSegment& segment)
{
    const DataCacheRef entry = findInList(list, segment);
    return !entry || entry->isEmpty();
}

// Starting at -1 makes "no entry" and "none started" look the same; entries at -1, 40 and 70 give
// 70.
int DataCache::getProgressForPart(const DataCacheList& list, int part)
{
    int highest = -1;
    for (const DataCacheRef& entry : list)
        if (entry && entry->getDevicePart() == part)
            highest = std::max(highest, entry->getProgress());
    return highest;
}

int DataCache::getFirstStatus(const DataCacheList& list)
{
    for (const DataCacheRef& entry : list)
        if (entry && entry->getProgress() >= 0)
            return entry->getStatus();
    return 0;
}

} // namespace gm
