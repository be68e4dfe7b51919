/*
 * Turns an older JSON project into one new group with a single lane. openProject loads music and
 * pictures first, then makes the group and fills the lane; the elements find their pictures by
 * position in the id list that loadImages returned. The helpers are strict about structure and
 * lenient about content: a wrong kind of node throws, while a number that does not parse counts as
 * 0. Exceptions from the steps end in openProject, which logs them.
 */
#include "project/LegacyProjectTree.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "core/Globals.h"
#include "core/TextUtils.h"
#include "effects/ImgElement.h"
#include "model/DeviceConfig.h"
#include "model/MusicLoader.h"
#include "model/Track.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "platform/Log.h"
#include "project/DocumentFields.h"

namespace gm {

namespace fs = std::filesystem;
using platform::JsonTree;

namespace {

const JsonTree& requireObject(const JsonTree& parent, const std::string& key) {
    const JsonTree& node = parent.getChild(key);
    if (!node.isObject())
        throw std::runtime_error("\"" + key + "\" must be an object.");
    return node;
}

const JsonTree& requireArray(const JsonTree& parent, const std::string& key) {
    const JsonTree& node = parent.getChild(key);
    // The JSON tree writes a list that never got an entry as {}.
    if (!node.isArray() && !(node.isObject() && !node.hasChildren()))
        throw std::runtime_error("\"" + key + "\" must be an array.");
    return node;
}

// The name goes into the message as given, so callers bring their own quotes, unlike requireObject
// and requireArray, which quote the key themselves.
const JsonTree& requireValue(const JsonTree& node, const std::string& name) {
    if (!node.isValue())
        throw std::runtime_error(name + " must be a single value.");
    return node;
}

std::string entryName(const std::string& key, size_t index) {
    return "\"" + key + "\" entry " + std::to_string(index);
}

// A value whose text does not read as a number counts as 0, as the older program read it.
double readNumber(const JsonTree& node, const std::string& name) {
    requireValue(node, name);
    try {
        const double value = node.getValue<double>();
        // Infinity and NaN become 0 too, so callers get finite values only.
        return std::isfinite(value) ? value : 0.0;
    } catch (const JsonTree::ExcNonConvertible&) {
        return 0.0;
    }
}

// Like readNumber, a value that does not convert falls back, here to false, but an object or array
// in its place still throws.
bool readFlag(const JsonTree& node, const std::string& name) {
    requireValue(node, name);
    try {
        return node.getValue<bool>();
    } catch (const JsonTree::ExcNonConvertible&) {
        return false;
    }
}

// Truncated toward zero; values beyond int's range are held at its ends.
int truncateToInt(double value) {
    // Converting NaN or an out-of-range double to int is undefined in C++, so these cases are
    // settled before the cast. 1999.9 gives 1999, -0.5 gives 0 and 3e9 gives 2147483647.
    if (!(value == value))
        return 0;
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(std::trunc(value));
}

// Beyond float's range the value does not convert, and so reads as 0.
float toFloat(double value) {
    if (std::fabs(value) > double(std::numeric_limits<float>::max()))
        return 0.0f;
    return float(value);
}

double readEntry(const JsonTree& array, const std::string& key, size_t index) {
    return readNumber(array.getChild(index), entryName(key, index));
}

} // namespace

LegacyProjectTree::LegacyProjectTree(std::shared_ptr<TrackList> trackList, std::shared_ptr<MusicLoader> waveform)
    : trackList(std::move(trackList)), waveform(std::move(waveform)) {
    LW_LOG_I("legacy project tree setup ");
}

bool LegacyProjectTree::openProject(const fs::path& path, bool /*asProject*/) {
    trackList->deselectAllGroups();

    TrackGroupRef group;
    JsonTree document;
    try {
        std::error_code ec;
        if (!fs::is_regular_file(path, ec))
            throw std::runtime_error("Can't open " + path.string());
        document = JsonTree::parseFile(path);
        if (!document.isObject())
            throw std::runtime_error("The project file must hold a JSON object.");

        // Music and pictures come before the group, so a document that fails in either step adds
        // no empty group to the show.
        loadMusic(path, document);
        const std::vector<int> imageIds = loadImages(path, document);
        const DeviceTypeId devType = truncateToInt(readNumber(document.getChild("devType"), "\"devType\""));

        TrackGroupRef added = trackList->addGroup();
        const TrackRef lane = trackList->addTrack(false);
        added->setName(utils::pathToAscii(path.stem(), '_'));
        added->setDeviceConfig(DeviceConfig(DeviceConfig::getBuiltInConfig(devType)));
        added->layoutTracks(false);
        trackList->relayout();

        loadElements(document, lane, imageIds);
        // Handed over only once the elements are in, so the activation below is reached only with
        // a filled group.
        group = std::move(added);
    } catch (...) {
        LW_LOG_CURRENT_EXC("Error importing project.");
        return false;
    }

    group->activate();

    // The marks have a try of their own: the group is already read, so a bad time is logged and
    // the open still succeeds. Both values are read before either mark is set, which keeps a
    // failure from changing just one of them.
    try {
        const int activeEnd = truncateToInt(readNumber(document.getChild("timeActive"), "\"timeActive\""));
        const int activeStart =
            truncateToInt(readNumber(document.getChild("timeActiveStart"), "\"timeActiveStart\""));
        // The end mark only grows, while the start mark is replaced. With endMark at 60000, a
        // timeActive of 45000 leaves it at 60000 and one of 90000 moves it there.
        endMark = std::max(endMark, activeEnd);
        startMark = activeStart;
    } catch (...) {
        LW_LOG_CURRENT_EXC("Error importing project.");
    }
    return true;
}

void LegacyProjectTree::loadMusic(const fs::path& path, const JsonTree& document) {
    // Without the flag, "music" is not looked at, so it may then be missing or malformed.
    if (!readFlag(document.getChild("soundLoaded"), "\"soundLoaded\""))
        return;
    const std::string name =
        doc::safeFileName(requireValue(document.getChild("music"), "\"music\"").getValue<std::string>());
    if (name.empty()) {
        LW_LOG_W("Music of the older project has no file name; no music loaded.");
        return;
    }
    waveform->loadMusic(path.parent_path() / "music" / name, false);
}

std::vector<int> LegacyProjectTree::loadImages(const fs::path& path, const JsonTree& document) {
    const JsonTree& buff = requireArray(document, "buff");
    const fs::path folder = path.parent_path() / "images";
    std::vector<int> ids;
    for (size_t i = 0; i < buff.getNumChildren(); ++i) {
        const std::string name =
            doc::safeFileName(requireValue(buff.getChild(i), entryName("buff", i)).getValue<std::string>());
        if (name.empty())
            continue;
        const fs::path file = folder / name;
        std::error_code ec;
        if (!fs::is_regular_file(file, ec))
            continue;
        // Ids are packed without gaps: if the second of three pictures is missing, the list holds
        // the first and third, and position 1 means the third.
        ids.push_back(trackList->getImages().loadImg(file));
    }
    return ids;
}

void LegacyProjectTree::loadElements(const JsonTree& document, const TrackRef& track, const std::vector<int>& imageIds) {
    // The lists run in parallel, and entry i of each describes element i. The length of "sourceId"
    // sets the number of elements, so surplus entries in the other lists are ignored. "lock" may
    // be absent, which leaves the elements unlocked.
    const JsonTree& compo = requireObject(document, "compo");
    const JsonTree& sourceId = requireArray(compo, "sourceId");
    const JsonTree& startTime = requireArray(compo, "startTime");
    const JsonTree& endTime = requireArray(compo, "endTime");
    const JsonTree& scale = requireArray(compo, "scale");
    const JsonTree& spacing = requireArray(compo, "spacing");
    const JsonTree* lock = compo.hasChild("lock") ? &requireArray(compo, "lock") : nullptr;

    for (size_t i = 0; i < sourceId.getNumChildren(); ++i) {
        // Kept as a double until the range check below has passed, so a huge position cannot
        // overflow the cast to an index. 2.7 means position 2, and text that is no number means
        // position 0.
        const double position = std::trunc(readEntry(sourceId, "sourceId", i));
        const int start = truncateToInt(readEntry(startTime, "startTime", i));
        const int end = truncateToInt(readEntry(endTime, "endTime", i));
        const float elementScale = toFloat(readEntry(scale, "scale", i));
        // Spacing is cut to a whole number, 12.8 to 12, while scale keeps its fraction.
        const float elementSpacing = toFloat(std::trunc(readEntry(spacing, "spacing", i)));
        const bool lockSizing = lock && readFlag(lock->getChild(i), entryName("lock", i));

        // A picture named earlier in "buff" may be missing, which shifts the later ones up.
        if (position < 0.0 || position >= double(imageIds.size())) {
            LW_LOG_W("Element " << i << " of the older project skipped: no picture at position " << position);
            continue;
        }
        auto element = std::make_shared<ImgElement>(imageIds[size_t(position)], lockSizing, &trackList->getImages(),
                                                     elementScale, elementSpacing);
        element->setTimes(start, end);
        track->editElements().push_back(std::move(element));
    }
}

} // namespace gm
