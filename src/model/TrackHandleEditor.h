#pragma once
// The editing side of a track header: the name field with its hover, mouse and key handling
// and its place in the Tab order of the headers. Text fields live above the model, so the
// timeline installs a factory at start-up; each header makes its editor on first use. Without
// a factory the header draws its name itself and ignores input. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "core/FocusGroup.h"
#include "platform/KeyEvent.h"
#include "platform/MouseEvent.h"

namespace gm {

class TrackHandle;

class TrackHandleEditor {
public:
    virtual ~TrackHandleEditor() = default;

    virtual bool isEditing() const = 0;
    // The text the field shows; the header's width follows it.
    virtual const std::string& getText() const = 0;
    virtual void setText(const std::string& text) = 0;
    // The header moved or changed its size.
    virtual void layout() = 0;
    // Appends the editor to the Tab order of the headers.
    virtual void joinFocusGroup(const FocusGroupRef& group) = 0;
    virtual int getFocusId() const = 0;

    virtual void update() = 0;
    virtual bool newRender() = 0;
    // The field: box and border only while editing.
    virtual void draw() = 0;

    virtual void mouseMove(platform::MouseEvent& e) = 0;
    virtual void mouseDrag(platform::MouseEvent& e) = 0;
    virtual void mouseDown(platform::MouseEvent& e) = 0;
    virtual void mouseDoubleClick(platform::MouseEvent& e) = 0;
    virtual void keyDown(platform::KeyEvent& e) = 0;
    // Drops the edit and shows the stored name again; true when it was editing.
    virtual bool cancelEditing() = 0;
};

using TrackHandleEditorRef = std::shared_ptr<TrackHandleEditor>;
using TrackHandleEditorFactory = std::function<TrackHandleEditorRef(TrackHandle& handle)>;

// An empty function removes the factory; headers keep the editors they already made.
void setTrackHandleEditorFactory(TrackHandleEditorFactory factory);
const TrackHandleEditorFactory& getTrackHandleEditorFactory();

} // namespace gm
