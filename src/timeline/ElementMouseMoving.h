#pragma once
// Drags the selected elements with the mouse, in time and from lane to lane across the lanes
// of the active view, and owns the element clipboard: copy, cut, paste and duplicate, from
// Ctrl+C/X/V/D and from the Edit menu's event codes. A paste is a drag without a pressed
// button: the copies follow the pointer until a click drops them.
//
// While a drag runs the dragged elements are in no lane: they float in one ElementDragGroup
// per source lane and enter their target lanes once, on the drop, so the lanes neither
// re-link nor re-render while the pointer moves. Cmd copies (the sources stay), Shift keeps
// the time of the grab, Escape puts everything back.
//
// Main thread only.
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "timeline/EasedColor.h"
#include "timeline/ElementDragGroup.h"
#include "timeline/TrackElements.h"
#include "timeline/TrackEventManager.h"

namespace gm {

class ElementMouseMoving : public TrackEventManager {
public:
    static inline const ColorA hiddenColour{1.0f, 1.0f, 1.0f, 0.0f};
    static inline const ColorA normalColour{1.0f, 1.0f, 1.0f, 0.3f};
    static inline const ColorA lockedColour{1.0f, 0.7f, 0.1f, 0.6f};
    static inline const ColorA snappedColour{1.0f, 0.0f, 0.8f, 0.5f};

    explicit ElementMouseMoving(std::shared_ptr<TrackList> trackList);
    ~ElementMouseMoving() override;

    void setActive(bool value) override;
    void mouseDown(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;
    void mouseMove(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;
    void keyUp(KeyEvent& e) override;
    void draw() override;
    void update() override;
    bool cancel() override;

    void copy();
    // Copy, then delete the selection.
    void cut();
    void paste();
    void duplicate();

    // For the snapping: the dragged span's edges relative to timeUnderMouse.
    int getStartOffset() const { return startOffset; }
    int getEndOffset() const { return endOffset; }
    // While a copy is dragged: the place the copied selection leaves behind.
    std::vector<int> getSnapTimes() const;
    void setSnapped(bool start, bool end);

    void addFilterMainElement();
    void addFilterStartTime();
    void addFilterDuration();

    const std::vector<ElementDragGroup>& getGroups() const { return groups; }
    const std::vector<TrackElements>& getClipboard() const { return clipboard; }
    const AbstractElementRef& getClipboardMainElement() const { return clipboardMain; }
    bool isArmed() const { return armed; }
    bool isCopying() const { return copyFlag; }
    bool isTimeLocked() const { return timeLock; }
    int getTargetLane() const { return targetLane; }
    bool isOverLanes() const { return overLanes; }
    int getMoveTime() const { return moveTime; }
    const EasedColor& getStartGuideColour() const { return startGuide; }
    const EasedColor& getEndGuideColour() const { return endGuide; }

    // Replaces the application clock of the drag's dead zone (tests).
    void setClock(double (*clock)()) { this->clock = clock; }

private:
    std::vector<TrackElements> takeSelection();
    void startDrag(const glm::vec2& grabPoint, const std::vector<TrackElements>& lanes);
    void updatePositions(const glm::vec2& point);
    void updateTargetLane(const glm::vec2& point);
    void drop();
    void reset();
    void putSourcesBack();
    void applyModifiers(unsigned modifiers);
    void refreshGuideTargets();
    void drawGuides();
    void drawSources();
    // The first clone with the main flag and its lane; else the first clone, made the main one.
    bool findMainElement(const std::vector<TrackElements>& lanes, TrackRef& lane, AbstractElementRef& element);

    bool armed = false;
    bool copyFlag = false;
    bool timeLock = false;
    std::vector<TrackElements> sources;
    std::vector<ElementDragGroup> groups;
    std::vector<TrackElements> clipboard;
    TrackRef clipboardLane;
    AbstractElementRef clipboardMain;
    glm::vec2 pointer{0.0f, 0.0f};
    int moveTime = 0;
    int grabTime = 0;
    int selectionStart = 0;
    int mainDuration = 0;
    double grabStamp = -1.0;
    glm::vec2 grabPoint{0.0f, 0.0f};
    int startOffset = 0;
    int endOffset = 0;
    bool overLanes = false;
    int targetLane = 0;
    bool startSnapped = false;
    bool endSnapped = false;
    EasedColor startGuide{normalColour, 0.3f};
    EasedColor endGuide{normalColour, 0.3f};
    double (*clock)();
    std::shared_ptr<int> aliveToken = std::make_shared<int>(0);
};

} // namespace gm
