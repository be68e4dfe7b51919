/*
 * Builds the main screen from eight windows, the dialogs above them and the splitters between
 * them, then drives its updates, drawing and input. Pane sizes come in pairs, a current and a
 * target value: drags set them, update eases the current one to its target, and relayout carries
 * the result to the windows. update also takes the list of open dialogs that drawing and input use
 * until the next one. Input passes from the open menu to the dialogs and then to splitters and
 * windows, all sharing one event and its handled flag, so the order of these calls decides who may
 * act.
 */
#include "app/Gui.h"

#include "app/AboutDialog.h"
#include "app/HelpDialog.h"
#include "app/MainMenu.h"
#include "app/StatusBar.h"
#include "app/UpdateCheckerDialog.h"
#include "core/EventCodes.h"

#include <algorithm>
#include <atomic>

#include "core/Actions.h"
#include "core/AppWindow.h"
#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/DrawStack.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "core/Palette.h"
#include "core/PixelGrid.h"
#include "library/ImageLibrary.h"
#include "library/Library.h"
#include "library/LibraryTools.h"
#include "library/LibraryWindow.h"
#include "library/ZoLibrary.h"
#include "live/OscDialog.h"
#include "live/LiveControlDialog.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "options/OptionsWindow.h"
#include "platform/FrameRequest.h"
#include "platform/Log.h"
#include "preview/Preview.h"
#include "service/ServiceDialog.h"
#include "upload/UploadDialog.h"
#include "firmware/UpdateFwDialog.h"
#include "service/MusicDialog.h"
#include "timeline/TimelineTools.h"
#include "timeline/TimelineWindow.h"
#include "ui/ScrollableWindow.h"
#include "ui/SimpleWindow.h"
#include "widgets/Menu.h"

