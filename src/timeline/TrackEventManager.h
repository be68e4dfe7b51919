#pragma once
// The interface of the timeline's interaction managers: one small object per gesture (select,
// place, move, resize, crossfade elements; move, select, edit track headers; snapping; the
// context menus). The composition offers every mouse and key event, every frame update and
// the overlay drawing to each manager in a fixed order. A manager tests the event's handled
// flag itself and marks an event handled when it takes it, so the first taker wins.
// Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "model/TrackList.h"
#include "platform/KeyEvent.h"
#include "platform/MouseEvent.h"
#include "ui/KeyCallback.h"

namespace gm {

class TrackEventManager;
using TrackEventManagerRef = std::shared_ptr<TrackEventManager>;

class TrackEventManager {
public:
    using MouseEvent = platform::MouseEvent;
    using KeyEvent = platform::KeyEvent;

    explicit TrackEventManager(std::shared_ptr<TrackList> trackList);
    virtual ~TrackEventManager();
    TrackEventManager(const TrackEventManager&) = delete;
    TrackEventManager& operator=(const TrackEventManager&) = delete;

    // Set while the manager is in the middle of a gesture.
    virtual bool isActive() const;
    virtual void setActive(bool value);
    virtual void mouseDown(MouseEvent& e);
    virtual void mouseUp(MouseEvent& e);
    virtual void mouseMove(MouseEvent& e);
    virtual void mouseDrag(MouseEvent& e);
    virtual void mouseDoubleClick(MouseEvent& e);
    virtual void mouseWheel(MouseEvent& e);
    // The key callbacks, then Escape: cancel, and the key is handled only when a gesture was
    // really cancelled, so an Escape that cancels nothing passes on.
    virtual void keyDown(KeyEvent& e);
    virtual void keyUp(KeyEvent& e);
    // Overlay drawing of the gesture (ghosts, rubber band, guides), over the whole window.
    virtual void draw();
    // Once per frame.
    virtual void update();
    // Aborts the running gesture; true when there was one.
    virtual bool cancel();

    // Every entry whose shortcut matches runs, in registration order; the event's handled
    // flag is neither tested per entry nor set.
    static void runKeyCallbacks(const std::vector<KeyCallback>& callbacks, KeyEvent& e);

    const std::vector<KeyCallback>& getKeyCallbacks() const { return keyCallbacks; }

protected:
    // For constructors of subclasses.
    void addKeyCallback(const KeyShortcut& shortcut, const std::function<void()>& action);

    bool active = false;
    std::vector<KeyCallback> keyCallbacks;
    std::shared_ptr<TrackList> trackList;
};

} // namespace gm
