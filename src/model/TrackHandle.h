#pragma once
// The header of a track group: the device label box and the group's name, coloured by the
// device family and the group's state. This is the part the show model drives (name, device,
// position, size, drawing, redraw requests); mouse and key editing of the name belong to an
// editor that the timeline provides (TrackHandleEditor), made on first use. Main thread only.
#include <cstddef>
#include <memory>
#include <string>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "core/FocusGroup.h"
#include "core/Rect.h"
#include "core/TextLine.h"
#include "model/TrackHandleEditor.h"
#include "platform/KeyEvent.h"
#include "platform/MouseEvent.h"

namespace gm {

class DeviceConfig;

class TrackHandle {
public:
    static constexpr float height = 15.0f;
    static constexpr float labelWidth = 27.0f;
    static constexpr float nameOffset = 31.0f;
    static constexpr float fontSize = 13.0f;
    // A committed name longer than this shows shortened.
    static constexpr size_t shortNameBytes = 20;

    // The group's bounds, the timeline view and the group's name are kept by pointer: the
    // group owns the header and must outlive it without moving.
    TrackHandle(Rectf* groupBounds, Rectf* timelineView, std::string* groupName);
    TrackHandle(const TrackHandle&) = delete;
    TrackHandle& operator=(const TrackHandle&) = delete;

    // Shows the group's current name, whole.
    void updateName();
    // 100 px wide for names narrower than 64 px, else the shown text's width + 37; 15 px high.
    void resizeToName();
    // The group's name becomes the shown text; returns a copy.
    std::string commitName();
    // A name longer than 20 bytes shows as its first 20 bytes (never cutting a character) and
    // "..."; the stored name stays whole.
    void shortenDisplayedName();
    // The text shown (the editor's field once there is one), remeasured.
    void showName(const std::string& text);
    // The label ("ZO" or the LED count) and the colours of the device family.
    void setDeviceConfig(const DeviceConfig& config);
    // The top-left corner of the group's lanes.
    void setPosition(const glm::vec2& topLeft);
    void drawHandle(bool selected, bool active);

    void update();
    // True once after the header's look changed.
    bool newRender();

    // Input, through the header-editing manager of the timeline; nothing without an editor.
    void mouseMove(platform::MouseEvent& e);
    void mouseDrag(platform::MouseEvent& e);
    void mouseDown(platform::MouseEvent& e);
    void mouseDoubleClick(platform::MouseEvent& e);
    void keyDown(platform::KeyEvent& e);
    // Drops a running edit; true when the name was being edited.
    bool cancelEditing();
    // Made by the installed factory on first use; null while none is installed.
    TrackHandleEditor* getEditor();

    const Rectf& getRect() const { return rect; }
    // The header rectangle itself, for the editor's field laid out inside it.
    Rectf& getLayoutRect() { return rect; }
    // The timeline view, or null before the track list has one.
    Rectf* getClipRect() const { return clipRect; }
    const std::string& getGroupName() const;
    const Rectf& getLabelRect() const { return labelRect; }
    // Visible while its rectangle meets the timeline view.
    bool isVisible() const;
    bool isEditing() const { return editor && editor->isEditing(); }
    bool isHovered() const { return hovered; }
    void setHovered(bool h);
    const std::string& getDisplayedName() const { return editor ? editor->getText() : nameText.getText(); }
    const std::string& getDeviceLabel() const { return deviceLabelText; }
    const Color& getActiveColor() const { return activeColor; }
    const Color& getSelectedColor() const { return selectedColor; }
    const Color& getHoverColor() const { return hoverColor; }
    // The colour drawHandle fills the header with.
    Color getBackgroundColor(bool selected, bool active) const;

    const FocusGroupRef& getFocusGroup() const { return focusGroup; }
    // The track list shares one group among the headers of a view, in view order; the editor
    // joins it.
    void setFocusGroup(FocusGroupRef group);
    // The editor's focus id once there is one.
    int getFocusId() const { return editor ? editor->getFocusId() : focusId; }

private:
    void layoutTexts();

    Rectf* parentRect;
    Rectf* clipRect;
    std::string* groupName;
    Rectf rect{0.0f, 0.0f, 100.0f, height};
    glm::vec2 size{100.0f, height};
    Rectf labelRect;
    bool hovered = false;
    bool needsRedraw = true;
    TextLine nameText;
    TextLine labelText;
    std::string deviceLabelText;
    Color activeColor{0.159f, 0.159f, 0.159f};
    Color selectedColor{0.159f, 0.159f, 0.159f};
    Color hoverColor{0.159f, 0.159f, 0.159f};
    FocusGroupRef focusGroup;
    int focusId;
    TrackHandleEditorRef editor;
};

} // namespace gm
