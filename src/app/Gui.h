#pragma once
// The root of the main window's user interface: the eight panel windows with their layout and
// three splitters, the registered dialogs opened by event codes, and the order in which the
// frame's update, drawing and every input event visit them. Embedded in the application object;
// main thread only.
#include <filesystem>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "app/StatusMessageOverlay.h"
#include "core/Rect.h"
#include "platform/FrameRequest.h"
#include "platform/KeyEvent.h"
#include "platform/MouseEvent.h"
#include "ui/DialogStack.h"

namespace gm {

class Window;
class ImageLibrary;
class Preview;
class Waveform;
class TrackList;
class DeviceList;
class UploadManager;
class History;
class Settings;
class PreviewSettings;
class ProjectManager;
class UpdateChecker;
class OscReceiver;
class LiveControlVariables;
class UpdateFwManager;

using platform::KeyEvent;
using platform::MouseEvent;

// The eight windows by role; set by Gui::setup, released at exit.
extern std::shared_ptr<Window> menuBarWin, libraryWin, previewWin, libraryToolsWin, timelineToolsWin, optionsWin,
    timelineWin, statusBarWin;

class Gui {
public:
    static constexpr float menuBarHeight = 28.0f;
    static constexpr float statusBarHeight = 24.0f;
    // The smallest size the layout is computed for; a smaller window shows its top-left part.
    static constexpr float minLayoutWidth = 800.0f;
    static constexpr float minLayoutHeight = 600.0f;

    Gui();
    ~Gui();
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    // Builds the screen; the preview settings are those the settings hold.
    void setup(std::shared_ptr<Waveform> waveform, std::shared_ptr<TrackList> trackList,
               std::shared_ptr<DeviceList> deviceList, std::shared_ptr<History> history,
               std::shared_ptr<Settings> settings, std::shared_ptr<PreviewSettings> previewSettings,
               std::shared_ptr<ProjectManager> projectManager, std::shared_ptr<UpdateChecker> updateChecker,
               std::shared_ptr<UploadManager> uploadManager = nullptr,
               std::shared_ptr<OscReceiver> oscReceiver = nullptr,
               std::shared_ptr<UpdateFwManager> updateFwManager = nullptr);

    // The live-control dialog over the application's live-control state, opened by its code.
    void setupLiveControl(std::shared_ptr<DeviceList> deviceList, std::shared_ptr<LiveControlVariables> variables);

    void layout();
    void resize();
    void rebuildWindowBuffers();
    void refreshPreview();

    void update();
    // After the update: whether the screen changed since the last draw (a window, a dialog,
    // the open menu, the list of open dialogs); the windows keep their answers for the draw.
    // Adds to region what changed: the rects of the windows with news, the whole window for
    // the rest.
    bool pollRender(platform::FrameRegion& region);
    bool pollRender() {
        platform::FrameRegion unused;
        return pollRender(unused);
    }
    // Adds the part of the window the play cursor covers at that time.
    void addCursorRegion(platform::FrameRegion& region, int timeMs) const;
    void draw();
    void mouseMove(MouseEvent& e);
    void mouseDrag(MouseEvent& e);
    void mouseDown(MouseEvent& e);
    void mouseUp(MouseEvent& e);
    void mouseDoubleClick(MouseEvent& e);
    void mouseWheel(MouseEvent& e);
    void keyDown(KeyEvent& e);
    void keyUp(KeyEvent& e);
    // A dropped picture goes into the image library; true when it came in.
    bool fileDropImage(const std::filesystem::path& path);
    // A dropped folder becomes the image library.
    void fileDropDirectory(const std::filesystem::path& path);

