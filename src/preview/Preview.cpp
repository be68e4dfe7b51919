/*
 * Builds the preview panel and keeps its controls and monitors in step with the shared settings
 * and the active prop kind. The constructor adds the controls and monitors as children once;
 * afterwards they are shown, hidden, laid out and drawn, not rebuilt. On a visible panel update()
 * turns events into mode changes, picks the controls for the prop kind and then updates the
 * children. resize() derives the monitors' rectangles from the window before it passes the call
 * on. Hooks left in the model are guarded by weak pointers, because they can run after the panel
 * is gone.
 */
#include "preview/Preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Actions.h"
#include "core/Draw.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/ScopedClip.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "preview/AnimatedMonitor.h"
#include "preview/SquareMonitor.h"
#include "preview/StaticMonitor.h"
#include "preview/VerticalMonitor.h"
#include "widgets/CheckBox.h"
#include "widgets/ImgToggle.h"
#include "widgets/TextArrayNumeric.h"
#include "widgets/TextureIcon.h"
#include "widgets/WindowSwitch.h"

namespace gm {

namespace {

// Entry i of both arrays belongs to button i, which takes its text from labels[i] in the
// constructor, so the three have to keep one order.
const int kModeCodes[3] = {EventCode::setPreviewMode0, EventCode::setPreviewMode1, EventCode::setPreviewMode2};
const int kModeValues[3] = {0, 1, 2};
const ColorA kControlGrey(0.442f, 0.442f, 0.458f, 1.0f);

// Slot of a prop kind in speedFields: kind 4 gives 3, while kind 1 and anything outside 1-7 give
// 0, so the result is an index that fits the seven fields.
int kindIndex(int visualization) { return (visualization >= 2 && visualization <= 7) ? visualization - 1 : 0; }

// Six decimals come from the format, so 140 becomes "140.000000"; a text too long for the buffer
// would be cut, not overflow it.
std::string defaultText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%f", double(value));
    return text;
}

} // namespace

