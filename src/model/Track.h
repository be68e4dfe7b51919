#pragma once
// One lane of a track group: the elements of one device segment in time order, the lane's
// rectangle on the timeline, its selection state and change flags. Elements enter only
// through addElement (utils::placeElement), which keeps them ordered and non-overlapping.
// No lock of its own: main thread, or a project loading thread holding the project lock.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "core/Rect.h"
#include "model/AbstractElement.h"
#include "model/DeviceSegment.h"

namespace gm {

class Track;
class TrackGroup;
using TrackRef = std::shared_ptr<Track>;

class Track {
public:
    // A lane of a group, y below the top of the track area. The rectangles belong to the
    // timeline window and must outlive the lane.
    Track(Rectf* tracksArea, Rectf* timelineView, float y);
    // A lane outside any group (option panels, the lane merge): no rectangles, the first
    // segment of the default device configuration.
    Track();
    // A lane holds elements by shared pointer; copies go through clone so that no element
    // ends up on two lanes.
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    // A new lane with clones of every element, the same segment, selection and height.
    TrackRef clone() const;
    void cloneElementsFrom(const std::vector<AbstractElementRef>& source);
    std::vector<AbstractElementRef> cloneElements() const;
    std::vector<AbstractElementRef> cloneSelectedElements() const;

    // Segment and export.
    void setDeviceSegment(const DeviceSegment& segment);
    const DeviceSegment& getDeviceSegment() const { return deviceSegment; }
    void prepareExport(const DeviceSegment& segment);

    // Geometry and hit tests (window pixels).
    const Rectf& getRect() const { return rect; }
    void setRect(const Rectf& r) { rect = r; }
    // The screen x of time 0; 0 for a lane outside a group.
    float getLeft() const;
    bool contains(const glm::vec2& point) const;
    // Uses the global timeUnderMouse, not the point's x.
    int getElementIndexAt(const glm::vec2& point) const;
    bool hasElementAt(const glm::vec2& point) const;
    float getHeight() const { return height; }
    float getTargetHeight() const { return targetHeight; }
    void setHeight(float h) { height = targetHeight = h; }
    void setTargetHeight(float h) { targetHeight = h; }
    // One easing step toward the target height; once per frame.
    void updateHeight();

    // Element access. The list for writing counts as changed (LaneRevision).
    std::vector<AbstractElementRef>& editElements();
    const std::vector<AbstractElementRef>& getElements() const { return elements; }
    size_t getElementCount() const { return elements.size(); }
    AbstractElementRef getElement(int index) const;
    AbstractElementRef getElementAt(int timeMs) const;
    AbstractElementRef getElementAtCursor() const;
    std::vector<AbstractElement*> getVisibleElements() const;
    std::vector<AbstractElementRef> getSelectedElements() const;
    // These five are kept between changes (see refreshSelection): the monitors and the tool
    // bar ask every frame.
    AbstractElementRef getMainElement() const;
    bool hasMainElement() const;
    bool hasSelected() const;
    bool isAllSelected() const;
    // The earliest start of the selected elements; false when none is selected.
    bool getSelectedStart(int& startMs) const;
    // Index of the first element with the main flag, or -1.
    int findMainElementIndex() const;
    static int getMainElementIndex(const std::vector<AbstractElementRef>& list);
    // The caller makes sure some element is selected.
    int getNearestSelectedIndex(int index) const;
    // True when the element under the play cursor changed since the last report. The lane is
    // searched again only when the cursor or the lane changed since the last search.
    bool updateCurrentElement();
    // How many times updateCurrentElement searched a lane, over all lanes of the process.
    static uint64_t getCurrentElementSearches() { return currentElementSearches; }
    // How many times a lane's selection answers were read, over all lanes of the process.
    static uint64_t getSelectionReads() { return selectionReads; }
    int getCurrentElementIndex() const { return currentElementIndex; }
    bool updateMainElementIndex();
    int getMainElementIndex() const { return mainElementIndex; }

