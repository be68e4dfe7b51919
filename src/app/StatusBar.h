#pragma once
// The status bar along the bottom of the application window: the view button with its view
// menu and dialogs, the proportional-view mode, the OSC status, the numbers of tracks and
// elements of the active view and the start and end marks as editable times. Every text is read
// from the model each frame. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "model/TrackFilter.h"
#include "ui/Content.h"

namespace gm {

class DeviceIndicator;
class DeviceList;
class Dropdown;
class Menu;
class Preview;
class SimpleText;
class TextArrayTime;
class TrackList;

class StatusBar : public Content {
public:
    StatusBar(Rectf& rect, Rectf& parentRect, std::shared_ptr<TrackList> trackList, std::shared_ptr<Preview> preview,
              std::shared_ptr<DeviceList> deviceList);
    ~StatusBar() override;

    void update() override;
    void resize() override;

    // Label, menu, right-hand drawable and colour of the view button from the active view.
    void refreshViewButton();
    std::shared_ptr<Menu> createFilterMenu();
    // Null shows all tracks.
    void selectView(TrackFilter* view);
    void removeActiveView();
    void showNewFilterDialog();
    // Only while a view is active: edits it, or with duplicate makes a copy of it.
    void showEditFilterDialog(bool duplicate);

    const std::shared_ptr<Dropdown>& getViewButton() const { return mViewButton; }
    const std::shared_ptr<DeviceIndicator>& getDeviceIndicator() const { return mDeviceIndicator; }
    const std::shared_ptr<SimpleText>& getCountLabel() const { return mCountLabel; }
    const std::shared_ptr<SimpleText>& getOscLabel() const { return mOscLabel; }
    const std::shared_ptr<SimpleText>& getProportionalLabel() const { return mProportionalLabel; }
    const std::shared_ptr<TextArrayTime>& getStartField() const { return mStartField; }
    const std::shared_ptr<TextArrayTime>& getEndField() const { return mEndField; }
    const std::string& getCountText() const { return mCountText; }
    const std::string& getOscText() const { return mOscText; }
    const std::string& getProportionalText() const { return mProportionalText; }
    const Rectf& getViewArea() const { return mViewArea; }
    const Rectf& getProportionalArea() const { return mProportionalArea; }
    const Rectf& getRightArea() const { return mRightArea; }

private:
    // The dialog rows' groups and what was ticked: the chosen groups with their row indices.
    static TrackFilter makeView(const std::string& name, const std::vector<TrackGroupRef>& rows,
                                const std::vector<bool>& selection);

    std::shared_ptr<DeviceList> mDeviceList;
    std::shared_ptr<TrackList> mTrackList;
    std::shared_ptr<Preview> mPreview;
    std::shared_ptr<Dropdown> mViewButton;
    std::shared_ptr<DeviceIndicator> mDeviceIndicator;
    std::shared_ptr<SimpleText> mCountLabel;
    std::string mCountText;
    std::string mOscText;
    std::string mProportionalText;
    float mViewButtonWidth = 0.0f;
    Rectf mViewArea;
    Rectf mProportionalArea;
    Rectf mRightArea;
    std::shared_ptr<SimpleText> mOscLabel;
    std::shared_ptr<SimpleText> mProportionalLabel;
    std::shared_ptr<TextArrayTime> mStartField;
    std::shared_ptr<TextArrayTime> mEndField;
    // The action lists keep their callbacks for good; they test this before touching the bar.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

} // namespace gm