namespace gm {

std::shared_ptr<Window> menuBarWin, libraryWin, previewWin, libraryToolsWin, timelineToolsWin, optionsWin,
    timelineWin, statusBarWin;

namespace {

// The library tab chosen since the last update, -1 for none.
std::atomic<int> pendingLibraryTab{-1};
// Held weakly, so that a tab change can ask for a redraw without keeping the tab strip alive after
// its window has gone.
std::weak_ptr<Content> libraryToolsContent;

void selectLibraryTab() {
    // exchange reads and clears the request in one atomic step, so a tab stored by another thread
    // at that moment is either taken now or left for the next update. Of several requests between
    // two updates only the last counts.
    const int tab = pendingLibraryTab.exchange(-1);
    if (tab < 0 || !libraryWin) return;
    libraryWin->selectContent(tab);
    if (ContentRef tools = libraryToolsContent.lock()) tools->requestRedraw();
}

// The fallback serves while there is no application window: setup passes the minimum layout size,
// layout the bounds it already has.
Rectf currentWindowBounds(const Rectf& fallback) {
    if (AppWindow* window = getAppWindow()) {
        glm::ivec2 size = window->getSize();
        return Rectf(0.0f, 0.0f, float(size.x), float(size.y));
    }
    return fallback;
}

// Moves size 0.4 of the way to target, landing on it once 1 or closer: the layout rounds the
// options width to whole device pixels, and from 1 away 0.4 of a step rounds back to where it
// was, so a strict "closer than 1" would ease for ever.
void easeToward(float& size, float target) {
    // A size going from 0 to 300 passes 120, 192 and 235.2, covering less each time, until it is
    // within 1 and lands exactly. The callers rely on that exact landing, as they compare sizes
    // with ==.
    if (size == target) return;
    if (std::abs(target - size) <= 1.0f)
        size = target;
    else
        size += 0.4f * (target - size);
}

} // namespace

Gui::Gui() : libraryHandleColour(colGrey16, 1.0f), optionsHandleColour(colGrey16, 1.0f) {}

Gui::~Gui() {
    // The windows hold GL objects: they go with the Gui, while the context still exists.
    Menu::closeOpenMenu();
    // The stack is reached through static calls and does not end with this object, so its dialogs
    // are dropped by hand.
    DialogStack::clear();
    // These role pointers are globals and would otherwise hold their windows past the end of this
    // object.
    for (auto* role : {&menuBarWin, &libraryWin, &previewWin, &libraryToolsWin, &timelineToolsWin, &optionsWin,
                       &timelineWin, &statusBarWin})
        role->reset();
    imageLibrary.reset();
}

void Gui::setup(std::shared_ptr<Waveform> waveform, std::shared_ptr<TrackList> trackList,
                std::shared_ptr<DeviceList> deviceList, std::shared_ptr<History> history,
                std::shared_ptr<Settings> settings, std::shared_ptr<PreviewSettings> previewSettings,
                std::shared_ptr<ProjectManager> projectManager, std::shared_ptr<UpdateChecker> updateChecker,
                std::shared_ptr<UploadManager> uploadManager, std::shared_ptr<OscReceiver> oscReceiver,
                std::shared_ptr<UpdateFwManager> updateFwManager) {
    LW_LOG_I("gui setup ");
    this->uploadManager = std::move(uploadManager);
    // Current and target sizes start out equal, so nothing is left to ease when the screen first
    // appears.
    libraryWidth = targetLibraryWidth = defaultLibraryWidth;
    optionsWidth = targetOptionsWidth = defaultOptionsWidth;
    lowerHeight = targetLowerHeight = defaultLowerHeight;
    // previousBounds needs a real width before the first layout: against a width of 0 any library
    // width would count as filling the window and be stretched to all of it.
    windowBounds = previousBounds = currentWindowBounds(Rectf(0, 0, minLayoutWidth, minLayoutHeight));
    // This has to come before the windows are built, because their constructors take the rects
    // computed here.
    layout();
    messageOverlay.setAnchor(statusBarRect);


    auto menuBar = std::make_shared<SimpleWindow>(menuBarRect);
    menuBar->addContent(
        std::make_shared<MainMenu>(menuBar->getContentRect(), menuBar->getViewRect(), settings, projectManager));
    auto previewWindow = std::make_shared<ScrollableWindow>(previewRect);
    // Made before the options window and the status bar, which are both given this preview.
    preview = std::make_shared<Preview>(previewWindow->getContentRect(), previewWindow->getViewRect(), trackList,
                                        previewSettings);
    previewWindow->addContent(preview);
    // The timeline window lays the show's lanes out in its own composition area.
    auto timeline = std::make_shared<TimelineWindow>(timelineRect, trackList, waveform, history);
    auto library = std::make_shared<LibraryWindow>(libraryRect);
    imageLibrary = std::make_shared<ImageLibrary>(library->getContentRect(), library->getViewRect(), trackList, settings);
    library->addContent(imageLibrary);
    library->addContent(std::make_shared<ZoLibrary>(library->getContentRect(), library->getViewRect(), trackList));
    library->selectContent(0);
    auto options = std::make_shared<OptionsWindow>(optionsRect, trackList, preview, waveform);
    // Observers stay for the whole run; a later Gui (tests) has a window of its own.
    std::weak_ptr<OptionsWindow> optionsTarget = options;
    showOptionsAction.registerCallback([optionsTarget](ElementType key) {
        if (auto window = optionsTarget.lock()) window->showOptions(int(key));
    });
    auto libraryTools = std::make_shared<SimpleWindow>(libraryToolsRect);
    auto tabs = std::make_shared<LibraryTools>(libraryTools->getContentRect(), libraryTools->getViewRect());
    libraryTools->addContent(tabs);
    libraryToolsContent = tabs;
    auto timelineTools = std::make_shared<SimpleWindow>(timelineToolsRect);
    timelineTools->addContent(
        std::make_shared<TimelineTools>(timelineTools->getContentRect(), timelineTools->getViewRect(), trackList));
    auto statusBar = std::make_shared<SimpleWindow>(statusBarRect);
    statusBar->addContent(std::make_shared<StatusBar>(statusBar->getContentRect(), statusBar->getViewRect(), trackList,
                                                      preview, deviceList));

    menuBarWin = menuBar;
    libraryWin = library;
    previewWin = previewWindow;
    libraryToolsWin = libraryTools;
    timelineToolsWin = timelineTools;
    optionsWin = options;
    timelineWin = timeline;
    statusBarWin = statusBar;
    // The order of this list is the order in which the windows are updated, drawn and given
    // events. An earlier window sees an event first and can mark it handled before the later ones
    // get it.
    windows = {menuBarWin, libraryWin, previewWin, libraryToolsWin, timelineToolsWin, optionsWin, timelineWin,
               statusBarWin};

    // Registered in this order, each opened by its code; the later ones lie above.
    if (updateChecker)
        registerDialog(std::make_shared<UpdateCheckerDialog>(
                           updateChecker, Dialog::Format().setMinSize({620, 605}).setSize({0, 0})),
                       EventCode::showUpdateDialog);
    // Help and About depend on no shared object and are registered unconditionally. The dialogs
    // around them are left out when the object they work on is null, and update then has no entry
    // for their event codes.
    registerDialog(std::make_shared<HelpDialog>(
                       Dialog::Format().setMinSize({400, 500}).setCloseButtonOffset({25, 15}).setSize({0, 0})),
                   EventCode::showHelp);
    registerDialog(std::make_shared<AboutDialog>(Dialog::Format().setMinSize({400, 295}).setSize({0, 0})),
                   EventCode::showAbout);
    // The member is tested and not the parameter of the same name, which was moved from at the top
    // of setup and is null by now.
    if (this->uploadManager && deviceList)
        registerDialog(std::make_shared<UploadDialog>(deviceList, this->uploadManager,
                                                      Dialog::Format()
                                                          .setSize({50, 50})
                                                          .setMinSize({UploadDialog::dialogWidth, 500})
                                                          .setFixedWidth()
                                                          .setCloseButtonOffset({12, 10})),
                       EventCode::showUploadDialog);
    if (oscReceiver)
        registerDialog(std::make_shared<OscDialog>(
                           oscReceiver,
                           Dialog::Format().setSize({0, 0}).setMinSize({700, 500}).setCloseButtonOffset({12, 10})),
                       EventCode::showOscConsole);
    if (updateFwManager)
        registerDialog(std::make_shared<UpdateFwDialog>(updateFwManager, UpdateFwDialog::defaultFormat()),
                       EventCode::showFirmwareUpdate);
    if (deviceList)
        registerDialog(std::make_shared<MusicDialog>(deviceList, Dialog::Format().setSize({0, 0}).setMinSize({700, 510})),
                       EventCode::showMusicDialog);
    if (deviceList)
        registerDialog(std::make_shared<ServiceDialog>(deviceList, ServiceDialog::defaultFormat()),
                       EventCode::showServiceDialog);

    // The project reader invokes this on its own thread: the panel switch waits for the main
    // thread's next update.
    libraryTabAction.registerCallback([](int tab) {
        // The remembered tab changes at once, on whichever thread invokes the action; only the
        // visible switch is put off.
        currentLibraryTab = tab;
        pendingLibraryTab.store(tab);
    });
    // The tab remembered so far goes through the same path as a later choice, and the direct call
    // after it applies the tab now instead of at the first update.
    libraryTabAction.invoke(currentLibraryTab);
    selectLibraryTab();
}

void Gui::setupLiveControl(std::shared_ptr<DeviceList> deviceList, std::shared_ptr<LiveControlVariables> variables) {
    registerDialog(std::make_shared<LiveControlDialog>(
                       std::move(deviceList), std::move(variables),
                       Dialog::Format().setSize({50, 50}).setMinSize({1000, 650}).setCloseButtonOffset({12, 10})),
                   EventCode::showLiveControl);
}

// The stack gets the dialog for drawing and input, and the pair in dialogs lets update open it
// when its event code arrives. The stack is served first because the move then empties the local
// pointer.
void Gui::registerDialog(std::shared_ptr<Dialog> dialog, int openCode) {
    DialogStack::add(dialog);
    dialogs.emplace_back(openCode, std::move(dialog));
}

// Derives the rects of all panes, splitters and handles from the window size and three values:
// libraryWidth, optionsWidth and lowerHeight. The steps build on each other: bounds are clamped,
// sizes corrected against them, rects computed, and rounding to device pixels comes last. It only
// computes; relayout tells the windows.
void Gui::layout() {
    windowBounds = currentWindowBounds(windowBounds);
    const float m = utils::roundToDevicePixels(menuBarHeight);
    const float s = utils::roundToDevicePixels(statusBarHeight);
    optionsWidth = utils::roundToDevicePixels(optionsWidth);

    // A window below the minimum is laid out at the minimum size, so the surplus lies beyond its
    // right and bottom edges instead of the panes being squeezed.
    windowBounds.x2 = std::max(windowBounds.x2, minLayoutWidth);
    windowBounds.y2 = std::max(windowBounds.y2, minLayoutHeight);
    const float W = windowBounds.getWidth();
    const float H = windowBounds.getHeight();

    // A library that filled the whole width keeps filling it.
    if (libraryWidth >= previousBounds.getWidth()) libraryWidth = W;
    // Keeps the lower area from rising over the menu bar: with H 800, m 30 and a lowerHeight of
    // 790, it is cut to 770.
    if (m > H - lowerHeight) lowerHeight = H - m;

    menuBarRect = Rectf(0, 0, W, m);
    // With m 30, H 800 and lowerHeight 300, the library runs from y 31 to 500, the tool strip from
    // 501 to 530, and the options below it down to the status bar.
    libraryRect = Rectf(0, m + 1, libraryWidth, H - lowerHeight);
    previewRect = Rectf(libraryWidth, m + 1, W, H - lowerHeight);
    libraryToolsRect = Rectf(0, libraryRect.y2 + 1, optionsWidth - 6, H - lowerHeight + m);
    timelineToolsRect = Rectf(optionsWidth - 6, libraryRect.y2 + 1, W, H - lowerHeight + m);
    optionsRect = Rectf(0, libraryToolsRect.y2, optionsWidth, H - s);
    timelineRect = Rectf(optionsWidth, libraryToolsRect.y2, W, H - s);
    statusBarRect = Rectf(0, optionsRect.y2, W, H);
    // Each splitter is a band 4 wide, centred on the edge it moves. The lower one spans both upper
    // panes and so overlaps the end of the library splitter, which lets one drag move both.
    librarySplitterRect = Rectf(libraryRect.x2 - 2, libraryRect.y1, libraryRect.x2 + 2, libraryRect.y2);
    lowerSplitterRect = Rectf(libraryRect.x1, libraryRect.y2 - 2, previewRect.x2, libraryRect.y2 + 2);
    optionsSplitterRect = Rectf(optionsRect.x2 - 2, optionsRect.y1 + 35, optionsRect.x2 + 2, optionsRect.y2);
    // The handles sit at the left edge, halfway down their pane, where they can still be reached
    // when the pane has no width.
    libraryHandlePos = {libraryRect.x1, libraryRect.y1 + libraryRect.getHeight() / 2 - handleRect.getHeight() / 2};
    optionsHandlePos = {optionsRect.x1, optionsRect.y1 + optionsRect.getHeight() / 2 - handleRect.getHeight() / 2};

    libraryToolsRect = utils::roundRectToDevicePixels(libraryToolsRect);
    timelineToolsRect = utils::roundRectToDevicePixels(timelineToolsRect);
    libraryRect = utils::roundRectToDevicePixels(libraryRect);
    previewRect = utils::roundRectToDevicePixels(previewRect);
    optionsRect = utils::roundRectToDevicePixels(optionsRect);
    optionsSplitterRect = utils::roundRectToDevicePixels(optionsSplitterRect);
    librarySplitterRect = utils::roundRectToDevicePixels(librarySplitterRect);

    // The next call needs this width to tell whether the library filled the old window: a library
    // of 1200 in a window of 1200 becomes 1500 when the window does.
    previousBounds = windowBounds;
}

void Gui::resize() { relayout(); }

// Applies changed sizes to the screen. The rects must be recomputed first, as the windows, the
// message overlay and the dialogs are adjusted after them.
void Gui::relayout() {
    layout();
    for (const auto& window : windows)
        window->resize();
    messageOverlay.layout();
    // The boxes opened since the last update count too: one opened during start-up, while the
    // splash was the window, is centred again in the final window.
    openDialogs = DialogStack::getOpenDialogs();
    DialogStack::resize(openDialogs);
}

// The same invalidate and revalidate that enclose a splitter drag, here back to back for each
// window.
void Gui::rebuildWindowBuffers() {
    for (const auto& window : windows) {
        window->invalidate();
        window->revalidate();
    }
}

void Gui::refreshPreview() {
    if (preview) preview->runRefreshCallback();
}

void Gui::update() {
    if (auto menu = Menu::getOpenMenu()) menu->update();
    // The list is taken once per update, so that drawing and input agree on which dialogs are
    // open. A dialog opened further down joins it at the next update or relayout.
    openDialogs = DialogStack::getOpenDialogs();

    if (animating) {
        easeToward(libraryWidth, targetLibraryWidth);
        easeToward(optionsWidth, targetOptionsWidth);
        easeToward(lowerHeight, targetLowerHeight);
        // Arrival is tested before relayout, because layout rounds optionsWidth. Tested
        // afterwards, a target that is not on a whole device pixel might never compare equal, and
        // the animation would not end.
        if (libraryWidth == targetLibraryWidth && optionsWidth == targetOptionsWidth && lowerHeight == targetLowerHeight)
            animating = false;
        relayout();
        // The separators and handles drawn outside the windows move too.
        platform::requestFrame();
    }

    for (const auto& [code, dialog] : dialogs)
        if (consumeEvent(code)) {
            // The event is consumed by the test, so one request opens the dialog once. Raising it
            // puts it above the dialogs registered after it.
            DialogStack::raise(dialog);
            dialog->open();
        }

    stepBlinkCounter();
    DialogStack::update(openDialogs);
    messageOverlay.update();
    for (const auto& window : windows)
        window->update();
    selectLibraryTab();
}

// Collapsed covers both ends, a library of no width and one that leaves no room for the preview.
// The exact comparisons hold because easeToward lands on its target and layout sets a filling
// library to the full width.
bool Gui::libraryCollapsed() const { return libraryWidth == 0.0f || libraryWidth == windowBounds.getWidth(); }

Rectf Gui::getLibraryHandleRect() const {
    return Rectf(libraryHandlePos, libraryHandlePos + handleRect.getSize());
}

Rectf Gui::getOptionsHandleRect() const {
    return Rectf(optionsHandlePos, optionsHandlePos + handleRect.getSize());
}

namespace {

platform::FrameBox frameBox(const Rectf& r) { return {r.x1, r.y1, r.x2, r.y2}; }

} // namespace

// Tells whether anything must be drawn again and adds the areas concerned to region. All windows
// are asked, without stopping at the first that changed, so that each one's area gets in.
bool Gui::pollRender(platform::FrameRegion& region) {
    bool changed = false;
    for (const auto& window : windows) {
        if (!window->pollRender()) continue;
        changed = true;
        // A window draws inside its rect, or only inside the part its panel named; the pixel
        // around it covers the rounding of its edges.
        Rectf r = window->getParentRect();
        Rectf part;
        // The named part is cut to the window's rect: a window from x 100 to 500 with a part from
        // 450 to 700 gives 450 to 500.
        if (window->getPendingPart(part))
            r = Rectf(std::max(r.x1, part.x1), std::max(r.y1, part.y1), std::min(r.x2, part.x2), std::min(r.y2, part.y2));
        region.add(frameBox(Rectf(r.x1 - 1.0f, r.y1 - 1.0f, r.x2 + 1.0f, r.y2 + 1.0f)));
    }
    // Dialogs and menus lie over the windows wherever they were put: the whole window for them.
    bool overlays = DialogStack::pollRender(openDialogs);
    // newRender stands first in the expression so that it is called even when a dialog has already
    // set overlays.
    if (auto menu = Menu::getOpenMenu()) overlays = menu->newRender() || overlays;
    // A dialog that has just closed is no longer in the list to report anything, yet the place it
    // covered must be drawn again. Comparing with the list of the last poll catches this.
    if (openDialogs != polledDialogs) {
        polledDialogs = openDialogs;
        overlays = true;
    }
    if (overlays) region.addWhole();
    return changed || overlays;
}

void Gui::addCursorRegion(platform::FrameRegion& region, int timeMs) const {
    // The cast is needed because the role is stored as a plain Window. Before setup the pointer is
    // null, the cast gives null as well, and no area is added.
    const auto timeline = std::dynamic_pointer_cast<TimelineWindow>(timelineWin);
    if (!timeline) return;
    region.add(frameBox(timeline->getTimeRuler()->cursorBox(timeMs)));
}

// Paints from the bottom up: windows, separators and handles, window overlays, dialogs, messages
// and finally the open menu. Moving a call changes what covers what.
void Gui::draw() {
    Draw::rect(libraryToolsRect, ColorA(colGrey16, 1.0f));
    for (const auto& window : windows)
        window->draw();
    Draw::line(libraryToolsRect.getUpperLeft(), {timelineToolsRect.x2, timelineToolsRect.y1}, ColorA(colGreyBlue, 1.0f),
               1.0f);
    Draw::line({libraryRect.x1, libraryRect.y2 + 1}, {libraryRect.x2, libraryRect.y2 + 1}, ColorA(colBlue, 1.0f), 1.0f);
    Draw::line({menuBarRect.x1 + 0.1f, menuBarRect.y2 + 0.1f}, {menuBarRect.x2 + 0.1f, menuBarRect.y2 + 0.1f},
               ColorA(colGreyBlue, 1.0f), 1.0f);
    if (libraryCollapsed()) Draw::rect(getLibraryHandleRect(), libraryHandleColour);
    if (optionsWidth == 0.0f) Draw::rect(getOptionsHandleRect(), optionsHandleColour);
    // Flushed at this point so that the separators and handles stay below the overlays and dialogs
    // that follow.
    Draw::flush();
    for (const auto& window : windows)
        window->drawOverlay();
    DialogStack::draw(openDialogs);
    DialogStack::drawOverlay(openDialogs);
    messageOverlay.draw();
    if (auto menu = Menu::getOpenMenu()) menu->draw();
}

void Gui::mouseMove(MouseEvent& e) {
    if (windows.empty()) return; // before the screen is built
    if (auto menu = Menu::getOpenMenu()) menu->mouseMove(e);
    DialogStack::mouseMove(openDialogs, e);
    for (const auto& window : windows)
        window->mouseMove(e);
    // Comes after the dialogs and windows, so a move one of them has handled does not light up a
    // splitter beneath it.
    hoverSplitters(e);
}

void Gui::hoverSplitters(MouseEvent& e) {
    if (e.isHandled()) {
        // Cleared flags also keep a following press from grabbing a splitter that lies under a
        // dialog.
        hoverLibrarySplitter = hoverOptionsSplitter = hoverLowerSplitter = false;
        return;
    }
    const glm::vec2 p(e.getPos());
    // These flags are more than hover marks. grabSplitter, dragSplitter, releaseSplitter and
    // resetSplitter read them to learn which splitter is held, and since a drag does not recompute
    // them, the held one stays chosen when the pointer leaves its band.
    hoverLibrarySplitter = librarySplitterRect.contains(p);
    hoverOptionsSplitter = optionsSplitterRect.contains(p);
    hoverLowerSplitter = lowerSplitterRect.contains(p);
    if (hoverLibrarySplitter || hoverOptionsSplitter || hoverLowerSplitter) splitterCursorSet = true;
    // Where the library and lower splitters overlap, both flags are set and both sizes follow the
    // drag, hence the diagonal cursor.
    if (hoverLibrarySplitter)
        Cursor::setKind(hoverLowerSplitter ? cursorResizeDiagonal : cursorResizeHorizontal);
    else if (hoverOptionsSplitter)
        Cursor::setKind(cursorResizeHorizontal);
    else if (hoverLowerSplitter)
        Cursor::setKind(cursorResizeVertical);
    else if (splitterCursorSet) {
        // The system cursor is restored once, on leaving a splitter. Doing it on every move would
        // overwrite a cursor that a window has set for itself.
        splitterCursorSet = false;
        Cursor::setKind(cursorSystem);
    }

    const ColorA normal(colGrey16, 1.0f), hovered(colGreyBlue, 1.0f);
    if (libraryCollapsed()) libraryHandleColour = getLibraryHandleRect().contains(p) ? hovered : normal;
    if (optionsWidth == 0.0f) optionsHandleColour = getOptionsHandleRect().contains(p) ? hovered : normal;
}

void Gui::mouseDrag(MouseEvent& e) {
    if (windows.empty()) return; // before the screen is built
    DialogStack::mouseDrag(openDialogs, e);
    // The splitter goes before the windows, so they find the event already marked handled when it
    // moves a pane.
    dragSplitter(e);
    for (const auto& window : windows)
        window->mouseDrag(e);
    lastMousePos = glm::vec2(e.getPos());
}

// Turns the pointer position into pane sizes for the splitters chosen by the hover flags. Setting
// current and target together makes a pane follow the pointer directly; setting only the target
// starts an eased snap, which update carries on.
void Gui::dragSplitter(MouseEvent& e) {
    if (e.isHandled() || !e.isLeftDown()) return;
    const float W = windowBounds.getWidth();
    const float H = windowBounds.getHeight();
    const float mx = float(e.getX()), my = float(e.getY());
    const bool grabbed = hoverLibrarySplitter || hoverOptionsSplitter || hoverLowerSplitter;
    if (hoverLibrarySplitter) {
        e.setHandled();
        libraryWidth = targetLibraryWidth = mx;
        // At mx 25 the width is 25 and the target 0, so the next update brings it to 15 and later
        // ones close it. Near the right edge the target is the full width instead: with W 1200,
        // from just above 1180.
        if (mx <= 29.0f) {
            targetLibraryWidth = 0.0f;
            animating = librarySnapped = true;
        }
        if (mx > W - 20.0f) {
            targetLibraryWidth = W;
            animating = librarySnapped = true;
        }
    } else if (hoverOptionsSplitter || hoverLowerSplitter) {
        e.setHandled();
    }
    // The drag keeps the options between 10 and their default width. Past the default the last
    // width stays, and the 10 left over keeps the splitter away from the window's edge.
    if (hoverOptionsSplitter && mx <= defaultOptionsWidth) optionsWidth = targetOptionsWidth = std::max(10.0f, mx);
    if (hoverLowerSplitter) {
        const float L = H - my;
        lowerHeight = targetLowerHeight = L;
        // The pointer is over the menu bar here, so the target is the height that ends just below
        // the bar.
        if (menuBarRect.getHeight() > H - L) {
            targetLowerHeight = H - menuBarRect.getHeight();
            animating = lowerSnapped = true;
        }
        // The least height of the lower area is its tool strip plus the status bar. With 30 and
        // 20, a pointer 40 above the bottom gives L 40, and the height is set to 50 at once
        // instead of easing there.
        const float M = timelineToolsRect.getHeight() + statusBarRect.getHeight();
        if (M > L) {
            lowerHeight = targetLowerHeight = M;
            animating = lowerSnapped = true;
        }
    }
    if (grabbed) relayout();

    // Back out of the snap zone the drag goes on by hand.
    if (librarySnapped && mx >= 201.0f && mx < W - 200.0f) {
        // Snapping begins at mx 29 or within 20 of the right edge but ends only well inside: with
        // W 1000, from 201 to just under 800. The running animation is stopped so that it does not
        // pull against the pointer.
        librarySnapped = false;
        hoverLibrarySplitter = true;
        animating = false;
    }
    // The lower splitter has the same kind of margin: the pointer must be more than 150 above the
    // bottom and more than 100 below the menu bar.
    if (lowerSnapped && H - my > 150.0f && my > menuBarRect.getHeight() + 100.0f) {
        lowerSnapped = false;
        hoverLowerSplitter = true;
        animating = false;
    }
}

void Gui::mouseDown(MouseEvent& e) {
    if (windows.empty()) return; // before the screen is built
    if (auto menu = Menu::getOpenMenu()) menu->mouseDown(e);
    DialogStack::mouseDown(openDialogs, e);
    // Uses the flags left by the last mouseMove and runs before the windows, so that a press on a
    // splitter reaches them already handled.
    grabSplitter(e);
    for (const auto& window : windows)
        window->mouseDown(e);
    clickGripTab(e);
    // pressPos stays fixed until the next press; releaseSplitter measures from it how far the
    // options splitter was dragged.
    pressPos = lastMousePos = glm::vec2(e.getPos());
}

void Gui::grabSplitter(MouseEvent& e) {
    if (!(hoverLibrarySplitter || hoverOptionsSplitter || hoverLowerSplitter)) return;
    e.setHandled();
    // The resized windows draw straight to the screen until the release.
    if (hoverOptionsSplitter || hoverLowerSplitter) {
        // Only the windows beside the held splitter are invalidated. The lower splitter changes
        // both rows, so it passes both conditions.
        optionsWin->invalidate();
        timelineWin->invalidate();
    }
    if (hoverLibrarySplitter || hoverLowerSplitter) {
        libraryWin->invalidate();
        previewWin->invalidate();
    }
}

// Opens a collapsed pane again from its handle. It runs after the windows and acts only on a press
// that nobody has handled.
void Gui::clickGripTab(MouseEvent& e) {
    if (e.isHandled() || !e.isLeftDown()) return;
    const glm::vec2 p(e.getPos());
    if (libraryCollapsed() && getLibraryHandleRect().contains(p)) {
        // Both collapsed states, hidden and filling the window, lead back to the default width.
        targetLibraryWidth = defaultLibraryWidth;
        animating = true;
        // hoverSplitters updates this colour only while the library is collapsed, so it is reset
        // here; otherwise the handle would still look hovered at the next collapse.
        libraryHandleColour = ColorA(colGrey16, 1.0f);
    }
    if (optionsWidth == 0.0f && getOptionsHandleRect().contains(p)) {
        targetOptionsWidth = defaultOptionsWidth;
        animating = true;
        optionsHandleColour = ColorA(colGrey16, 1.0f);
    }
}

void Gui::mouseUp(MouseEvent& e) {
    if (windows.empty()) return; // before the screen is built
    if (auto menu = Menu::getOpenMenu()) menu->mouseUp(e);
    DialogStack::mouseUp(openDialogs, e);
    for (const auto& window : windows)
        window->mouseUp(e);
    releaseSplitter();
}

void Gui::releaseSplitter() {
    librarySnapped = lowerSnapped = false;
    // Grabbed at 300 and released at 270, the panel has lost more than 20 and eases to 10.
    // Released at 290 it goes back to the default width, and so does a panel pulled from 10 out to
    // 60. One left at 10 stays there.
    if (hoverOptionsSplitter) {
        // The options panel rests open or nearly closed.
        if (pressPos.x - optionsWidth > 20.0f && optionsWidth < defaultOptionsWidth) {
            targetOptionsWidth = 10.0f;
            animating = true;
        } else if (optionsWidth > 10.0f) {
            targetOptionsWidth = defaultOptionsWidth;
            animating = true;
        }
    }
    // Ends the direct drawing that grabSplitter began. It runs on each release, whether or not a
    // splitter was held.
    for (const auto& window : windows)
        window->revalidate();
}

void Gui::mouseDoubleClick(MouseEvent& e) {
    if (windows.empty()) return; // before the screen is built
    // A menu gets the double click as an ordinary press, so the second of two quick clicks still
    // counts for it.
    if (auto menu = Menu::getOpenMenu()) menu->mouseDown(e);
    DialogStack::mouseDoubleClick(openDialogs, e);
    if (resetSplitter(e)) return;
    for (const auto& window : windows)
        window->mouseDoubleClick(e);
}

// Sends the splitters under the pointer back to their default sizes. A true result makes
// mouseDoubleClick stop before the windows; the event itself is not marked handled.
bool Gui::resetSplitter(MouseEvent& e) {
    if (e.isHandled() || !e.isLeftDown()) return false;
    if (!(hoverLibrarySplitter || hoverOptionsSplitter || hoverLowerSplitter)) return false;
    if (hoverLibrarySplitter) targetLibraryWidth = defaultLibraryWidth;
    // The options splitter toggles: at exactly the default width the panel closes to 0, and from
    // any other width it returns to the default.
    if (hoverOptionsSplitter) targetOptionsWidth = optionsWidth == defaultOptionsWidth ? 0.0f : defaultOptionsWidth;
    if (hoverLowerSplitter) targetLowerHeight = defaultLowerHeight;
    animating = true;
    relayout();
    return true;
}

void Gui::mouseWheel(MouseEvent& e) {
    if (windows.empty()) return; // before the screen is built
    if (auto menu = Menu::getOpenMenu()) menu->mouseWheel(e);
    DialogStack::mouseWheel(openDialogs, e);
    for (const auto& window : windows)
        window->mouseWheel(e);
}

void Gui::keyDown(KeyEvent& e) {
    if (windows.empty()) return;
    if (auto menu = Menu::getOpenMenu()) menu->keyDown(e);
    DialogStack::keyDown(openDialogs, e);
    for (const auto& window : windows)
        window->keyDown(e);
}

// Unlike a key press, a release is not passed to the open menu.
void Gui::keyUp(KeyEvent& e) {
    if (windows.empty()) return;
    DialogStack::keyUp(openDialogs, e);
    for (const auto& window : windows)
        window->keyUp(e);
}

// False means that there is no library yet or that it refused the picture; FileDropRouter counts a
// false from its importImage target as skipped.
bool Gui::fileDropImage(const std::filesystem::path& path) {
    LW_LOG_I("Import image to library: " << path.string());
    return imageLibrary && imageLibrary->importImageToLibrary(path);
}

// Before the library exists the folder is dropped without a message.
void Gui::fileDropDirectory(const std::filesystem::path& path) {
    if (imageLibrary) imageLibrary->loadImageLibrary(path);
}

} // namespace gm
