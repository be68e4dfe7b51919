#pragma once
// The snapshot of the show that a save works from: taken on the main thread, then read only
// by the save thread, so it shares nothing the main thread goes on changing. The elements are
// immutable copies, shared with the undo history's snapshots where the history already holds
// an equal one; views are kept by name and group position, never by the live groups; the
// settings the document stores are copied. The pictures' surfaces are never changed in place.
//
// Element copies and pictures may own OpenGL objects (textures, frame buffers) and must be
// released on the main thread: the save thread hands them back when it is done.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Marker.h"
#include "model/AbstractElement.h"
#include "model/BufferedImage.h"
#include "model/DeviceConfig.h"
#include "model/PreviewSettings.h"
#include "platform/JsonTree.h"

namespace gm {

struct ProjectLane {
    std::vector<std::shared_ptr<const AbstractElement>> elements; // in lane order
};

struct ProjectGroup {
    std::string name;
    DeviceConfig deviceConfig;
    std::vector<ProjectLane> tracks; // one per lane, in lane order
};

struct ProjectView {
    std::string name;
    std::vector<int> positions; // of its groups in the full group list, in the view's order
};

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
    // A picture left out at opening whose original no archive holds any more is written as its
    // placeholder instead of failing the save. Only the autosave, which replaces no file of the
    // user's, decides so without asking.
    bool lostPicturesAsPlaceholders = false;
    std::vector<ProjectGroup> groups; // every group of the full list, in group order
    std::vector<ProjectView> filters;
    DeviceConfig userCustomDevice;
    // The settings of the "solution" member, as they were when the snapshot was taken.
    int trackViewMode = 0;
    int libraryTab = 0;
    PreviewSettings preview;
    platform::JsonTree colorHistory;   // ColorHistory::toJson
    platform::JsonTree favoriteColors; // FavoriteColors::toJson
};

} // namespace gm
