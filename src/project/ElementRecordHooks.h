#pragma once
// Where the element kinds not yet in the effects library plug into the project records: the
// crossfade and the grouped element each install a maker (record values to a new element) and
// a describer (element to record values) at start-up.
// A record of a kind whose hooks are missing is skipped with an error line, so a project
// never opens with elements silently changed.
#include <functional>
#include <vector>

#include "model/AbstractElement.h"
#include "model/DeviceSegment.h"

namespace gm {

// One lane of a grouped element: its segment and the lane's element there (may be empty).
struct GroupedLayerRecord {
    DeviceSegment segment;
    AbstractElementRef element;
};

struct GroupedRecord {
    bool forExport = false;
    std::vector<GroupedLayerRecord> layers; // top band first
};

class ElementRecordHooks {
public:
    using MakeCrossfade = std::function<AbstractElementRef(float hardLimit)>;
    using DescribeCrossfade = std::function<bool(const AbstractElement&, double& hardLimit)>;
    using MakeGrouped = std::function<AbstractElementRef(const GroupedRecord&, int startMs, int endMs)>;
    using DescribeGrouped = std::function<bool(const AbstractElement&, GroupedRecord&)>;

    static MakeCrossfade makeCrossfade;
    static DescribeCrossfade describeCrossfade;
    static MakeGrouped makeGrouped;
    static DescribeGrouped describeGrouped;
};

} // namespace gm
