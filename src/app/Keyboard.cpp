/*
 * Turns key presses into posted event codes and action calls. setup() fills the two shortcut
 * tables, keyDown() queues presses nobody has handled, and update() passes the oldest one to
 * fire(), which checks both tables and then a fixed switch. At most one key leaves the queue per
 * update(), so the effects of one press can settle before the next is interpreted.
 */
#include "app/Keyboard.h"

#include "core/Actions.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "platform/FrameRequest.h"
#include "platform/KeyCodes.h"
#include "platform/Log.h"

namespace gm {

void Keyboard::setup() {
    using namespace platform;
    LW_LOG_I("Keyboard shortcuts setup ");
    // Names the third argument of KeyShortcut: these entries go by the typed character, the others
    // by the key code. A character follows the layout, so undo stays on the key that types z even
    // where Y and Z change places.
    constexpr bool byChar = true;
    // The modifiers tell entries for the same key apart: s alone stops to the start mark, with cmd
    // it saves, and with cmdShift it saves under a new name. Several shortcuts may share one code,
    // as Delete and Backspace do.
    const ShortcutEvent events[] = {
        {{KeyMod::none, Key::Escape}, EventCode::escape},
        {{KeyMod::none, Key::PageUp}, EventCode::pageLeft},
        {{KeyMod::none, Key::PageDown}, EventCode::pageRight},
        {{KeyMod::none, Key::Home}, EventCode::goToStart},
        {{KeyMod::none, Key::End}, EventCode::goToEnd},
        {{KeyMod::none, Key::Delete}, EventCode::deleteElements},
        {{KeyMod::cmd, Key::Delete}, EventCode::deleteTracks},
        {{KeyMod::none, Key::Backspace}, EventCode::deleteElements},
        {{KeyMod::cmd, Key::Backspace}, EventCode::deleteTracks},
        {{KeyMod::alt, Key::Up}, EventCode::zoomIn},
        {{KeyMod::alt, Key::Down}, EventCode::zoomOut},
        {{KeyMod::alt, '?', byChar}, EventCode::showHelp},
        {{KeyMod::cmd, 'z', byChar}, EventCode::undo},
        {{KeyMod::cmdShift, 'z', byChar}, EventCode::redo},
        {{KeyMod::cmd, 'y', byChar}, EventCode::redo},
        {{KeyMod::none, Key::F1}, EventCode::showHelp},
        {{KeyMod::none, 'd'}, EventCode::showServiceDialog},
        {{KeyMod::none, 'j'}, EventCode::showLiveControl},
        {{KeyMod::cmd, 'n'}, EventCode::newProject},
        {{KeyMod::cmd, 'o'}, EventCode::openProject},
        {{KeyMod::cmd, 'i'}, EventCode::importProject},
        {{KeyMod::cmd, 't'}, EventCode::newTrack},
        {{KeyMod::cmdShift, 't'}, EventCode::openNewTrackMenu},
        {{KeyMod::cmd, 'a', byChar}, EventCode::selectAll},
        {{KeyMod::none, 's'}, EventCode::stopToStartMark},
        {{KeyMod::cmd, 's'}, EventCode::saveProject},
        {{KeyMod::cmdShift, 's'}, EventCode::saveProjectAs},
        {{KeyMod::none, 'r'}, EventCode::realtimeDevices},
        {{KeyMod::cmd, 'r'}, EventCode::reloadLibrary},
        {{KeyMod::none, 'x'}, EventCode::toggleEditedColor},
        {{KeyMod::shift, 'x'}, EventCode::swapColors},
        {{KeyMod::none, 'v'}, EventCode::toggleCollapsedView},
        {{KeyMod::shift, 'v'}, EventCode::toggleProportionalView},
        {{KeyMod::none, 'h'}, EventCode::toggleMarkers},
        {{KeyMod::none, 'u'}, EventCode::showUploadDialog},
        {{KeyMod::none, 'p'}, EventCode::cyclePreviewMode},
        {{KeyMod::none, 'k'}, EventCode::toggleKeepOriginalSize},
        {{KeyMod::none, 'l'}, EventCode::toggleLockSizing},
        {{KeyMod::none, 'c'}, EventCode::splitOnCursor},
        {{KeyMod::cmd, 'g'}, EventCode::groupShortcut},
        {{KeyMod::none, '\\'}, EventCode::togglePreviewFlag},
        {{KeyMod::none, '<'}, EventCode::togglePreviewFlag},
        {{KeyMod::cmdAltShift, 'p'}, EventCode::setWindowAspect},
    };
    // The entries are appended, so a second setup() would double the table and post each code
    // twice.
    eventShortcuts.insert(eventShortcuts.end(), std::begin(events), std::end(events));

    // The value type is deduced from the action and from the value alike, so the cast to double is
    // needed for the call to compile.
    for (int digit = 1; digit <= 9; ++digit)
        addShortcut(KeyShortcut(KeyMod::cmd, '0' + digit), numberKeyAction, double(digit));
    // The same values for the keypad. This relies on the keypad digit codes following Kp0 in
    // order, so that Kp0 + 3 is keypad 3.
    for (int digit = 1; digit <= 9; ++digit)
        addShortcut(KeyShortcut(KeyMod::cmd, Key::Kp0 + digit), numberKeyAction, double(digit));
    // The key left of 1: backquote on US layouts, the section sign on many others.
    addShortcut(KeyShortcut(KeyMod::none, '`', byChar), viewFilterAction, -1);
    addShortcut(KeyShortcut(KeyMod::none, 0xa7, byChar), viewFilterAction, -1);
    // Key codes and typed characters both, so that layouts whose digit row types other
    // characters still reach the views.
    addShortcut(KeyShortcut(KeyMod::none, '0'), viewFilterAction, -1);
    // Digit keys pass one less than their digit: 1 gives 0 and 9 gives 8. The value -1 is left to
    // 0 and the key beside 1.
    for (int digit = 1; digit <= 9; ++digit)
        addShortcut(KeyShortcut(KeyMod::none, '0' + digit), viewFilterAction, digit - 1);
    // The typed-character entries repeat the values of the key-code entries above; change both
    // groups together.
    addShortcut(KeyShortcut(KeyMod::none, '0', byChar), viewFilterAction, -1);
    for (int digit = 1; digit <= 9; ++digit)
        addShortcut(KeyShortcut(KeyMod::none, '0' + digit, byChar), viewFilterAction, digit - 1);
}

void Keyboard::keyDown(const platform::KeyEvent& e) {
    if (e.isHandled())
        return;
    // Stores a copy, because the event is fired from a later update(), when the caller's object
    // may be gone.
    waiting.push_back(e);
    platform::requestFrame();
}

bool Keyboard::update() {
    if (waiting.empty())
        return false;
    // Copied before the pop, since pop_front() destroys the front element and a reference to it
    // would dangle.
    const platform::KeyEvent e = waiting.front();
    waiting.pop_front();
    fire(e);
    // Three keys queued together need three updates, so a further frame is requested after the
    // first and the second.
    if (!waiting.empty())
        platform::requestFrame();
    // Means that a key was taken, even if it matched no shortcut.
    return true;
}

// The search does not stop at a match, so a new entry that overlaps an old one adds to its effect
// instead of replacing it. Actions run inside the second loop and must not call addShortcut(), as
// growing that table would invalidate the iteration.
void Keyboard::fire(const platform::KeyEvent& e) const {
    for (const ShortcutEvent& entry : eventShortcuts)
        if (entry.shortcut.matches(e))
            postEvent(entry.code);
    for (const KeyCallback& entry : callbackShortcuts)
        if (entry.shortcut.matches(e))
            entry.action();

    // The playing flag is read now, not when the key was pressed. Two quick Spaces from a
    // standstill become play and then pause, provided the first has taken effect by the next
    // update(). Shift turns these into playing from the start mark and stopping to it.
    switch (e.getCode()) {
    case platform::Key::Space:
        if (playing)
            postEvent(e.isShiftDown() ? EventCode::stopToStartMark : EventCode::pause);
        else
            postEvent(e.isShiftDown() ? EventCode::playFromStartMark : EventCode::play);
        break;
    case platform::Key::Return:
        // Unlike Space, this stops instead of pausing and ignores Shift.
        postEvent(playing ? EventCode::stop : EventCode::play);
        break;
    case '=':
        postEvent(EventCode::zoomIn);
        break;
    case platform::Key::KpMinus:
        postEvent(EventCode::zoomOut);
        break;
    default:
        break;
    }
}

} // namespace gm
