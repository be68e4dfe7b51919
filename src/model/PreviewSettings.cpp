/*
 * Maps a prop's visualization to the one speed field that holds its rpm, so reading and storing
 * always agree on the field.
 */
#include "model/PreviewSettings.h"

#include "model/TrackGroup.h"

namespace gm {

float* PreviewSettings::rpmField(int visualization) {
    switch (visualization) {
    case VIS_HOOP: return &previewHoopRpm;
    case VIS_BUUGENG: return &previewBuugengRpm;
    case VIS_CLUB: return &previewClubRpm;
    case VIS_CYR_WHEEL: return &previewWheelRpm;
    case VIS_WAND: return &previewWandRpm;
    case VIS_STAFF: return &previewStaffRpm;
    default: return &previewPoiRpm;
    }
}

float PreviewSettings::getRpm(const std::shared_ptr<TrackGroup>& group) const {
    if (!group) return previewPoiRpm;
    // The lookup is non-const because setRpm writes through the same pointer; here the value is
    // only read, so the object stays unchanged.
    return *const_cast<PreviewSettings*>(this)->rpmField(group->getDeviceConfig().getVisualization());
}

void PreviewSettings::setRpm(const std::shared_ptr<TrackGroup>& group, float rpm) {
    if (!group) return;
    *rpmField(group->getDeviceConfig().getVisualization()) = rpm;
}

} // namespace gm
