#pragma once
// The user's project commands: new, open (a project archive or an older poi project), open an
// autosave, import, save, save as, and the quit step. Asks the confirmations, shows the file
// dialogs and keeps the process-wide bookkeeping of the current project (its path, the saved
// and new flags, the save and autosave times, the remembered folders, the recent list and the
// settings file). Main thread only.
//
// A file becomes the current, saved project only once it has been read completely: a project
// archive is read on the loading thread, so the bookkeeping of an open waits for the load's
// completion, and a failed or cancelled open leaves the project new and unsaved under the
// temporary name, never under the path of the file that could not be read. A file that cannot
// be read at all (not a project archive, not a poi project document) is refused before the show
// is cleared, so the show and the current project stay as they were. A file that fails while it
// is read puts back what the open cleared: the show, its undo steps, its music, its temporary
// files and the current project with its saved flag.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/History.h"
#include "model/HistorySnapshot.h"
#include "project/ProjectTree.h"

namespace gm {

class LegacyProjectTree;
class History;
class Settings;
class TrackList;

class ProjectManager {
public:
    // onProjectLoaded resets the interface, the history, the temporary folder, the project
    // state, the music and the show; every new-project and open step runs it first. The
    // manager takes the project tree's load completion callback.
    ProjectManager(std::shared_ptr<ProjectTree> projectTree, std::shared_ptr<LegacyProjectTree> legacyProjectTree,
                   std::shared_ptr<History> history, std::shared_ptr<Settings> settings,
                   std::shared_ptr<TrackList> trackList, std::function<void()> onProjectLoaded);
    ~ProjectManager();
    ProjectManager(const ProjectManager&) = delete;
    ProjectManager& operator=(const ProjectManager&) = delete;

    void newProject();
    // Asks with the open-file dialog.
    void openProject();
    void openProject(const std::filesystem::path& path);
    // Offers the newest autosave.
    void openAutosave();
    void openAutosave(const std::filesystem::path& path);
    // Asks with the open-file dialog.
    void importProject();
    void importProject(const std::filesystem::path& path);
    void saveProject();
    // Starts the save-file dialog in the save folder.
    void saveProjectAs();
    // start: a folder, or a folder and a file name to offer.
    void saveProjectAs(const std::filesystem::path& start);
    // Asks first when pictures left out at opening would be saved as their placeholders, their
    // originals being gone (ProjectTree::lostPictures); the answer holds for later saves too.
    void saveTo(const std::filesystem::path& path);
    // Autosaves an unsaved, non-empty project that is not autosaved yet, and waits for the
    // save threads.
    void autosaveOnQuit();
    // The quit the user asked for, one step per frame, so that the window goes on drawing
    // while the show is written: first the saves under way end, then an unsaved show that no
    // autosave holds yet is autosaved. ready: quitting loses nothing now. failed: that
    // autosave was not written, error says why; the next call tries again.
    struct QuitStep {
        enum State { ready, writing, failed };
        State state = ready;
        double progress = -1.0; // while writing: 0 to 1, or -1 when unknown
        std::string error;
    };
    // savesDone: no save thread was running before this frame's project tree update, which
    // has carried out what they handed over.
    QuitStep advanceQuit(bool savesDone);
    // Run after every autosave has been written.
    void setSavedCallback(std::function<void()> callback);
    // The autosave files, newest first, each with its label (ProjectTree::getAutosaveList).
    std::vector<std::pair<std::string, std::filesystem::path>> getAutosaveList() const;

    // The application clock in seconds; App::getElapsedSeconds unless replaced.
    void setClock(std::function<double()> clock) { this->clock = std::move(clock); }

    // Bare extensions compared without regard to letter case.
    static bool isProjectArchive(const std::filesystem::path& path);
    static bool isLegacyProject(const std::filesystem::path& path);

private:
    enum class OpenKind { project, autosave };
    struct PendingOpen {
        OpenKind kind;
        std::filesystem::path path;
    };

    // The checks shared by open and open-autosave with a path; then the step, after the
    // confirmation when the project is unsaved.
    void openChecked(const std::filesystem::path& path, OpenKind kind);
    void openByExtension(const std::filesystem::path& path);
    bool needsQuitAutosave() const;
    void openAutosaveStep(const std::filesystem::path& path);
    void newProjectStep();
    void saveToStep(const std::filesystem::path& path);
    // The lost pictures the question before a save names; it counts the rest.
    static constexpr size_t lostPicturesNamed = 3;
    // False, with a status message, when no open may start now or the file cannot be read;
    // nothing has changed then.
    bool canStartOpen(const std::filesystem::path& path);
    void confirm(const std::string& text, const std::string& actionLabel, std::function<void()> action);
    void onLoadFinished(const ProjectTree::LoadResult& result);
    void finishOpen(const std::filesystem::path& path);
    void finishAutosaveOpen(const std::filesystem::path& path);
    double now() const;

    // What an open clears before it knows whether the file can be read.
    struct ShowAside {
        HistorySnapshot show;
        History::Steps steps;
        std::filesystem::path projectPath;
        bool saved = true;
        bool isNew = true;
        double saveStamp = 0.0;
        double autosaveTime = 0.0;
        float timelineOffset = 0.0f;
        bool markersShown = true;
        bool repeat = false;
        std::filesystem::path music;
        std::filesystem::path tempFiles; // the temporary folder's entries, moved here
    };
    void setShowAside();
    // After a failed open: the show and the current project as the open found them.
    void putShowBack();
    void dropShowAside();

    std::function<void()> onProjectLoaded;
    std::shared_ptr<ProjectTree> projectTree;
    std::shared_ptr<LegacyProjectTree> legacyProjectTree;
    std::shared_ptr<History> history;
    std::shared_ptr<Settings> settings;
    std::shared_ptr<TrackList> trackList;
    std::function<double()> clock;
    // The open whose completion makes its file the current project.
    std::optional<PendingOpen> pendingOpen;
    std::optional<ShowAside> showAside;
    // The autosave the quit started.
    std::shared_ptr<ProjectTree::SaveTicket> quitAutosave;
};

} // namespace gm
