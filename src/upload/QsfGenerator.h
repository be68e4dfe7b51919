#pragma once
// Compiles the ZO script of a whole track group into the QSF show of the ZO1 radio slaves and
// stores it in the group's generated-data cache under the given segment.
//
// Threads: generate runs on the main thread, adds the cache entry and writes the script there
// (the script reads the live model); the compile of a long show takes longer than a frame, so
// it runs on a worker that writes only into its own cache entry and the done flag.
#include <atomic>
#include <string>
#include <thread>

#include "model/DataCache.h"
#include "model/DeviceSegment.h"
#include "model/TrackGroup.h"

namespace gm {

class QsfGenerator {
public:
    explicit QsfGenerator(TrackGroupRef group);
    // Waits for the worker: it writes into this object's flag.
    ~QsfGenerator();
    QsfGenerator(const QsfGenerator&) = delete;
    QsfGenerator& operator=(const QsfGenerator&) = delete;

    // Main thread: adds the cache entry for the segment, writes the script and starts its
    // compile. The segment is only the cache key; the script covers all of the group's device
    // segments. The entry becomes ready when the compile has stored its show.
    void generate(const DeviceSegment& segment);
    bool isDone() const { return done.load(); }
    // Blocks until the compile has finished. Main thread.
    void wait();
    const TrackGroupRef& getGroup() const { return group; }

    // The worker's part, usable alone: compiles the script into the entry (an empty show
    // when the compiler cannot read it) and marks the entry ready.
    static void compileInto(const std::string& script, const DataCacheRef& entry);

private:
    TrackGroupRef group;
    std::thread worker;
    std::atomic<bool> done{false};
};

} // namespace gm