Preview::Preview(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList_,
                 std::shared_ptr<PreviewSettings> settings_)
    : Content(parentRect, clipRect), trackList(std::move(trackList_)), settings(std::move(settings_)) {
    animatedMonitor = std::make_shared<AnimatedMonitor>(monitorRect, clipRect, glm::vec2(0), trackList, settings);
    staticMonitor = std::make_shared<StaticMonitor>(monitorRect, clipRect, glm::vec2(0), trackList, settings);
    verticalMonitor = std::make_shared<VerticalMonitor>(verticalRect, clipRect, glm::vec2(0), trackList, settings);
    squareMonitor = std::make_shared<SquareMonitor>(squareRect, clipRect, glm::vec2(0), trackList, settings);

    const char* labels[3] = {"Dynamic", "Static", "Vertical"};
    for (int i = 0; i < 3; ++i) {
        Button::Format format;
        format.setLabel(labels[i])
            .setSize({75, 20})
            .setAlign(UiComponent::alignRight)
            .setTextAlign(UiComponent::alignCentre)
            .setFontSize(13)
            .setColorText(ColorA(1, 1, 1, 1))
            .setColorBackground(ColorA(0.159f, 0.159f, 0.159f, 1))
            .setColorPressedBackground(ColorA(0, 0.4765f, 0.7968f, 1))
            .setColorHoverBackground(ColorA(0.2421f, 0.2421f, 0.2578f, 1));
        // The buttons are 20 high and start 30 apart, at 10, 40 and 70, which leaves gaps of 10.
        addChild(std::make_shared<WindowSwitch>(panelRect, clipRect, kModeCodes[i], kModeValues[i],
                                                settings->previewMode, glm::vec2(10, 10 + 30 * i), format));
    }

    struct Speed {
        float* value;
        float def, min, max;
    };
    // Children in the order poi, hoop, club, buugeng, wand, cyr wheel, staff.
    const Speed speeds[7] = {{&settings->previewPoiRpm, 140, 40, 300},     {&settings->previewHoopRpm, 90, 40, 300},
                             {&settings->previewClubRpm, 85, 10, 150},     {&settings->previewBuugengRpm, 40, 40, 300},
                             {&settings->previewWandRpm, 60, 40, 300},     {&settings->previewWheelRpm, 60, 40, 300},
                             {&settings->previewStaffRpm, 120, 40, 300}};
    // Prop kind of each row above, because the children's order differs from the order of kinds:
    // the club in row 2 has kind 4 and lands in slot 3, the buugeng in row 3 has kind 3 and lands
    // in slot 2. A row moved in one array has to move in the other, or a field would edit another
    // prop's speed.
    const int kinds[7] = {1, 2, 4, 3, 6, 5, 7};
    speedFields.resize(7);
    for (int i = 0; i < 7; ++i) {
        TextArray::Format format;
        format.setLabel("RPM:")
            .setLabelSpacing(2)
            .setTooltip("Visualization rotations per minute")
            .setSize({29, 16})
            .setAlign(UiComponent::alignRight)
            .setVerticalAlign(UiComponent::alignRight)
            .setRoundingPrecision(0)
            .setColorBackground(ColorA(0, 0, 0, 0))
            .setColorBorder(ColorA(0, 0, 0, 0))
            .setColorLabel(kControlGrey)
            .setColorText(kControlGrey)
            .setDefaultText(defaultText(speeds[i].def));
        auto field = std::make_shared<TextArrayNumeric<float>>(panelRect, clipRect, glm::vec2(10, 10), *speeds[i].value,
                                                               format, speeds[i].min, speeds[i].max);
        speedFields[size_t(kindIndex(kinds[i]))] = field;
        addChild(field);
    }

    CheckBox::Format flip;
    flip.setLabel("Flip:").setGap(5).setAlign(UiComponent::alignRight).setVerticalAlign(UiComponent::alignRight);
    flipBuugengBox = std::make_shared<CheckBox>(monitorRect, clipRect, glm::vec2(0, 1), settings->previewFlipBuugeng, flip);
    flipClubBox = std::make_shared<CheckBox>(monitorRect, clipRect, glm::vec2(0, 1), settings->previewFlipClub, flip);
    addChild(flipBuugengBox);
    addChild(flipClubBox);

    Button::Format toggleFormat;
    toggleFormat.setSize({20, 20})
        .setAlign(UiComponent::alignRight)
        .setImagePadding({4, 3})
        .setColorBackground(ColorA(0, 0, 0, 1))
        .setColorHoverBackground(ColorA(0, 0, 0, 1))
        .setColorPressedBackground(ColorA(0, 0, 0, 1));
    auto toggle = std::make_shared<ImgToggle>(panelRect, clipRect, settings->previewPlay, glm::vec2(86, 10),
                                              std::make_shared<TextureIcon>("bPause.png", Color(kControlGrey)),
                                              std::make_shared<TextureIcon>("bPlay.png", Color(kControlGrey)),
                                              toggleFormat);
    addChild(toggle);
    addChild(animatedMonitor);
    addChild(staticMonitor);
    addChild(verticalMonitor);
    addChild(squareMonitor);
    // While the turning prop or the group cells alone change, only their monitors are drawn again.
    keepsInsideItsRect(animatedMonitor);
    keepsInsideItsRect(squareMonitor);

    for (const auto& field : speedFields)
        typeControls.push_back(field);
    // The buugeng box depends on the prop kind like the speed fields, so it joins them before the
    // list is copied into dynamicControls. The play toggle goes into the copy only and thus stays
    // shown when the kind changes.
    typeControls.push_back(flipBuugengBox);
    dynamicControls = typeControls;
    dynamicControls.push_back(toggle);
    staticControls.push_back(flipClubBox);

    // The hook is handed to track groups and other callers, so it holds the monitor weakly: it
    // neither keeps the monitor alive nor touches it once it is gone.
    std::weak_ptr<AnimatedMonitor> monitor = animatedMonitor;
    cllbckSetRefreshFboVisualization = [monitor] {
        if (auto m = monitor.lock()) m->fboLedClub->setRefresh();
    };
    // Needs the control lists filled above, since it shows and hides what they hold.
    setMode(settings->previewMode);
    // The callback captures this and is not unregistered here, so it first checks that the panel
    // exists. The panel holds the only shared pointer to alive, and as the last member it is
    // destroyed first; from then on the lock fails.
    std::weak_ptr<bool> living = alive;
    trackListChangedAction.registerCallback([living, this] {
        if (living.lock()) requestRedraw();
    });
}

Preview::~Preview() { *alive = false; }

const std::shared_ptr<TextArrayNumeric<float>>& Preview::getSpeedField(int visualization) const {
    return speedFields[size_t(kindIndex(visualization))];
}

// The merged track goes before the hook runs, so nothing the hook starts can find the old one.
// Without an active group only the redraw is requested.
void Preview::refresh() {
    if (TrackGroupRef group = trackList->getActiveGroup()) {
        group->dropMergedTrack();
        group->runChangeHook();
    }
    requestRedraw();
}

void Preview::setMode(int mode) {
    settings->previewMode = mode;
    currentMode = mode;
    // Showing the dynamic controls below reveals all seven speed fields and the buugeng box
    // together. The value 0 differs from the kinds 1-7, so the next update in mode 0 hides them
    // again and shows just those of the active kind.
    cachedVisualization = 0;
    auto showAll = [](const std::vector<std::shared_ptr<UiComponent>>& list, bool shown) {
        for (const auto& c : list)
            shown ? c->show() : c->hide();
    };
    if (mode == 0) {
        showAll(dynamicControls, true);
        showAll(staticControls, false);
    } else if (mode == 1) {
        showAll(dynamicControls, false);
        showAll(staticControls, true);
    } else {
        showAll(dynamicControls, false);
        showAll(staticControls, false);
    }
}

