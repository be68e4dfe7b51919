/*
 * Keeps the shared dialog list and walks a list for each kind of dispatch. The walks take the list
 * as an argument: with the copy from getOpenDialogs(), handlers can call add(), raise() or clear()
 * mid-walk, since those change only the shared list and the copy keeps its dialogs alive.
 */
#include "ui/DialogStack.h"

#include <algorithm>

namespace gm {

namespace {

DialogStack::List& dialogs() {
    static DialogStack::List list;
    return list;
}

// Each dialog gets the event even after another has handled it, so handlers have to check
// isHandled() themselves before acting.
template <typename Event>
void frontToBack(const DialogStack::List& list, void (Dialog::*handler)(Event&), Event& e) {
    for (const auto& dialog : list) (dialog.get()->*handler)(e);
}

} // namespace

void DialogStack::add(std::shared_ptr<Dialog> dialog) { dialogs().insert(dialogs().begin(), std::move(dialog)); }

// Rotating keeps the order of the others: raising C in [A, B, C] gives [C, A, B]. A dialog that is
// not listed changes nothing.
void DialogStack::raise(const std::shared_ptr<Dialog>& dialog) {
    List& list = dialogs();
    const auto it = std::find(list.begin(), list.end(), dialog);
    if (it != list.end()) std::rotate(list.begin(), it, it + 1);
}

DialogStack::List DialogStack::getOpenDialogs() {
    List& list = dialogs();
    // Only finished counts here, so dialogs that are merely hidden stay in both the shared list
    // and the copy.
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& d) { return d->finished; }), list.end());
    return list;
}

// This is the live list: an add() or clear() while a caller iterates over it would invalidate the
// iterators.
const DialogStack::List& DialogStack::getDialogs() { return dialogs(); }

void DialogStack::clear() { dialogs().clear(); }

void DialogStack::update(const List& list) {
    for (const auto& dialog : list) dialog->update();
}

void DialogStack::resize(const List& list) {
    for (const auto& dialog : list) dialog->resize();
}

void DialogStack::mouseMove(const List& list, MouseEvent& e) { frontToBack(list, &Dialog::mouseMove, e); }
void DialogStack::mouseDrag(const List& list, MouseEvent& e) { frontToBack(list, &Dialog::mouseDrag, e); }
void DialogStack::mouseDown(const List& list, MouseEvent& e) { frontToBack(list, &Dialog::mouseDown, e); }
void DialogStack::mouseUp(const List& list, MouseEvent& e) { frontToBack(list, &Dialog::mouseUp, e); }
void DialogStack::mouseWheel(const List& list, MouseEvent& e) { frontToBack(list, &Dialog::mouseWheel, e); }
void DialogStack::mouseDoubleClick(const List& list, MouseEvent& e) {
    frontToBack(list, &Dialog::mouseDoubleClick, e);
}
void DialogStack::keyDown(const List& list, KeyEvent& e) { frontToBack(list, &Dialog::keyDown, e); }
void DialogStack::keyUp(const List& list, KeyEvent& e) { frontToBack(list, &Dialog::keyUp, e); }

void DialogStack::draw(const List& list) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)->draw();
}

bool DialogStack::pollRender(const List& list) {
    bool changed = false;
    for (const auto& dialog : list) changed = dialog->pollRender() || changed;
    return changed;
}

void DialogStack::drawOverlay(const List& list) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)->drawOverlay();
}

} // namespace gm