    const Rectf& getWindowBounds() const { return windowBounds; }
    const Rectf& getMenuBarRect() const { return menuBarRect; }
    const Rectf& getLibraryRect() const { return libraryRect; }
    const Rectf& getPreviewRect() const { return previewRect; }
    const Rectf& getLibraryToolsRect() const { return libraryToolsRect; }
    const Rectf& getTimelineToolsRect() const { return timelineToolsRect; }
    const Rectf& getOptionsRect() const { return optionsRect; }
    const Rectf& getTimelineRect() const { return timelineRect; }
    const Rectf& getStatusBarRect() const { return statusBarRect; }
    const Rectf& getLibrarySplitterRect() const { return librarySplitterRect; }
    const Rectf& getOptionsSplitterRect() const { return optionsSplitterRect; }
    const Rectf& getLowerSplitterRect() const { return lowerSplitterRect; }
    float getLibraryWidth() const { return libraryWidth; }
    float getOptionsWidth() const { return optionsWidth; }
    float getLowerHeight() const { return lowerHeight; }
    float getTargetLibraryWidth() const { return targetLibraryWidth; }
    float getTargetOptionsWidth() const { return targetOptionsWidth; }
    float getTargetLowerHeight() const { return targetLowerHeight; }
    bool isAnimating() const { return animating; }
    bool isLibrarySplitterHovered() const { return hoverLibrarySplitter; }
    bool isOptionsSplitterHovered() const { return hoverOptionsSplitter; }
    bool isLowerSplitterHovered() const { return hoverLowerSplitter; }
    Rectf getLibraryHandleRect() const;
    Rectf getOptionsHandleRect() const;
    const ColorA& getLibraryHandleColour() const { return libraryHandleColour; }
    const ColorA& getOptionsHandleColour() const { return optionsHandleColour; }
    const std::vector<std::shared_ptr<Window>>& getWindows() const { return windows; }
    const std::shared_ptr<Preview>& getPreview() const { return preview; }
    // The "Images" tab's panel; it takes dropped pictures and folders.
    const std::shared_ptr<ImageLibrary>& getImageLibrary() const { return imageLibrary; }
    StatusMessageOverlay& getMessageOverlay() { return messageOverlay; }
    // The application's one upload manager; empty when the Gui was set up without one.
    const std::shared_ptr<UploadManager>& getUploadManager() const { return uploadManager; }

private:
    // Lays out again and hands the new rectangles to every window and open dialog.
    void relayout();
    void hoverSplitters(MouseEvent& e);
    void grabSplitter(MouseEvent& e);
    void clickGripTab(MouseEvent& e);
    void dragSplitter(MouseEvent& e);
    void releaseSplitter();
    bool resetSplitter(MouseEvent& e);
    void registerDialog(std::shared_ptr<Dialog> dialog, int openCode);
    bool libraryCollapsed() const;

    bool hoverLibrarySplitter = false;
    bool hoverOptionsSplitter = false;
    bool hoverLowerSplitter = false;
    bool splitterCursorSet = false;
    bool librarySnapped = false;
    bool lowerSnapped = false;
    float libraryWidth = 0.0f;
    float optionsWidth = 0.0f;
    float lowerHeight = 0.0f;
    const float defaultLibraryWidth = 400.0f;
    const float defaultOptionsWidth = 250.0f;
    const float defaultLowerHeight = 356.0f;
    bool animating = false;
    float targetLibraryWidth = 0.0f, targetOptionsWidth = 0.0f, targetLowerHeight = 0.0f;
    Rectf librarySplitterRect, optionsSplitterRect, lowerSplitterRect;
    glm::vec2 lastMousePos{0.0f, 0.0f};
    glm::vec2 pressPos{0.0f, 0.0f};
    const Rectf handleRect{0, 0, 10, 60};
    glm::vec2 libraryHandlePos{0.0f, 0.0f}, optionsHandlePos{0.0f, 0.0f};
    ColorA libraryHandleColour, optionsHandleColour;
    Rectf windowBounds, previousBounds;
    Rectf menuBarRect, libraryRect, previewRect, libraryToolsRect, timelineToolsRect, optionsRect, timelineRect,
        statusBarRect;
    std::vector<std::shared_ptr<Window>> windows;
    StatusMessageOverlay messageOverlay;
    std::shared_ptr<Preview> preview;
    std::shared_ptr<ImageLibrary> imageLibrary;
    std::shared_ptr<UploadManager> uploadManager;
    // The registered dialogs with the event code that opens each, in the order the codes are
    // taken.
    std::vector<std::pair<int, std::shared_ptr<Dialog>>> dialogs;
    DialogStack::List openDialogs;
    DialogStack::List polledDialogs; // the open dialogs at the last pollRender
};

} // namespace gm
