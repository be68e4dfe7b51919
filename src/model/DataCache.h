#pragma once
// Generated device show data of one device segment, kept until the show changes. Each track
// group holds a list of entries; the upload looks an entry up by the segment of its target.
#include "formats/QsfCommandList.h"
#include "model/DeviceSegment.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace gm {

class DataCache;
using DataCacheRef = std::shared_ptr<DataCache>;
using DataCacheList = std::vector<DataCacheRef>;

// Threads: the list itself and the list operations belong to the main thread. A generator
// working on another thread keeps the shared pointer of its own entry and writes through
// the entry's operations, never through the list, so that the main thread may append to or
// drop the list meanwhile. The flags are atomic and the stored data is locked per entry.
class DataCache {
public:
    virtual ~DataCache() = default;
    DataCache(const DataCache&) = delete;
    DataCache& operator=(const DataCache&) = delete;

    // Stored data; the base stores nothing and reports nothing.
    // Stores the Kpoi script; the page counts follow from its size in bytes, the memory the
    // device needs to hold it. Taken by value: a generator moves its script in, so that the
    // largest thing a generation makes is never held twice.
    virtual void setKpoiData(std::string script);
    virtual void setQsfData(const QsfCommandList& show);
    virtual std::string getKpoiScript() const;
    virtual QsfCommandList getQsfData() const;
    virtual int getSizeInPages() const;
    virtual int getSizeInBlockPages() const;
    virtual int getBinarySize() const;
    virtual std::string getBinary() const;
    // True while there is nothing to send, also for an entry whose generation failed.
    virtual bool isEmpty() const;

    const DeviceSegment& getKey() const { return key; }
    // Same LED count, raw hardware fields, LED indices and first LED.
    bool matches(const DeviceSegment& segment) const { return key == segment; }
    int getDevicePart() const { return devicePart; }

    // The data is complete and may be sent.
    bool isReady() const { return ready.load(); }
    // Generation or compilation failed; the entry never becomes ready and is never sent.
    bool isFailed() const { return failed.load(); }
    // Percent; -1 = not started (or finished composing).
    int getProgress() const { return progress.load(); }
    void setProgress(int percent) { progress.store(percent); }
    int getStatus() const { return status.load(); }
    void setStatus(int value) { status.store(value); }

    // Operations on a group's list, main thread only; each uses the first matching entry.
    static bool isInList(const DataCacheList& list, const DeviceSegment& segment);
    // Appends a KpoiCache for every hardware kind but ZO1, a ZoCache for ZO1, without looking
    // for an existing match; returns the new entry.
    static DataCacheRef addToList(DataCacheList& list, const DeviceSegment& segment, int devicePart);
    static bool isReadyInList(const DataCacheList& list, const DeviceSegment& segment);
    static bool isFailedInList(const DataCacheList& list, const DeviceSegment& segment);
    static DataCacheRef findInList(const DataCacheList& list, const DeviceSegment& segment);
    static void setStatusInList(const DataCacheList& list, const DeviceSegment& segment, int value);
    static void setProgressInList(const DataCacheList& list, const DeviceSegment& segment, int percent);
    static void setKpoiDataInList(const DataCacheList& list, const DeviceSegment& segment,
                                  const std::string& script);
    static void setQsfDataInList(const DataCacheList& list, const DeviceSegment& segment,
                                 const QsfCommandList& show);
    static bool isEmptyInList(const DataCacheList& list, const DeviceSegment& segment);
    // The highest progress among the entries of the device part; -1 when none.
    static int getProgressForPart(const DataCacheList& list, int part);
    // Status of the first entry whose progress is 0 or more; 0 when none.
    static int getFirstStatus(const DataCacheList& list);

protected:
    DataCache(const DeviceSegment& key, int devicePart);

    void markReady();
    void markFailed();

    // Guards the stored data of the derived entries.
    mutable std::mutex dataMutex;

private:
    const DeviceSegment key;
    const int devicePart;
    std::atomic<bool> ready{false};
    std::atomic<bool> failed{false};
    std::atomic<int> progress{-1};
    std::atomic<int> status{0};
};

} // namespace gm
