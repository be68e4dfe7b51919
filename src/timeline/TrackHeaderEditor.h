#pragma once
// The editing side of a track header: the name field, the hover state, renaming by double
// click, Tab and Shift+Tab through the headers of the view, Return to commit and Escape to
// restore. The header's focus id is the field's. A committed name longer than 20 bytes shows
// shortened; the stored name stays whole. Main thread only.
#include <memory>
#include <string>

#include "core/Focusable.h"
#include "model/TrackHandle.h"
#include "model/TrackHandleEditor.h"
#include "widgets/TextArray.h"

namespace gm {

class TrackHeaderEditor : public TrackHandleEditor,
                          public Focusable,
                          public std::enable_shared_from_this<TrackHeaderEditor> {
public:
    // The header owns the editor and outlives it.
    explicit TrackHeaderEditor(TrackHandle& handle);

    static TextArray::Format nameFieldFormat();

    bool isEditing() const override { return nameField.isEditing(); }
    const std::string& getText() const override { return nameField.getText(); }
    void setText(const std::string& text) override;
    void layout() override;
    void joinFocusGroup(const FocusGroupRef& group) override;
    int getFocusId() const override { return focusId; }
    void update() override;
    bool newRender() override { return nameField.newRender(); }
    void draw() override { nameField.draw(); }

    void mouseMove(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void mouseDoubleClick(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;
    bool cancelEditing() override;

    // Starts editing the whole name and asks the timeline to select this group.
    void focus() override;
    // Commits the edit.
    void unfocus() override;

    const TextArray& getNameField() const { return nameField; }

private:
    // The field's text becomes the group's name, shown shortened.
    void commit();
    void loadGroupName();
    bool insideHeader(const MouseEvent& e) const;

    TrackHandle& handle;
    TextArray nameField;
};

// Makes every track header editable; idempotent.
void installTrackHeaderEditor();

} // namespace gm
