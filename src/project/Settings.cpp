/*
 * Loads the preferences from a JSON document at start, spreads them over this object, the shared
 * preview, OSC and live-control objects and several globals, and gathers them again from the same
 * places to write the file. setup has to come first, as it sets the file path and the objects the
 * rest depends on. Loading yields an empty document when there is nothing usable, so applying
 * needs no separate path for failure. The readers that take a target leave it alone when the key
 * is missing, but differ on a value of the wrong type.
 */
#include "project/Settings.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/StatusMessages.h"
#include "core/TextUtils.h"
#include "core/Globals.h"
#include "model/ColorHistory.h"
#include "model/FavoriteColors.h"
#include "model/DeviceConfig.h"
#include "model/LiveControlVariables.h"
#include "model/OscControl.h"
#include "model/PreviewSettings.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace fs = std::filesystem;
using platform::JsonTree;

namespace gm {

namespace {

constexpr char loadFailure[] = "Failed to load lumaweave settings.";
constexpr char saveFailure[] = "Failed to save lumaweave settings.";

// Keeps the OSC port of the file for a start that was given no receiver.
class KeptOscPort : public OscControl {
public:
    // Switches nothing on, so a file with OSC enabled can be applied without a receiver; the
    // enabled flag itself is kept and written back.
    void setOscOn() override {}
};

} // namespace

void Settings::setup(std::shared_ptr<PreviewSettings> previewSettings_, std::shared_ptr<TrackList> trackList_,
                     std::shared_ptr<OscControl> oscReceiver_, std::shared_ptr<LiveControlVariables> liveControl_) {
    previewSettings = std::move(previewSettings_);
    trackList = std::move(trackList_);
    oscReceiver = std::move(oscReceiver_);
    liveControl = std::move(liveControl_);
    // Objects of our own stand in for those not given, so the values the file holds for them
    // are written back and not lost.
    if (!previewSettings)
        previewSettings = std::make_shared<PreviewSettings>();
    if (!oscReceiver)
        oscReceiver = std::make_shared<KeptOscPort>();
    if (!liveControl)
        liveControl = std::make_shared<LiveControlVariables>();
    colorHistory = ColorHistory::getInstance();
    favoriteColors = FavoriteColors::getInstance();

    LW_LOG_I("Settings setup");
    // The application folders set appDataDir first; the fallback keeps the file out of the
    // working folder should they not have.
    fs::path dataDir = appDataDir.empty() ? platform::appDataDir() : appDataDir;
    settingsFile = dataDir / "setting.json";

    // Applying comes before saving because save writes the current values: the other way round,
    // the defaults would replace what the file held.
    applyDocument(loadDocument());
    // The flag stays true on disk while the application runs. Unless a later save passes false,
    // the next start reads it as a crash and offers the autosave.
    save(true);
}

JsonTree Settings::loadDocument() {
    std::error_code ec;
    // With an error code the check does not throw; a lookup that fails counts as missing, so the
    // defaults apply without a reset.
    if (!fs::exists(settingsFile, ec))
        return JsonTree();
    std::string text;
    // Tells a file that was read but not parsed from one that could not be read. An empty string
    // alone could not, since an empty file reads as one too.
    bool textRead = false;
    try {
        if (!fs::is_regular_file(settingsFile, ec))
            throw std::runtime_error(settingsFile.string() + " is not a file");
        std::ifstream in(settingsFile, std::ios::binary);
        if (!in)
            throw std::runtime_error("Cannot open " + settingsFile.string());
        std::ostringstream content;
        content << in.rdbuf();
        if (in.bad())
            throw std::runtime_error("Cannot read " + settingsFile.string());
        text = content.str();
        // Set before parsing, so that text the parser rejects still reaches the backup.
        textRead = true;
        JsonTree doc = JsonTree::parse(text);
        if (!doc.isObject())
            throw std::runtime_error("The settings file holds no JSON object");
        return doc;
    } catch (...) {
        LW_LOG_CURRENT_EXC(loadFailure);
    }
    keepUnreadableFile(textRead ? &text : nullptr);
    // The file may have been cut short by a crash: the newest autosave is offered as after one.
    postEvent(EventCode::restoreAutosave);
    return JsonTree();
}

// Marks the preferences as reset, tries to keep the old text and tells the user how that went. A
// null text means nothing was read, so no copy is attempted. It has to run before the save that
// ends setup, since that save replaces the original.
void Settings::keepUnreadableFile(const std::string* text) {
    reset = true;
    fs::path backup = settingsFile;
    backup += ".bad";
    std::string error = "the file could not be read";
    if (text && platform::replaceFile(backup, *text, &error)) {
        LW_LOG_W("Settings reset to their defaults; the unreadable file is kept as " << backup.string());
        postStatusMessage("The settings could not be read and were reset to their defaults; the old file is kept as " +
                              utils::escapeControlChars(backup.string()),
                          false);
        return;
    }
    LW_LOG_W("Settings reset to their defaults; the unreadable file could not be kept as " << backup.string()
                                                                                           << ": " << error);
    postStatusMessage("The settings could not be read and were reset to their defaults; the old file could not be "
                      "kept: " +
                          utils::escapeControlChars(error),
                      false);
}

void Settings::applyDocument(const JsonTree& doc) {
    readPath(doc, keyLibraryDir, libraryDir);
    readPath(doc, keyOpenProjectDir, openProjectDir);
    readPath(doc, keySaveProjectDir, saveProjectDir);
    readPath(doc, keyImportProjectDir, importProjectDir);
    readPath(doc, keyMusicDir, musicDir);
    readPath(doc, keyImportImgDir, importImgDir);
    readPath(doc, keyExportQsfDir, exportQsfDir);
    readPath(doc, keyConfigPath, configPath);

    readPathList(doc, keyRecentProjectDir, recentProjects);
    readPathList(doc, keyRecentLibraryDir, recentLibraries);

    readMode(doc, keyLibraryId, currentLibraryTab, 0, 1);
    readMode(doc, keyRealtimeDisplay, realtimePreview, 0, 2);
    readBool(doc, keyConnectedDevicesOnly, connectedDevicesOnly);

    {
        PreviewSettings& p = *previewSettings;
        readMode(doc, previewKey::mode, p.previewMode, 0, 2);
        readFloat(doc, previewKey::poiRpm, p.previewPoiRpm);
        readFloat(doc, previewKey::hoopRpm, p.previewHoopRpm);
        readFloat(doc, previewKey::clubRpm, p.previewClubRpm);
        readFloat(doc, previewKey::buugengRpm, p.previewBuugengRpm);
        readFloat(doc, previewKey::wandRpm, p.previewWandRpm);
        readFloat(doc, previewKey::wheelRpm, p.previewWheelRpm);
        readFloat(doc, previewKey::staffRpm, p.previewStaffRpm);
        readBool(doc, previewKey::flipBuugeng, p.previewFlipBuugeng);
        readBool(doc, previewKey::flipClub, p.previewFlipClub);
        readBool(doc, previewKey::play, p.previewPlay);
    }

    DeviceConfig::applyUserCustomDevice();

    readBool(doc, keyCheckDevVersion, checkDevVersion);
    readInt(doc, keyCheckVersionTimestamp, checkVersionTimestamp);

    // The port goes into the receiver before setOscOn below, so that OSC is switched on with the
    // port settled here.
    readPort(doc, keyOscLocalPort, oscReceiver->localPort);
    readBool(doc, keyOscStatus, oscEnabled);
    readAccessCode(doc);
    if (oscEnabled)
        oscReceiver->setOscOn();

    // Works on a copy, so the refresh event goes out only on a real change. With the view at 0, a
    // stored 2 is applied and posted, while a stored 0, or a 7 outside 0-3, posts nothing.
    int trackView = trackViewMode;
    readMode(doc, keyTrackView, trackView, 0, 3);
    if (trackView != trackViewMode) {
        trackViewMode = trackView;
        postEvent(EventCode::refreshTrackView);
    }

    // Each reader on its own, so one bad list does not cost the others or the restore offer.
    try {
        colorHistory->fromJson(doc);
    } catch (...) {
        LW_LOG_CURRENT_EXC(loadFailure);
    }
    try {
        favoriteColors->fromJson(doc);
    } catch (...) {
        LW_LOG_CURRENT_EXC(loadFailure);
    }
    try {
        liveControl->load(doc);
    } catch (...) {
        LW_LOG_CURRENT_EXC(loadFailure);
    }

    // Both start false, so a file without the flags offers nothing. Either one is enough: a save
    // with crashed false may still write restoreAutosave true.
    bool restoreAutosave = false;
    bool appCrashed = false;
    readBool(doc, keyRestoreAutosave, restoreAutosave);
    readBool(doc, keyAppCrashed, appCrashed);
    if (restoreAutosave || appCrashed)
        postEvent(EventCode::restoreAutosave);
}

// Gathers the current values into a new document on every call, so a key that is not added here
// does not survive. Exceptions end in the log, and the caller gets no sign of a failed write.
void Settings::save(bool crashed) {
    try {
        // Before setup there is neither a path nor the two colour lists used below, so the attempt
        // ends here and is logged.
        if (settingsFile.empty())
            throw std::logic_error("settings file not set up");

        JsonTree doc;
        doc.addChild(keyAppCrashed, crashed);
        // True when an autosave is newer than the last save and the project is not marked as
        // saved. With the autosave at 120 and the save at 100 it can be true; with both at 100 it
        // is false.
        doc.addChild(keyRestoreAutosave, lastAutosaveTime > lastSaveStamp && !projectSaved.load());
        doc.addChild(keyOpenProjectDir, openProjectDir.string());
        doc.addChild(keySaveProjectDir, saveProjectDir.string());
        doc.addChild(keyImportProjectDir, importProjectDir.string());
        doc.addChild(keyLibraryDir, libraryDir.string());
        doc.addChild(keyMusicDir, musicDir.string());
        doc.addChild(keyImportImgDir, importImgDir.string());
        doc.addChild(keyExportQsfDir, exportQsfDir.string());
        doc.addChild(keyConfigPath, configPath.string());
        doc.addChild(pathListToJson(keyRecentProjectDir, recentProjects));
        doc.addChild(pathListToJson(keyRecentLibraryDir, recentLibraries));
        doc.addChild(keyTrackView, trackViewMode);
        doc.addChild(keyLibraryId, currentLibraryTab);
        doc.addChild(keyRealtimeDisplay, realtimePreview);
        doc.addChild(keyConnectedDevicesOnly, connectedDevicesOnly);
        if (checkDevVersion)
            doc.addChild(keyCheckDevVersion, true);
        if (checkVersionTimestamp > 0)
            doc.addChild(keyCheckVersionTimestamp, checkVersionTimestamp);
        const int port = oscReceiver ? oscReceiver->localPort : KeptOscPort().localPort;
        // Suppose the file held 70000 and the receiver was at 8000 when that was refused. While
        // the port is still 8000, the 70000 goes back into the file; once it is 9000, 9000 is
        // written.
        if (refusedPort && port == refusedPortInUse)
            doc.addChild(*refusedPort);
        else
            doc.addChild(keyOscLocalPort, port);
        doc.addChild(keyOscStatus, oscEnabled);
        if (deviceConfigAccessCode != defaultDeviceConfigAccessCode)
            doc.addChild(keyDeviceConfigAccessCode, deviceConfigAccessCode);
        {
            const PreviewSettings p = previewSettings ? *previewSettings : PreviewSettings();
            doc.addChild(previewKey::mode, p.previewMode);
            doc.addChild(previewKey::poiRpm, p.previewPoiRpm);
            doc.addChild(previewKey::hoopRpm, p.previewHoopRpm);
            doc.addChild(previewKey::clubRpm, p.previewClubRpm);
            doc.addChild(previewKey::buugengRpm, p.previewBuugengRpm);
            doc.addChild(previewKey::wandRpm, p.previewWandRpm);
            doc.addChild(previewKey::wheelRpm, p.previewWheelRpm);
            doc.addChild(previewKey::staffRpm, p.previewStaffRpm);
            doc.addChild(previewKey::flipBuugeng, p.previewFlipBuugeng);
            doc.addChild(previewKey::flipClub, p.previewFlipClub);
            doc.addChild(previewKey::play, p.previewPlay);
        }
        doc.addChild(colorHistory->toJson());
        doc.addChild(favoriteColors->toJson());
        doc.addChild(liveControl ? liveControl->save() : LiveControlVariables().save());

        // On a first start the folder may not exist yet, and the replacement needs it. This form
        // throws, so a failure skips the write and reaches the log.
        fs::create_directories(settingsFile.parent_path());
        // A torn write would reset every preference at the next start, so the file is
        // replaced whole or not at all.
        std::string error;
        if (!platform::replaceFile(settingsFile, doc.serialize(), &error))
            throw std::runtime_error(error);
    } catch (...) {
        LW_LOG_CURRENT_EXC(saveFailure);
    }
}

void Settings::addRecentProject(const fs::path& path) {
    addRecent(recentProjects, path);
}

void Settings::addRecentLibrary(const fs::path& path) {
    addRecent(recentLibraries, path);
}

void Settings::addRecent(std::vector<fs::path>& list, const fs::path& path) {
    auto same = std::find_if(list.begin(), list.end(),
                             [&](const fs::path& entry) { return entry.native() == path.native(); });
    if (same != list.end())
        list.erase(same);
    // One entry only: a longer list read from the file shrinks by one per addition.
    if (list.size() >= maxRecent)
        list.erase(list.begin());
    list.push_back(path);
    // Called after each addition, even if the path was already the newest. The list reaches the
    // file only at the next save.
    if (onRecentChanged)
        onRecentChanged();
}

// Takes over only a path that exists now. One that is gone leaves the target alone, and the save
// at the end of setup then writes the target in its place.
void Settings::readPath(const JsonTree& doc, const std::string& key, fs::path& target) {
    if (!doc.hasChild(key))
        return;
    try {
        fs::path path = doc.getChild(key).getValue<std::string>();
        std::error_code ec;
        if (!path.empty() && fs::exists(path, ec))
            target = path;
    } catch (const JsonTree::Exc&) {
        // Not a text: the current folder stays.
    }
}

// Appends to the target without clearing it and keeps the file's order, so the oldest stays first.
// No limit applies here.
void Settings::readPathList(const JsonTree& doc, const std::string& key, std::vector<fs::path>& target) {
    if (!doc.hasChild(key))
        return;
    for (const JsonTree& entry : doc.getChild(key)) {
        try {
            fs::path path = entry.getValue<std::string>();
            std::error_code ec;
            if (!path.empty() && fs::exists(path, ec))
                target.push_back(path);
        } catch (const JsonTree::Exc&) {
            // Not a text: dropped like a path that no longer exists.
        }
    }
}

void Settings::readInt(const JsonTree& doc, const std::string& key, int& target) {
    if (!doc.hasChild(key))
        return;
    try {
        target = doc.getChild(key).getValue<int>();
    } catch (const JsonTree::Exc&) {
        target = 0;
    }
}

void Settings::readPort(const JsonTree& doc, const std::string& key, int& target) {
    refusedPort.reset();
    if (!doc.hasChild(key))
        return;
    std::string shown;
    try {
        const JsonTree& node = doc.getChild(key);
        const JsonTree::ValueType type = node.getValueType();
        // The conversion would take 9000.5 or the text "9000" for 9000; 9000.0, as other tools
        // write a whole number, is one.
        long long value = 0;
        if (type == JsonTree::ValueType::Int || type == JsonTree::ValueType::UInt) {
            value = node.getValue<long long>();
        } else if (type == JsonTree::ValueType::Real) {
            const double real = node.getValue<double>();
            // 9000.0 equals its floor and passes, 9000.5 does not. NaN fails every comparison
            // here, and the bounds turn away infinities and numbers too large for the cast.
            if (!(std::floor(real) == real && real >= -1e15 && real <= 1e15))
                throw JsonTree::Exc("not a whole number");
            value = static_cast<long long>(real);
        } else {
            throw JsonTree::Exc("not a whole number");
        }
        // Checked while still a long long: 4294976296 would become 9000 if cut to 32 bits first.
        if (value >= 1 && value <= 65535) {
            target = int(value);
            return;
        }
        shown = " (" + std::to_string(value) + ")";
    } catch (const JsonTree::Exc&) {
        // Not a whole number: refused like one out of range.
    }
    // What the user wrote stays in the file until a port is chosen in the application.
    refusedPort = doc.getChild(key);
    refusedPortInUse = target;
    LW_LOG_W("Ignoring " << key << shown << ": not a port from 1 to 65535; using " << target);
    postStatusMessage("The OSC port in the settings" + shown + " is not a port from 1 to 65535; port " +
                          std::to_string(target) + " is used instead",
                      false);
}

void Settings::readMode(const JsonTree& doc, const std::string& key, int& target, int lowest, int highest) {
    // Reads into a copy so a refused number never reaches the target. With the range 0-3, a 5 is
    // refused; a value readInt cannot convert arrives as 0, which is in range and selects mode 0.
    int value = target;
    readInt(doc, key, value);
    // A mode outside its range would index past the tables that use it.
    if (value < lowest || value > highest) {
        LW_LOG_W("Ignoring " << key << " " << value << " outside " << lowest << "-" << highest);
        return;
    }
    target = value;
}

// A missing key and a wrong type differ: the first keeps the target, the second sets it to false
// even if it was true.
void Settings::readBool(const JsonTree& doc, const std::string& key, bool& target) {
    if (!doc.hasChild(key))
        return;
    try {
        target = doc.getChild(key).getValue<bool>();
    } catch (const JsonTree::Exc&) {
        target = false;
    }
}

// Starts from the default, not from the current code, so a missing key, an empty text and a wrong
// type end alike.
void Settings::readAccessCode(const JsonTree& doc) {
    deviceConfigAccessCode = defaultDeviceConfigAccessCode;
    if (!doc.hasChild(keyDeviceConfigAccessCode))
        return;
    try {
        const std::string code = doc.getChild(keyDeviceConfigAccessCode).getValue<std::string>();
        if (!code.empty())
            deviceConfigAccessCode = code;
    } catch (const JsonTree::Exc&) {
        // Not a text: the default stays. Nothing of the value goes to the log.
    }
}

void Settings::readFloat(const JsonTree& doc, const std::string& key, float& target) {
    if (!doc.hasChild(key))
        return;
    try {
        target = doc.getChild(key).getValue<float>();
    } catch (const JsonTree::Exc&) {
        target = 0.0f;
    }
}

// Entries keep their order, so readPathList can restore the same sequence. An empty list still
// gives its key, with an empty array.
JsonTree Settings::pathListToJson(const std::string& key, const std::vector<fs::path>& list) const {
    JsonTree node = JsonTree::makeArray(key);
    for (const fs::path& path : list)
        node.pushBack(JsonTree("", path.string()));
    return node;
}

} // namespace gm
