/*
 * Registers four callbacks through which crossfades and grouped elements are turned into record
 * data and back, so the code calling them needs only the abstract element type. The make callbacks
 * build an element from record values; the describe callbacks fill in a record and answer false
 * for an element of another type.
 */
#include "project/CrossfadeGroupedRecords.h"

#include "effects/CrossfadeElement.h"
#include "effects/GroupedElement.h"
#include "project/ElementRecordHooks.h"

namespace gm {

void installCrossfadeGroupedRecords() {
    ElementRecordHooks::makeCrossfade = [](float hardLimit) -> AbstractElementRef {
        return std::make_shared<CrossfadeElement>(hardLimit);
    };
    ElementRecordHooks::describeCrossfade = [](const AbstractElement& element, double& hardLimit) {
        // The cast is also the type test; on false, hardLimit keeps the caller's value.
        const auto* crossfade = dynamic_cast<const CrossfadeElement*>(&element);
        if (!crossfade) return false;
        hardLimit = crossfade->getHardLimit();
        return true;
    };
    ElementRecordHooks::makeGrouped = [](const GroupedRecord& record, int startMs, int endMs) -> AbstractElementRef {
        std::vector<GroupLayer> layers;
        for (const GroupedLayerRecord& layer : record.layers) layers.push_back(GroupLayer{layer.segment, layer.element});
        return std::make_shared<GroupedElement>(layers, startMs, endMs, record.forExport);
    };
    ElementRecordHooks::describeGrouped = [](const AbstractElement& element, GroupedRecord& record) {
        const auto* grouped = dynamic_cast<const GroupedElement*>(&element);
        if (!grouped) return false;
        record.forExport = grouped->isForExport();
        // Layers already in the caller's record would otherwise stay in front of this element's.
        record.layers.clear();
        for (const GroupLayer& layer : grouped->getLayers())
            record.layers.push_back(GroupedLayerRecord{layer.segment, layer.element});
        return true;
    };
}

} // namespace gm