void Preview::update() {
    // Set on every update and ahead of the visibility test, because the active group can change
    // and its edits must mark the club trail for a rebuild even while the panel is hidden.
    if (TrackGroupRef group = trackList->getActiveGroup()) group->setChangeHook(cllbckSetRefreshFboVisualization);
    if (!visible) return;
    if (consumeEvent(EventCode::setPreviewMode1)) setMode(1);
    if (consumeEvent(EventCode::setPreviewMode0)) {
        // Asking for the dynamic mode while it is already on toggles between play and pause;
        // coming from another mode it only switches.
        if (settings->previewMode != 0)
            setMode(0);
        else
            settings->previewPlay = !settings->previewPlay;
    }
    if (consumeEvent(EventCode::setPreviewMode2)) setMode(2);
    if (consumeEvent(EventCode::cyclePreviewMode)) setMode((settings->previewMode + 1) % 3);
    // Catches a mode written straight into the shared settings, which would otherwise leave the
    // controls of the old mode on screen.
    if (settings->previewMode != currentMode) setMode(settings->previewMode);

    const int kind = trackList->getActiveDeviceConfig().getVisualization();
    bool chosen = false;
    if (settings->previewMode == 0 && kind != cachedVisualization) {
        cachedVisualization = kind;
        for (const auto& c : typeControls)
            c->hide();
        getSpeedField(kind)->show();
        if (kind == VIS_BUUGENG) flipBuugengBox->show();
        chosen = true;
    }
    // In mode 0 the club's box is left alone in the update that has just chosen the controls of a
    // new kind, and follows the kind from the next update on.
    if (settings->previewMode == 1 || (settings->previewMode == 0 && !chosen)) {
        if (kind == VIS_CLUB)
            flipClubBox->show();
        else
            flipClubBox->hide();
    }
    if (consumeEvent(EventCode::previewSelection)) {
        animatedMonitor->showSelection();
        staticMonitor->updateKeyTimes();
    }
    if (consumeEvent(EventCode::previewCursor)) {
        animatedMonitor->showCursor();
        staticMonitor->requestRender();
    }
    // Last, so that the children see the mode and the visible controls settled above.
    for (const auto& child : children)
        child->update();
}

void Preview::resize() {
    const Rectf& clip = getParentRect();
    // The layout has a minimum of 400 x 100: a window of 300 x 200 gets a panel of 400 x 200.
    const float width = std::max(400.0f, clip.getWidth()), height = std::max(100.0f, clip.getHeight());
    // A panel laid out larger than its window is the window's to scroll; filling the window,
    // the buttons, the speed field and the "Flip:" box at its bottom would lie out of reach
    // under the tool bar.
    if (width > clip.getWidth() || height > clip.getHeight())
        setSize(width, height);
    else
        setSize(0.0f, 0.0f);
    const glm::vec2 origin(clip.x1 - scrollOffset.x, clip.y1 - scrollOffset.y);
    panelRect = Rectf(origin.x, origin.y, origin.x + width, origin.y + height);
    // The 100 at the right is the column of the mode buttons. For a panel from 0 to 400 this
    // rectangle runs from 10 to 300; its halves below become 10 to 150 and 160 to 300, with 10
    // between them.
    verticalRect = Rectf(panelRect.x1 + 10, panelRect.y1 + 10, panelRect.x2 - 100, panelRect.y2 - 10);
    const float w = verticalRect.getWidth();
    monitorRect = Rectf(verticalRect.x1, verticalRect.y1, verticalRect.x2 - (w / 2 + 5), verticalRect.y2);
    squareRect = Rectf(verticalRect.x1 + w / 2 + 5, verticalRect.y1, verticalRect.x2, verticalRect.y2);
    // The children are built on these rectangles, so they are resized only after all of them are
    // set.
    for (const auto& child : children)
        child->resize();
    requestRedraw();
}

void Preview::draw() {
    const Rectf& clip = getParentRect();
    if (clip.getWidth() <= 0 || clip.getHeight() <= 0) return;
    Draw::clear(Color(0, 0, 0));
    for (const auto& child : children) {
        // While the turning prop alone is drawn again, the group cells beside it are not drawn
        // for nothing: a monitor draws only inside its rect.
        const bool boxed = child == animatedMonitor || child == squareMonitor;
        if (boxed && !utils::meetsClip(child->getRect())) continue;
        child->draw();
    }
}

bool Preview::newRender() { return childrenChanged(); }

} // namespace gm
