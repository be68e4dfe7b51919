/*
 * Supplies the default behaviour the gesture managers inherit: mouse events, key releases, updates
 * and drawing do nothing, and cancel reports that no gesture was running. Key presses run the
 * registered callbacks, and Escape reaches a subclass's cancel through the virtual call.
 */
#include "timeline/TrackEventManager.h"

#include <utility>

#include "platform/KeyCodes.h"

namespace gm {

TrackEventManager::TrackEventManager(std::shared_ptr<TrackList> trackList) : trackList(std::move(trackList)) {}

TrackEventManager::~TrackEventManager() = default;

bool TrackEventManager::isActive() const { return active; }
void TrackEventManager::setActive(bool value) { active = value; }
void TrackEventManager::mouseDown(MouseEvent&) {}
void TrackEventManager::mouseUp(MouseEvent&) {}
void TrackEventManager::mouseMove(MouseEvent&) {}
void TrackEventManager::mouseDrag(MouseEvent&) {}
void TrackEventManager::mouseDoubleClick(MouseEvent&) {}
void TrackEventManager::mouseWheel(MouseEvent&) {}

void TrackEventManager::keyDown(KeyEvent& e) {
    if (e.isHandled()) return;
    runKeyCallbacks(keyCallbacks, e);
    // Comes after the callbacks, so one bound to Escape acts before the gesture is dropped.
    if (e.getCode() == platform::Key::Escape && cancel()) e.setHandled();
}

void TrackEventManager::keyUp(KeyEvent&) {}
void TrackEventManager::draw() {}
void TrackEventManager::update() {}
bool TrackEventManager::cancel() { return false; }

void TrackEventManager::runKeyCallbacks(const std::vector<KeyCallback>& callbacks, KeyEvent& e) {
    // An entry with an empty action is skipped, because calling an empty std::function throws.
    for (const KeyCallback& callback : callbacks)
        if (callback.shortcut.matches(e) && callback.action) callback.action();
}

void TrackEventManager::addKeyCallback(const KeyShortcut& shortcut, const std::function<void()>& action) {
    keyCallbacks.push_back(KeyCallback{shortcut, action});
}

} // namespace gm
