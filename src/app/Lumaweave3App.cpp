#include "app/Lumaweave3App.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <sstream>

#include "app/AppLog.h"
#include "app/AppProjectDialogs.h"
#include "app/FileDropRouter.h"
#include "firmware/FirmwareImporter.h"
#include "library/ImageLibrary.h"
#include "app/UpdateChecker.h"
#include "comm/DeviceList.h"
#include "comm/FirmwareConfig.h"
#include "config/ConfigDialog.h"
#include "core/AppWindow.h"
#include "core/Constants.h"
#include "core/Cursor.h"
#include "upload/UploadManager.h"
#include "firmware/UpdateFwManager.h"
#include "core/Developer.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/GlobalTextures.h"
#include "core/Globals.h"
#include "core/Palette.h"
#include "core/ShaderCache.h"
#include "core/StatusMessages.h"
#include "core/TextUtils.h"
#include "core/WindowTitle.h"
#include "draw/GlDrawBackend.h"
#include "effects/ModelHooks.h"
#include "effects/ZoExport.h"
#include "model/History.h"
#include "model/LaneRevision.h"
#include "model/LiveControlVariables.h"
#include "model/PreviewCache.h"
#include "osc/OscReceiver.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/FrameRequest.h"
#include "platform/GlDraw.h"
#include "platform/GlTexture.h"
#include "platform/ImageIo.h"
#include "platform/Log.h"
#include "preview/Preview.h"
#include "preview/Waveform.h"
#include "project/LegacyProjectTree.h"
#include "project/ProjectLockGuard.h"
#include "project/ProjectManager.h"
#include "project/ProjectTree.h"
#include "project/Settings.h"
#include "ui/PictureCache.h"
#include "ui/DialogStack.h"
#include "ui/Window.h"
#include "widgets/ConfirmDialog.h"

