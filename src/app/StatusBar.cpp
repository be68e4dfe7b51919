/*
 * Lays out the status bar and fills it from the track list and the shared globals. The constructor
 * builds the children on three area rectangles and registers two action callbacks, one for changes
 * of the track list and one for choosing a view by number. update rewrites the text strings that
 * the labels point to, then lets the children run, and calls resize when the view button's width
 * has changed. resize places the areas from left to right, each starting from the one before, so
 * the button's width shifts what follows it.
 */
#include "app/StatusBar.h"

#include <iterator>

#include "core/Actions.h"
#include "core/Globals.h"
#include "core/Palette.h"
#include "model/TrackList.h"
#include "widgets/DeviceIndicator.h"
#include "widgets/Dropdown.h"
#include "widgets/SimpleText.h"
#include "widgets/TextArrayTime.h"

namespace gm {

namespace {

SimpleText::Format labelFormat(const ColorA& colour, int align, int textAlign) {
    return SimpleText::Format(colour, align, UiComponent::alignCentre, textAlign, -1, false, false, 13.0f);
}

// Gives both time fields the same look, so they differ just in label, position and the mark they
// edit.
TextArray::Format timeFormat(const std::string& label) {
    TextArray::Format format;
    format.setAlign(UiComponent::alignRight)
        .setVerticalAlign(UiComponent::alignCentre)
        .setTextAlign(UiComponent::alignCentre)
        .setSize({56.0f, 16.0f})
        .setLabelSpacing(4.0f)
        .setColorText(colGreyLightOpaque)
        .setColorLabel(colGreyLightOpaque)
        .setColorBackground(colTransparent)
        .setColorBorder(colTransparent)
        .setColorFocusText(ColorA(colPink, 1.0f))
        .setColorFocusBorder(ColorA(colPink, 1.0f))
        .setColorFocusBackground(ColorA(colGrey16, 1.0f))
        .setLabel(label);
    return format;
}

} // namespace

StatusBar::StatusBar(Rectf& rect, Rectf& parentRect, std::shared_ptr<TrackList> trackList,
                     std::shared_ptr<Preview> preview, std::shared_ptr<DeviceList> deviceList)
    : Content(rect, parentRect), mTrackList(std::move(trackList)), mPreview(std::move(preview)) {
    setBackgroundColor(ColorA(colGrey16, 1.0f));
    mDeviceList = std::move(deviceList);

    ToolbarMenu::Format buttonFormat;
    buttonFormat.align = UiComponent::alignLeft;
    buttonFormat.verticalAlign = UiComponent::alignCentre;
    buttonFormat.width = -1.0f;
    buttonFormat.height = 20.0f;
    buttonFormat.color = colGrey16;
    buttonFormat.hoverColor = colGreyBlue;
    buttonFormat.iconWidth = 10.0f;
    // The view list opens above the button: the bar is at the bottom of the window.
    buttonFormat.submenuPlacement = 0;
    mViewButton = std::make_shared<Dropdown>(mViewArea, parentRect, glm::vec2(0.0f), "View: All", buttonFormat);
    // Replaces the "View: All" given above with the state of the active view, and gives the button
    // its menu. It needs both mViewButton and mTrackList to be set.
    refreshViewButton();
    addChild(mViewButton);

    DeviceIndicator::Format deviceFormat;
    deviceFormat.align = UiComponent::alignRight;
    deviceFormat.verticalAlign = UiComponent::alignCentre;
    deviceFormat.iconColorNone = deviceFormat.textColorNone = ColorA(0.442f, 0.442f, 0.458f, 1.0f);
    deviceFormat.iconColorConnected = deviceFormat.textColorConnected = ColorA(0.0f, 1.0f, 0.0f, 1.0f);
    deviceFormat.iconColorOutdated = deviceFormat.textColorOutdated = ColorA(1.0f, 0.752f, 0.0f, 1.0f);
    deviceFormat.showActiveDevice = false;
    // Hosts without devices (a bar built alone) leave the place empty.
    if (mDeviceList) {
        mDeviceIndicator = std::make_shared<DeviceIndicator>(mRightArea, parentRect, glm::vec2(410.0f, 0.0f),
                                                             mDeviceList, deviceFormat);
        addChild(mDeviceIndicator);
    }
    // The label gets the address of mCountText, so update changes what is shown by writing the
    // string and does not touch the label. The OSC and proportional labels work the same way.
    mCountLabel = std::make_shared<SimpleText>(mRightArea, parentRect, glm::vec2(230.0f, 1.0f), &mCountText,
                                               labelFormat(colGreyLightOpaque, UiComponent::alignRight, 1));
    addChild(mCountLabel);
    // Bound to the shared startMark itself, so there is no copy in the bar to keep in step; the
    // end field does the same with endMark. The offsets 12, 110, 230, 410 and 595 share the 645
    // wide right area, so moving one item affects the room of its neighbours.
    mStartField = std::make_shared<TextArrayTime>(mRightArea, parentRect, glm::vec2(110.0f, 0.0f), startMark,
                                                  timeFormat("Start:"));
    addChild(mStartField);
    mEndField =
        std::make_shared<TextArrayTime>(mRightArea, parentRect, glm::vec2(12.0f, 0.0f), endMark, timeFormat("End:"));
    addChild(mEndField);
    mOscLabel = std::make_shared<SimpleText>(mRightArea, parentRect, glm::vec2(595.0f, 1.0f), &mOscText,
                                             labelFormat(ColorA(colGreen, 1.0f), UiComponent::alignRight, 0));
    addChild(mOscLabel);
    mProportionalLabel =
        std::make_shared<SimpleText>(mProportionalArea, parentRect, glm::vec2(0.0f, 1.0f), &mProportionalText,
                                     labelFormat(ColorA(colWhite, 1.0f), UiComponent::alignLeft, 0));
    addChild(mProportionalLabel);

    std::weak_ptr<bool> alive = mAlive;
    trackListChangedAction.registerCallback([this, alive] {
        if (alive.expired()) return;
        refreshViewButton();
        requestRedraw();
    });
    // Takes a position in the view list counted from 0, or -1 for all tracks. With three views, 2
    // picks the last one and 3 is ignored.
    viewFilterAction.registerCallback([this, alive](int n) {
        if (alive.expired()) return;
        // A digit on the main row fires both its key and its character entry: the second,
        // choosing the view already shown, must not record another undo step.
        TrackFilter* view = nullptr;
        if (n != -1) {
            std::list<TrackFilter>& views = mTrackList->editFilters();
            // The negative test must come first, since a negative number turned into size_t would
            // be huge.
            if (n < 0 || size_t(n) >= views.size()) return;
            // The address stays valid while other views come and go, because a std::list does not
            // move its elements.
            view = &*std::next(views.begin(), n);
        }
        if (view != mTrackList->getFilter()) {
            selectView(view);
        } else {
            // The view is unchanged, so the button is redrawn without going through selectView,
            // which would mark the show as edited.
            refreshViewButton();
            requestRedraw();
        }
    });
}

StatusBar::~StatusBar() {
    // Expires the weak pointers in both action callbacks before the children go; the callbacks
    // themselves stay registered.
    mAlive.reset();
    children.clear();
}

void StatusBar::update() {
    if (!visible) return;
    // The button's width follows its text, such as a longer view name. The stored width starts at
    // 0, so the first update that sees a real width also lays out the bar.
    if (mViewButton->getWidth() != mViewButtonWidth) {
        // Stored before the call because resize places the areas from this member.
        mViewButtonWidth = mViewButton->getWidth();
        resize();
    }
    // Passing false counts the tracks of the active view; refreshViewButton passes true for the
    // total.
    mCountText = "Tracks: " + std::to_string(mTrackList->getGroupCount(false)) +
                 "  Elements: " + std::to_string(mTrackList->getElementCount());
    mOscText = oscEnabled ? "OSC ON" : "";
    if (trackViewMode == 2)
        mProportionalText = "Proportional: All";
    else if (trackViewMode == 3)
        mProportionalText = "Proportional: Group";
    else
        mProportionalText.clear();
    for (const auto& child : children) child->update();
    // Runs after the children, whose time fields may just have changed a mark. The start gives
    // way: with start 50 and end 30, both become 30.
    if (startMark > endMark) startMark = endMark;
}

void StatusBar::resize() {
    if (!visible) return;
    const Rectf p = *parentRect;
    const float h = p.getHeight();
    *layoutRect = p;
    // The children are built on these area members, so the areas have to be set before the loop
    // below resizes them. For a bar starting at 0 and a button 90 wide, this area spans 240 to 340
    // and the proportional one 340 to 455.
    mViewArea = Rectf(p.x1 + 240.0f, p.y1, p.x1 + 240.0f + mViewButtonWidth + 10.0f, p.y1 + h);
    mProportionalArea = Rectf(mViewArea.x2, p.y1, mViewArea.x2 + 115.0f, p.y1 + h);
    // On a narrow window the right group runs past the right edge rather than over the button.
    const float rightStart = p.x2 > mProportionalArea.x2 + 645.0f ? p.x2 - 645.0f : mProportionalArea.x2;
    // With the proportional area ending at 455, a bar ending at 1200 puts this area at 555 to
    // 1200. A bar ending at 1000 is too narrow, so the area starts at 455 and ends at 1100.
    mRightArea = Rectf(rightStart, p.y1, rightStart + 645.0f, p.y1 + h);
    for (const auto& child : children) child->resize();
    requestRedraw();
}

} // namespace gm
