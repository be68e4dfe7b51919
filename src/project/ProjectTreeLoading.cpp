// Opening and importing project archives: the loading thread, its states and the completion on
// the main thread.
#include "project/ProjectTree.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>
#include <unordered_set>

#include "core/Constants.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/FileUtils.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "core/TextUtils.h"
#include "core/TimeUtils.h"
#include "model/DeviceConfig.h"
#include "model/History.h"
#include "model/ProjectMusic.h"
#include "model/TrackList.h"
#include "platform/FrameRequest.h"
#include "platform/Log.h"
#include "project/DocumentFields.h"
#include "project/ProjectArchive.h"
#include "project/ProjectDialogs.h"

namespace fs = std::filesystem;
using platform::JsonTree;

namespace gm {

namespace {

// Put in front of a message, this ends the log line after twelve spaces and carries on behind a
// "|" margin on the next one. Using it twice, as the open does, leaves an empty margin line in
// between.
const std::string logIndent = std::string(12, ' ') + " \n|       | ";

// Asked by the extraction between blocks, so that Cancel stops it at once.
bool isCancelRequested(LoadControl& control) {
    // Reads the state without changing it: the request has to stay in place until checkpoint or
    // finishLoad turns it into cancelled. The lock is needed because the state is also written
    // from outside the loading thread.
    std::lock_guard<std::mutex> lock(control.mutex);
    return control.state == LoadControl::cancelRequested;
}

std::string shortened(const std::string& text) { return utils::truncateText(text, true, 274.0f, 13.0f); }

// Refuses a document entry that claims more bytes than a document may have, before anything
// is unpacked (the reader holds an entry to the size it claims).
void checkDocumentEntry(ZipArchiveReader& zip, const platform::JsonParseLimits& limits) {
    // An archive without the document is no error here. The open notices it after extractDocument,
    // and the import looks for the entry before it calls this.
    if (!zip.selectEntry(projectJsonName))
        return;
    const std::uint64_t size = zip.getEntrySize();
    zip.closeEntry();
    // The limit is worded in MiB only when it is a whole number of them: 67108864 % 1048576 is 0,
    // so the text says "64 MiB", while 1500000 leaves a remainder and is given as "1500000 bytes".
    if (size > limits.maxBytes)
        throw JsonTree::ExcTooLarge(std::string("Failed to parse JSON: ") + projectJsonName + " is larger than " +
                                    (limits.maxBytes % (1u << 20) == 0 ? std::to_string(limits.maxBytes >> 20) + " MiB"
                                                                       : std::to_string(limits.maxBytes) + " bytes"));
}

// rfind with start position 0 can match only at the very beginning, which makes it a prefix test:
// "images/a.png" passes, "old/images/a.png" does not. The answer decides whether a failed
// extraction is survivable in extractNamed.
bool isPictureEntry(const std::string& entryName) { return entryName.rfind("images/", 0) == 0; }

void openArchive(ZipArchiveReader& zip, const fs::path& archive) {
    // The exception text becomes the load error shown to the user, so it starts with the archive's
    // file name and falls back to a general reason when the reader gives none.
    if (!zip.open(archive.string()))
        throw std::runtime_error(utils::pathToAscii(archive.filename(), '?') + ": " +
                                 (zip.getError().empty() ? std::string("not a readable project archive")
                                                         : zip.getError()));
}

// How extractNamed reports what it did, for the open and for the import.
struct ExtractWording {
    std::string extracting;    // log text before each entry name
    std::string failurePrefix; // before the reason of a failure that ends the load
    std::string pictureLeftOut; // log text before the reason a picture was left out
};

// Ends the pictures a load left out with the load, whichever way it ends.
struct ForgetLeftOutPictures {
    // Held by reference, so the guard must be declared after leftOutPictures is filled and stay in
    // scope until readOpen or readImport has returned. A normal end, an early return on cancel and
    // an exception then all clear the list.
    ProjectDocument& document;
    ~ForgetLeftOutPictures() { document.leftOutPictures = {}; }
};

// Extracts the entries of names that the archive holds into folder; every other entry stays in
// the archive, so unused entries cannot fill the disk. A picture that cannot be extracted is left
// out with a warning (it opens as the placeholder) and listed in leftOut with its stored facts,
// so that saves can copy it from the archive; any other failure is thrown. False when a cancel
// stopped the extraction.
bool extractNamed(ZipArchiveReader& zip, const fs::path& folder, const std::vector<std::string>& names,
                  ProjectArchive::ExtractControl& control, const ExtractWording& wording,
                  ProjectDocument::LeftOutPictures& leftOut) {
    const std::vector<std::string>& files = zip.getFiles();
    // A set, because each name from the document is looked up once and both lists can be long.
    const std::unordered_set<std::string> present(files.begin(), files.end());
    size_t taken = 0;
    for (const std::string& entry : names) {
        // A name the document mentions but the archive lacks is passed over without a warning and
        // is not counted as taken.
        if (!present.count(entry))
            continue;
        // An overlong name is refused before a path is built from it. An empty target, from here
        // or from entryTarget, means the entry has no place in the folder: it is skipped with a
        // warning, whatever kind of entry it is, and the load goes on.
        const fs::path target =
            entry.size() > ZipArchiveReader::MAX_NAME_LENGTH ? fs::path() : ProjectArchive::entryTarget(folder, entry);
        if (target.empty()) {
            LW_LOG_W("Archive entry left out: " << utils::escapeControlChars(entry));
            continue;
        }
        // Counted before the extraction, so a picture that fails below still counts as named by
        // the document and is not reported among the unused entries.
        ++taken;
        LW_LOG_I(": " << logIndent << wording.extracting << utils::escapeControlChars(entry));
        std::string reason;
        if (!ProjectArchive::extractEntry(zip, entry, target, &reason, &control)) {
            // A cancel also makes extractEntry return false, so it has to be told apart first;
            // otherwise a cancelled extraction would be handled as a damaged picture or a failed
            // load.
            if (control.cancelled)
                return false;
            if (!isPictureEntry(entry))
                throw std::runtime_error(wording.failurePrefix + reason);
            LW_LOG_W(wording.pictureLeftOut << utils::escapeControlChars(reason));
            // The stored facts come from the archive's own record of the entry, not from the
            // failed unpacking. If even that record cannot be found, the picture is only logged
            // and gets no place in leftOut.
            ZipArchiveReader::StoredEntry stored;
            if (zip.getStoredEntry(entry, stored))
                leftOut.entries[entry] = {stored.crc, stored.compressedSize, stored.size, stored.method};
        }
    }
    // The document entry is extracted on its own before this.
    if (files.size() > taken + 1)
        LW_LOG_I("Entries the document does not name, left in the archive: " << files.size() - taken - 1);
    return true;
}

// Extracts the document entry to folder; false when a cancel stopped it. An archive without
// one extracts nothing.
bool extractDocument(ZipArchiveReader& zip, const fs::path& folder, ProjectArchive::ExtractControl& control,
                     const std::string& failurePrefix) {
    const std::vector<std::string>& files = zip.getFiles();
    // True here means only "not cancelled", so the caller has to check that the file exists
    // afterwards, as tOpenProject does with is_regular_file.
    if (std::find(files.begin(), files.end(), projectJsonName) == files.end())
        return true;
    LW_LOG_I(": " << logIndent << "Extracting: " << projectJsonName);
    std::string reason;
    if (ProjectArchive::extractEntry(zip, projectJsonName, folder / projectJsonName, &reason, &control))
        return true;
    if (control.cancelled)
        return false;
    throw std::runtime_error(failurePrefix + reason);
}

} // namespace

// ---- threads and states ----

void ProjectTree::startLoadThread(void (ProjectTree::*body)()) {
    // Assigning to a std::thread that is still joinable ends the program, so the previous thread
    // is joined first. The callers refuse to start while loadRunning is set, so the join does not
    // wait for a load in progress.
    if (loadThread.joinable())
        loadThread.join(); // a finished load's thread
    // Cleared before the thread exists. Done after the start, it could overwrite the true that a
    // very short load had already set, and the completion of an import's first stage would wait
    // forever.
    loadThreadDone = false;
    {
        std::lock_guard<std::mutex> lock(loadErrorMutex);
        loadError.clear();
    }
    try {
        // The constructor throws when the system cannot provide a thread. No body will then set
        // loadThreadDone, so the handler does it before passing the exception on to the caller,
        // which decides how the failure is reported.
        loadThread = std::thread(body, this);
    } catch (...) {
        loadThreadDone = true;
        throw;
    }
}

void ProjectTree::waitForSaves(const char* what) {
    // Polls until no archive is being written. A cancel ends the wait early but is not answered
    // here: the state stays cancelRequested, and the extraction or the next checkpoint acts on it.
    while (archivesWriting > 0) {
        {
            std::lock_guard<std::mutex> lock(loadControl->mutex);
            if (loadControl->state == LoadControl::cancelRequested)
                return;
        }
        LW_LOG_I("Wait 100ms before " << what << " project - save in progress");
        utils::sleepMs(100);
    }
}

bool ProjectTree::checkpoint() {
    // Answers a pending cancel: the state moves from cancelRequested to cancelled, which
    // completeLoad accepts as final. True tells the loading thread to stop at once; after it no
    // further state may be set, or the cancel would be lost.
    std::lock_guard<std::mutex> lock(loadControl->mutex);
    if (loadControl->state != LoadControl::cancelRequested)
        return false;
    loadControl->state = LoadControl::cancelled;
    return true;
}

void ProjectTree::finishLoad(int finalState) {
    // The test and the write share one lock, so a cancel cannot slip between them. One that came
    // before wins over finalState; one that comes later overwrites the final state and is dealt
    // with in completeLoad.
    std::lock_guard<std::mutex> lock(loadControl->mutex);
    loadControl->state =
        loadControl->state == LoadControl::cancelRequested ? int(LoadControl::cancelled) : finalState;
}

void ProjectTree::failLoad(int finalState, const std::string& error) {
    {
        // The error is stored before the state changes, because completeLoad reads it as soon as
        // it sees the final state. An empty text is replaced since completeLoad takes an empty
        // error for success. Unlike finishLoad, this overrides a pending cancel, so the failure is
        // what gets reported.
        std::lock_guard<std::mutex> lock(loadErrorMutex);
        loadError = error.empty() ? std::string("unknown failure") : error;
    }
    std::lock_guard<std::mutex> lock(loadControl->mutex);
    loadControl->state = finalState;
}

void ProjectTree::stepLoadAnimation() {
    // Only every 30th call moves the dots and asks for a frame, so waiting does not redraw
    // constantly. The dots run 0, 1, 2, 3 and back to 0, a full round in 120 calls. In other
    // states both counters return to 0, so the next load starts its animation afresh.
    std::lock_guard<std::mutex> lock(loadControl->mutex);
    if (loadControl->state == LoadControl::openStarted || loadControl->state == LoadControl::cancelRequested) {
        loadControl->frames = (loadControl->frames + 1) % 30;
        if (loadControl->frames == 0) {
            loadControl->dots = (loadControl->dots + 1) % 4;
            platform::requestFrame();
        }
    } else {
        loadControl->frames = 0;
        loadControl->dots = 0;
    }
}

void ProjectTree::completeLoad() {
    // Does nothing until a load has reached a final state, so it can be called repeatedly on the
    // main thread. An import passes through here twice: its first stage is handed to
    // completeImportFirstStage, and the reading after the selection ends below like an open.
    if (importFirstStage)
        return completeImportFirstStage();
    int state = LoadControl::idle;
    {
        std::lock_guard<std::mutex> lock(loadControl->mutex);
        state = loadControl->state;
    }
    // While the thread still runs, the request is left for it to answer. Once it is done nobody
    // else will, so the request counts as cancelled here; the same goes for a cancel with no load
    // running.
    if (state == LoadControl::cancelRequested) {
        // A cancel that came after the thread had ended is answered here.
        if (loadRunning && !loadThreadDone)
            return;
        state = LoadControl::cancelled;
    }
    if (state != LoadControl::cancelled && state != LoadControl::importFinished && state != LoadControl::openFinished)
        return;
    // Done before the slower work below, so that a further call finds no final state and does not
    // complete the same load twice.
    loadControl->reset();
    // The loaded show, or the one restored after a cancel, replaces the picture.
    platform::requestFrame();
    if (dialogs)
        dialogs->closeLoadDialog();
    if (loadThread.joinable())
        loadThread.join(); // it has set its last state; this returns at once

    if (!loadRunning)
        return; // the dialog's cancel pressed with no load
    // The loading thread has been joined by now, so the fields it shared can be gathered and the
    // show changed without it running alongside.
    LoadResult result;
    result.kind = loadKind;
    result.path = loadPath;
    {
        std::lock_guard<std::mutex> lock(loadErrorMutex);
        result.error = loadError;
    }
    std::optional<fs::path> music;
    {
        std::lock_guard<std::mutex> lock(openMusicMutex);
        music.swap(openMusic);
    }
    // Moved out of the member, so the snapshot is freed when this method returns, whichever branch
    // is taken. Only a failed open uses it.
    std::unique_ptr<HistorySnapshot> showBefore = std::move(showBeforeOpen);
    // Only an open is rolled back as a whole. A failed import has an error as well but keeps its
    // state importFinished, so it goes through the import branch below and still gets its zoom and
    // filter clean-up.
    const bool failedOpen = state == LoadControl::openFinished && !result.error.empty();
    if (music && waveform && !failedOpen)
        waveform->loadMusic(*music, false);
    if (state == LoadControl::cancelled) {
        result.outcome = LoadResult::cancelled;
        // What was read before the cancel goes with the undo.
        postEvent(EventCode::undo);
        if (loadKind == LoadResult::import)
            document.importSelection.clear();
    } else {
        result.outcome = result.error.empty() ? LoadResult::completed : LoadResult::failed;
        if (failedOpen) {
            // Nothing of a failed open stays: the show goes back to how the open found it.
            if (showBefore)
                History::rebuildShow(*trackList, *showBefore);
        } else if (state == LoadControl::openFinished) {
            const auto& groups = trackList->getGroups(true);
            if (!groups.empty())
                groups.back()->activate();
        } else {
            // The imported groups are taken to be the last ones in the list. With 5 groups shown
            // and 2 items chosen, first is 3 and groups 3 and 4 are selected. If fewer groups are
            // shown than were chosen, first is 0, because the unsigned difference would wrap.
            size_t selectedItems = 0;
            for (const ImportItem& item : document.importSelection.items)
                selectedItems += item.selected ? 1 : 0;
            const size_t shown = trackList->getGroupsSize(false);
            const auto& groups = trackList->getGroups(true);
            const size_t first = shown >= selectedItems ? shown - selectedItems : 0;
            for (size_t i = first; i < groups.size(); ++i)
                groups[i]->selectAll();
            document.importSelection.clear();
        }
        // The room after the end mark keeps it off the edge of the view: an endMark of 180000 fits
        // the zoom to 190000. Without an end mark the zoom stays as it is.
        if (endMark > 0 && !failedOpen)
            fitZoomToDuration(endMark + 10000);
        if (!failedOpen)
            trackList->removeEmptyFilters();
        if (result.outcome == LoadResult::failed)
            postStatusMessage((loadKind == LoadResult::open ? "Failed to load project: " : "Failed import project: ") +
                                  result.error,
                              true);
    }
    // Cleared before the callback runs, because openProject and importProject refuse while it is
    // set; the callback can therefore start the next load.
    loadRunning = false;
    if (loadFinishedCallback)
        loadFinishedCallback(result);
}

void ProjectTree::cancelAndJoinLoad() {
    if (!loadThread.joinable())
        return;
    {
        // Only a load in progress is asked to stop; a final state already reached is kept, so its
        // result is not turned into a cancel. The lock is released before the join, since the
        // thread needs the same mutex to answer and would otherwise never end.
        std::lock_guard<std::mutex> lock(loadControl->mutex);
        const int state = loadControl->state;
        if (state == LoadControl::openStarted || state == LoadControl::openReading ||
            state == LoadControl::importReading)
            loadControl->state = LoadControl::cancelRequested;
    }
    loadThread.join();
}

// ---- open ----

bool ProjectTree::openProject(const fs::path& path) {
    // Returns true once a load has been set going, not when it has succeeded: the outcome arrives
    // through completeLoad. The refusals come before anything is touched, so the load in progress
    // keeps its path, kind and snapshot.
    if (loadRunning) {
        LW_LOG_W("A project is loading; not opening " << utils::escapeControlChars(path.string()));
        postStatusMessage("A project is still loading.", false);
        return false;
    }
    if (!utils::hasExtensionAnyCase(path, projectExtension)) {
        LW_LOG_W("Not a project archive: " << utils::escapeControlChars(path.string()));
        postStatusMessage("Not a project file: " + utils::pathToAscii(path.filename(), '?'), false);
        return false;
    }
    // What a failed open puts back.
    showBeforeOpen = std::make_unique<HistorySnapshot>(History::captureShow(*trackList));
    {
        // Drops music left from an earlier load, which completeLoad would otherwise take for this
        // project's.
        std::lock_guard<std::mutex> lock(openMusicMutex);
        openMusic.reset();
    }
    loadControl->reset();
    if (dialogs)
        dialogs->showLoadDialog(loadControl, "Loading Project");
    {
        std::lock_guard<std::mutex> lock(loadControl->mutex);
        loadControl->state = LoadControl::openStarted;
    }
    // Kind and path are set before the thread starts, because tOpenProject reads loadPath as its
    // first step.
    loadRunning = true;
    loadKind = LoadResult::open;
    loadPath = path;
    try {
        startLoadThread(&ProjectTree::tOpenProject);
    } catch (const std::exception& e) {
        LW_LOG_EXC("Failed to load project.", e);
        // A thread that could not start is reported like any failed open: the next completeLoad
        // finds openFinished with an error, closes the dialog and restores the snapshot. That is
        // why the method still returns true.
        failLoad(LoadControl::openFinished, e.what());
    }
    return true;
}

void ProjectTree::tOpenProject() {
    // Runs on the loading thread. It unpacks the document, parses it, unpacks the entries it names
    // and then lets readOpen build the show from the files in tempDir. Each way out sets
    // loadThreadDone, and either a final state or an answered cancel comes before it.
    const fs::path path = loadPath;
    try {
        waitForSaves("open");
        LW_LOG_I(": " << logIndent << logIndent << "Open project: " << utils::escapeControlChars(path.string()));
        ProjectArchive::ExtractControl extraction;
        extraction.cancelRequested = [control = loadControl] { return isCancelRequested(*control); };
        const std::string archiveName = utils::pathToAscii(path.filename(), '?');
        ZipArchiveReader zip;
        openArchive(zip, path);
        // Must come before extractDocument: the claimed size is checked while nothing has been
        // written to disk yet.
        checkDocumentEntry(zip, document.documentLimits);
        if (!extractDocument(zip, tempDir, extraction, archiveName + ": ")) {
            checkpoint(); // only a cancel stops the extraction without a failure
            // An early return skips the assignment at the end of the method, so it sets
            // loadThreadDone itself. The cast to void lets the assignment and the return share one
            // statement.
            return void(loadThreadDone = true);
        }
        const fs::path documentPath = tempDir / projectJsonName;
        std::error_code ec;
        if (!fs::is_regular_file(documentPath, ec))
            throw std::runtime_error(archiveName + " holds no project document");
        // Declared outside the block so that the result outlives the parsed document, which is
        // freed at the closing brace.
        bool finished = false;
        {
            // Bounded before it is read: a small archive can unpack to a document that would
            // take far more memory than the machine has.
            // The element records stay text until each is read: a large show is never
            // held as one tree.
            platform::JsonDeferredDocument parsed;
            parsed.parseFile(documentPath, document.documentLimits, ProjectDocument::recordLists());
            const JsonTree& json = parsed.getRoot();
            if (checkpoint())
                return void(loadThreadDone = true);
            // The document is read first so that only the entries it names are unpacked.
            const ExtractWording wording{"Extracting: ", archiveName + ": ", "Picture left out of " + archiveName + ": "};
            // The guard is declared in the same block as the parsed document, so the list of
            // left-out pictures is still there while readOpen runs.
            document.leftOutPictures = {path, {}};
            const ForgetLeftOutPictures forget{document};
            if (!extractNamed(zip, tempDir, ProjectDocument::namedEntries(json, true), extraction, wording,
                              document.leftOutPictures)) {
                checkpoint();
                return void(loadThreadDone = true);
            }
            zip.close();
            LW_LOG_I("Extracting done" << logIndent);
            utils::logDirList(tempDir);
            utils::logDirList(tempDir / "images");
            const int version = ProjectDocument::readFormatVersion(json);
            // A newer format is warned about but does not stop the load. The warning is posted
            // because this is the loading thread and dialogs belong to the main one.
            if (version > ProjectDocument::formatVersion)
                postToMainThread([this, version] { showNewerVersionWarningDialog(version); });
            {
                // The state moves on only from openStarted. An unconditional write would erase a
                // cancel requested during the extraction.
                std::lock_guard<std::mutex> lock(loadControl->mutex);
                if (loadControl->state == LoadControl::openStarted)
                    loadControl->state = LoadControl::openReading;
            }
            LW_LOG_I("Format version: " << version);
            // False means a cancel stopped the reading; failures arrive as exceptions. The
            // checkpoint below then turns the request into the final state.
            finished = document.readOpen(json, tempDir, &parsed);
        }
        // The tree of a large document takes a while to free: that happens above, before the
        // final state lets the main thread join this thread.
        if (finished)
            finishLoad(LoadControl::openFinished);
        else
            checkpoint();
    } catch (const std::exception& e) {
        LW_LOG_EXC("Failed to load project.", e);
        failLoad(LoadControl::openFinished, e.what());
    } catch (...) {
        LW_LOG_CURRENT_EXC("Failed to load project.");
        failLoad(LoadControl::openFinished, "unknown failure");
    }
    loadThreadDone = true;
}

// ---- import ----

bool ProjectTree::importProject(const fs::path& path) {
    if (loadRunning) {
        LW_LOG_W("A project is loading; not importing " << utils::escapeControlChars(path.string()));
        postStatusMessage("A project is still loading.", false);
        return false;
    }
    // An import has two stages with the user's choice between them. tImportFirstStage fills the
    // selection, completeImportFirstStage shows it, and applyImportChoice starts the second thread
    // through startImport. Whatever an earlier import left in the selection goes first.
    document.importSelection.clear();
    importPath = path;
    importOffered = false;
    // Reading the archive's directory and parsing its document can take seconds: the loading
    // thread does it behind the loading dialog, and the completion shows the selection.
    loadControl->reset();
    if (dialogs)
        dialogs->showLoadDialog(loadControl, "Import Project");
    {
        std::lock_guard<std::mutex> lock(loadControl->mutex);
        loadControl->state = LoadControl::openStarted;
    }
    loadRunning = true;
    loadKind = LoadResult::import;
    loadPath = path;
    // Routes completeLoad to the first stage's own completion. It is set before the thread starts
    // and cleared there, so that the second stage ends in completeLoad proper.
    importFirstStage = true;
    try {
        startLoadThread(&ProjectTree::tImportFirstStage);
    } catch (const std::exception& e) {
        // No state is needed here: startLoadThread has already set loadThreadDone and
        // importOffered is still false, so the next completion just closes the dialog and clears
        // the selection.
        LW_LOG_EXC("Failed import project.", e);
    }
    return true;
}

void ProjectTree::tImportFirstStage() {
    // Sets no final state: the outcome is importOffered together with loadThreadDone. Failures are
    // only logged, and an early return leaves importOffered at the false that importProject gave
    // it. The reader stays open and the parsed document stays in the selection, since the second
    // stage uses both.
    ImportSelection& selection = document.importSelection;
    const fs::path path = importPath;
    bool offered = false;
    try {
        selection.makeTmpDir();
        if (!selection.reader.open(path.string())) {
            LW_LOG_W("Not imported: " << utils::escapeControlChars(path.string()) << ": "
                                        << (selection.reader.getError().empty() ? std::string("not a readable archive")
                                                                                : selection.reader.getError()));
            return void(loadThreadDone = true);
        }
        const std::vector<std::string>& files = selection.reader.getFiles();
        if (std::find(files.begin(), files.end(), projectJsonName) == files.end())
            return void(loadThreadDone = true);
        checkDocumentEntry(selection.reader, document.documentLimits);
        ProjectArchive::ExtractControl extraction;
        extraction.cancelRequested = [control = loadControl] { return isCancelRequested(*control); };
        std::string reason;
        if (!ProjectArchive::extractEntry(selection.reader, projectJsonName, selection.tmpDir / projectJsonName,
                                          &reason, &extraction)) {
            if (extraction.cancelled)
                return void(loadThreadDone = true);
            throw std::runtime_error(reason);
        }
        selection.document = JsonTree::parseFile(selection.tmpDir / projectJsonName, document.documentLimits);
        if (isCancelRequested(*loadControl))
            return void(loadThreadDone = true);
        const JsonTree& json = selection.document;
        selection.formatVersion = ProjectDocument::readFormatVersion(json);
        LW_LOG_I("Format version: " << selection.formatVersion);
        const int version = selection.formatVersion;
        // Posted for every version, because showNewerVersionWarningDialog makes the comparison
        // itself.
        postToMainThread([this, version] { showNewerVersionWarningDialog(version); });
        // From format 5 on, each entry of "trackGroups" is one item, named after its device family
        // when it has no name. Format 4 and below have a flat "tracks" list instead. Error texts
        // count from 1, while the stored item index counts from 0.
        if (selection.formatVersion > 4) {
            int i = 0;
            for (const JsonTree& group : doc::requiredList(json, "trackGroups", "")) {
                const std::string where = "track group " + std::to_string(i + 1);
                doc::checkObject(group, where);
                const DeviceConfig config(doc::requiredObject(group, "deviceConfig", where));
                selection.addItem(doc::boundedName(doc::optionalString(group, "name", config.getFamilyName()), where),
                                  i++);
            }
        } else if (json.hasChild("tracks")) {
            int i = 0;
            for (const JsonTree& lane : doc::requiredList(json, "tracks", "")) {
                const std::string where = "legacy track " + std::to_string(i + 1);
                doc::checkObject(lane, where);
                // A lane begins a new item unless "newGroup" is false; a missing flag counts as
                // true. The index advances for every lane, so it remains a position in the file:
                // with flags true, false, true the items get 0 and 2.
                if (doc::optionalBool(lane, "newGroup", true))
                    selection.addItem(doc::boundedName(doc::optionalString(lane, "name", "Imported track"), where), i);
                ++i;
            }
        }
        if (json.hasChild("music") && json.getChild("music").hasChild("filename"))
            selection.musicFileName = doc::optionalString(json.getChild("music"), "filename", "");
        selection.hasViews = json.hasChild("filters") && json.getChild("filters").size() > 0;
        selection.hasMarkers = json.hasChild("markers") && json.getChild("markers").size() > 0;
        // With nothing to choose from, no dialog is shown and the import ends quietly.
        offered = !selection.items.empty() || !selection.musicFileName.empty() || selection.hasMarkers ||
                  selection.hasViews;
    } catch (const std::exception& e) {
        LW_LOG_EXC("Failed import project.", e);
    } catch (...) {
        LW_LOG_CURRENT_EXC("Failed import project.");
    }
    // Written before loadThreadDone, because the main thread reads it only after it has seen that
    // flag and joined the thread.
    importOffered = offered;
    loadThreadDone = true;
}

void ProjectTree::completeImportFirstStage() {
    // Waits for the flag even after a cancel, since the thread may still be writing to the
    // selection that is shown or cleared below.
    if (!loadThreadDone)
        return;
    if (loadThread.joinable())
        loadThread.join();
    // Read before the reset, which would wipe out the cancel that decides whether the dialog
    // appears.
    int state = LoadControl::idle;
    {
        std::lock_guard<std::mutex> lock(loadControl->mutex);
        state = loadControl->state;
    }
    loadControl->reset();
    if (dialogs)
        dialogs->closeLoadDialog();
    importFirstStage = false;
    // Must be cleared before the selection dialog opens: its answer leads to startImport, which
    // refuses while a load is running.
    loadRunning = false;
    const bool cancelled = state == LoadControl::cancelRequested || state == LoadControl::cancelled;
    if (importOffered && !cancelled)
        showImportDialog();
    else
        document.importSelection.clear();
}

void ProjectTree::showImportDialog() {
    const ImportSelection& selection = document.importSelection;
    const bool options = !selection.musicFileName.empty() || selection.hasMarkers || selection.hasViews;
    // The row order is a contract with applyImportChoice: audio, markers, views, then the items,
    // with an option's row left out when the project lacks it. With music, views and three items,
    // row 0 is the audio, row 1 the views and rows 2 to 4 the items, and optionRows is 2.
    ImportDialogRequest request;
    request.title = "Import Project";
    request.listLabel = options ? "Import options & tracks:" : "Import tracks:";
    request.confirmText = "Import";
    if (!selection.musicFileName.empty())
        request.rows.push_back({shortened("Audio: " + selection.musicFileName), false});
    if (selection.hasMarkers)
        request.rows.push_back({"Markers", false});
    if (selection.hasViews)
        request.rows.push_back({"Views", false});
    request.optionRows = int(request.rows.size());
    for (const ImportItem& item : selection.items)
        request.rows.push_back({shortened(item.name), true});
    if (!dialogs) {
        LW_LOG_W("No dialog to choose what to import");
        return;
    }
    dialogs->showImportDialog(request, [this](const std::vector<bool>& ticked) { applyImportChoice(ticked); });
}

void ProjectTree::applyImportChoice(const std::vector<bool>& ticked) {
    ImportSelection& selection = document.importSelection;
    size_t row = 0;
    // Hands out the ticks in row order, each call consuming one; a list that is too short yields
    // false for the rest. With music, views and three items, the ticks true, false, true, true,
    // false import the audio, skip the views and select the first two items.
    auto next = [&] { return row < ticked.size() ? bool(ticked[row++]) : false; };
    // The conditions have to match those in showImportDialog. A tick read for a row that was not
    // shown would shift all later ones.
    if (!selection.musicFileName.empty())
        selection.importAudio = next();
    if (selection.hasMarkers)
        selection.importMarkers = next();
    if (selection.hasViews)
        selection.importViews = next();
    for (ImportItem& item : selection.items)
        item.selected = next();
    startImport();
}

bool ProjectTree::startImport() {
    if (loadRunning) {
        LW_LOG_W("A project is loading; the import waits for the next try");
        return false;
    }
    // The second stage unpacks from the reader and into the folder that the first stage prepared,
    // so it cannot begin once the selection has been cleared.
    if (document.importSelection.tmpDir.empty() || !document.importSelection.reader.isOpen()) {
        LW_LOG_W("No import to start");
        return false;
    }
    loadControl->reset();
    {
        std::lock_guard<std::mutex> lock(loadControl->mutex);
        loadControl->state = LoadControl::importReading;
    }
    loadRunning = true;
    loadKind = LoadResult::import;
    loadPath = importPath;
    if (dialogs)
        dialogs->showLoadDialog(loadControl, "Import Project");
    try {
        startLoadThread(&ProjectTree::tImportAfterSelection);
    } catch (const std::exception& e) {
        LW_LOG_EXC("Failed import project.", e);
        // As with an open, the failure is left for completeLoad to report, and true is still
        // returned.
        failLoad(LoadControl::importFinished, e.what());
    }
    return true;
}

void ProjectTree::tImportAfterSelection() {
    // Runs on the loading thread while the selection is left alone by the main thread;
    // completeLoad clears it only after the join.
    ImportSelection& selection = document.importSelection;
    try {
        waitForSaves("import");
        if (!selection.musicFileName.empty())
            LW_LOG_I("Audio " << int(selection.importAudio));
        if (selection.hasMarkers)
            LW_LOG_I("Markers " << int(selection.importMarkers));
        if (selection.hasViews)
            LW_LOG_I("Filters " << int(selection.importViews));

        // Only the pictures the document names, and the music when it was chosen, are unpacked
        // into the import folder.
        const std::string musicEntry = doc::safeFileName(selection.musicFileName);
        ProjectArchive::ExtractControl extraction;
        extraction.cancelRequested = [control = loadControl] { return isCancelRequested(*control); };
        // The failure prefix is empty because completeLoad already puts "Failed import project: "
        // in front of the error.
        const ExtractWording wording{"Import Extracting: ", "", "Picture left out of the import: "};
        document.leftOutPictures = {importPath, {}};
        const ForgetLeftOutPictures forget{document};
        if (!extractNamed(selection.reader, selection.tmpDir,
                          ProjectDocument::namedEntries(selection.document, selection.importAudio), extraction,
                          wording, document.leftOutPictures)) {
            if (checkpoint())
                return void(loadThreadDone = true);
        }
        // The chosen music is copied beside the project's own files under a name that
        // overwrites none of them.
        fs::path importedMusic;
        // With the error code, a failed lookup counts as "not there" instead of throwing.
        // importedMusic then stays empty and the import goes on without music.
        std::error_code ec;
        if (selection.importAudio && !musicEntry.empty() && fs::is_regular_file(selection.tmpDir / musicEntry, ec)) {
            fs::path target = tempDir / musicEntry;
            if (fs::exists(target, ec))
                target = utils::makeUniqueName(target);
            // Called without an error code, so a failed copy throws and ends the import as failed
            // instead of leaving it with incomplete music.
            fs::copy_file(selection.tmpDir / musicEntry, target);
            importedMusic = target;
        }
        // The last chance to cancel before readImport starts to change the show.
        if (checkpoint())
            return void(loadThreadDone = true);
        // The store copies every picture into the project's own images folder under a free
        // name, so they outlive the import folder.
        if (document.readImport(importedMusic))
            finishLoad(LoadControl::importFinished);
        else
            checkpoint();
    } catch (const std::exception& e) {
        LW_LOG_EXC("Failed import project.", e);
        failLoad(LoadControl::importFinished, e.what());
    } catch (...) {
        LW_LOG_CURRENT_EXC("Failed import project.");
        failLoad(LoadControl::importFinished, "unknown failure");
    }
    loadThreadDone = true;
}

void ProjectTree::showNewerVersionWarningDialog(const int& version) {
    // The version check lives here so that the import can post the call without one. Equal or
    // older versions, and a tree without dialogs, show nothing.
    if (version > ProjectDocument::formatVersion && dialogs)
        dialogs->showNewerVersionWarning(version);
}

} // namespace gm
