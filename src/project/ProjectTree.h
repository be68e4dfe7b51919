#pragma once
// Persistence of the show: saving to project archives on save threads, the autosave with its
// folder, names and pruning, and opening and importing archives on a loading thread behind the
// loading dialog. Everything here runs on the main thread except the thread bodies (t...).
//
// Worker threads never touch the user interface or the window title: what they finish (a save's
// completion, the music of an opened project, the newer-format warning) is handed to the main
// thread and carried out by the next update. Every worker catches every failure, logs it, and
// releases its locks and counters on every path.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/HistorySnapshot.h"
#include "project/ImportSelection.h"
#include "project/ProjectArchive.h"
#include "project/LoadControl.h"
#include "project/ProjectData.h"
#include "project/ProjectDocument.h"

namespace gm {

class TrackList;
class ProjectMusic;
class PreviewSettings;
class History;
class ColorHistory;
class FavoriteColors;
class ProjectDialogs;

class ProjectTree {
public:
    // The end of an open or an import, reported on the main thread by the update that
    // completes it. Only a completed open may make its file the current, saved project.
    struct LoadResult {
        enum Kind { open, import };
        enum Outcome { completed, failed, cancelled };
        Kind kind = open;
        Outcome outcome = completed;
        std::filesystem::path path;
        std::string error; // why it failed
    };

    // One save or autosave as the main thread follows it. The save thread fills in the result
    // before it sets finished.
    struct SaveTicket {
        ProjectArchive::WriteProgress progress;
        std::atomic<bool> finished{false};
        bool saved = false;
        std::string error; // why it was not saved
        uint64_t show = 0; // the history's snapshot version it writes
        std::filesystem::path music;
    };

    static constexpr double autosaveInterval = 120.0; // seconds
    static constexpr unsigned autosaveChangeLimit = 11;
    static constexpr int autosavesKept = 9;           // before a new one is written
    static constexpr size_t autosavePrefixLength = 29;

    ProjectTree(std::shared_ptr<TrackList> trackList, std::shared_ptr<ProjectMusic> waveform,
                std::shared_ptr<PreviewSettings> previewSettings, std::shared_ptr<History> history);
    // Cancels and waits for a running load, waits for the save threads.
    ~ProjectTree();
    ProjectTree(const ProjectTree&) = delete;
    ProjectTree& operator=(const ProjectTree&) = delete;

    void setDialogs(std::shared_ptr<ProjectDialogs> dialogs) { this->dialogs = std::move(dialogs); }
    const std::shared_ptr<ProjectDialogs>& getDialogs() const { return dialogs; }
    // The application clock in seconds; App::getElapsedSeconds unless replaced.
    void setClock(std::function<double()> clock) { this->clock = std::move(clock); }
    void setLoadFinishedCallback(std::function<void(const LoadResult&)> callback) {
        loadFinishedCallback = std::move(callback);
    }

    // Once per frame, after the history's update.
    void update();

    // ---- saving ----

    // Starts a save of the show to target; returns at once.
    void saveProject(const std::filesystem::path& target);
    // Prunes the autosave folder and starts an autosave. The ticket is finished already when
    // the autosave could not start.
    std::shared_ptr<SaveTicket> autosave();
    // The last autosave wrote the show shown now (and its music) completely.
    bool showAutosaved() const;
    // Of the saves still running: the part of their files written, from 0 to 1; -1 when that
    // cannot be told.
    double saveProgress();
    ProjectData getProjectData();
    // The pictures left out at opening whose original no archive holds any more (looked up
    // now): a save writes their placeholders only once they are released.
    std::vector<BufferedImage> lostPictures();
    // (label, path), newest first; files whose name is too short to carry a time are left out.
    std::vector<std::pair<std::string, std::filesystem::path>> getAutosaveList() const;
    // The document alone; see ProjectDocument::writeProjectJson.
    std::filesystem::path writeProjectJson(const std::filesystem::path& path, const ProjectData& data) const;
    // The export command: asks for a path, writes the document there.
    void exportProjectJson();
    void lockSavePath(const std::filesystem::path& path);
    void unlockSavePath(const std::filesystem::path& path);
    // How many hold the path's save lock or wait for it.
    int savePathUsers(const std::filesystem::path& path);
    // Waits for every save thread, then carries out what they handed to the main thread.
    void joinThreads();
    // The quit step: cancels and waits for a running load, then joinThreads. Must not be called
    // while this thread holds the model lock (release any ProjectLockGuard first): the loading
    // thread needs it to reach its next cancel check.
    void quit();

    static std::filesystem::path autosaveFolder();
    static std::vector<std::filesystem::path> listAutosaves(const std::filesystem::path& folder);
    static bool isAutosaveName(const std::filesystem::path& path);
    // "Autosave-%Y.%m.%d-%H.%M-%S-" in local time + the project's file name, without a prefix
    // the project file already has.
    static std::string autosaveFileName(std::time_t when, const std::filesystem::path& projectPath);
    // "hh:mm:ss   yyyy.mm.dd   name"; empty when the name is too short.
    static std::string autosaveLabel(const std::filesystem::path& file);

