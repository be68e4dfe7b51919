#include "project/Settings.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "model/ColorHistory.h"
#include "model/FavoriteColors.h"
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

} // namespace

void Settings::setup(std::shared_ptr<PreviewSettings> previewSettings_, std::shared_ptr<TrackList> trackList_,
                     std::shared_ptr<OscControl> oscReceiver_, std::shared_ptr<LiveControlVariables> liveControl_) {
    previewSettings = std::move(previewSettings_);
    trackList = std::move(trackList_);
    oscReceiver = std::move(oscReceiver_);
    liveControl = std::move(liveControl_);
    colorHistory = ColorHistory::getInstance();
    favoriteColors = FavoriteColors::getInstance();

    LW_LOG_I("Settings setup");
    // The application folders set appDataDir first; the fallback keeps the file out of the
    // working folder should they not have.
    fs::path dataDir = appDataDir.empty() ? platform::appDataDir() : appDataDir;
    settingsFile = dataDir / "setting.json";

    applyDocument(loadDocument());
    save(true);
}

JsonTree Settings::loadDocument() {
    std::error_code ec;
    if (!fs::exists(settingsFile, ec))
        return JsonTree();
    try {
        return JsonTree::parseFile(settingsFile);
    } catch (...) {
        LW_LOG_CURRENT_EXC(loadFailure);
        return JsonTree();
    }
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

    readInt(doc, keyLibraryId, currentLibraryTab);
    readInt(doc, keyRealtimeDisplay, realtimePreview);
    readBool(doc, keyConnectedDevicesOnly, connectedDevicesOnly);

    if (previewSettings) {
        PreviewSettings& p = *previewSettings;
        readInt(doc, previewKey::mode, p.previewMode);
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

    readBool(doc, keyCheckDevVersion, checkDevVersion);
    readInt(doc, keyCheckVersionTimestamp, checkVersionTimestamp);

    if (oscReceiver)
        readInt(doc, keyOscLocalPort, oscReceiver->localPort);
    readBool(doc, keyOscStatus, oscEnabled);
    if (oscEnabled && oscReceiver)
        oscReceiver->setOscOn();

    int trackView = trackViewMode;
    readInt(doc, keyTrackView, trackView);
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
    if (liveControl) {
        try {
            liveControl->load(doc);
        } catch (...) {
            LW_LOG_CURRENT_EXC(loadFailure);
        }
    }

    bool restoreAutosave = false;
    bool appCrashed = false;
    readBool(doc, keyRestoreAutosave, restoreAutosave);
    readBool(doc, keyAppCrashed, appCrashed);
    if (restoreAutosave || appCrashed)
        postEvent(EventCode::restoreAutosave);
}

void Settings::save(bool crashed) {
    try {
        if (settingsFile.empty())
            throw std::logic_error("settings file not set up");

        JsonTree doc;
        doc.addChild(keyAppCrashed, crashed);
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
        if (oscReceiver)
            doc.addChild(keyOscLocalPort, oscReceiver->localPort);
        doc.addChild(keyOscStatus, oscEnabled);
        if (previewSettings) {
            const PreviewSettings& p = *previewSettings;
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
        if (liveControl)
            doc.addChild(liveControl->save());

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
    if (onRecentChanged)
        onRecentChanged();
}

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

void Settings::readBool(const JsonTree& doc, const std::string& key, bool& target) {
    if (!doc.hasChild(key))
        return;
    try {
        target = doc.getChild(key).getValue<bool>();
    } catch (const JsonTree::Exc&) {
        target = false;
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

JsonTree Settings::pathListToJson(const std::string& key, const std::vector<fs::path>& list) const {
    JsonTree node = JsonTree::makeArray(key);
    for (const fs::path& path : list)
        node.pushBack(JsonTree("", path.string()));
    return node;
}

} // namespace gm
