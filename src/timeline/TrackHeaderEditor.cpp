/*
 * An edit starts in mouseDoubleClick or focus, which both put the group's stored name into the
 * field in place of the text shown until then. It ends in commit, which stores the text and
 * shortens what is displayed, or in Escape and cancelEditing, which load the stored name again.
 * The header is resized after these changes so that it follows the text. focusedId is shared with
 * the other focusable items, so it is cleared only while it holds this header's id.
 */
#include "timeline/TrackHeaderEditor.h"

#include "core/Cursor.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "platform/KeyCodes.h"

namespace gm {

namespace {

namespace Key = platform::Key;

// Headers made before the track list has a timeline view are clipped by nothing.
Rectf unclipped(-1.0e9f, -1.0e9f, 1.0e9f, 1.0e9f);

// Replaces the text cursor only, so that a cursor of another kind set elsewhere stays.
void resetTextCursor() {
    if (Cursor::getKind() == cursorText) Cursor::setKind(cursorSystem);
}

} // namespace

TextArray::Format TrackHeaderEditor::nameFieldFormat() {
    TextArray::Format format;
    format.setTooltip("Set track name")
        .setSize({69.0f, 15.0f})
        .setAlign(0)
        .setVerticalAlign(2)
        .setTextAlign(0)
        .setMaxLength(50)
        .setColorText(ColorA(1.0f, 1.0f, 1.0f, 1.0f))
        .setColorBackground(ColorA(0.0f, 0.0f, 0.0f, 0.0f))
        .setColorBorder(ColorA(0.0f, 0.0f, 0.0f, 0.0f))
        .setColorFocusBackground(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
        .setColorFocusBorder(ColorA(1.0f, 1.0f, 1.0f, 1.0f));
    return format;
}

TrackHeaderEditor::TrackHeaderEditor(TrackHandle& handle) : handle(handle) {
    Rectf* clip = handle.getClipRect();
    nameField.setup(handle.getLayoutRect(), clip ? *clip : unclipped, {TrackHandle::nameOffset, 0.0f},
                    nameFieldFormat());
    focusId = nameField.getFocusId();
}

void TrackHeaderEditor::setText(const std::string& text) {
    nameField.setText(text);
    nameField.updateLayout();
    nameField.requestRedraw();
}

void TrackHeaderEditor::layout() { nameField.updateLayout(); }

void TrackHeaderEditor::joinFocusGroup(const FocusGroupRef& group) {
    // Joining the same group again does nothing, which keeps the header from being added twice.
    if (!group || group == focusGroup) return;
    focusGroup = group;
    // shared_from_this needs an existing shared_ptr owner, so this cannot be called from the
    // constructor.
    group->add(shared_from_this());
}

void TrackHeaderEditor::update() { nameField.update(); }

bool TrackHeaderEditor::insideHeader(const MouseEvent& e) const {
    const Rectf& r = handle.getRect();
    const float x = float(e.getX()), y = float(e.getY());
    return r.x1 <= x && x <= r.x2 && r.y1 <= y && y <= r.y2;
}

// The field may hold the shortened text; starting an edit from that would make the commit store
// the shortened text as the name.
void TrackHeaderEditor::loadGroupName() {
    nameField.setText(handle.getGroupName());
    nameField.updateLayout();
}

void TrackHeaderEditor::mouseMove(MouseEvent& e) {
    const bool editing = isEditing();
    if (editing) nameField.mouseMove(e);
    if (insideHeader(e)) {
        // During an edit the cursor is left to the field, and the hover state is not switched on.
        if (!editing) {
            resetTextCursor();
            handle.setHovered(true);
        }
        e.setHandled();
    } else {
        handle.setHovered(false);
    }
}

void TrackHeaderEditor::mouseDrag(MouseEvent& e) {
    if (!isEditing()) return;
    nameField.mouseDrag(e);
    e.setHandled();
}

void TrackHeaderEditor::mouseDown(MouseEvent& e) {
    // Outside editing a press belongs to the selection and moving managers.
    if (!isEditing()) return;
    nameField.mouseDown(e);
    // The field sees the press first and decides whether the edit goes on; an edit that ended here
    // is committed.
    if (!nameField.isEditing()) {
        commit();
        handle.resizeToName();
    }
}

void TrackHeaderEditor::mouseDoubleClick(MouseEvent& e) {
    if (!insideHeader(e)) return;
    if (isEditing()) {
        // Already editing: keep what was typed, select it all.
        nameField.mouseDoubleClick(e);
        return;
    }
    // Kept because loadGroupName overwrites it, and the whole name must be in the field before the
    // press can start the edit.
    const std::string shown = nameField.getText();
    loadGroupName();
    nameField.mouseDown(e);
    if (!nameField.isEditing()) {
        // A double click on the label box does not edit: the header keeps its look.
        setText(shown);
        return;
    }
    nameField.selectAll();
    handle.resizeToName();
}

void TrackHeaderEditor::keyDown(KeyEvent& e) {
    if (e.isHandled() || !isEditing()) return;
    // The field handles the key first; the switch then adds what concerns the header, and the
    // resize at the end follows the typed text.
    nameField.keyDown(e);
    switch (e.getCode()) {
    case Key::Tab: {
        bool inGroup = false;
        // Membership is looked up at each Tab, since holding a group does not prove that this
        // header is still one of its members. Outside the group, Tab just commits.
        if (focusGroup)
            for (const std::shared_ptr<Focusable>& member : focusGroup->getMembers())
                inGroup = inGroup || member.get() == static_cast<Focusable*>(this);
        if (inGroup) {
            // Unfocusing commits this header, focusing the neighbour starts its edit.
            if (e.isShiftDown())
                focusGroup->focusPrevious();
            else
                focusGroup->focusNext();
        } else {
            unfocus();
        }
        e.setHandled();
        break;
    }
    case Key::Return:
    case Key::KpEnter:
        unfocus();
        break;
    case Key::Escape:
        // This path does not go through commit, so the typed text is dropped and the focus id has
        // to be released here.
        loadGroupName();
        if (focusedId == focusId) focusedId = -1;
        break;
    default:
        break;
    }
    handle.resizeToName();
}

bool TrackHeaderEditor::cancelEditing() {
    // False tells the caller that there was no edit to cancel.
    if (!isEditing()) return false;
    nameField.cancelEdit();
    loadGroupName();
    handle.resizeToName();
    if (focusedId == focusId) focusedId = -1;
    return true;
}

void TrackHeaderEditor::focus() {
    loadGroupName();
    nameField.focus();
    handle.resizeToName();
    postEvent(EventCode::selectFocusedTrack);
}

void TrackHeaderEditor::unfocus() {
    nameField.unfocus();
    commit();
}

void TrackHeaderEditor::commit() {
    // The name is stored before the display is shortened; in the opposite order the shortened text
    // would become the name. Below, a header that has taken the focus in the meantime keeps it,
    // because focusedId no longer equals this focusId.
    handle.commitName();
    handle.shortenDisplayedName();
    resetTextCursor();
    // The keyboard commands of the timeline wait for the focus to be free again.
    if (focusedId == focusId) focusedId = -1;
}

void installTrackHeaderEditor() {
    setTrackHandleEditorFactory([](TrackHandle& handle) -> TrackHandleEditorRef {
        return std::make_shared<TrackHeaderEditor>(handle);
    });
}

} // namespace gm
