/*
 * Guards every replacement of the current show and leaves the reading and writing of files to the
 * project trees. An open checks the file, asks about unsaved work, sets the show aside, clears it
 * and starts the load. For an archive, pendingOpen then carries the request until onLoadFinished
 * either puts the old show back or drops it and updates the bookkeeping. Saves go the other way,
 * through a choice of target path and a question about lost pictures. Path, saved and new flags
 * are application-wide values, so a failed open has to restore them along with the show.
 */
#include "project/ProjectManager.h"

#include <iomanip>
#include <sstream>
#include <system_error>

#include "core/Actions.h"
#include "core/Constants.h"
#include "core/FileUtils.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "core/TextUtils.h"
#include "core/WindowTitle.h"
#include "formats/ZipArchiveReader.h"
#include "model/DeviceConfig.h"
#include "model/History.h"
#include "model/ProjectMusic.h"
#include "model/TrackList.h"
#include "platform/App.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/JsonTree.h"
#include "platform/Log.h"
#include "project/LegacyProjectTree.h"
#include "project/ProjectDialogs.h"
#include "project/Settings.h"

namespace fs = std::filesystem;

namespace gm {

namespace {

const char invalidPathText[] = "Invalid file path.";

std::string displayName(const fs::path& path) { return utils::pathToAscii(path.filename(), '?'); }

// Why the file cannot be opened as the project, or empty when it can be tried. Only what is
// cheap to find out before the show is cleared: an archive's directory and its document entry,
// the whole document of an older poi project (those are small).
std::string unreadableReason(const fs::path& path, bool archive) {
    if (archive) {
        ZipArchiveReader zip;
        if (!zip.open(path.string()))
            return zip.getError().empty() ? std::string("not a readable project archive") : zip.getError();
        // The entry name has to match exactly. Only the archive's list of names is consulted here;
        // the document itself is not parsed until the load.
        for (const std::string& entry : zip.getFiles())
            if (entry == projectJsonName)
                return {};
        return "the archive holds no project document";
    }
    // A parse error becomes the reason text, so the caller handles it like the other refusals.
    try {
        const platform::JsonTree document = platform::JsonTree::parseFile(path);
        if (!document.isObject())
            return "the project file must hold a JSON object";
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

} // namespace

// The load callback holds a plain pointer to this manager, so no load may report its result after
// the manager is destroyed.
ProjectManager::ProjectManager(std::shared_ptr<ProjectTree> projectTree_,
                               std::shared_ptr<LegacyProjectTree> legacyProjectTree_, std::shared_ptr<History> history_,
                               std::shared_ptr<Settings> settings_, std::shared_ptr<TrackList> trackList_,
                               std::function<void()> onProjectLoaded_)
    : onProjectLoaded(std::move(onProjectLoaded_)), projectTree(std::move(projectTree_)),
      legacyProjectTree(std::move(legacyProjectTree_)), history(std::move(history_)), settings(std::move(settings_)),
      trackList(std::move(trackList_)), clock(&platform::App::getElapsedSeconds) {
    if (projectTree)
        projectTree->setLoadFinishedCallback([this](const ProjectTree::LoadResult& result) { onLoadFinished(result); });
}

// Deletes the temporary folder of a show still set aside; the show itself is not restored.
ProjectManager::~ProjectManager() { dropShowAside(); }

// An empty clock falls back to the application's elapsed time, so the save stamps have a source
// either way.
double ProjectManager::now() const { return clock ? clock() : platform::App::getElapsedSeconds(); }

bool ProjectManager::isProjectArchive(const fs::path& path) { return utils::hasExtensionAnyCase(path, projectExtension); }

bool ProjectManager::isLegacyProject(const fs::path& path) {
    return utils::hasExtensionAnyCase(path, legacyProjectExtension);
}

// The action may run after this returns, or not at all. It therefore has to own what it captures
// and check again whatever may have changed by the time of the answer, as newProjectStep and
// canStartOpen do for a running load.
void ProjectManager::confirm(const std::string& text, const std::string& actionLabel, std::function<void()> action) {
    const std::shared_ptr<ProjectDialogs> dialogs = projectTree ? projectTree->getDialogs() : nullptr;
    if (!dialogs) {
        // Nothing may replace unsaved work without the user's yes.
        LW_LOG_W("No dialog to ask: " << utils::escapeControlChars(text));
        return;
    }
    dialogs->showConfirm(text, actionLabel, std::move(action));
}

// ---- new ----

void ProjectManager::newProject() {
    if (projectTree && projectTree->isLoadRunning()) {
        postStatusMessage("A project is still loading.", false);
        return;
    }
    if (projectSaved) {
        newProjectStep();
        return;
    }
    confirm("Any unsaved changes will be lost.\n\nCreate new project?", "Create", [this] { newProjectStep(); });
}

void ProjectManager::newProjectStep() {
    // A confirmation may be answered while a load started meanwhile.
    if (projectTree && projectTree->isLoadRunning())
        return;
    // With no pending open, onLoadFinished ignores a result that still arrives, so it cannot bring
    // the old show back over the new project.
    pendingOpen.reset();
    dropShowAside();
    onProjectLoaded();
    DeviceConfig::applyUserCustomDevice();
    showOptionsAction(ElementType(0));
    // Both flags hold together: a new project has nothing to lose, so the next New or Open asks no
    // question, while a Save with projectIsNew set asks for a path.
    projectIsNew = true;
    projectSaved = true;
    lastSaveStamp = 0.0;
    resetZoom();
    composeWindowTitle();
}

// ---- open ----

void ProjectManager::openProject() {
    openProject(platform::Dialogs::getOpenFilePath(openProjectDir, {projectExtension, legacyProjectExtension}));
}

void ProjectManager::openProject(const fs::path& path) { openChecked(path, OpenKind::project); }

void ProjectManager::openAutosave(const fs::path& path) { openChecked(path, OpenKind::autosave); }

// Checks the path before anything is asked or cleared. A project may be an archive or an older poi
// file, an autosave only an archive.
void ProjectManager::openChecked(const fs::path& path, OpenKind kind) {
    const bool known = kind == OpenKind::autosave ? isProjectArchive(path) : isProjectArchive(path) || isLegacyProject(path);
    if (path.empty() || !path.has_extension() || !known) {
        postStatusMessage(invalidPathText, false);
        return;
    }
    // With an error code, a path that cannot be queried counts as missing instead of throwing.
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        postStatusMessage(invalidPathText, false);
        return;
    }
    // The path is captured by value because the confirmation may be answered after the caller's
    // path is gone.
    auto step = [this, kind, path] {
        if (kind == OpenKind::project)
            openByExtension(path);
        else
            openAutosaveStep(path);
    };
    if (projectSaved)
        step();
    else
        confirm("Any unsaved changes will be lost.\n\nOpen project?", "Open", step);
}

// The last check before the show is cleared, made after any confirmation because a load may have
// started or the file changed meanwhile. A refusal has already been logged and posted, so callers
// simply return with the current show untouched.
bool ProjectManager::canStartOpen(const fs::path& path) {
    if (projectTree && projectTree->isLoadRunning()) {
        LW_LOG_W("A project is loading; not opening " << utils::escapeControlChars(path.string()));
        postStatusMessage("A project is still loading.", false);
        return false;
    }
    const std::string reason = unreadableReason(path, isProjectArchive(path));
    if (!reason.empty()) {
        LW_LOG_E("Failed to load project. " << utils::escapeControlChars(path.string()) << ": "
                                             << utils::escapeControlChars(reason));
        postStatusMessage("Failed to load project: " + displayName(path) + ": " + reason, false);
        return false;
    }
    return true;
}

void ProjectManager::openByExtension(const fs::path& path) {
    if (!canStartOpen(path))
        return;
    pendingOpen.reset();
    // Has to come before onProjectLoaded, since it captures the track list, the history steps and
    // the application-wide values as they are now.
    setShowAside();
    onProjectLoaded();
    // An archive is read on another thread, so true from openProject means only that the load has
    // started. The show stays aside until onLoadFinished. The result must be delivered after
    // pendingOpen is set, because without it the result is ignored.
    if (isProjectArchive(path)) {
        // The bookkeeping follows when the loading thread has read the whole archive.
        if (projectTree && projectTree->openProject(path))
            pendingOpen = PendingOpen{OpenKind::project, path};
        else
            putShowBack();
        return;
    }
    // The older format is read within this call, so success goes straight to the bookkeeping and
    // needs no pendingOpen.
    if (legacyProjectTree && legacyProjectTree->openProject(path, true)) {
        dropShowAside();
        finishOpen(path);
        return;
    }
    postStatusMessage("Failed to load project: " + displayName(path), false);
    putShowBack();
}

// Same order as openByExtension for an archive. The kind kept in pendingOpen makes the completion
// treat the file as a recovered show and not as the user's project file.
void ProjectManager::openAutosaveStep(const fs::path& path) {
    if (!canStartOpen(path))
        return;
    pendingOpen.reset();
    setShowAside();
    onProjectLoaded();
    if (projectTree && projectTree->openProject(path))
        pendingOpen = PendingOpen{OpenKind::autosave, path};
    else
        putShowBack();
}

// Takes a result only if it belongs to the open that was asked for; import results and those for
// another path pass by. A failure restores the old show, completion does the bookkeeping, and any
// other outcome gives the old show up without adopting the path.
void ProjectManager::onLoadFinished(const ProjectTree::LoadResult& result) {
    if (result.kind != ProjectTree::LoadResult::open || !pendingOpen || pendingOpen->path != result.path)
        return;
    // Copied because the reset on the next line destroys the original, which is still needed for
    // its kind and path.
    const PendingOpen open = *pendingOpen;
    pendingOpen.reset();
    if (result.outcome == ProjectTree::LoadResult::failed) {
        putShowBack();
        return;
    }
    dropShowAside();
    if (result.outcome != ProjectTree::LoadResult::completed) {
        // A cancelled open leaves the project new and unsaved under the temporary name: a later
        // Save asks where to, instead of writing over the file that was not read.
        composeWindowTitle();
        return;
    }
    if (open.kind == OpenKind::project)
        finishOpen(open.path);
    else
        finishAutosaveOpen(open.path);
}

// Adopts the file as the current project: it counts as saved, a later Save writes to this path,
// and the next open dialog starts in its folder.
void ProjectManager::finishOpen(const fs::path& path) {
    projectSaved = true;
    lastSaveStamp = now();
    currentProjectPath = path;
    openProjectDir = path.parent_path();
    projectIsNew = false;
    if (settings) {
        settings->addRecentProject(path);
        settings->save(true);
    }
    // The history takes the opened show as its next step.
    if (history)
        history->noteLoad();
    composeWindowTitle();
}

// Unlike finishOpen, this leaves projectSaved alone and adds nothing to the recent projects. The
// path stays that of the autosave, which saveProject recognises and answers by asking for a
// target.
void ProjectManager::finishAutosaveOpen(const fs::path& path) {
    lastAutosaveTime = now();
    currentProjectPath = path;
    projectIsNew = false;
    if (history)
        history->noteLoad();
    composeWindowTitle();
}

// Keeps what putShowBack needs to undo an open. An earlier show set aside is dropped first, as
// overwriting it would leave its temporary folder behind.
void ProjectManager::setShowAside() {
    dropShowAside();
    ShowAside aside;
    if (trackList)
        aside.show = History::captureShow(*trackList);
    if (history)
        aside.steps = history->getSteps();
    aside.projectPath = currentProjectPath;
    aside.saved = projectSaved.load();
    aside.isNew = projectIsNew.load();
    aside.saveStamp = lastSaveStamp;
    aside.autosaveTime = lastAutosaveTime;
    aside.timelineOffset = timelineOffsetX;
    aside.markersShown = markersVisible;
    aside.repeat = repeatShow;
    const std::shared_ptr<ProjectMusic> music = projectTree ? projectTree->getMusic() : nullptr;
    // An empty path records that there was no music to reload. A path inside the temporary folder
    // becomes valid again because putShowBack returns the files under their old names before
    // loading it.
    if (music && music->hasMusic())
        aside.music = music->getMusicPath();
    // The show's pictures and the music of an opened project live in the temporary folder,
    // which the open empties and fills with the new file's.
    std::error_code ec;
    if (!tempDir.empty() && fs::is_directory(tempDir, ec)) {
        // Lists the entries already renamed, so that a failure at, say, the third one moves
        // exactly the first two back.
        std::vector<fs::path> moved;
        try {
            aside.tempFiles = platform::makeTempDir("VUZ");
            for (const fs::directory_entry& entry : fs::directory_iterator(tempDir)) {
                fs::rename(entry.path(), aside.tempFiles / entry.path().filename());
                moved.push_back(entry.path());
            }
        } catch (const std::exception& e) {
            LW_LOG_EXC("Can't set the temporary files aside.", e);
            // Entries go back before the new folder is removed, since removing it deletes its
            // contents. Clearing tempFiles then tells putShowBack to leave the temporary folder
            // alone.
            for (const fs::path& entry : moved)
                fs::rename(aside.tempFiles / entry.filename(), entry, ec);
            if (!aside.tempFiles.empty())
                fs::remove_all(aside.tempFiles, ec);
            aside.tempFiles.clear();
        }
    }
    showAside = std::move(aside);
}

void ProjectManager::putShowBack() {
    if (!showAside)
        return;
    // Taken out and reset first, so a second call finds nothing and returns at once.
    ShowAside aside = std::move(*showAside);
    showAside.reset();
    std::error_code ec;
    if (!aside.tempFiles.empty() && !tempDir.empty()) {
        // What the failed open extracted goes; the show's own files come back.
        std::vector<fs::path> extracted;
        // Entries are collected before they are removed, because whether an iterator sees changes
        // made to its directory during the walk is unspecified.
        for (fs::directory_iterator it(tempDir, ec), end; !ec && it != end; it.increment(ec))
            extracted.push_back(it->path());
        for (const fs::path& entry : extracted)
            fs::remove_all(entry, ec);
        std::vector<fs::path> kept;
        for (fs::directory_iterator it(aside.tempFiles, ec), end; !ec && it != end; it.increment(ec))
            kept.push_back(it->path());
        // A file that cannot be moved is logged and the loop goes on with the others.
        for (const fs::path& entry : kept) {
            fs::rename(entry, tempDir / entry.filename(), ec);
            if (ec)
                LW_LOG_E("Can't put back " << utils::escapeControlChars(entry.string()) << ": " << ec.message());
        }
        fs::remove_all(aside.tempFiles, ec);
    }
    // Runs after the files are back in place, so the rebuilt show and its music find them under
    // their old paths.
    if (trackList)
        History::rebuildShow(*trackList, aside.show);
    if (history)
        history->setSteps(std::move(aside.steps));
    currentProjectPath = aside.projectPath;
    projectSaved = aside.saved;
    projectIsNew = aside.isNew;
    lastSaveStamp = aside.saveStamp;
    lastAutosaveTime = aside.autosaveTime;
    timelineOffsetX = aside.timelineOffset;
    markersVisible = aside.markersShown;
    repeatShow = aside.repeat;
    const std::shared_ptr<ProjectMusic> music = projectTree ? projectTree->getMusic() : nullptr;
    if (music && !aside.music.empty())
        music->loadMusic(aside.music, false);
    // Composed last, when the path and the flags have their old values again.
    composeWindowTitle();
}

// Gives the old show up for good, temporary files included. Does nothing when no show is aside, so
// callers need not check.
void ProjectManager::dropShowAside() {
    if (!showAside)
        return;
    std::error_code ec;
    if (!showAside->tempFiles.empty())
        fs::remove_all(showAside->tempFiles, ec);
    showAside.reset();
}

void ProjectManager::openAutosave() {
    const fs::path folder = ProjectTree::autosaveFolder();
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
        return;
    const std::vector<fs::path> files = ProjectTree::listAutosaves(folder);
    if (files.empty())
        return;
    // Relies on listAutosaves returning the newest file last.
    const fs::path newest = files.back();
    if (newest.empty() || !fs::exists(newest, ec))
        return;
    // Unreadable settings say nothing of how the last run ended.
    const std::string why = settings && settings->wasReset()
                                ? "The settings could not be read; Lumaweave may have been closed without saving."
                                : "Lumaweave was closed without saving.";
    // Asks even when projectSaved is set, since the question is whether to restore at all. It
    // skips openChecked, but canStartOpen still examines the file after the answer.
    confirm(why + "\n\nRestore autosaved project?", "Restore", [this, newest] { openAutosaveStep(newest); });
}

// ---- import ----

void ProjectManager::importProject() {
    importProject(platform::Dialogs::getOpenFilePath(importProjectDir, {projectExtension}));
}

// An import sets nothing aside and asks no question here, and onLoadFinished ignores its result.
// The current path and the saved flag are not touched.
void ProjectManager::importProject(const fs::path& path) {
    if (path.empty() || !path.has_extension()) {
        postStatusMessage("Cancelled", false);
        return;
    }
    std::error_code ec;
    if (!fs::exists(path, ec))
        return;
    // std::quoted puts the path in quotation marks and escapes those inside it: a\b is written as
    // "a\\b".
    std::ostringstream quoted;
    quoted << std::quoted(path.string());
    LW_LOG_I("Imprort << " << utils::escapeControlChars(quoted.str()));
    if (projectTree)
        projectTree->importProject(path);
    importProjectDir = path.parent_path();
}

// ---- save ----

void ProjectManager::saveProject() {
    if (isLegacyProject(currentProjectPath)) {
        // An older poi file is never overwritten with an archive.
        saveProjectAs(saveProjectDir);
        return;
    }
    // The legacy and autosave cases come before projectIsNew because opening such a file clears
    // that flag, and the last line would then write over the file just opened.
    if (ProjectTree::isAutosaveName(currentProjectPath)) {
        const std::string name = currentProjectPath.filename().string();
        // Suggests the name without the autosave prefix: one 8 characters longer than the prefix
        // keeps its last 8. A name no longer than the prefix leaves only the folder as the start.
        saveProjectAs(saveProjectDir /
                      (name.size() > ProjectTree::autosavePrefixLength ? name.substr(ProjectTree::autosavePrefixLength)
                                                                       : std::string()));
        return;
    }
    if (projectIsNew) {
        saveProjectAs(saveProjectDir);
        return;
    }
    saveTo(currentProjectPath);
}

void ProjectManager::saveProjectAs() { saveProjectAs(saveProjectDir); }

void ProjectManager::saveProjectAs(const fs::path& start) {
    fs::path path = platform::Dialogs::getSaveFilePath(start, {projectExtension});
    if (path.empty()) {
        postStatusMessage("Canceled", false);
        return;
    }
    // Replaces just the last extension, so a typed "show.v2" loses ".v2" and gets the project
    // extension.
    if (!isProjectArchive(path))
        path.replace_extension(projectExtension);
    saveTo(path);
    saveProjectDir = path.parent_path();
}

// Each save ends up here. If pictures have lost their originals, nothing is written until the user
// agrees to their placeholders; a refusal leaves the path and the files as they were.
void ProjectManager::saveTo(const fs::path& path) {
    const std::vector<BufferedImage> lost = projectTree ? projectTree->lostPictures() : std::vector<BufferedImage>();
    if (lost.empty()) {
        saveToStep(path);
        return;
    }
    // The store holds only their placeholders: a save would put those in place of the pictures.
    std::vector<std::shared_ptr<PictureOrigin>> origins;
    // The shared pointers keep these origins alive until the answer, so exactly the pictures named
    // in the question are released.
    for (const BufferedImage& image : lost)
        origins.push_back(image.origin);
    // Names at most lostPicturesNamed pictures. With a limit of 3 and 5 lost, the text shows three
    // names followed by ", ...", while the count in the question is still 5.
    std::string names;
    for (size_t i = 0; i < lost.size() && i < lostPicturesNamed; ++i)
        names += (i == 0 ? "" : ", ") + utils::escapeControlChars(fs::path(lost[i].name).filename().string());
    if (lost.size() > lostPicturesNamed)
        names += ", ...";
    LW_LOG_W("Originals of pictures left out at opening not found: " << names);
    const std::string text = lost.size() == 1
                                 ? "The original of the picture " + names +
                                       "\ncan no longer be read.\n\nSave its placeholder in its place?"
                                 : "The originals of " + std::to_string(lost.size()) + " pictures (" + names +
                                       ")\ncan no longer be read.\n\nSave their placeholders in their place?";
    confirm(text, "Save", [this, path, origins] {
        // Every origin is released before the save starts, so the save does not meet one the user
        // has already given up.
        for (const std::shared_ptr<PictureOrigin>& origin : origins)
            origin->release();
        saveToStep(path);
    });
}

// Starts the save and adopts the path at once, without waiting for the file to be written. The
// saved flag is not set here.
void ProjectManager::saveToStep(const fs::path& path) {
    if (projectTree)
        projectTree->saveProject(path);
    if (settings) {
        settings->addRecentProject(path);
        settings->save(true);
    }
    currentProjectPath = path;
}

// ---- quit ----

bool ProjectManager::needsQuitAutosave() const {
    if (!projectTree)
        return false;
    // A show with an end mark but no elements still counts as worth keeping, as both have to be
    // absent for it to be empty.
    const bool empty = endMark == 0 && (!trackList || trackList->isEmpty());
    // A half-read project is not worth an autosave: its file is still where it was.
    const bool loading = projectTree->isLoadRunning();
    // Writing the same show again would only double the wait (a long music file takes a while).
    return !projectSaved && !empty && !loading && !projectTree->showAutosaved();
}

// The blocking way to quit: it returns only after the running saves and, if one is needed, the
// autosave have ended.
void ProjectManager::autosaveOnQuit() {
    if (!projectTree)
        return;
    // A save still under way may be the one that makes the autosave needless.
    projectTree->joinThreads();
    if (needsQuitAutosave())
        projectTree->autosave();
    projectTree->joinThreads();
}

// The stepwise way to quit, meant to be called again while it reports writing. It waits for
// running saves, then looks at the outcome of its own autosave, then starts one if still needed. A
// step returned unchanged means nothing is left to write.
ProjectManager::QuitStep ProjectManager::advanceQuit(bool savesDone) {
    QuitStep step;
    if (!projectTree)
        return step;
    if (!savesDone || projectTree->isSaving()) {
        step.state = QuitStep::writing;
        step.progress = projectTree->saveProgress();
        return step;
    }
    // The exchange empties quitAutosave, so a failure is reported once. A further call then tries
    // a new autosave if the show still needs one.
    if (const std::shared_ptr<ProjectTree::SaveTicket> ticket = std::exchange(quitAutosave, nullptr);
        ticket && ticket->finished && !ticket->saved) {
        step.state = QuitStep::failed;
        step.error = ticket->error;
        return step;
    }
    if (!needsQuitAutosave())
        return step;
    quitAutosave = projectTree->autosave();
    // An autosave can fail before any writing begins; its ticket is then already finished, and the
    // error is reported in this call instead of the next.
    if (quitAutosave->finished && !quitAutosave->saved) {
        step.state = QuitStep::failed;
        step.error = std::exchange(quitAutosave, nullptr)->error;
        return step;
    }
    step.state = QuitStep::writing;
    step.progress = projectTree->saveProgress();
    return step;
}

// Replaces the callback held by the project tree; without a tree it is discarded.
void ProjectManager::setSavedCallback(std::function<void()> callback) {
    if (projectTree)
        projectTree->savedCallback = std::move(callback);
}

std::vector<std::pair<std::string, fs::path>> ProjectManager::getAutosaveList() const {
    return projectTree ? projectTree->getAutosaveList() : std::vector<std::pair<std::string, fs::path>>();
}

} // namespace gm
