#pragma once
// One step of the undo history: a complete copy of the show as the user saw it. The element
// clones are never handed to the live model (a restore clones them again), so one snapshot
// can be restored any number of times and may share unchanged clones with its neighbours.
#include <memory>
#include <string>
#include <vector>

#include "core/Marker.h"
#include "model/AbstractElement.h"
#include "model/BufferedImage.h"
#include "model/DeviceConfig.h"

namespace gm {

struct HistoryTrack {
    bool selected = false; // the lane's own selected flag
    // Clones in lane order; treated as immutable once stored.
    std::vector<std::shared_ptr<const AbstractElement>> elements;
};

struct HistoryGroup {
    std::string name;
    DeviceConfig deviceConfig;
    bool active = false;
    bool selected = false;
    std::vector<HistoryTrack> tracks; // one per lane, in lane order
};

struct HistoryView {
    std::string name;
    std::vector<int> positions; // of its groups in the full group list
};

struct HistorySnapshot {
    double saveStamp = -1.0; // lastSaveStamp of the save whose state this is, or -1
    int startMark = 0;
    int endMark = 0;
    int timeCursor = 0;
    std::vector<BufferedImage> images; // pixel data shared with the image store
    std::vector<Marker> markers;
    std::vector<HistoryGroup> groups; // in the order of the full group list
    std::vector<HistoryView> views;
    int activeViewIndex = -1; // -1: all groups shown
};

} // namespace gm
