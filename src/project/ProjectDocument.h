#pragma once
// The project document "project.gm3": builds it from a ProjectData snapshot, and rebuilds the
// show model from a parsed document on the open and import paths. The writer may run on a
// save thread; the readers run on the loading thread, taking the model lock around each change
// of the model and reporting progress and honouring a cancel through the LoadControl.
//
// Names inside a document (pictures, music) are cut down to their file name before they are
// joined to a folder, so a document cannot point a load or a later save outside the
// application's own folders.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/BufferedImage.h"
#include "model/PictureOrigin.h"
#include "model/Track.h"
#include "platform/JsonTree.h"
#include "project/ImportSelection.h"
#include "project/LoadControl.h"
#include "project/ProjectData.h"

namespace gm {

class TrackList;
class PreviewSettings;
class ColorHistory;
class FavoriteColors;
class ElementReadAhead;
struct HistorySnapshot;
struct HistoryTrack;

class ProjectDocument {
public:
    static constexpr int formatVersion = 5;

    ProjectDocument(std::shared_ptr<TrackList> trackList, std::shared_ptr<PreviewSettings> previewSettings,
                    std::shared_ptr<LoadControl> loadControl);

    // ---- writing ----

    // The snapshot of the current show (main thread). Elements equal to their counterpart in
    // shared (the undo history's current step, matched by group, lane and time) share that
    // copy instead of being cloned.
    ProjectData getProjectData(const HistorySnapshot* shared = nullptr) const;
    // The lane's elements as saved; see getProjectData.
    static ProjectLane copyLane(const Track& lane, const HistoryTrack* stored);
    platform::JsonTree projectToJson(const ProjectData& data) const;
    // projectToJson(data).serialize(), written without building the tree of the lanes.
    std::string projectText(const ProjectData& data) const;
    // The same text handed to sink piece by piece, in order; false once the sink refused one.
    bool writeProjectText(const ProjectData& data, const std::function<bool(const std::string&)>& sink) const;
    platform::JsonTree trackGroupsToJson(const ProjectData& data) const;
    platform::JsonTree filtersToJson(const ProjectData& data) const;
    platform::JsonTree imagesToJson(const ProjectData& data) const;
    platform::JsonTree musicToJson(const ProjectData& data) const;
    platform::JsonTree solutionToJson(const ProjectData& data) const;
    platform::JsonTree markersToJson(const ProjectData& data) const;
    // The document alone (the export): the extension becomes exactly ".gm3"; the file is
    // replaced atomically. An empty path posts "Export canceled". Returns the path written, or
    // an empty path when nothing was.
    std::filesystem::path writeProjectJson(std::filesystem::path path, const ProjectData& data) const;
    // The entry name under "images/" of each picture, in list order: its file name, numbered
    // (" - 01" ...) when an earlier picture already has that name in any letter case, so that
    // no two pictures share an entry. A name too long for the archive reader loses the end of
    // its stem (at a character boundary), keeping its extension. The archive writer uses the
    // same names.
    static std::vector<std::string> imageEntryNames(const std::vector<BufferedImage>& images);

    // ---- reading ----

    // The archive entries the readers will look for, in document order without repeats: the
    // music (when withMusic) and the pictures of the "images" records. Records the readers
    // would refuse are passed over here; the readers report them.
    static std::vector<std::string> namedEntries(const platform::JsonTree& document, bool withMusic);

    // "formatVersion", 0 when missing; the document must be an object.
    static int readFormatVersion(const platform::JsonTree& document);
    // The open path after parsing, in order: music, counting, all groups shown, pictures,
    // groups (or the legacy lanes), views, solution, markers. False when a cancel stopped it.
    // Throws when the document is malformed; what was read before stays in the model (the
    // open's completion puts the show back), but the settings outside the show (solution,
    // markers) change only once everything before them was read. A picture that cannot be
    // read opens as the placeholder, named in a warning and a status message.
    // With records given, document is its root, and the element records it leaves out of the
    // tree (recordLists) are built from it as they are read, the plain effects ahead of their
    // turn on worker threads (ElementReadAhead).
    bool readOpen(const platform::JsonTree& document, const std::filesystem::path& loadFolder,
                  const platform::JsonDeferredDocument* records = nullptr);
    // The lists of element records a large document is read without (JsonDeferredDocument).
    static std::vector<platform::JsonDeferredDocument::Path> recordLists();
    // The import path, on importSelection's document. The chosen music goes to the player as
    // importedMusic (a copy the caller placed where it overwrites nothing); none when empty.
    bool readImport(const std::filesystem::path& importedMusic = {});

    void loadMusic(const platform::JsonTree& music);
    // False when a cancel stopped it.
    bool loadImages(const platform::JsonTree& images, const std::filesystem::path& loadFolder);
    bool loadTrackGroups(const platform::JsonTree& groups, bool all, int version);
    bool loadTracks(const platform::JsonTree& lanes, bool all, int version);
    void loadFilters(const platform::JsonTree& document);
    void importFilters();
    void loadSolution(const platform::JsonTree& solution);
    void loadMarkers(const platform::JsonTree& markerList);
    // False when a cancel stopped it.
    bool countOpenWork(const platform::JsonTree& document, int version);
    void countImportWork();
    void loadElement(const platform::JsonTree& record, const TrackRef& lane, int version,
                     const std::string& where = "element record");

    // The model lock the loading thread takes around every change of the model.
    std::recursive_mutex& getModelMutex() { return modelMutex; }

    // Hands the music file of an opened project to the player; empty: music is ignored.
    std::function<void(const std::filesystem::path&)> musicLoader;
    // The picture entries of archive that the running open or import could not unpack, with
    // their stored facts: loadImages gives their placeholders that origin, so that saves copy
    // the entries.
    struct LeftOutPictures {
        std::filesystem::path archive;
        std::map<std::string, PictureOrigin::Bytes> entries; // by entry name
    };
    LeftOutPictures leftOutPictures;
    std::map<int, int> imageIdMap;
    ImportSelection importSelection;
    // What a document read by the open and the import may hold; a larger one is refused.
    platform::JsonParseLimits documentLimits;

private:
    // The top-level members of the document, the groups only when asked: the streamed text
    // writes those itself.
    platform::JsonTree documentRoot(const ProjectData& data, bool withGroups) const;
    // Reads the lane's records one per lock hold; false when a cancel was found.
    bool loadLaneElements(const platform::JsonTree& elements, const TrackRef& lane, int version,
                          const std::string& where);
    // The records of a lane's list, those left out of the tree included.
    size_t recordCount(const platform::JsonTree& elements) const;
    bool cancelRequested();
    void setMessage(const std::string& message);

    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<PreviewSettings> previewSettings;
    std::shared_ptr<LoadControl> loadControl;
    std::shared_ptr<ColorHistory> colorHistory;
    std::shared_ptr<FavoriteColors> favoriteColors;
    std::recursive_mutex modelMutex;
    // The document readOpen is reading, when it leaves records out of its tree.
    const platform::JsonDeferredDocument* deferredRecords = nullptr;
    // The elements of those records, read on other threads ahead of the records' turn.
    ElementReadAhead* readAhead = nullptr;
    // The record being read from its text, its buffers kept from one record to the next.
    platform::JsonFlatObject plainRecord;
};

} // namespace gm
