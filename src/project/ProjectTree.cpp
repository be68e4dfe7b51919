/*
 * Writes the show to project archives on save threads and decides when an autosave is due. A save
 * starts on the main thread, where getProjectData copies the show; tSaveProject writes that copy
 * under the path's lock and queues its completion, which update or joinThreads carries out on the
 * main thread. Each save has a ticket that the quit step and the progress display read.
 * savesRunning covers a thread's whole life, archivesWriting just the writing. Autosaves take the
 * same route, after the folder has been pruned.
 */
#include "project/ProjectTree.h"

#include <algorithm>
#include <system_error>

#include "core/Constants.h"
#include "core/FileUtils.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "core/TextUtils.h"
#include "core/WindowTitle.h"
#include "model/ColorHistory.h"
#include "model/FavoriteColors.h"
#include "model/History.h"
#include "model/ProjectMusic.h"
#include "model/TrackList.h"
#include "platform/App.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "project/ProjectArchive.h"

namespace fs = std::filesystem;

namespace gm {

namespace {

const std::string logIndent = std::string(12, ' ') + " \n|       | ";

// Takes a path lock for the scope.
class PathLock {
public:
    // The body locks through the member because the parameter has been moved from by then; the
    // destructor must unlock the same key.
    PathLock(ProjectTree& tree, fs::path path) : tree(tree), path(std::move(path)) { tree.lockSavePath(this->path); }
    ~PathLock() { tree.unlockSavePath(path); }
    PathLock(const PathLock&) = delete;
    PathLock& operator=(const PathLock&) = delete;

private:
    ProjectTree& tree;
    fs::path path;
};

// Keeps a counter raised for a scope, so that an exception lowers it too.
class CountScope {
public:
    explicit CountScope(std::atomic<int>& count) : count(count) { ++count; }
    ~CountScope() { --count; }
    CountScope(const CountScope&) = delete;
    CountScope& operator=(const CountScope&) = delete;

private:
    std::atomic<int>& count;
};

} // namespace

// The document is built from the members, the parameters being moved from already; trackList,
// previewSettings and loadControl must therefore stay declared before it.
ProjectTree::ProjectTree(std::shared_ptr<TrackList> trackList_, std::shared_ptr<ProjectMusic> waveform_,
                         std::shared_ptr<PreviewSettings> previewSettings_, std::shared_ptr<History> history_)
    : trackList(std::move(trackList_)), waveform(std::move(waveform_)), previewSettings(std::move(previewSettings_)),
      history(std::move(history_)), colorHistory(ColorHistory::getInstance()),
      favoriteColors(FavoriteColors::getInstance()), clock(&platform::App::getElapsedSeconds),
      loadControl(std::make_shared<LoadControl>()), document(trackList, previewSettings, loadControl) {
    // The music of a loaded project reaches the player on the main thread (an open's at its
    // completion).
    document.musicLoader = [this](const fs::path& path) {
        // An open only records the path, so a failed one leaves the player alone. An import has no
        // such step and posts the change to the main thread.
        if (loadKind == LoadResult::open) {
            std::lock_guard<std::mutex> lock(openMusicMutex);
            openMusic = path;
            return;
        }
        postToMainThread([this, path] {
            if (waveform)
                waveform->loadMusic(path, false);
        });
    };
    LW_LOG_I("project tree setup ");
}

// The threads use this object's members, and destroying a joinable std::thread ends the program,
// so both kinds are joined here. Completions still queued by the save threads are not run, unlike
// in quit. The catch keeps an exception from leaving the destructor.
ProjectTree::~ProjectTree() {
    try {
        cancelAndJoinLoad();
        for (const auto& thread : saveThreads)
            if (thread->joinable())
                thread->join();
    } catch (...) {
        LW_LOG_CURRENT_EXC("Failed to stop the project threads");
    }
}

double ProjectTree::now() const { return clock ? clock() : platform::App::getElapsedSeconds(); }

unsigned ProjectTree::changesSinceSave() const {
    return history ? unsigned(history->getUnsavedChangeCount()) : 0u;
}

void ProjectTree::clearChangesSinceSave() {
    if (history)
        history->clearUnsavedChangeCount();
}

// A save thread queues its completion before it lowers savesRunning. A caller that saw no save
// running before this call can thus rely on those completions having run after it.
void ProjectTree::update() {
    releaseSaveThreads();
    runMainThreadTasks();
    stepLoadAnimation();
    completeLoad();
    autosaveRule();
}

void ProjectTree::releaseSaveThreads() {
    // Only tries the lock, so that a frame never waits here; the next update tries again.
    // startSaveThread raises savesRunning before it creates a thread, so zero cannot overlook one
    // just started.
    std::unique_lock<std::mutex> lock(pathMutex, std::try_to_lock);
    if (!lock.owns_lock() || savesRunning != 0)
        return;
    // Every thread has left its body; detaching them is safe.
    for (const auto& thread : saveThreads)
        if (thread->joinable())
            thread->detach();
    saveThreads.clear();
}

// Two triggers: more than 120 seconds since the last autosave with at least one change, or 11
// changes sooner than that. After 300 quiet seconds nothing is written and the time is not reset,
// so the next single change is autosaved at once.
void ProjectTree::autosaveRule() {
    if (loadRunning)
        return;
    const double elapsed = now() - lastAutosaveSeconds;
    const unsigned n = changesSinceSave();
    if (elapsed > autosaveInterval) {
        if (n != 0)
            autosave();
    } else if (n >= autosaveChangeLimit) {
        autosave();
    }
}

void ProjectTree::postToMainThread(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(taskMutex);
    mainThreadTasks.push_back(std::move(task));
}

void ProjectTree::runMainThreadTasks() {
    std::vector<std::function<void()>> tasks;
    {
        // The queue is swapped out so that the tasks run without the mutex: a task may post
        // another, which waits for the next call, and the worker threads are not held up
        // meanwhile.
        std::lock_guard<std::mutex> lock(taskMutex);
        tasks.swap(mainThreadTasks);
    }
    for (auto& task : tasks) {
        // Caught per task, so that one failure does not drop the tasks behind it.
        try {
            task();
        } catch (const std::exception& e) {
            LW_LOG_EXC("Project task failed", e);
        }
    }
}

// ---- saving ----

void ProjectTree::saveProject(const fs::path& target) {
    {
        std::lock_guard<std::mutex> lock(pathMutex);
        // A save of this very file is still under way with the show shown now and nothing
        // changed since. An undo or a redo since is no unsaved change, yet it shows another show.
        const uint64_t shown = history ? history->getSnapshotVersion() : 0;
        if (pathUseCounts[target] > 0 && changesSinceSave() == 0 && pathShows[target] == shown)
            return;
        pathShows[target] = shown;
    }
    // Cleared at the start rather than at completion, so that edits made during the writing count
    // towards the next save and the autosave rule.
    clearChangesSinceSave();
    lastSaveStamp = now();
    postStatusMessage("Saving...", false);
    const std::string fileName = utils::pathToAscii(target.filename(), '?');
    // An edit made while the file is written is not in it: the show stays unsaved.
    const int32_t changes = history ? history->getChangeCount() : 0;
    // Runs on the main thread, and only after the archive was written. With 40 changes at the
    // start and 41 now, the project stops being new but projectSaved keeps its value.
    auto completion = [this, fileName, changes] {
        projectIsNew = false;
        if (!history || history->getChangeCount() == changes)
            projectSaved = true;
        composeWindowTitle();
        postStatusMessage("Saved " + fileName, true);
    };
    startSaveThread(target, completion, true);
}

// Main thread only. The returned ticket is never null: when the start fails it comes back
// finished, with the error set, so callers need no separate failure path.
std::shared_ptr<ProjectTree::SaveTicket> ProjectTree::startSaveThread(const fs::path& target,
                                                                     std::function<void()> callback, bool announce) {
    auto ticket = std::make_shared<SaveTicket>();
    ticket->show = shownVersion();
    // Raised before the thread exists, because the thread's guard lowers it as it ends; the catch
    // below gives it back when the start fails.
    ++savesRunning;
    try {
        // Taken here and moved into the thread, so the writer works on its own copy while the user
        // goes on editing.
        ProjectData data = getProjectData();
        // An autosave asks nobody and replaces no file of the user's.
        data.lostPicturesAsPlaceholders = !announce;
        ticket->music = data.musicPath;
        saveThreads.push_back(std::make_shared<std::thread>(&ProjectTree::tSaveProject, this, target, std::move(data),
                                                            std::move(callback), announce, ticket));
        runningSaves.push_back(ticket);
    } catch (const std::exception& e) {
        --savesRunning;
        LW_LOG_EXC("File not saved, the save could not start.", e);
        if (announce)
            postStatusMessage("File not saved: " + utils::pathToAscii(target.filename(), '?'), true);
        ticket->error = e.what();
        ticket->finished = true;
    }
    return ticket;
}

uint64_t ProjectTree::shownVersion() const { return history ? history->getSnapshotVersion() : 0; }

fs::path ProjectTree::shownMusic() const {
    if (!waveform || !waveform->hasMusic())
        return {};
    return waveform->getMusicPath();
}

// Compares what the autosave wrote with what is shown now, so an edit, an undo or other music
// makes it false again. finished is tested before saved, which the save thread may still be
// writing until then.
bool ProjectTree::showAutosaved() const {
    return lastAutosave && lastAutosave->finished && lastAutosave->saved && lastAutosave->show == shownVersion() &&
           lastAutosave->music == shownMusic();
}

// Weighs the running saves by size: 30 of 100 bytes and 50 of 300 give 80 / 400 = 0.2. One save
// with no total yet makes the whole answer -1, since the sum would leave it out.
double ProjectTree::saveProgress() {
    runningSaves.erase(std::remove_if(runningSaves.begin(), runningSaves.end(),
                                      [](const std::shared_ptr<SaveTicket>& t) { return t->finished.load(); }),
                       runningSaves.end());
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    for (const auto& ticket : runningSaves) {
        const std::uint64_t size = ticket->progress.bytesTotal;
        if (size == 0)
            return -1.0;
        total += size;
        // Capped at the ticket's own total, so the fraction cannot pass 1.
        done += std::min<std::uint64_t>(ticket->progress.bytesDone, size);
    }
    return total == 0 ? -1.0 : double(done) / double(total);
}

void ProjectTree::tSaveProject(fs::path target, ProjectData data, std::function<void()> callback, bool announce,
                               std::shared_ptr<SaveTicket> ticket) {
    // Lowered as the very last step, whatever happens before.
    struct Finished {
        // Being the first local, the guard is destroyed after the other locals, on every way out.
        std::atomic<int>& count;
        ~Finished() { --count; }
    } finished{savesRunning};

    bool saved = false;
    std::string error;
    try {
        // The path lock comes first, so a save waiting for its turn on a file does not count as
        // writing. Both are released before the completion is queued.
        PathLock lock(*this, target);
        CountScope writing(archivesWriting);
        // Each save packs the document of its own snapshot.
        saved = ProjectArchive::write(
            target, data,
            [this, &data](const std::function<bool(const std::string&)>& sink) {
                return document.writeProjectText(data, sink);
            },
            &error, &ticket->progress);
    } catch (const std::exception& e) {
        LW_LOG_EXC("File not saved, exception during save.", e);
        error = e.what();
    } catch (...) {
        LW_LOG_CURRENT_EXC("File not saved, exception during save.");
        error = "unknown failure";
    }
    // Has a try of its own: if queuing fails, the ticket below must still be finished, or whoever
    // follows it would wait forever.
    try {
        // The element copies and the pictures may hold the last reference to a texture or a
        // frame buffer: they are released where the show lives.
        postToMainThread([groups = std::move(data.groups), images = std::move(data.images)] {});
        if (saved && callback) {
            postToMainThread(std::move(callback));
        } else if (!saved && announce) {
            // Only a save the user asked for reports its failure on screen; an autosave leaves the
            // reason in its ticket.
            const std::string text = "File not saved: " + utils::pathToAscii(target.filename(), '?') +
                                     (error.empty() ? std::string() : " (" + error + ")");
            postToMainThread([text] { postStatusMessage(text, true); });
        }
    } catch (...) {
        LW_LOG_CURRENT_EXC("Save completion lost");
    }
    // saved and error are plain fields, published by the atomic finished. They must be written
    // before it and not touched after it.
    ticket->saved = saved;
    if (!saved)
        ticket->error = error.empty() ? std::string("unknown failure") : error;
    ticket->finished = true;
}

// Holds pathMutex only to look up the entry and waits for the file's own mutex outside it, so
// saves to other files go on. std::map keeps the address valid while other paths are inserted. The
// count rises before the wait: one holder and one waiter make 2.
void ProjectTree::lockSavePath(const fs::path& path) {
    std::mutex* mutex = nullptr;
    {
        std::lock_guard<std::mutex> lock(pathMutex);
        mutex = &pathLocks[path];
        ++pathUseCounts[path];
    }
    mutex->lock();
}

// Must run on the thread that locked the path, as std::mutex requires.
void ProjectTree::unlockSavePath(const fs::path& path) {
    std::mutex* mutex = nullptr;
    {
        std::lock_guard<std::mutex> lock(pathMutex);
        mutex = &pathLocks[path];
        --pathUseCounts[path];
    }
    mutex->unlock();
}

int ProjectTree::savePathUsers(const fs::path& path) {
    std::lock_guard<std::mutex> lock(pathMutex);
    // Looks up with find, because operator[] would add an entry for every path asked about.
    const auto found = pathUseCounts.find(path);
    return found == pathUseCounts.end() ? 0 : found->second;
}

ProjectData ProjectTree::getProjectData() {
    ProjectData data = document.getProjectData(history ? &history->getCurrentSnapshot() : nullptr);
    // A save needs the pixels only; a texture must never be released off the main thread.
    for (BufferedImage& image : data.images)
        image.texture.reset();
    if (waveform && waveform->hasMusic()) {
        const fs::path music = waveform->getMusicPath();
        std::error_code ec;
        // A missing music file does not stop the save: the show is written without music and the
        // user is told. With the error code, a path that cannot be checked counts as missing
        // instead of throwing.
        if (fs::exists(music, ec)) {
            data.musicPath = music;
            data.musicName = waveform->getMusicName();
        } else {
            postStatusMessage("Music file doesn't exist.", false);
            LW_LOG_I(": " << logIndent << "Music file doesn't exist: " << logIndent
                          << utils::escapeControlChars(music.string()));
        }
    }
    return data;
}

std::vector<BufferedImage> ProjectTree::lostPictures() {
    std::vector<BufferedImage> images;
    trackList->getImages().getImages(images);
    return ProjectArchive::lostOriginals(images);
}

// Stays empty without a data folder, as a bare "autosave" would land in the working directory.
// Callers test for empty.
fs::path ProjectTree::autosaveFolder() { return appDataDir.empty() ? fs::path() : appDataDir / "autosave"; }

std::shared_ptr<ProjectTree::SaveTicket> ProjectTree::autosave() {
    const double time = now();
    // Time and change count are reset before anything can fail, so a folder that cannot be created
    // is tried again when the rule next applies, not every frame.
    lastAutosaveSeconds = time;
    clearChangesSinceSave();
    lastAutosaveTime = time;

    const fs::path folder = autosaveFolder();
    std::error_code created;
    // Sets the error by hand so that a missing data folder takes the same failure branch as a
    // folder that cannot be created.
    if (folder.empty())
        created = std::make_error_code(std::errc::no_such_file_or_directory);
    else
        fs::create_directories(folder, created);
    if (created) {
        LW_LOG_E("Error, can't create autosave directory. " << utils::escapeControlChars(folder.string()) << ": "
                                                             << created.message());
        auto failed = std::make_shared<SaveTicket>();
        failed->show = shownVersion();
        failed->error = folder.empty() ? std::string("there is no data folder") : created.message();
        failed->finished = true;
        lastAutosave = failed;
        return failed;
    }
    const std::vector<fs::path> files = listAutosaves(folder);
    // The list starts with the oldest. With 12 files, i = 0, 1 and 2 satisfy i + 9 < 12, so three
    // go and nine stay beside the new one. The sum stands on the left because files.size() - 9
    // would wrap around for a shorter list.
    for (size_t i = 0; i + autosavesKept < files.size(); ++i) {
        std::error_code ec;
        if (fs::remove(files[i], ec))
            LW_LOG_I(utils::escapeControlChars(files[i].string()) << " removed");
        else
            LW_LOG_E("Can't remove " << utils::escapeControlChars(files[i].string()));
    }
    const fs::path target = folder / autosaveFileName(std::time(nullptr), currentProjectPath);
    lastAutosave = startSaveThread(target, savedCallback, false);
    LW_LOG_I(": " << logIndent << logIndent << "Saving project: " << utils::escapeControlChars(target.string()));
    return lastAutosave;
}

std::string ProjectTree::autosaveFileName(std::time_t when, const fs::path& projectPath) {
    std::string name = projectPath.filename().string();
    if (name.empty())
        name = std::string("newProject.") + projectExtension;
    // An opened autosave gives up its old prefix, so prefixes do not pile up. The length is 9 for
    // "Autosave-", 11 for the date, 6 for hours and minutes and 3 for seconds, 29 in all; it must
    // change together with the format below.
    if (isAutosaveName(projectPath) && name.size() >= autosavePrefixLength)
        name = name.substr(autosavePrefixLength);
    std::tm local{};
    localtime_r(&when, &local);
    char prefix[64];
    std::strftime(prefix, sizeof prefix, "Autosave-%Y.%m.%d-%H.%M-%S-", &local);
    return prefix + name;
}

bool ProjectTree::isAutosaveName(const fs::path& path) {
    return path.filename().string().rfind("Autosave-", 0) == 0;
}

std::vector<fs::path> ProjectTree::listAutosaves(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    // A folder that is missing or cannot be read ends the loop through ec, and the files found so
    // far are returned. Other files in the folder are not listed and so never pruned.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && isAutosaveName(it->path()))
            files.push_back(it->path());
    }
    utils::sortPaths(files);
    return files;
}

