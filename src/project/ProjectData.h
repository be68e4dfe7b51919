#pragma once
// The snapshot of the show that a save works from: taken on the main thread, then read only
// by the save thread, so it shares nothing the main thread goes on changing (the groups are
// clones; the pictures' surfaces are never changed in place).
#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "core/Marker.h"
#include "model/BufferedImage.h"
#include "model/DeviceConfig.h"
#include "model/TrackFilter.h"
#include "model/TrackGroup.h"

namespace gm {

struct ProjectData {
    int startMark = 0;
    int endMark = 0;
    bool repeat = false;
    int realtimePreview = 0;
    std::vector<Marker> markers;
    std::string libraryDir;
    std::filesystem::path musicPath;
    std::string musicName;
    std::vector<BufferedImage> images;
    std::vector<TrackGroupRef> groups;
    std::list<TrackFilter> filters;
    DeviceConfig userCustomDevice;
};

} // namespace gm
