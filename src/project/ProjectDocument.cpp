/*
 * Turns a show into its project document and back. Writing starts with getProjectData, which
 * copies the live state into a ProjectData; the text, tree and file writers then work from that
 * copy alone. Reading starts from a parsed document through readOpen or readImport: pictures come
 * first, then groups or legacy lanes with their elements, and after these whatever refers to
 * groups by position. The model is changed in short steps under modelMutex, while progress and
 * cancelling go through loadControl under its own mutex. The two directions share member names and
 * file name rules, so a change to one needs the same change in the other.
 */
#include "project/ProjectDocument.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <system_error>
#include <typeinfo>

#include "core/Actions.h"
#include "core/Constants.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/FileUtils.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "core/TextUtils.h"
#include "formats/ZipArchiveReader.h"
#include "effects/ImgElement.h"
#include "model/ColorHistory.h"
#include "model/FavoriteColors.h"
#include "model/HistorySnapshot.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "project/DocumentFields.h"
#include "project/DocumentText.h"
#include "project/ElementReadAhead.h"
#include "project/ElementRecords.h"
#include "project/ImageRecord.h"

namespace fs = std::filesystem;
using platform::JsonTree;

namespace gm {

namespace {

std::string lowerAscii(std::string text) {
    // The cast matters: std::tolower is undefined for negative values, which a plain char holds
    // for bytes from 0x80 up on many platforms.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string groupWhere(size_t index) { return "track group " + std::to_string(index + 1); }

// A stored mode outside its range would index past the tables that use it; the current value
// stays instead.
int modeInRange(const JsonTree& node, const std::string& key, int current, int lowest, int highest) {
    // A missing member yields current as well, so the caller cannot tell it from an ignored value.
    // With trackView stored as 7 and the range 0 to 3, the warning is logged and the mode stays as
    // it was.
    const int value = doc::optionalInt(node, key, current);
    if (value < lowest || value > highest) {
        LW_LOG_W("Ignoring " << key << " " << value << " outside " << lowest << "-" << highest);
        return current;
    }
    return value;
}

// Reads what loadSolution and loadMarkers require without applying any of it: the settings
// outside the show are not put back by a failed open, so they change only once the rest of
// the document has been read.
void checkSettingsAndMarkers(const JsonTree& document) {
    // Keep this in step with loadSolution and loadMarkers: a member that becomes required there
    // but is not read here could end an open after part of the settings has already changed.
    const JsonTree& solution = doc::requiredObject(document, "solution", "");
    doc::checkObject(solution, "member \"solution\"");
    doc::requiredInt(solution, "start", "solution");
    doc::requiredBool(solution, "repeat", "solution");
    doc::requiredInt(solution, "end", "solution");
    // The config is built just to be thrown away, so that a record its constructor rejects ends
    // the reading here and not in the middle of loadSolution.
    if (solution.hasChild("userCustomDevice"))
        (void)DeviceConfig(doc::requiredObject(solution, "userCustomDevice", "solution"));
    const JsonTree& markerList = doc::requiredList(document, "markers", "");
    doc::checkList(markerList, "member \"markers\"");
    size_t m = 0;
    for (const JsonTree& entry : markerList)
        doc::requiredInt(entry, "time", "marker " + std::to_string(++m));
}

// At most this many pictures are named one by one in the status; the rest are counted.
constexpr size_t picturesNamedInStatus = 10;

// Whether the stored copy writes the same record as the live element, so that a save can take
// it instead of a new clone. Effect kinds compare every parameter they have (as the undo
// history does); image elements compare every member of their record. Crossfades and grouped
// elements are always cloned.
bool writesSameRecord(const AbstractElement& live, const AbstractElement& stored) {
    // The cheap comparisons run first. Equal dynamic types are also what makes the casts to
    // ImgElement below valid for both sides.
    const ElementType type = live.getType();
    if (stored.getType() != type || typeid(live) != typeid(stored) || live.getStartTime() != stored.getStartTime() ||
        live.getEndTime() != stored.getEndTime())
        return false;
    if (type == imageElement)
        return ImageRecord::fromElement(static_cast<const ImgElement&>(live))
            .sameAs(ImageRecord::fromElement(static_cast<const ImgElement&>(stored)));
    // This relies on the effect kinds lying side by side in the enum, from solidElement to
    // pulseElement. A kind placed outside that range is not shared with the history and gets
    // cloned for each save.
    if (type < solidElement || type > pulseElement)
        return false;
    // These three are compared apart from isSameAs. A difference missed here would put the
    // history's older values into the saved file, whereas a needless false costs one clone.
    return live.getLockSizing() == stored.getLockSizing() && live.getScale() == stored.getScale() &&
           live.getSpacing() == stored.getSpacing() && live.isSameAs(stored);
}

} // namespace

// The preview settings may be null, and the code that uses them asks first. The colour history and
// the favourites are the shared instances, so changes made through this object are seen wherever
// those instances are used.
ProjectDocument::ProjectDocument(std::shared_ptr<TrackList> trackList_, std::shared_ptr<PreviewSettings> preview,
                                 std::shared_ptr<LoadControl> loadControl_)
    : trackList(std::move(trackList_)), previewSettings(std::move(preview)), loadControl(std::move(loadControl_)),
      colorHistory(ColorHistory::getInstance()), favoriteColors(FavoriteColors::getInstance()) {
    // Without a control from the caller, a private one takes its place, so the loading code can
    // lock and count without asking for null.
    if (!loadControl)
        loadControl = std::make_shared<LoadControl>();
}

// ---- writing ----

ProjectData ProjectDocument::getProjectData(const HistorySnapshot* shared) const {
    ProjectData data;
    data.startMark = startMark;
    data.endMark = endMark;
    data.repeat = repeatShow;
    data.realtimePreview = realtimePreview;
    data.markers = markers;
    data.libraryDir = libraryDir.string();
    trackList->getImages().getImages(data.images);
    // The full list, not just the groups of the current view: a save must hold every group, and
    // the view positions computed further down are indexes into this same list.
    const std::vector<TrackGroupRef>& groups = trackList->getGroups(true);
    data.groups.reserve(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        const TrackGroup& group = *groups[g];
        // Groups and lanes are paired with the history by position alone. After an insertion the
        // pairs may not belong together, which does no harm: writesSameRecord checks each element,
        // and a mismatch merely leads to clones.
        const HistoryGroup* stored = shared && g < shared->groups.size() ? &shared->groups[g] : nullptr;
        ProjectGroup copy;
        copy.name = group.getName();
        copy.deviceConfig = group.getDeviceConfig();
        const std::vector<TrackRef>& lanes = group.getTracks();
        copy.tracks.reserve(lanes.size());
        for (size_t t = 0; t < lanes.size(); ++t)
            copy.tracks.push_back(copyLane(*lanes[t], stored && t < stored->tracks.size() ? &stored->tracks[t] : nullptr));
        data.groups.push_back(std::move(copy));
    }
    for (const TrackFilter& view : trackList->getFilters()) {
        // Positions taken from the groups the view shows, as the track list computes them.
        ProjectView copy{view.name, {}};
        for (const TrackGroupRef& group : view.groups) {
            // A group that is not in the full list is left out of the view. Positions are kept
            // because the snapshot must not hold on to live groups.
            const auto it = std::find(groups.begin(), groups.end(), group);
            if (it != groups.end())
                copy.positions.push_back(int(it - groups.begin()));
        }
        data.filters.push_back(std::move(copy));
    }
    data.userCustomDevice = DeviceConfig::getZo2CustomConfig();
    data.trackViewMode = trackViewMode;
    data.libraryTab = currentLibraryTab;
    if (previewSettings)
        data.preview = *previewSettings;
    data.colorHistory = colorHistory->toJson();
    data.favoriteColors = favoriteColors->toJson();
    return data;
}

// Builds the lane for a snapshot, taking the history's immutable copy of an element where it would
// write the same record and cloning the rest. With stored as null, everything is cloned.
ProjectLane ProjectDocument::copyLane(const Track& lane, const HistoryTrack* stored) {
    ProjectLane copy;
    const std::vector<AbstractElementRef>& elements = lane.getElements();
    copy.elements.reserve(elements.size());
    size_t j = 0; // walks the stored lane in step, both being in time order
    for (const AbstractElementRef& element : elements) {
        if (stored) {
            const auto& candidates = stored->elements;
            // Stored elements that start earlier can match nothing that follows, so they are
            // passed for good. With live starts 0, 500, 900 and stored starts 0, 400, 900, the
            // element at 500 skips 400, stops at 900 and is cloned; the one at 900 then still
            // finds its copy.
            while (j < candidates.size() && candidates[j]->getStartTime() < element->getStartTime())
                ++j;
            if (j < candidates.size() && writesSameRecord(*element, *candidates[j])) {
                // The stored element is used up by this match, so two live elements never share
                // one stored copy.
                copy.elements.push_back(candidates[j++]);
                continue;
            }
        }
        AbstractElementRef clone = element->clone();
        // The listeners belong to the live lane's crossfades.
        clone->clearListeners();
        copy.elements.push_back(std::move(clone));
    }
    return copy;
}

// The whole document as one tree, groups included. For a large show writeProjectText needs far
// less memory, as it never holds all the element records at once.
JsonTree ProjectDocument::projectToJson(const ProjectData& data) const { return documentRoot(data, true); }

// Reads the snapshot and nothing live. The order in which members are added has no effect on
// writeProjectText, which sorts them by key; without groups, the caller has to write "trackGroups"
// itself.
JsonTree ProjectDocument::documentRoot(const ProjectData& data, bool withGroups) const {
    JsonTree root = JsonTree::makeObject("project");
    if (withGroups)
        root.addChild(trackGroupsToJson(data));
    root.addChild(filtersToJson(data));
    root.addChild(imagesToJson(data));
    root.addChild(musicToJson(data));
    root.addChild(solutionToJson(data));
    root.addChild(markersToJson(data));
    root.addChild("appVersion", std::string(appVersion));
    root.addChild("formatVersion", formatVersion);
    return root;
}

std::string ProjectDocument::projectText(const ProjectData& data) const {
    std::string text;
    // This sink accepts every piece, so the result needs no check.
    writeProjectText(data, [&text](const std::string& piece) {
        text += piece;
        return true;
    });
    return text;
}

// Produces the document's text with the groups streamed element by element and everything else
// serialized from a small tree. The result is false once the sink has refused a piece.
bool ProjectDocument::writeProjectText(const ProjectData& data,
                                       const std::function<bool(const std::string&)>& sink) const {
    // Everything but the groups is small: those members go through the tree.
    const JsonTree root = documentRoot(data, false);

    // Written in pieces of about a megabyte: the buffer stays small and warm however large
    // the show is.
    constexpr size_t pieceSize = size_t(1) << 20;
    std::string out;
    // The room beyond a megabyte is for the record that crosses the limit: the size is checked
    // after a record is appended, so the buffer regularly ends up somewhat larger than one piece.
    out.reserve(pieceSize + 64 * 1024);
    bool accepted = true;
    // After a refusal the sink is not called again, but the buffer is still emptied. The rest of
    // the walk then runs to its end without the text piling up in memory.
    const auto flush = [&] {
        if (accepted && !out.empty())
            accepted = sink(out);
        out.clear();
    };
    // Writes the same structure as trackGroupsToJson, by hand. Members appear in key order
    // (deviceConfig, name, tracks), and the numbers given to appendIndent are nesting depths: 2
    // for a group, 4 for a lane, 6 for an element.
    const auto writeGroups = [&] {
        if (data.groups.empty()) {
            out += "{}";
            return;
        }
        out += "[\r\n";
        for (size_t g = 0; g < data.groups.size(); ++g) {
            const ProjectGroup& group = data.groups[g];
            DocumentText::appendIndent(out, 2);
            out += "{\r\n";
            DocumentText::appendIndent(out, 3);
            out += "\"deviceConfig\" : ";
            JsonTree config = JsonTree::makeObject("deviceConfig");
            group.deviceConfig.toJson(config);
            config.serializeTo(out, 3);
            out += ",\r\n";
            DocumentText::appendIndent(out, 3);
            out += "\"name\" : ";
            JsonTree("name", group.name).serializeTo(out, 3);
            out += ",\r\n";
            DocumentText::appendIndent(out, 3);
            out += "\"tracks\" : ";
            // An empty lane list is "[]", while empty groups and elements are "{}". This follows
            // trackGroupsToJson, where "tracks" is made as an array and the other two as objects.
            if (group.tracks.empty())
                out += "[]";
            else
                out += "[\r\n";
            for (size_t t = 0; t < group.tracks.size(); ++t) {
                const ProjectLane& lane = group.tracks[t];
                DocumentText::appendIndent(out, 4);
                out += "{\r\n";
                DocumentText::appendIndent(out, 5);
                out += "\"elements\" : ";
                if (lane.elements.empty())
                    out += "{}";
                else
                    out += "[\r\n";
                for (size_t e = 0; e < lane.elements.size(); ++e) {
                    const AbstractElement& element = *lane.elements[e];
                    DocumentText::appendIndent(out, 6);
                    // Elements that the direct writer does not handle go through a tree. When
                    // appendRecord returns false it must have left nothing in out, because the
                    // tree's text follows right after the indent.
                    if (!DocumentText::appendRecord(out, element, 6))
                        ElementRecords::toJson(element).serializeTo(out, 6);
                    out += e + 1 < lane.elements.size() ? ",\r\n" : "\r\n";
                    // Asked after each element, as elements make up nearly all of a large
                    // document. The pieces therefore end between records, whatever their size.
                    if (out.size() >= pieceSize)
                        flush();
                }
                if (!lane.elements.empty()) {
                    DocumentText::appendIndent(out, 5);
                    out += "]";
                }
                out += "\r\n";
                DocumentText::appendIndent(out, 4);
                out += t + 1 < group.tracks.size() ? "},\r\n" : "}\r\n";
            }
            if (!group.tracks.empty()) {
                DocumentText::appendIndent(out, 3);
                out += "]";
            }
            out += "\r\n";
            DocumentText::appendIndent(out, 2);
            out += g + 1 < data.groups.size() ? "},\r\n" : "}\r\n";
        }
        DocumentText::appendIndent(out, 1);
        out += "]";
    };

    // The top-level members in key order, "trackGroups" among them.
    std::vector<const JsonTree*> members;
    // Pointers into root, which stays unchanged until the last member is written.
    for (const JsonTree& member : root)
        members.push_back(&member);
    std::sort(members.begin(), members.end(),
              [](const JsonTree* a, const JsonTree* b) { return a->getKey() < b->getKey(); });
    const std::string groupsKey = "trackGroups";
    auto next = members.begin();
    bool groupsWritten = false;
    out += "{\r\n";
    // Merges "trackGroups" into the sorted members. With the present keys it comes after
    // "solution": next has reached the end by then, but groupsWritten is still false, so the loop
    // runs once more for the groups.
    while (next != members.end() || !groupsWritten) {
        const bool groupsNow = !groupsWritten && (next == members.end() || groupsKey < (*next)->getKey());
        DocumentText::appendIndent(out, 1);
        out += '"';
        out += groupsNow ? groupsKey : (*next)->getKey();
        out += "\" : ";
        if (groupsNow) {
            writeGroups();
            groupsWritten = true;
        } else {
            (*next++)->serializeTo(out, 1);
        }
        // Evaluated after the member was written and next moved on, so it asks whether anything is
        // left. After "solution" the groups are still to come and a comma follows; after the
        // groups the line ends without one.
        out += next == members.end() && groupsWritten ? "\r\n" : ",\r\n";
    }
    out += "}\r\n";
    flush();
    return accepted;
}

// The tree counterpart of writeGroups in writeProjectText. Both have to describe the same
// document, so a member added to a group or lane here must be added there too.
JsonTree ProjectDocument::trackGroupsToJson(const ProjectData& data) const {
    JsonTree groups = JsonTree::makeObject("trackGroups");
    for (const ProjectGroup& group : data.groups) {
        JsonTree entry;
        entry.addChild("name", group.name);
        JsonTree config = JsonTree::makeObject("deviceConfig");
        group.deviceConfig.toJson(config);
        entry.addChild(std::move(config));
        JsonTree lanes = JsonTree::makeArray("tracks");
        for (const ProjectLane& lane : group.tracks) {
            JsonTree laneEntry;
            JsonTree elements = JsonTree::makeObject("elements");
            for (const auto& element : lane.elements)
                elements.pushBack(ElementRecords::toJson(*element));
            laneEntry.addChild(std::move(elements));
            lanes.pushBack(std::move(laneEntry));
        }
        entry.addChild(std::move(lanes));
        groups.pushBack(std::move(entry));
    }
    return groups;
}

// Views refer to groups by position in the full list: a view of the first and third group stores
// the ids 0 and 2. loadFilters uses these positions unchanged, importFilters translates them.
JsonTree ProjectDocument::filtersToJson(const ProjectData& data) const {
    JsonTree views = JsonTree::makeArray("filters");
    for (const ProjectView& view : data.filters) {
        JsonTree entry;
        entry.addChild("name", view.name);
        JsonTree groups = JsonTree::makeObject("groups");
        for (int position : view.positions) {
            JsonTree id;
            id.addChild("id", position);
            groups.pushBack(std::move(id));
        }
        entry.addChild(std::move(groups));
        views.pushBack(std::move(entry));
    }
    return views;
}

// Writes the document alone, without music or pictures. Returns the path really used, whose
// extension may differ from the one passed in, or an empty path when there was none or the writing
// failed.
fs::path ProjectDocument::writeProjectJson(fs::path path, const ProjectData& data) const {
    if (path.empty()) {
        postStatusMessage("Export canceled", false);
        return {};
    }
    if (path.extension().string() != std::string(".") + projectJsonExtension)
        path.replace_extension(projectJsonExtension);
    std::string error;
    if (!platform::replaceFile(path, projectText(data), &error)) {
        LW_LOG_E("Failed to write project document " << utils::escapeControlChars(path.string()) << ": " << error);
        return {};
    }
    return path;
}

namespace {

// The first bytes of text, at most limit of them, never ending inside a UTF-8 sequence.
std::string cutUtf8(const std::string& text, size_t limit) {
    if (text.size() <= limit)
        return text;
    // text[cut] is the first byte left out. While it is a continuation byte (10xxxxxx) the cut
    // lies inside a character and moves back. For "a" plus a two-byte letter and limit 2, text[2]
    // is a continuation byte, so the cut goes to 1 and "a" remains.
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

// stem + suffix + extension within limit bytes: the stem gives way, the extension stays
// unless it alone would take most of the room.
std::string fitName(const std::string& stem, const std::string& suffix, const std::string& extension, size_t limit) {
    if (stem.size() + suffix.size() + extension.size() <= limit)
        return stem + suffix + extension;
    // Here the extension is treated as part of the stem and may be cut. With limit 20, a suffix of
    // 5 and an extension of 12 bytes, 17 is over 10, so stem and extension together get 15 bytes
    // and the suffix follows.
    if (extension.size() + suffix.size() > limit / 2)
        return cutUtf8(stem + extension, limit - suffix.size()) + suffix;
    // With limit 20, a stem of 18, a suffix of 5 and an extension of 4 bytes, the stem is cut to
    // 11 and the name comes to exactly 20. The branch above ensures that this subtraction cannot
    // fall below zero.
    return cutUtf8(stem, limit - suffix.size() - extension.size()) + suffix + extension;
}

} // namespace

// Gives each picture a distinct entry name, in the order of images. The names depend on the whole
// list and its order, so the document and the archive agree only when both pass the same list.
std::vector<std::string> ProjectDocument::imageEntryNames(const std::vector<BufferedImage>& images) {
    // The whole entry name, "images/" included, must be one the archive reader finds.
    const size_t limit = ZipArchiveReader::MAX_NAME_LENGTH - std::string("images/").size();
    std::vector<std::string> names;
    std::set<std::string> taken; // lower case: the archive may be unpacked on a folder that ignores case
    for (const BufferedImage& image : images) {
        // The reading side runs the stored name through safeFileName as well, so the document and
        // the entry lead to the same file when the project is opened.
        std::string name = doc::safeFileName(image.name);
        if (name.empty())
            name = "image";
        const fs::path original(name);
        const std::string stem = original.stem().string();
        const std::string extension = original.extension().string();
        fs::path candidate(fitName(stem, "", extension, limit));
        // "a.png" and "A.png" count as the same name: the second is compared in lower case, found
        // taken, and moves on to a copy name until one is free. The stored name keeps its own
        // case.
        for (int n = 1; taken.count(lowerAscii(candidate.string())) != 0; ++n) {
            const fs::path next = utils::nextCopyPath(candidate);
            // Past the room for a longer number, count on from the shortened stem.
            candidate = next.string().size() <= limit
                            ? next
                            : fs::path(fitName(stem, " - " + utils::twoDigits(n), extension, limit));
        }
        taken.insert(lowerAscii(candidate.string()));
        names.push_back(candidate.string());
    }
    return names;
}

JsonTree ProjectDocument::imagesToJson(const ProjectData& data) const {
    JsonTree images = JsonTree::makeObject("images");
    // Computed for the whole list at once, since a name may depend on the pictures before it.
    const std::vector<std::string> names = imageEntryNames(data.images);
    for (size_t i = 0; i < data.images.size(); ++i) {
        JsonTree entry;
        entry.addChild("name", names[i]);
        entry.addChild("id", int(data.images[i].id));
        images.pushBack(std::move(entry));
    }
    return images;
}

// A show without a usable music name gets an empty "music" object. The member itself has to be
// there, because readOpen requires it; loadMusic takes a missing "filename" as no music.
JsonTree ProjectDocument::musicToJson(const ProjectData& data) const {
    JsonTree music = JsonTree::makeObject("music");
    const std::string name = doc::safeFileName(data.musicName);
    if (!name.empty())
        music.addChild("filename", name);
    return music;
}

// Writes what loadSolution reads. "start", "end" and "repeat" are required there, so leaving one
// out would make the document fail to open; the other members have fallbacks.
JsonTree ProjectDocument::solutionToJson(const ProjectData& data) const {
    JsonTree solution = JsonTree::makeObject("solution");
    solution.addChild("start", data.startMark);
    solution.addChild("end", data.endMark);
    solution.addChild("repeat", data.repeat);
    solution.addChild("realtimePreview", data.realtimePreview);
    solution.addChild("library", data.libraryDir);
    solution.addChild("trackView", data.trackViewMode);
    solution.addChild("libraryId", data.libraryTab);
    const PreviewSettings& preview = data.preview;
    solution.addChild(previewKey::mode, preview.previewMode);
    solution.addChild(previewKey::poiRpm, preview.previewPoiRpm);
    solution.addChild(previewKey::hoopRpm, preview.previewHoopRpm);
    solution.addChild(previewKey::clubRpm, preview.previewClubRpm);
    solution.addChild(previewKey::buugengRpm, preview.previewBuugengRpm);
    solution.addChild(previewKey::wandRpm, preview.previewWandRpm);
    solution.addChild(previewKey::wheelRpm, preview.previewWheelRpm);
    solution.addChild(previewKey::staffRpm, preview.previewStaffRpm);
    solution.addChild(previewKey::flipBuugeng, preview.previewFlipBuugeng);
    solution.addChild(previewKey::flipClub, preview.previewFlipClub);
    solution.addChild(previewKey::play, preview.previewPlay);
    // Both trees were made when the snapshot was taken and bring their own keys, so none is given
    // here. On reading, fromJson is handed the whole "solution" object and finds its own part.
    solution.addChild(data.colorHistory);
    solution.addChild(data.favoriteColors);
    JsonTree custom = JsonTree::makeObject("userCustomDevice");
    data.userCustomDevice.toJson(custom);
    solution.addChild(std::move(custom));
    return solution;
}

// Just the time of a marker is stored; loadMarkers fills in the other fields with fixed values.
JsonTree ProjectDocument::markersToJson(const ProjectData& data) const {
    JsonTree list = JsonTree::makeObject("markers");
    for (const Marker& marker : data.markers) {
        JsonTree entry;
        entry.addChild("time", marker.time);
        list.pushBack(std::move(entry));
    }
    return list;
}

// ---- reading ----

std::vector<std::string> ProjectDocument::namedEntries(const JsonTree& document, bool withMusic) {
    // Collects the archive entries the document refers to, each once and in document order, the
    // music first. Pictures carry the "images/" prefix, so a music file and a picture of the same
    // name remain two entries.
    std::vector<std::string> names;
    std::set<std::string> seen;
    auto add = [&](const JsonTree& node, const std::string& key, const std::string& prefix) {
        // Malformed entries are passed over without a word: loadMusic and loadImages check the
        // same members themselves and report what is wrong.
        if (!node.isObject() || !node.hasChild(key) ||
            node.getChild(key).getValueType() != JsonTree::ValueType::String)
            return;
        const std::string name = doc::safeFileName(node.getChild(key).getValue<std::string>());
        if (!name.empty() && seen.insert(prefix + name).second)
            names.push_back(prefix + name);
    };
    if (!document.isObject())
        return names;
    if (withMusic && document.hasChild("music"))
        add(document.getChild("music"), "filename", "");
    if (document.hasChild("images"))
        for (const JsonTree& image : document.getChild("images"))
            add(image, "name", "images/");
    return names;
}

// A document without the member counts as version 0, which sends it down the legacy path of
// version 4 and below.
int ProjectDocument::readFormatVersion(const JsonTree& document) {
    doc::checkObject(document, "the project document");
    return doc::optionalInt(document, "formatVersion", 0);
}

// The places where element lists occur: inside track groups from version 5 on, directly in the
// lanes before that. These must match where loadTrackGroups and loadTracks look for "elements".
std::vector<platform::JsonDeferredDocument::Path> ProjectDocument::recordLists() {
    return {{"trackGroups", "*", "tracks", "*", "elements"}, {"tracks", "*", "elements"}};
}

bool ProjectDocument::readOpen(const JsonTree& document, const fs::path& loadFolder,
                               const platform::JsonDeferredDocument* records) {
    deferredRecords = records;
    // Started first, so that the workers read while the pictures load.
    std::unique_ptr<ElementReadAhead> ahead;
    // Without deferred records there is nothing for workers to do, and loadLaneElements reads the
    // elements from the tree.
    if (records && records->isDeferred())
        ahead = std::make_unique<ElementReadAhead>(*records, ElementReadAhead::defaultWorkers());
    readAhead = ahead.get();
    // Clears both pointers however readOpen ends, by return or by exception. It is declared after
    // ahead and so destroyed before it, which means readAhead never points to a destroyed object.
    struct Forget {
        ProjectDocument& document;
        ~Forget() {
            document.deferredRecords = nullptr;
            document.readAhead = nullptr;
        }
    } forget{*this};
    const int version = readFormatVersion(document);
    loadMusic(doc::requiredObject(document, "music", ""));
    // The total has to be known before the first picture raises workDone, or the progress would
    // have nothing to be measured against.
    if (!countOpenWork(document, version))
        return false;
    {
        std::lock_guard<std::recursive_mutex> lock(modelMutex);
        trackList->setFilter(nullptr);
    }
    // Pictures come before elements because stored image ids are turned into the new ones through
    // imageIdMap, which loadImages fills.
    if (!loadImages(doc::requiredList(document, "images", ""), loadFolder))
        return false;
    if (cancelRequested())
        return false;
    const bool finished = version > 4 ? loadTrackGroups(doc::requiredList(document, "trackGroups", ""), true, version)
                                      : loadTracks(doc::requiredList(document, "tracks", ""), true, version);
    if (!finished || cancelRequested())
        return false;
    // Views name their groups by position, so every group must be in the track list by now. The
    // settings follow last, once nothing else in the document can fail.
    loadFilters(document);
    checkSettingsAndMarkers(document);
    loadSolution(doc::requiredObject(document, "solution", ""));
    loadMarkers(doc::requiredList(document, "markers", ""));
    return true;
}

bool ProjectDocument::readImport(const fs::path& importedMusic) {
    const JsonTree& document = importSelection.document;
    const int version = importSelection.formatVersion;
    // The path is handed in by the caller, unlike in loadMusic, which derives it from the document
    // and the temporary folder.
    if (importSelection.importAudio && !importedMusic.empty() && musicLoader)
        musicLoader(importedMusic);
    countImportWork();
    {
        std::lock_guard<std::recursive_mutex> lock(modelMutex);
        trackList->setFilter(nullptr);
    }
    if (!loadImages(doc::requiredList(document, "images", ""), importSelection.tmpDir))
        return false;
    {
        std::lock_guard<std::recursive_mutex> lock(modelMutex);
        // Taken just before the first group is added: importFilters numbers the imported groups
        // from here. A group added in between would shift every imported view.
        importSelection.groupCountBefore = int(trackList->getGroupsSize(true));
    }
    const bool finished = version > 4 ? loadTrackGroups(doc::requiredList(document, "trackGroups", ""), false, version)
                                      : loadTracks(doc::requiredList(document, "tracks", ""), false, version);
    if (!finished || cancelRequested())
        return false;
    if (importSelection.importViews)
        importFilters();
    {
        const JsonTree& solution = doc::requiredObject(document, "solution", "");
        const int end = doc::requiredInt(solution, "end", "solution");
        std::lock_guard<std::recursive_mutex> lock(modelMutex);
        // An import can lengthen the show but not shorten it: with the end at 60000 and an
        // imported end of 45000, it stays at 60000. The other settings of the imported project are
        // not applied.
        endMark = std::max(endMark, end);
    }
    if (importSelection.importMarkers)
        loadMarkers(doc::requiredList(document, "markers", ""));
    return true;
}

void ProjectDocument::loadMusic(const JsonTree& music) {
    try {
        if (!music.hasChild("filename"))
            return;
        // Any exception from here on is logged and goes no further, so a project whose music
        // cannot be loaded still opens, without it.
        const std::string stored = doc::requiredString(music, "filename", "music");
        const std::string name = doc::safeFileName(stored);
        if (name.empty())
            throw std::runtime_error("Music file name \"" + utils::escapeControlChars(stored) + "\" is not usable");
        if (musicLoader)
            musicLoader(tempDir / name);
    } catch (const std::exception& e) {
        LW_LOG_EXC("Failed to load music.", e);
    }
}

bool ProjectDocument::loadImages(const JsonTree& images, const fs::path& loadFolder) {
    doc::checkList(images, "member \"images\"");
    // The ids are those of one document. Leftovers from an earlier load could tie an element to a
    // picture of another project.
    imageIdMap.clear();
    const size_t n = images.size();
    size_t i = 0;
    size_t unreadable = 0;
    for (const JsonTree& image : images) {
        ++i;
        const std::string where = "image " + std::to_string(i);
        doc::checkObject(image, where);
        const std::string stored = doc::requiredString(image, "name", where);
        const int storedId = doc::requiredInt(image, "id", where);
        const std::string name = doc::safeFileName(stored);
        if (name.empty()) {
            LW_LOG_E("Image name \"" << utils::escapeControlChars(stored) << "\" is not usable");
        } else {
            std::string problem;
            std::shared_ptr<PictureOrigin> origin;
            const std::string entry = "images/" + name;
            // A picture the extraction left out remembers its archive and entry, so that a later
            // save can copy the original from there and need not store the placeholder.
            if (const auto left = leftOutPictures.entries.find(entry); left != leftOutPictures.entries.end())
                origin = std::make_shared<PictureOrigin>(PictureOrigin::Location{leftOutPictures.archive, entry},
                                                         left->second);
            const int newId = trackList->getImages().loadImg(loadFolder / "images" / name, &problem, origin);
            imageIdMap.emplace(storedId, newId); // the first picture of an id wins
            if (!problem.empty()) {
                // The placeholder stands in; the rest of the project still opens.
                LW_LOG_W(problem);
                // With 13 unreadable pictures, the first ten are named here and the message after
                // the loop counts the remaining 3. The log names them all.
                if (++unreadable <= picturesNamedInStatus)
                    postStatusMessage(problem, false);
            }
        }
        {
            // Counted for unusable names too, since countOpenWork and countImportWork count every
            // listed picture.
            std::lock_guard<std::mutex> lock(loadControl->mutex);
            ++loadControl->workDone;
            loadControl->message = "Image: " + std::to_string(i) + " of " + std::to_string(n) + "  " +
                                   utils::pathToAscii(fs::path(name), '_');
        }
        if (cancelRequested())
            return false;
    }
    if (unreadable > picturesNamedInStatus)
        postStatusMessage(std::to_string(unreadable - picturesNamedInStatus) + " more pictures could not be read",
                          false);
    return true;
}

// The records in the tree plus those kept as text. As a list is held in one form or the other, one
// of the two is zero.
size_t ProjectDocument::recordCount(const JsonTree& elements) const {
    return elements.size() + (deferredRecords ? deferredRecords->getDeferredCount(elements) : 0);
}

bool ProjectDocument::loadLaneElements(const JsonTree& elements, const TrackRef& lane, int version,
                                       const std::string& where) {
    // A list is either in the tree or left out of it whole.
    const bool deferred = deferredRecords && deferredRecords->getDeferredCount(elements) > 0;
    const size_t count = recordCount(elements);
    ElementReadContext context;
    context.imageIdMap = &imageIdMap;
    context.images = &trackList->getImages();
    context.formatVersion = version;
    {
        std::lock_guard<std::recursive_mutex> lock(modelMutex);
        // Reserving once for the whole lane avoids repeated growing. The present size is added
        // because the lane may already hold elements.
        lane->editElements().reserve(lane->editElements().size() + count);
    }
    // Stays empty when there is no read-ahead; the size check in the loop then sends every record
    // down the other ways.
    std::vector<AbstractElementRef> readAlready;
    if (deferred && readAhead)
        readAlready = readAhead->take(elements);
    // Each record tries up to three ways, quickest first: the element a worker has already built,
    // the plain parser on the record's text, and a full tree. Records are appended by index, so
    // the lane keeps the document's order whichever way is taken. The model lock is taken anew for
    // each element, so other threads get their turn during a long lane.
    for (size_t k = 0; k < count; ++k) {
        // Plain records are read straight from their text; any other is built as a tree.
        bool read = false;
        if (k < readAlready.size() && readAlready[k]) {
            std::lock_guard<std::recursive_mutex> lock(modelMutex);
            lane->editElements().push_back(std::move(readAlready[k]));
            read = true;
        }
        // A null entry from the workers lands here as well. Parsing happens before modelMutex is
        // taken, so the model is not held up by it; a failure simply leaves read false.
        if (!read && deferred &&
            plainRecord.parse(deferredRecords->getDeferredText(elements, k), deferredRecords->getMaxDepth())) {
            std::lock_guard<std::recursive_mutex> lock(modelMutex);
            AbstractElementRef element;
            read = ElementRecords::readPlain(plainRecord, lane->getDeviceSegment(), context, element);
            if (read)
                lane->editElements().push_back(std::move(element));
        }
        if (!read) {
            // Also built before the lock. For a list that is in the tree it stays unused, and the
            // child is read in place.
            JsonTree built;
            if (deferred)
                built = deferredRecords->getDeferredEntry(elements, k);
            std::lock_guard<std::recursive_mutex> lock(modelMutex);
            ElementRecords::loadElement(deferred ? built : elements.getChild(k), lane, context,
                                        "element " + std::to_string(k + 1) + " of " + where);
        }
        {
            std::lock_guard<std::mutex> progress(loadControl->mutex);
            ++loadControl->workDone;
        }
        if (cancelRequested())
            return false;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(modelMutex);
        // Run once when the lane is complete, not per element. A cancelled load returns before
        // this point, so its last lane has not been through it.
        lane->checkNeighbors();
    }
    // A lane without elements asked nothing above.
    return count > 0 || !cancelRequested();
}

// Adds the groups of a version 5 or later document. With all set every group is taken, otherwise
// those ticked in the import selection; index counts the skipped ones too, because the selection
// refers to positions in the document.
bool ProjectDocument::loadTrackGroups(const JsonTree& groups, bool all, int version) {
    doc::checkList(groups, "member \"trackGroups\"");
    size_t i = 0;
    for (const JsonTree& entry : groups) {
        const size_t index = i++;
        if (!all && !importSelection.isSelected(int(index)))
            continue;
        const std::string where = groupWhere(index);
        doc::checkObject(entry, where);
        // Config, name and lane list are read before the group is added, so a broken entry leaves
        // no empty group behind.
        const DeviceConfig config(doc::requiredObject(entry, "deviceConfig", where));
        const std::string name = doc::boundedName(doc::optionalString(entry, "name", config.getFamilyName()), where);
        const JsonTree& lanes = doc::requiredList(entry, "tracks", where);
        TrackGroupRef group;
        {
            std::lock_guard<std::recursive_mutex> lock(modelMutex);
            group = trackList->addGroup(config, name);
            setMessage("Loading track: " + name);
        }
        size_t j = 0;
        for (const JsonTree& laneEntry : lanes) {
            const size_t laneIndex = j++;
            // The device decides how many lanes a group has; lanes the document stores beyond that
            // are not loaded.
            if (int(laneIndex) >= group->getTrackCount()) {
                // Lanes past the group's own are only passed over, yet there may be very many.
                if (laneIndex % 4096 == 0 && cancelRequested())
                    return false;
                continue;
            }
            const std::string laneWhere = "lane " + std::to_string(laneIndex + 1) + " of " + where;
            doc::checkObject(laneEntry, laneWhere);
            const JsonTree& elements = doc::requiredList(laneEntry, "elements", laneWhere);
            if (!loadLaneElements(elements, group->getTrack(int(laneIndex)), version, laneWhere))
                return false;
        }
    }
    return true;
}

// Reads the flat lane list of version 4 and below. There is no group record: a lane with
// "newGroup" true, or without that member, opens a group, and the lanes after it with false join
// it.
bool ProjectDocument::loadTracks(const JsonTree& lanes, bool all, int version) {
    doc::checkList(lanes, "member \"tracks\"");
    {
        std::lock_guard<std::recursive_mutex> lock(modelMutex);
        trackList->deselectAllGroups();
    }
    DeviceConfig config;
    TrackGroupRef group;
    int laneCounter = 0;
    bool previousWasFirstLane = false;
    size_t a = 0;
    for (const JsonTree& entry : lanes) {
        const size_t index = a++;
        const std::string where = "legacy track " + std::to_string(index + 1);
        doc::checkObject(entry, where);
        bool newGroup = doc::optionalBool(entry, "newGroup", true);
        if (!all) {
            const bool selected = importSelection.isSelected(int(index));
            // Must be read before previousWasFirstLane is overwritten. For a selected lane with
            // "newGroup" true followed by two with false, the first follower is taken and resets
            // the flag, so the second is skipped.
            const bool continuation = !newGroup && previousWasFirstLane;
            // Only the first continuation lane of a selected group is taken.
            previousWasFirstLane = selected && newGroup;
            if (!(selected && newGroup) && !continuation)
                continue;
        }
        // A continuation with nothing read before it has no group of this document to join.
        if (!group)
            newGroup = true;
        if (newGroup) {
            std::lock_guard<std::recursive_mutex> lock(modelMutex);
            group = trackList->addGroup();
            laneCounter = 0;
        }
        const std::string name = doc::boundedName(doc::optionalString(entry, "name", "Imported track"), where);
        // Legacy lanes carry the device settings in their own record. Name and config are set on
        // the group for every lane, so those of its last lane remain.
        config = DeviceConfig(entry);
        const JsonTree& elements = doc::requiredList(entry, "elements", where);
        TrackRef lane;
        {
            std::lock_guard<std::recursive_mutex> lock(modelMutex);
            TrackRef added = trackList->addTrack(false);
            group->setName(name);
            group->setDeviceConfig(config);
            // Looked up after the config is set, by the lane's number within its group. When the
            // group has no lane of that number, the track just added takes the elements.
            lane = laneCounter < group->getTrackCount() ? group->getTrack(laneCounter) : added;
            setMessage("Loading track: " + name);
        }
        if (!loadLaneElements(elements, lane, version, where))
            return false;
        ++laneCounter;
    }
    return true;
}

void ProjectDocument::loadFilters(const JsonTree& document) {
    std::lock_guard<std::recursive_mutex> lock(modelMutex);
    // Views are optional in a document, unlike pictures, music, settings and markers.
    if (!document.hasChild("filters"))
        return;
    LW_LOG_I("LOAD FILTERS");
    const JsonTree& views = doc::requiredList(document, "filters", "");
    const std::vector<TrackGroupRef> groups = trackList->getGroups(true);
    size_t v = 0;
    for (const JsonTree& entry : views) {
        const std::string where = "view " + std::to_string(++v);
        doc::checkObject(entry, where);
        TrackFilter view;
        view.name = doc::boundedName(doc::requiredString(entry, "name", where), where);
        LW_LOG_I("name: " << view.name);
        for (const JsonTree& id : doc::requiredList(entry, "groups", where)) {
            const int position = doc::requiredInt(id, "id", "group entry of " + where);
            // Stored positions are used as they are, which holds only while the document's groups
            // start at position 0 of the list. One that is out of range is dropped, and the view
            // is kept even if no group remains.
            if (position >= 0 && size_t(position) < groups.size()) {
                view.indices.push_back(position);
                view.groups.push_back(groups[size_t(position)]);
            }
        }
        trackList->editFilters().push_back(std::move(view));
    }
}

void ProjectDocument::importFilters() {
    std::lock_guard<std::recursive_mutex> lock(modelMutex);
    const JsonTree& document = importSelection.document;
    if (!document.hasChild("filters"))
        return;
    std::map<int, int> newPositions;
    // Maps positions in the imported document to those in the list. With 3 groups before the
    // import and items 0 and 2 selected, 0 becomes 3 and 2 becomes 4. The items must be in the
    // order in which the groups were added.
    int next = importSelection.groupCountBefore;
    for (const ImportItem& item : importSelection.items)
        if (item.selected)
            newPositions[item.index] = next++;
    const std::vector<TrackGroupRef> groups = trackList->getGroups(true);
    size_t v = 0;
    for (const JsonTree& entry : doc::requiredList(document, "filters", "")) {
        const std::string where = "view " + std::to_string(++v);
        doc::checkObject(entry, where);
        TrackFilter view;
        view.name = doc::boundedName(doc::requiredString(entry, "name", where), where);
        for (const JsonTree& id : doc::requiredList(entry, "groups", where)) {
            const int stored = doc::requiredInt(id, "id", "group entry of " + where);
            // Groups that were not imported have no entry and drop out: with the map above, a view
            // of 0, 1 and 2 becomes a view of 3 and 4.
            auto found = newPositions.find(stored);
            if (found != newPositions.end() && found->second >= 0 && size_t(found->second) < groups.size()) {
                view.indices.push_back(found->second);
                view.groups.push_back(groups[size_t(found->second)]);
            }
        }
        // Unlike in loadFilters, a view left without groups is not added, as it would show nothing
        // of what was imported.
        if (!view.groups.empty())
            trackList->editFilters().push_back(std::move(view));
    }
}

void ProjectDocument::loadSolution(const JsonTree& solution) {
    std::lock_guard<std::recursive_mutex> lock(modelMutex);
    doc::checkObject(solution, "member \"solution\"");
    // Member by member: a missing required one ends the reading there and what came before stays.
    startMark = doc::requiredInt(solution, "start", "solution");
    repeatShow = doc::requiredBool(solution, "repeat", "solution");
    realtimePreview = modeInRange(solution, "realtimePreview", realtimePreview, 0, 2);
    // The end mark can only grow here: a value already larger than the stored one stays.
    endMark = std::max(endMark, doc::requiredInt(solution, "end", "solution"));
    const int view = modeInRange(solution, "trackView", trackViewMode, 0, 3);
    // The event is posted just for a real change, whereas the library tab action below is invoked
    // every time.
    if (view != trackViewMode) {
        trackViewMode = view;
        postEvent(EventCode::refreshTrackView);
    }
    currentLibraryTab = modeInRange(solution, "libraryId", currentLibraryTab, 0, 1);
    libraryTabAction.invoke(currentLibraryTab);

    if (previewSettings) {
        PreviewSettings& p = *previewSettings;
        // Preview members that are missing get fixed defaults and do not keep their current
        // values, so the preview does not depend on the project opened before. The same goes for a
        // mode outside 0 to 2, which becomes 0.
        p.previewMode = modeInRange(solution, previewKey::mode, 0, 0, 2);
        p.previewPoiRpm = doc::optionalFloat(solution, previewKey::poiRpm, 140.0f);
        p.previewHoopRpm = doc::optionalFloat(solution, previewKey::hoopRpm, 90.0f);
        p.previewClubRpm = doc::optionalFloat(solution, previewKey::clubRpm, 85.0f);
        p.previewBuugengRpm = doc::optionalFloat(solution, previewKey::buugengRpm, 40.0f);
        p.previewWandRpm = doc::optionalFloat(solution, previewKey::wandRpm, 60.0f);
        p.previewWheelRpm = doc::optionalFloat(solution, previewKey::wheelRpm, 60.0f);
        p.previewStaffRpm = doc::optionalFloat(solution, previewKey::staffRpm, 120.0f);
        p.previewFlipBuugeng = doc::optionalBool(solution, previewKey::flipBuugeng, false);
        p.previewFlipClub = doc::optionalBool(solution, previewKey::flipClub, false);
        p.previewPlay = doc::optionalBool(solution, previewKey::play, true);
    }
    // Colours are a convenience: each list has its own try block, so a damaged one neither stops
    // the open nor keeps the other from being read.
    try {
        colorHistory->fromJson(solution);
    } catch (const std::exception& e) {
        LW_LOG_EXC("Failed to read the colour history", e);
    }
    try {
        favoriteColors->fromJson(solution);
    } catch (const std::exception& e) {
        LW_LOG_EXC("Failed to read the favourite colours", e);
    }
    if (solution.hasChild("userCustomDevice")) {
        const DeviceConfig custom(doc::requiredObject(solution, "userCustomDevice", "solution"));
        // This replaces the shared custom config that getProjectData copies into the next save. A
        // record of another device type is ignored.
        if (custom.getType() == DeviceConfig::TYPE_ZO2_CUSTOM)
            DeviceConfig::getZo2CustomConfig() = custom;
    }
    const std::string library = doc::optionalString(solution, "library", "");
    std::error_code ec;
    // The folder may not exist on this computer, in which case the current library stays. The
    // error_code overload turns an unreadable path into false where the other would throw.
    if (!library.empty() && fs::is_directory(library, ec) && fs::path(library) != libraryDir) {
        libraryDir = library;
        postEvent(EventCode::reloadLibrary);
    }
}

// Appends without clearing, so an import keeps the markers already there. Markers are neither
// sorted nor checked for duplicates.
void ProjectDocument::loadMarkers(const JsonTree& markerList) {
    std::lock_guard<std::recursive_mutex> lock(modelMutex);
    doc::checkList(markerList, "member \"markers\"");
    size_t m = 0;
    for (const JsonTree& entry : markerList) {
        const int time = doc::requiredInt(entry, "time", "marker " + std::to_string(++m));
        markers.push_back({time, time, false, true});
    }
}

// Counts one step per picture and per element record, the units by which loadImages and
// loadLaneElements raise workDone. Returns false when the user cancelled meanwhile; the total is
// then not set.
bool ProjectDocument::countOpenWork(const JsonTree& document, int version) {
    int total = 0;
    if (document.hasChild("images"))
        total += int(document.getChild("images").size());
    // A document of hundreds of thousands of lanes takes a while even to count.
    size_t lanesSeen = 0;
    auto countLane = [&](const JsonTree& lane) {
        if (lane.hasChild("elements"))
            total += int(recordCount(lane.getChild("elements")));
        // Cancelling is asked at every 4096th lane, as taking the mutex for each would slow the
        // count. The false it returns ends the whole walk.
        return ++lanesSeen % 4096 != 0 || !cancelRequested();
    };
    if (version > 4) {
        if (document.hasChild("trackGroups"))
            for (const JsonTree& group : document.getChild("trackGroups"))
                if (group.hasChild("tracks"))
                    for (const JsonTree& lane : group.getChild("tracks"))
                        if (!countLane(lane))
                            return false;
    } else if (document.hasChild("tracks")) {
        for (const JsonTree& lane : document.getChild("tracks"))
            if (!countLane(lane))
                return false;
    }
    std::lock_guard<std::mutex> lock(loadControl->mutex);
    loadControl->workTotal = total;
    return true;
}

// Counts the pictures and the elements of what is selected. Pictures are counted in full, because
// loadImages reads them all whatever groups were ticked.
void ProjectDocument::countImportWork() {
    const JsonTree& document = importSelection.document;
    int total = 0;
    if (document.hasChild("images"))
        total += int(document.getChild("images").size());
    auto elementCount = [](const JsonTree& lane) {
        return lane.hasChild("elements") ? int(lane.getChild("elements").size()) : 0;
    };
    if (importSelection.formatVersion > 4) {
        if (document.hasChild("trackGroups")) {
            int index = 0;
            for (const JsonTree& group : document.getChild("trackGroups")) {
                if (importSelection.isSelected(index++) && group.hasChild("tracks"))
                    for (const JsonTree& lane : group.getChild("tracks"))
                        total += elementCount(lane);
            }
        }
    } else if (document.hasChild("tracks")) {
        int index = 0;
        bool previousWasFirstLane = false;
        for (const JsonTree& lane : document.getChild("tracks")) {
            const bool selected = importSelection.isSelected(index++);
            const bool newGroup = doc::optionalBool(lane, "newGroup", true);
            // The same rule as in loadTracks, and the two must change together, or the progress
            // would end short of its total or run past it.
            const bool continuation = !newGroup && previousWasFirstLane;
            previousWasFirstLane = selected && newGroup;
            if ((selected && newGroup) || continuation)
                total += elementCount(lane);
        }
    }
    std::lock_guard<std::mutex> lock(loadControl->mutex);
    loadControl->workTotal = total;
}

// Reads a single record into a lane. Image ids are resolved through the map left by the latest
// loadImages. Unlike loadLaneElements, it neither takes modelMutex nor counts progress.
void ProjectDocument::loadElement(const JsonTree& record, const TrackRef& lane, int version,
                                  const std::string& where) {
    ElementReadContext context;
    context.imageIdMap = &imageIdMap;
    context.images = &trackList->getImages();
    context.formatVersion = version;
    ElementRecords::loadElement(record, lane, context, where);
}

// Takes the control's mutex, which is not recursive, so it must not be called while that mutex is
// held. The loaders ask between units of work and return false up the chain.
bool ProjectDocument::cancelRequested() {
    std::lock_guard<std::mutex> lock(loadControl->mutex);
    return loadControl->state == LoadControl::cancelRequested;
}

// Called with modelMutex held in loadTrackGroups and loadTracks, which fixes the order of the
// locks: code that holds the control's mutex must not then wait for modelMutex, or two threads
// could block each other.
void ProjectDocument::setMessage(const std::string& message) {
    std::lock_guard<std::mutex> lock(loadControl->mutex);
    loadControl->message = message;
}

} // namespace gm
