#pragma once
// The header of a track group: the device label box and the group's name, coloured by the
// device family and the group's state. This is the part the show model drives (name, device,
// position, size, drawing, redraw requests); mouse and key editing of the name come with the
// timeline editor. Main thread only.
#include <string>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "core/FocusGroup.h"
#include "core/Rect.h"
#include "core/TextLine.h"

namespace gm {

class DeviceConfig;

class TrackHandle {
public:
    static constexpr float height = 15.0f;
    static constexpr float labelWidth = 27.0f;
    static constexpr float nameOffset = 31.0f;
    static constexpr float fontSize = 13.0f;

    // The group's bounds, the timeline view and the group's name are kept by pointer: the
    // group owns the header and must outlive it without moving.
    TrackHandle(Rectf* groupBounds, Rectf* timelineView, std::string* groupName);
    TrackHandle(const TrackHandle&) = delete;
    TrackHandle& operator=(const TrackHandle&) = delete;

    // Shows the group's current name, whole.
    void updateName();
    // 100 px wide for names narrower than 64 px, else the name's width + 37; 15 px high.
    void resizeToName();
    // The label ("ZO" or the LED count) and the colours of the device family.
    void setDeviceConfig(const DeviceConfig& config);
    // The top-left corner of the group's lanes.
    void setPosition(const glm::vec2& topLeft);
    void drawHandle(bool selected, bool active);

    void update();
    // True once after the header's look changed.
    bool newRender();

    const Rectf& getRect() const { return rect; }
    const Rectf& getLabelRect() const { return labelRect; }
    // Visible while its rectangle meets the timeline view.
    bool isVisible() const;
    bool isEditing() const { return editing; }
    bool isHovered() const { return hovered; }
    void setHovered(bool h);
    const std::string& getDisplayedName() const { return nameText.getText(); }
    const std::string& getDeviceLabel() const { return deviceLabelText; }
    const Color& getActiveColor() const { return activeColor; }
    const Color& getSelectedColor() const { return selectedColor; }
    const Color& getHoverColor() const { return hoverColor; }
    // The colour drawHandle fills the header with.
    Color getBackgroundColor(bool selected, bool active) const;

    const FocusGroupRef& getFocusGroup() const { return focusGroup; }
    // The track list shares one group among the headers of a view, in view order.
    void setFocusGroup(FocusGroupRef group) { focusGroup = std::move(group); }
    int getFocusId() const { return focusId; }

private:
    void layoutTexts();

    Rectf* parentRect;
    Rectf* clipRect;
    std::string* groupName;
    Rectf rect{0.0f, 0.0f, 100.0f, height};
    glm::vec2 size{100.0f, height};
    Rectf labelRect;
    bool hovered = false;
    bool editing = false;
    bool needsRedraw = true;
    TextLine nameText;
    TextLine labelText;
    std::string deviceLabelText;
    Color activeColor{0.159f, 0.159f, 0.159f};
    Color selectedColor{0.159f, 0.159f, 0.159f};
    Color hoverColor{0.159f, 0.159f, 0.159f};
    FocusGroupRef focusGroup;
    int focusId;
};

} // namespace gm