namespace gm {

namespace fs = std::filesystem;

namespace {

// The library shows nothing itself: the user learns here how an import ended. The text of a box
// is logged too, since the log is all that is left of it once it is closed.
void showFirmwareImport(const FirmwareConfig::ImportResult& result) {
    using Status = FirmwareConfig::ImportResult::Status;
    switch (result.status) {
    case Status::imported: {
        const std::string text = FirmwareConfig::importedText + std::to_string(result.timestamp);
        LW_LOG_I("Shown: " << utils::escapeControlChars(text));
        ConfirmDialog::showInfo(text);
        break;
    }
    case Status::failed: {
        const std::string text = FirmwareConfig::failedText + result.reason;
        LW_LOG_I("Shown: " << utils::escapeControlChars(text));
        ConfirmDialog::showAlert(text);
        break;
    }
    case Status::inUse:
        postStatusMessage(FirmwareConfig::inUseText, false);
        break;
    case Status::missing:
        break;
    }
}

// The core's view of the application window: the title and the size.
class MainAppWindow : public AppWindow {
public:
    explicit MainAppWindow(platform::Window& window) : window(window) {}
    void setTitle(const std::string& title) override { window.setTitle(title); }
    glm::ivec2 getSize() const override { return window.getSize(); }

private:
    platform::Window& window;
};

// Continues a log text on the next line, under the level column.
constexpr char logContinuation[] = " \n|       | ";

// A quit that writes longer than this says so in the window.
constexpr double quitProgressDelay = 0.5;
const char quitProgressText[] = "Saving the show before quitting...";

// The window stays open until the show is written; nothing closes this box but the end of the
// write.
class QuitProgressDialog : public ConfirmDialog {
public:
    explicit QuitProgressDialog(const std::string& text) : ConfirmDialog(text, Dialog::Format()) {
        showCloseButton = false;
        closeOnOutsideClick = false;
    }
    void update() override {
        if (!visible) return;
        for (const auto& window : windows) window->update();
    }
    void keyDown(KeyEvent& e) override {
        if (visible) e.setHandled();
    }
};

// The splash picture is decoded while the window and its context are made, which takes longer:
// the splash, and the hold timed from it, start that much sooner.
std::future<platform::Surface8u>& splashPicture() {
    static std::future<platform::Surface8u> picture;
    return picture;
}

platform::Surface8u loadSplashPicture() { return platform::loadImage(platform::assetDir() / "splash.png"); }

// The system's own words in a save's reason ("No space left on device"), which fit the
// question; the whole reason when it has none.
std::string systemCause(const std::string& reason) {
    for (int code = 1; code < 134; ++code) {
        const std::string text = std::strerror(code);
        if (text.rfind("Unknown error", 0) != 0 && reason.find(text) != std::string::npos) return text;
    }
    return reason;
}

} // namespace

void Lumaweave3App::prepareSettings(platform::AppSettings& settings) {
    settings.highDensity = true;
    platform::Display display = platform::Display::getDisplays().front();
    settings.size = {splashWidth, splashHeight};
    // From the display's size only: its origin is not added.
    settings.setPosition({int(float(display.getWidth() - splashWidth) * 0.5f),
                          int(float(display.getHeight() - splashHeight) * 0.5f)});
    settings.borderless = true;
    splashPicture() = std::async(std::launch::async, loadSplashPicture);
}

glm::ivec2 Lumaweave3App::finalWindowSize(const glm::ivec2& displaySize) {
    return glm::ivec2(glm::min(glm::vec2(1280.0f, 800.0f), glm::vec2(displaySize) - glm::vec2(100.0f, 100.0f)));
}

Lumaweave3App::Lumaweave3App() = default;

Lumaweave3App::~Lumaweave3App() {
    setAppWindow(nullptr);
    if (mGlReady) GlDrawBackend::uninstall();
}

void Lumaweave3App::setup() {
    makeLog();
    mAppWindow = std::make_unique<MainAppWindow>(getWindow());
    setAppWindow(mAppWindow.get());
    // The renderer needs the context, which exists from here on.
    GlDrawBackend::install();
    mGlReady = true;
    installModelHooks();
    // Read here when no settings function started it.
    std::future<platform::Surface8u> picture = std::move(splashPicture());
    mSplashTexture = platform::Texture2d::create(picture.valid() ? picture.get() : loadSplashPicture());
    mPendingArgs = getArgs();
    // Every frame is updated; it is drawn and presented only when something on screen changed.
    setPresentOnRequest(true);
}

void Lumaweave3App::postSetup() {
    mFilesystem.setDefaults();
    checkDataFolder();
    Developer::loadDeveloperConfig();
    LW_LOG_I("Starting the application " << productName << appVersion << " " << platformName);
    LW_LOG_I("Build timestamp: " << __DATE__ << " " << __TIME__);
    LW_LOG_I("tmpDir: " << logContinuation << tempDir.string());
    LW_LOG_I("App Data Dir: " << logContinuation << appDataDir.string());
    LW_LOG_I("Seting windows size & position");

    loadGlobalTextures();
    Draw::init();
    DrawRealtime::init();
    DrawStack::setContentScale(getWindow().getContentScale());
    Draw::getFont(13);
    Draw::getFont(10);
    getWindow().connectDisplayChange([this] {
        DrawStack::onDisplayChange(getWindow().getContentScale());
        mGui.rebuildWindowBuffers();
    });

    mStartTime = getElapsedSeconds();
    mLastClickTime = 0.0;

    LW_LOG_I("constructing DeviceList...");
    mDeviceList = std::make_shared<DeviceList>();
    LW_LOG_I("constructing Waveform...");
    mWaveform = std::make_shared<Waveform>();
    LW_LOG_I("constructing TrackList...");
    mTrackList = std::make_shared<TrackList>();
    LW_LOG_I("constructing History...");
    mHistory = std::make_shared<History>();
    LW_LOG_I("constructing UploadManager...");
    mUploadManager = std::make_shared<UploadManager>(mDeviceList, mTrackList);
    // Spelled so on purpose: the line stays as those who read the logs know it.
    LW_LOG_I("constructing UpdatFwManager...");
    mUpdateFwManager = std::make_shared<UpdateFwManager>(mDeviceList);
    LW_LOG_I("constructing Settings...");
    mPreviewSettings = std::make_shared<PreviewSettings>();
    mSettings = std::make_shared<Settings>();
    mOscReceiver = std::make_shared<OscReceiver>();
    mLiveControlVariables = std::make_shared<LiveControlVariables>();
    mUpdateChecker = std::make_shared<UpdateChecker>();

    mSettings->setup(mPreviewSettings, mTrackList, mOscReceiver, mLiveControlVariables);
    mFilesystem.setDirectories();

    mProjectTree = std::make_shared<ProjectTree>(mTrackList, mWaveform, mPreviewSettings, mHistory);
    mProjectTree->setDialogs(std::make_shared<AppProjectDialogs>());
    mLegacyProjectTree = std::make_shared<LegacyProjectTree>(mTrackList, mWaveform);
    mProjectManager = std::make_shared<ProjectManager>(mProjectTree, mLegacyProjectTree, mHistory, mSettings, mTrackList,
                                                       [this] { onProjectLoaded(); });

    mCursor = &Cursor::getInstance();
    mCursor->setup([] { platform::App::showCursor(); }, [] { platform::App::hideCursor(); });
    mCursor->loadCursors();

    mFirmwareImporter = std::make_unique<FirmwareImporter>(mDeviceList->getFirmwareConfig(), showFirmwareImport);

    mKeyboard.setup();
    mGui.setup(mWaveform, mTrackList, mDeviceList, mHistory, mSettings, mPreviewSettings, mProjectManager,
               mUpdateChecker, mUploadManager, mOscReceiver, mUpdateFwManager);
    mGui.setupLiveControl(mDeviceList, mLiveControlVariables);
    mConfigDialog = std::make_shared<ConfigDialog>(
        mDeviceList,
        Dialog::Format().setSize({0.0f, 0.0f}).setMinSize({800.0f, 554.0f}).setCloseButtonOffset({12.0f, 10.0f}));
    DialogStack::add(mConfigDialog);
    mHistory->setup(mTrackList);
    mTimeControl.setup(mWaveform, mDeviceList, mGui.getPreview()->getRefreshCallback());
    mProjectManager->newProject();

    std::ostringstream seconds;
    seconds << (getElapsedSeconds() - mStartTime);
    LW_LOG_I("Start time: " << seconds.str() << " sek");
    handleCmdArgs();
}

void Lumaweave3App::checkDataFolder() {
    const std::string problem = platform::folderWriteProblem(appDataDir);
    if (problem.empty())
        return;
    // The log lines still reach the standard error stream.
    LW_LOG_E("The data folder " << utils::escapeControlChars(appDataDir.string()) << " cannot be written: " << problem);
    postStatusMessage("The data folder cannot be written (" + problem +
                          "): settings, logs and autosaves will not be kept",
                      false);
}

void Lumaweave3App::update() {
    switch (mStage) {
    case stageSplash: mSplashStartTime = getElapsedSeconds(); break;
    case stagePostSetup: postSetup(); break;
    case stageSplashHold:
        // The draw that ends the hold comes when it is due, not up to a frame later.
        wakeBy(mSplashStartTime + splashHoldSeconds + 0.001);
        break;
    case stageFinalWindow: {
        platform::Window& window = getWindow();
        const glm::ivec2 display = window.getDisplay().getSize();
        const glm::ivec2 size = finalWindowSize(display);
        window.setSize(size);
        window.setPos(glm::ivec2(glm::vec2(display - size) * 0.5f));
        window.setBorderless(false);
        resize();
        // The frames of this stage are steps the user waits through: none waits for its turn.
        wakeBy(0.0);
        break;
    }
    case stageRunning:
        updateRunning();
        giveBackFreedMemory();
        break;
    default: break;
    }
    // The start-up stages advance in the draw.
    if (mStage != stageRunning) platform::requestFrame();
}

void Lumaweave3App::draw() {
    switch (mStage) {
    case stageSplash:
        platform::drawTexture(mSplashTexture, {0.0f, 0.0f}, glm::vec2(getWindow().getSize()));
        mStage = stagePostSetup;
        break;
    case stagePostSetup:
        mStage = stageSplashHold;
        drawSplash();
        break;
    case stageSplashHold: drawSplash(); break;
    case stageFinalWindow:
        drawBlank();
        if (mStage3Draws >= 4) mStage = stageRunning;
        ++mStage3Draws;
        break;
    case stageRunning: drawRunning(); break;
    default: drawBlank(); break;
    }
}

void Lumaweave3App::drawSplash() {
    const glm::vec2 size(getWindow().getSize());
    DrawStack::push(size, {0.0f, 0.0f});
    Draw::clear(colGrey16);
    if (getElapsedSeconds() - mSplashStartTime > splashHoldSeconds) {
        mStage = stageFinalWindow;
        wakeBy(0.0);
    } else {
        Draw::texture(mSplashTexture, Rectf(0.0f, 0.0f, size.x, size.y));
    }
    Draw::flush();
    DrawStack::pop();
}

void Lumaweave3App::drawBlank() {
    DrawStack::push(glm::vec2(getWindow().getSize()), {0.0f, 0.0f});
    Draw::clear(colGrey16);
    Draw::flush();
    DrawStack::pop();
}

void Lumaweave3App::updateRunning() {
    ProjectLockGuard lock(mProjectTree);
    // Nobody holds a list of the show for writing between frames: what the frame's queries keep
    // holds until the next change.
    LaneRevision::settle();
    // A key's shortcut fires here, before its takers, and its change is checked by the
    // history's update below, also when its key-up came frames before.
    if (mKeyboard.hasWaitingKeys()) {
        mHistory->takeDueStep();
        mKeyboard.update();
        mHistory->noteChangesInUpdate();
    }
    // OSC first: a start it receives is taken by the clock in the same frame.
    mOscReceiver->update();
    updateWindowTitle();
    mTimeControl.update();
    mDeviceList->updateDevices();
    mUpdateFwManager->update();
    mFirmwareImporter->update();
    mCursor->update();
    mUploadManager->update();
    if (consumeEvent(EventCode::showDeviceConfig)) {
        DialogStack::raise(mConfigDialog);
        mConfigDialog->open();
    }
    // Before the interface's update, which hands the keys of the next frame to the dialogs it
    // finds open: a question shown here takes the very next Enter.
    if (mQuitPending) advanceQuit(mSavesDoneAtTreeUpdate);
    mGui.update();
    mHistory->update();
    // Read before the update that carries out what the finished saves handed over.
    const bool savesDone = !mProjectTree->isSaving();
    mProjectTree->update();
    mSavesDoneAtTreeUpdate = savesDone;
    if (mUpdateChecker->ready) mUpdateChecker->processResult();
    if (mQuitAfterSave && savesDone) {
        // A failed or cancelled save keeps the program running with its message shown.
        mQuitAfterSave = false;
        if (projectSaved.load()) quit();
    }
    handleEvents();
    // Last taker of the frame: what nobody took by now never will be.
    eventQueue.dropOrphanCodes();
    requestFrameOnChange();
}

void Lumaweave3App::giveBackFreedMemory() {
    // Edits, undo steps and released previews free memory. The trim takes tens of ms on a large
    // heap, so it waits for a window that has drawn nothing for a while: nothing on screen
    // stutters. Outside the project's lock, as the trim holds the heap's.
    const uint64_t presented = getPresentedFrames();
    const bool drawing = presented != mPresentedAtLastUpdate;
    mPresentedAtLastUpdate = presented;
    mHeapTrim.update(mHistory->getSnapshotVersion() + PreviewCache::get().getFboReleases(), playing || drawing);
}

void Lumaweave3App::requestFrameOnChange() {
    // The play cursor and the marks are drawn over the windows, outside their change flags.
    const ClockView clock{timeCursor, startMark, endMark, playing};
    platform::FrameRegion region;
    mGui.pollRender(region);
    if (!(clock == mLastClock)) {
        ClockView cursorMoved = mLastClock;
        cursorMoved.cursor = clock.cursor;
        if (cursorMoved == clock) {
            // Only the play cursor moved: its old and its new column.
            mGui.addCursorRegion(region, mLastClock.cursor);
            mGui.addCursorRegion(region, clock.cursor);
        } else {
            region.addWhole();
        }
    }
    mLastClock = clock;
    if (Developer::debugDisplayFps) region.addWhole();
    if (region.whole)
        platform::requestFrame();
    else
        for (int i = 0; i < region.boxCount; ++i) platform::requestFrame(region.boxes[i]);
}

void Lumaweave3App::handleEvents() {
    // Undo and redo take effect before anything else of the frame: a save asked for in the same
    // frame (Ctrl+Z, Ctrl+S on a slow machine) must write the show the undo left.
    const bool undo = consumeEvent(EventCode::undo);
    const bool redo = consumeEvent(EventCode::redo);
    if (undo) mHistory->requestUndo();
    if (redo) mHistory->requestRedo();
    if (consumeEvent(EventCode::toggleOsc)) mOscReceiver->toggle();
    if (undo || redo) mHistory->update();
    if (consumeEvent(EventCode::newProject)) mProjectManager->newProject();
    if (consumeEvent(EventCode::saveProject)) mProjectManager->saveProject();
    if (consumeEvent(EventCode::saveProjectAs)) mProjectManager->saveProjectAs();
    if (consumeEvent(EventCode::openProject)) mProjectManager->openProject();
    if (consumeEvent(EventCode::restoreAutosave)) mProjectManager->openAutosave();
    if (consumeEvent(EventCode::importProject)) mProjectManager->importProject();
    if (consumeEvent(EventCode::exportKpoi)) mKpoiExport.exportKpoiToFolder(mTrackList);
    if (consumeEvent(EventCode::exportGm3)) mProjectTree->exportProjectJson();
    if (consumeEvent(EventCode::exportQsf)) ZoExport::save(mTrackList);
    if (consumeEvent(EventCode::setWindowAspect)) applyWideAspect();
}

void Lumaweave3App::applyWideAspect() {
    const int w = getWindow().getWidth();
    getWindow().setSize({w, int(float(w) * 0.0625f * 9.0f)});
}

void Lumaweave3App::drawRunning() {
    ProjectLockGuard lock(mProjectTree);
    LaneRevision::settle();
    const glm::ivec2 size = getWindow().getSize();
    DrawStack::push(glm::vec2(size), {0.0f, 0.0f});
    Draw::clear(Color(0.0f, 0.0f, 0.0f));
    mGui.draw();
    mCursor->draw();
    if (Developer::debugDisplayFps) {
        setFpsSampleInterval(0.3);
        Draw::text(std::to_string(int(getAverageFps())) + " fps", {float(size.x) - 220.0f, 18.0f},
                   ColorA(colGreyLight, 1.0f), 13.0f);
    }
    Draw::flush();
    Draw::resetStats();
    DrawRealtime::flush();
    DrawRealtime::resetStats();
    DrawStack::pop();
}

void Lumaweave3App::onProjectLoaded() {
    mGui.refreshPreview();
    mHistory->reset();
    mFilesystem.reset();
    resetProjectState();
    mWaveform->clearMusic();
    mTrackList->reset();
}

void Lumaweave3App::mouseMove(MouseEvent event) {
    ProjectLockGuard lock(mProjectTree);
    if (mCursor) mCursor->onMouseMove(event);
    mGui.mouseMove(event);
}

void Lumaweave3App::mouseDown(MouseEvent event) {
    ProjectLockGuard lock(mProjectTree);
    if (mStage == stageRunning) mHistory->takeDueStep();
    if (!event.isLeft()) {
        mGui.mouseDown(event);
        return;
    }
    // Two presses of the user's that came closer than the double-click time, not two presses one
    // slow frame handed on together.
    const double now = event.getTime() >= 0.0 ? event.getTime() : getElapsedSeconds();
    if (now - mLastClickTime < double(doubleClickTime)) {
        if (mStage == stageRunning) mGui.mouseDoubleClick(event);
        return;
    }
    mLastClickTime = now;
    mGui.mouseDown(event);
}

void Lumaweave3App::mouseUp(MouseEvent event) {
    if (mStage != stageRunning) return;
    ProjectLockGuard lock(mProjectTree);
    mGui.mouseUp(event);
    mHistory->noteChanges();
}

void Lumaweave3App::mouseDrag(MouseEvent event) {
    if (mStage != stageRunning) return;
    ProjectLockGuard lock(mProjectTree);
    mCursor->onMouseDrag(event);
    mGui.mouseDrag(event);
}

void Lumaweave3App::mouseWheel(MouseEvent event) {
    if (mStage != stageRunning) return;
    ProjectLockGuard lock(mProjectTree);
    mGui.mouseWheel(event);
    mTimeControl.holdFollowForWheel();
}

void Lumaweave3App::keyDown(KeyEvent event) {
    if (mStage != stageRunning) return;
    {
        ProjectLockGuard lock(mProjectTree);
        mHistory->takeDueStep();
    }
    // Ctrl+Q closes like the window's close button, whatever has the focus.
    if (event.getCode() == 'q' && event.isCmdDown() && !event.isShiftDown() && !event.isAltDown()) {
        if (quitRequested()) quit();
        return;
    }
    ProjectLockGuard lock(mProjectTree);
    mGui.keyDown(event);
    mKeyboard.keyDown(event);
}

void Lumaweave3App::keyUp(KeyEvent event) {
    if (mStage != stageRunning) return;
    ProjectLockGuard lock(mProjectTree);
    mGui.keyUp(event);
    mHistory->noteChangesInUpdate();
}

void Lumaweave3App::resize() {
    if (mStage < stageFinalWindow) return;
    ProjectLockGuard lock(mProjectTree);
    mGui.resize();
}

void Lumaweave3App::fileDrop(platform::FileDropEvent event) {
    if (mStage != stageRunning) {
        if (event.getNumFiles() > 0) mPendingArgs = {std::string(), event.getFiles().front().string()};
        return;
    }
    ProjectLockGuard lock(mProjectTree);
    std::vector<fs::path> paths = event.getFiles();
    routePaths(paths);
}

void Lumaweave3App::handleCmdArgs() {
    if (mPendingArgs.size() <= 1) return;
    std::vector<fs::path> paths;
    for (size_t i = 1; i < mPendingArgs.size(); ++i) {
        LW_LOG_I("Arg: " << mPendingArgs[i]);
        paths.emplace_back(mPendingArgs[i]);
    }
    // Files given at start replace the offer of the last autosave.
    discardEvent(EventCode::restoreAutosave);
    routePaths(paths);
}

void Lumaweave3App::routePaths(const std::vector<fs::path>& paths) {
    FileDropRouter::Targets targets;
    targets.openProject = [this](const fs::path& p) { mProjectManager->openProject(p); };
    if (mGui.getImageLibrary()) {
        targets.openDirectory = [this](const fs::path& p) { mGui.fileDropDirectory(p); };
        targets.importImage = [this](const fs::path& p) { return mGui.fileDropImage(p); };
    }
    targets.isLoadingMusic = [this] { return mWaveform->isLoadingMusic(); };
    targets.loadMusic = [this](const fs::path& p) { mWaveform->loadMusic(p, true); };
    targets.importFirmware = [this](const fs::path& p) { mFirmwareImporter->request(p); };
    FileDropRouter(std::move(targets)).route(paths);
}

bool Lumaweave3App::quitRequested() {
    if (mQuitConfirmed || mStage != stageRunning || !mProjectManager) return true;
    if (const auto question = mQuitQuestion.lock(); question && !question->isFinished()) return false;
    // The frame's update writes what must be kept, the window drawing meanwhile, and quits once
    // it is on disk, or asks when it could not be written.
    if (!mQuitPending) {
        mQuitPending = true;
        mQuitAskedAt = getElapsedSeconds();
    }
    platform::requestFrame();
    return false;
}

void Lumaweave3App::advanceQuit(bool savesDone) {
    const ProjectManager::QuitStep step = mProjectManager->advanceQuit(savesDone);
    if (step.state == ProjectManager::QuitStep::writing) {
        if (mQuitProgress || getElapsedSeconds() - mQuitAskedAt >= quitProgressDelay) showQuitProgress(step.progress);
        return;
    }
    mQuitPending = false;
    if (mQuitProgress) {
        mQuitProgress->close();
        mQuitProgress.reset();
    }
    if (step.state == ProjectManager::QuitStep::failed) {
        LW_LOG_E("The autosave at quit was not written: " << utils::escapeControlChars(step.error));
        askBeforeQuit(systemCause(step.error));
        return;
    }
    quit();
}

void Lumaweave3App::showQuitProgress(double progress) {
    std::string text = quitProgressText;
    if (progress >= 0.0) text += " " + std::to_string(int(std::min(progress, 0.99) * 100.0)) + "%";
    if (!mQuitProgress) {
        LW_LOG_I("Shown: " << quitProgressText);
        mQuitProgress = std::make_shared<QuitProgressDialog>(text);
        mQuitProgress->show();
    }
    mQuitProgress->text = text;
}

void Lumaweave3App::askBeforeQuit(const std::string& problem) {
    LW_LOG_W("Quitting would lose the show: the autosave cannot be written: " << problem);
    auto dialog = ConfirmDialog::create("The show cannot be autosaved:\n" + problem +
                                        ".\n\nSave it before quitting?");
    dialog->showCloseButton = false;
    // Added from the right: "Save As..." is the rightmost and Enter's choice.
    auto saveAs = [this] {
        mProjectManager->saveProjectAs();
        mQuitAfterSave = true;
    };
    dialog->addButton("Save As...", ConfirmDialog::action, saveAs);
    dialog->addButton("Quit without saving", ConfirmDialog::cancel, [this] {
        mQuitConfirmed = true;
        quit();
    });
    dialog->addButton("Cancel", ConfirmDialog::cancel, [] {});
    dialog->setEnterAction(saveAs);
    dialog->show();
    mQuitQuestion = dialog;
}

void Lumaweave3App::cleanup() {
    if (!mProjectTree) return; // quit before the construction stage
    {
        ProjectLockGuard lock(mProjectTree);
        // The quit's frames have autosaved the show already; this keeps it when the program ends
        // some other way. A show already autosaved is not written again.
        if (!mQuitConfirmed) mProjectManager->autosaveOnQuit();
        else mProjectTree->joinThreads();
        mSettings->save(false);
    }
    // A load still running is cancelled and waited for, without the model lock it needs.
    mProjectTree->quit();
    mFirmwareImporter.reset();
    if (mDeviceList) mDeviceList->stop();
    Cursor::releaseCursors();
    PictureCache::release();
    ShaderCache::release();
    releaseGlobalTextures();
    Draw::cleanup();
    DrawRealtime::cleanup();
}

} // namespace gm
