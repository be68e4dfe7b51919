#pragma once
// The preferences file "setting.json" in the application data folder: remembered folders,
// the recent project and library lists, display and device options, the update-check and OSC
// state, the preview settings, the colour lists, the live-control state, and the two flags
// that let the next start offer the newest autosave after a crash or an unsaved quit.
// Read once by setup; written whole by save. Main thread only.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/JsonTree.h"

namespace gm {

class PreviewSettings;
class TrackList;
class OscControl;
class LiveControlVariables;
class ColorHistory;
class FavoriteColors;

class Settings {
public:
    // Recent lists built by addRecent* hold at most this many entries.
    static constexpr std::size_t maxRecent = 8;

    Settings() = default;

    // Keeps the shared objects (own ones stand in for those not given), reads the file and
    // applies what it holds, posts the restore-autosave event when the last run crashed or quit
    // with a newer autosave, then writes the file with the crash flag set. A missing file leaves
    // every default; an unreadable one too, and it is kept beside as "setting.json.bad", the
    // user told so, and the restore offered.
    void setup(std::shared_ptr<PreviewSettings> previewSettings, std::shared_ptr<TrackList> trackList,
               std::shared_ptr<OscControl> oscReceiver, std::shared_ptr<LiveControlVariables> liveControl);
    // Writes the whole file with every key, replacing it atomically: a failed write keeps the
    // previous file.
    void save(bool crashed);

    // Makes the path the newest entry, removing an equal one and the oldest beyond 8.
    void addRecentProject(const std::filesystem::path& path);
    void addRecentLibrary(const std::filesystem::path& path);

    void readPath(const platform::JsonTree& doc, const std::string& key, std::filesystem::path& target);
    void readPathList(const platform::JsonTree& doc, const std::string& key,
                      std::vector<std::filesystem::path>& target);
    void readInt(const platform::JsonTree& doc, const std::string& key, int& target);
    // readInt, but a value outside lowest-highest is logged and the target kept.
    void readMode(const platform::JsonTree& doc, const std::string& key, int& target, int lowest, int highest);
    void readBool(const platform::JsonTree& doc, const std::string& key, bool& target);
    void readFloat(const platform::JsonTree& doc, const std::string& key, float& target);
    // An empty or unreadable code leaves the default.
    void readAccessCode(const platform::JsonTree& doc);
    // The OSC port: a value that is no port from 1 to 65535 (0 would open a random one) is
    // refused with a warning to the user, and the receiver keeps its default.
    void readPort(const platform::JsonTree& doc, const std::string& key, int& target);
    // The refused value as the file held it, and the port used instead: the file keeps the
    // user's value until the port in use changes.
    std::optional<platform::JsonTree> refusedPort;
    int refusedPortInUse = 0;
    // Whether setup found the file unreadable and reset the preferences.
    bool wasReset() const { return reset; }
    platform::JsonTree pathListToJson(const std::string& key, const std::vector<std::filesystem::path>& list) const;

    std::shared_ptr<PreviewSettings> previewSettings;
    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<OscControl> oscReceiver;
    std::shared_ptr<LiveControlVariables> liveControl;
    std::filesystem::path settingsFile;
    std::vector<std::filesystem::path> recentProjects;  // oldest first
    std::vector<std::filesystem::path> recentLibraries; // oldest first
    std::function<void()> onRecentChanged;
    std::shared_ptr<ColorHistory> colorHistory;
    std::shared_ptr<FavoriteColors> favoriteColors;

    const std::string keyLibraryDir = "libraryDir";
    const std::string keyOpenProjectDir = "openProjectDir";
    const std::string keySaveProjectDir = "saveProjectDir";
    const std::string keyImportProjectDir = "importProjectDir";
    const std::string keyImportImgDir = "importImgDir";
    const std::string keyMusicDir = "musicDir";
    const std::string keyExportQsfDir = "exportQsfDir";
    const std::string keyConfigPath = "configPath";
    const std::string keyRecentLibraryDir = "recentLibraryDir";
    const std::string keyRecentProjectDir = "recentProjectDir";
    const std::string keyTrackView = "trackView";
    const std::string keyLibraryId = "libraryId";
    const std::string keyRestoreAutosave = "restoreAutosave";
    const std::string keyAppCrashed = "appCrashed";
    const std::string keyRealtimeDisplay = "realtimeDiplay";
    const std::string keyConnectedDevicesOnly = "connectedDevicesOnly";
    const std::string keyCheckDevVersion = "checkDevVersion";
    const std::string keyCheckVersionTimestamp = "checkVersionTimestamp";
    const std::string keyOscLocalPort = "oscLocalPort";
    const std::string keyOscStatus = "oscStatus";
    const std::string keyDeviceConfigAccessCode = "deviceConfigAccessCode";

private:
    platform::JsonTree loadDocument();
    // Keeps the text of a file that could not be used beside it, one copy, replaced each time.
    void keepUnreadableFile(const std::string* text);
    void applyDocument(const platform::JsonTree& doc);
    void addRecent(std::vector<std::filesystem::path>& list, const std::filesystem::path& path);
    bool reset = false;
};

} // namespace gm