    // ---- opening and import ----

    // Starts an open of a project archive; false (and nothing changes) while a load runs or
    // when the file is not a project archive by its extension. A failed open leaves the show
    // (groups, views, pictures, marks, markers) and the music as this call found them.
    bool openProject(const std::filesystem::path& path);
    // First stage of an import: reads the archive's directory and document on the loading
    // thread behind the loading dialog; its completion (in update) shows the selection dialog,
    // or drops an import that offers nothing or was cancelled. False (and nothing changes)
    // while a load runs.
    bool importProject(const std::filesystem::path& path);
    void showImportDialog();
    // The selection dialog's confirmation: one flag per row, in row order.
    void applyImportChoice(const std::vector<bool>& ticked);
    bool startImport();
    // Shows the warning for a format newer than this program writes.
    void showNewerVersionWarningDialog(const int& version);

    bool isLoadRunning() const { return loadRunning; }
    const std::shared_ptr<ProjectMusic>& getMusic() const { return waveform; }
    bool isSaving() const { return savesRunning > 0; }
    std::shared_ptr<LoadControl> getLoadControl() const { return loadControl; }
    // The model lock (recursive): the loading thread holds it around each insertion.
    std::recursive_mutex& getTreeMutex() { return document.getModelMutex(); }
    ImportSelection& getImportSelection() { return document.importSelection; }
    ProjectDocument& getDocument() { return document; }

    // Handed to every autosave as its completion; run on the main thread.
    std::function<void()> savedCallback;

private:
    void tSaveProject(std::filesystem::path target, ProjectData data, std::function<void()> callback,
                      bool announce, std::shared_ptr<SaveTicket> ticket);
    std::shared_ptr<SaveTicket> startSaveThread(const std::filesystem::path& target, std::function<void()> callback,
                                                bool announce);
    uint64_t shownVersion() const;
    std::filesystem::path shownMusic() const;
    void releaseSaveThreads();
    void autosaveRule();
    unsigned changesSinceSave() const;
    void clearChangesSinceSave();
    double now() const;

    void tOpenProject();
    void tImportFirstStage();
    void completeImportFirstStage();
    void tImportAfterSelection();
    void startLoadThread(void (ProjectTree::*body)());
    void waitForSaves(const char* what);
    // Under the LoadControl mutex: a requested cancel becomes "cancelled"; true then.
    bool checkpoint();
    // The thread's last state: finalState, or cancelled when a cancel came in meanwhile.
    void finishLoad(int finalState);
    void failLoad(int finalState, const std::string& error);
    void stepLoadAnimation();
    void completeLoad();
    void cancelAndJoinLoad();

    void postToMainThread(std::function<void()> task);
    void runMainThreadTasks();

    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<ProjectMusic> waveform;
    std::shared_ptr<PreviewSettings> previewSettings;
    std::shared_ptr<History> history;
    std::shared_ptr<ColorHistory> colorHistory;
    std::shared_ptr<FavoriteColors> favoriteColors;
    std::shared_ptr<ProjectDialogs> dialogs;
    std::function<double()> clock;
    std::function<void(const LoadResult&)> loadFinishedCallback;

    double lastAutosaveSeconds = 0.0;
    std::atomic<bool> loadRunning{false};
    // Save threads writing their archive; loads wait for 0 before they extract.
    std::atomic<int> archivesWriting{0};
    std::shared_ptr<LoadControl> loadControl;
    ProjectDocument document;

    std::vector<std::shared_ptr<std::thread>> saveThreads;
    std::vector<std::shared_ptr<SaveTicket>> runningSaves; // pruned when read
    std::shared_ptr<SaveTicket> lastAutosave;
    std::atomic<int> savesRunning{0};
    std::mutex pathMutex;
    std::map<std::filesystem::path, std::mutex> pathLocks;
    std::map<std::filesystem::path, int> pathUseCounts;
    // The history's snapshot version of the last save started per file.
    std::map<std::filesystem::path, uint64_t> pathShows;

    // The running (or finished, not yet joined) open or import thread.
    std::thread loadThread;
    std::atomic<bool> loadThreadDone{true};
    LoadResult::Kind loadKind = LoadResult::open;
    std::filesystem::path loadPath;
    std::mutex loadErrorMutex;
    std::string loadError; // set by a failed load thread
    // The show as the running open found it; a failed open puts it back.
    std::unique_ptr<HistorySnapshot> showBeforeOpen;
    // The music of the running open: it reaches the player only when the open does not fail.
    std::mutex openMusicMutex;
    std::optional<std::filesystem::path> openMusic;
    std::filesystem::path importPath;
    // The import's first stage runs (main thread only); importOffered is its thread's answer,
    // read once the thread is done.
    bool importFirstStage = false;
    std::atomic<bool> importOffered{false};

    std::mutex taskMutex;
    std::vector<std::function<void()>> mainThreadTasks;
};

} // namespace gm
