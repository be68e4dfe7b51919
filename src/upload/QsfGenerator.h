#pragma once
// Compiles the ZO script of a whole track group into the QSF show of the ZO1 radio slaves and
// stores it in the group's generated-data cache under the given segment.
#include <atomic>

#include "model/DeviceSegment.h"
#include "model/TrackGroup.h"

namespace gm {

class QsfGenerator {
public:
    explicit QsfGenerator(TrackGroupRef group);

    // Main thread: adds the cache entry and fills it before returning. The segment is only
    // the cache key; the script covers all of the group's device segments.
    void generate(const DeviceSegment& segment);
    bool isDone() const { return done.load(); }
    const TrackGroupRef& getGroup() const { return group; }

private:
    TrackGroupRef group;
    std::atomic<bool> done{false};
};

} // namespace gm