    // Editing.
    void addElement(AbstractElementRef element, bool raiseEndMark);
    void addElements(const std::vector<AbstractElementRef>& list);
    void moveSelected(int deltaMs);
    // Chains of joined elements stay joined.
    void setSelectedDuration(int durationMs);
    void deleteSelected();
    // Lets the crossfades link to their current neighbours.
    void checkNeighbors();

    // Selection.
    void selectAll();
    void clearMainElement();
    void deselectAll();
    void deselect();
    void select() { selected = true; }
    bool isSelected() const { return selected; }
    void setSelected(bool s) { selected = s; }
    bool isGroupSelected() const { return groupSelected; }
    void setGroupSelected(bool s) { groupSelected = s; }

    // Change tracking. A lane whose elements only look different (selected or not) redraws
    // its own rect; setChanged redraws the whole track area.
    bool consumeChanged();
    void setChanged() { changed = true; }
    void setLookChanged() { lookChanged = true; }
    // Whether the lane must be drawn again, and whether its own rect is enough; clears both.
    bool consumeChanged(bool& lookOnly);
    // A change asked for and not taken by consumeChanged yet (looks of the selection aside).
    bool hasPendingChange() const { return changed; }
    bool commitChanges();
    bool hasElementsChanged() const { return elementsChanged; }
    void clearElementsChanged() { elementsChanged = false; }

    // Drawing, inside the timeline's drawing frame.
    void drawElements();
    void drawSelection();
    // How many elements are in view, and whether each paints whole columns
    // (AbstractElement::drawsUniformColumns); fingerprint mixes in each one's identity and
    // place.
    size_t countVisibleUniform(bool& allUniform, uint64_t& fingerprint);

    // The group holding the lane, or nullptr; a lane is held by at most one group.
    TrackGroup* getGroup() const { return group; }

private:
    friend class TrackGroup;

    // Removes the selected elements from the list and returns them in their former order.
    std::vector<AbstractElementRef> takeSelected();

    // What the selection queries answer, with what it was found from: the elements' selection
    // revision, the list's storage and length, and the lane's own edit count. Any difference
    // and the lane is walked again.
    struct SelectionSummary {
        uint64_t revision = 0;
        uint64_t edits = 0;
        const AbstractElementRef* storage = nullptr;
        size_t size = 0;
        int mainIndex = -1;
        int earliestIndex = -1; // the selected element with the earliest start
        size_t selectedCount = 0;
    };
    const SelectionSummary& refreshSelection() const;
    // What the last search of the element under the cursor was made with: any difference and
    // the lane is searched again.
    struct CurrentSearch {
        bool valid = false;
        int cursor = 0;
        uint64_t revision = 0;
        uint64_t endRevision = 0;
        uint64_t edits = 0;
        const AbstractElementRef* storage = nullptr;
        size_t size = 0;
    };
    bool currentElementHolds() const;
    static uint64_t currentElementSearches;
    static uint64_t selectionReads;
    void elementsEdited();

    Rectf* timelineView = nullptr;
    Rectf* tracksArea = nullptr;
    Rectf rect;
    float height = 0.0f;
    float targetHeight = 0.0f;
    float snapThreshold = 1.0f;
    float easeFactor = 0.4f;
    bool selected = false;
    bool groupSelected = false;
    DeviceSegment deviceSegment;
    std::vector<AbstractElementRef> elements;
    bool elementsChanged = false;
    size_t lastElementCount = 0;
    bool changed = false;
    bool lookChanged = false;
    bool commitPending = false;
    int currentElementIndex = -1;
    int reportedCurrentIndex = -1;
    int mainElementIndex = -1;
    uint64_t edits = 0;
    mutable SelectionSummary selection;
    CurrentSearch currentSearch;
    TrackGroup* group = nullptr;
};

} // namespace gm
