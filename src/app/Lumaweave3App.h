#pragma once
// The application: owns every long-lived object, builds them in a fixed order during the
// start-up stages (splash, construction, splash hold, final window, running), runs the frame's
// update and draw, takes the application's own event codes and routes the input to the Gui.
// Main thread only.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Filesystem.h"
#include "app/Gui.h"
#include "app/Keyboard.h"
#include "core/TextureRef.h"
#include "effects/KpoiGenerator.h"
#include "model/TimeControl.h"
#include "platform/App.h"
#include "platform/HeapTrim.h"

namespace gm {

class AppWindow;
class Cursor;
class ConfigDialog;
class ConfirmDialog;
class Dialog;
class DeviceList;
class UploadManager;
class UpdateFwManager;
class FirmwareImporter;
class History;
class LegacyProjectTree;
class LiveControlVariables;
class OscReceiver;
class PreviewSettings;
class ProjectManager;
class ProjectTree;
class Settings;
class TrackList;
class UpdateChecker;
class Waveform;

// 0 splash shown, 1 construction pending, 2 splash hold, 3 final window, 4 running.
enum StartupStage : int {
    stageSplash = 0,
    stagePostSetup = 1,
    stageSplashHold = 2,
    stageFinalWindow = 3,
    stageRunning = 4,
};

class Lumaweave3App : public platform::App {
public:
    static constexpr int splashWidth = 700;
    static constexpr int splashHeight = 400;
    static constexpr double splashHoldSeconds = 1.5;
    // Seconds within which a second left click is a double click.
    static constexpr float doubleClickTime = 0.3f;

    // The window as it opens: the borderless splash, centred on the first display.
    static void prepareSettings(platform::AppSettings& settings);
    // The final window: the display less 100 each way, at most 1280 x 800, centred.
    static glm::ivec2 finalWindowSize(const glm::ivec2& displaySize);

    Lumaweave3App();
    ~Lumaweave3App() override;

    void setup() override;
    void update() override;
    void draw() override;
    void mouseDown(MouseEvent event) override;
    void mouseUp(MouseEvent event) override;
    void mouseWheel(MouseEvent event) override;
    void mouseMove(MouseEvent event) override;
    void mouseDrag(MouseEvent event) override;
    void keyDown(KeyEvent event) override;
    void keyUp(KeyEvent event) override;
    void resize() override;
    void fileDrop(platform::FileDropEvent event) override;
    void cleanup() override;
    // The window's close button, Ctrl+Q and SIGTERM: false while the show is still being
    // written (the frames go on, and quit once it is on disk) or the user is asked first because
    // its autosave failed.
    bool quitRequested() override;

    void postSetup();
    void handleCmdArgs();
    void handleEvents();
    void applyWideAspect();
    void onProjectLoaded();
    void routePaths(const std::vector<std::filesystem::path>& paths);

    int getStage() const { return mStage; }
    Gui& getGui() { return mGui; }
    const std::shared_ptr<TrackList>& getTrackList() const { return mTrackList; }
    const std::shared_ptr<Waveform>& getWaveform() const { return mWaveform; }

private:
    void updateRunning();
    // Asks for a frame when the update changed anything on screen.
    void requestFrameOnChange();
    void giveBackFreedMemory();
    void drawRunning();
    void drawSplash();
    void drawBlank();
    // The question when quitting would lose the show (its autosave cannot be written).
    void askBeforeQuit(const std::string& problem);
    // Once per frame while a quit waits for the show to be written. savesDone: as
    // ProjectManager::advanceQuit takes it.
    void advanceQuit(bool savesDone);
    void showQuitProgress(double progress);
    void checkDataFolder();

    // First member: made first and gone last, taking the temporary folder with it.
    Filesystem mFilesystem;
    double mLastClickTime = 0.0;
    TimeControl mTimeControl;
    Keyboard mKeyboard;
    Gui mGui;
    Cursor* mCursor = nullptr;
    std::shared_ptr<DeviceList> mDeviceList;
    std::shared_ptr<UploadManager> mUploadManager;
    std::shared_ptr<UpdateFwManager> mUpdateFwManager;
    std::unique_ptr<FirmwareImporter> mFirmwareImporter;
    std::shared_ptr<ConfigDialog> mConfigDialog;
    std::shared_ptr<Waveform> mWaveform;
    std::shared_ptr<TrackList> mTrackList;
    std::shared_ptr<History> mHistory;
    std::shared_ptr<PreviewSettings> mPreviewSettings;
    std::shared_ptr<Settings> mSettings;
    std::shared_ptr<LiveControlVariables> mLiveControlVariables;
    std::shared_ptr<UpdateChecker> mUpdateChecker;
    std::shared_ptr<OscReceiver> mOscReceiver;
    std::shared_ptr<ProjectTree> mProjectTree;
    std::shared_ptr<LegacyProjectTree> mLegacyProjectTree;
    std::shared_ptr<ProjectManager> mProjectManager;
    KpoiGenerator mKpoiExport;
    int mStage3Draws = 0;
    double mSplashStartTime = 0.0;
    int mStage = stageSplash;
    TextureRef mSplashTexture;
    std::vector<std::string> mPendingArgs;
    double mStartTime = 0.0;
    std::unique_ptr<AppWindow> mAppWindow;
    bool mGlReady = false;
    bool mQuitConfirmed = false; // quit without the autosave: the user said so
    bool mQuitAfterSave = false; // quit once the save the question started has succeeded
    std::weak_ptr<Dialog> mQuitQuestion;
    bool mQuitPending = false; // asked to quit; waits for the show to be written
    double mQuitAskedAt = 0.0;
    // No save ran before the last project tree update, which carried out what they handed over.
    bool mSavesDoneAtTreeUpdate = true;
    std::shared_ptr<ConfirmDialog> mQuitProgress;
    struct ClockView {
        int cursor = 0, start = 0, end = 0;
        bool playing = false;
        bool operator==(const ClockView& o) const {
            return cursor == o.cursor && start == o.start && end == o.end && playing == o.playing;
        }
    };
    ClockView mLastClock;
    platform::HeapTrim mHeapTrim;
    uint64_t mPresentedAtLastUpdate = 0;
};

} // namespace gm