std::string ProjectTree::autosaveLabel(const fs::path& file) {
    const std::string stem = file.stem().string();
    if (stem.size() < autosavePrefixLength)
        return {};
    // Cuts by position in the prefix: the time is the 8 characters from 20, the date the 10 from
    // 9. A time of 10.20-30 becomes 10:20:30 through the two replacements.
    std::string time = stem.substr(20, 8);
    std::replace(time.begin(), time.end(), '.', ':');
    std::replace(time.begin(), time.end(), '-', ':');
    return time + "   " + stem.substr(9, 10) + "   " + stem.substr(autosavePrefixLength);
}

std::vector<std::pair<std::string, fs::path>> ProjectTree::getAutosaveList() const {
    std::vector<std::pair<std::string, fs::path>> list;
    const fs::path folder = autosaveFolder();
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
        return list;
    const std::vector<fs::path> files = listAutosaves(folder);
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        const std::string label = autosaveLabel(*it);
        if (!label.empty())
            list.emplace_back(label, *it);
    }
    return list;
}

fs::path ProjectTree::writeProjectJson(const fs::path& path, const ProjectData& data) const {
    return document.writeProjectJson(path, data);
}

void ProjectTree::exportProjectJson() {
    const fs::path chosen = platform::Dialogs::getSaveFilePath(platform::executableDir(), {projectJsonExtension});
    // Takes the same data as a save, so a missing music file is reported here as well.
    const ProjectData data = getProjectData();
    const fs::path written = writeProjectJson(chosen, data);
    if (!chosen.empty() && !written.empty())
        postStatusMessage("Saved " + utils::pathToAscii(chosen.filename(), '_'), false);
}

// Waits without holding pathMutex, which the threads need to release their path. The queued
// completions run afterwards, when no save thread can add another, so they do not depend on a
// further update. Joined threads stay in the list and are skipped later as not joinable.
void ProjectTree::joinThreads() {
    for (const auto& thread : saveThreads)
        if (thread->joinable())
            thread->join();
    runMainThreadTasks();
}

// The load ends first, so that whatever it queued is also carried out by joinThreads.
void ProjectTree::quit() {
    cancelAndJoinLoad();
    joinThreads();
}

} // namespace gm
