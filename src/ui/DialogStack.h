#pragma once
// The process-wide list of dialogs, newest first, and the dispatch the UI root calls once per
// frame and once per event. Events go front to back (the newest dialog first, so it consumes
// them); drawing goes back to front (the newest on top). Main thread only.
#include <memory>
#include <vector>

#include "ui/Dialog.h"

namespace gm {

class DialogStack {
public:
    using List = std::vector<std::shared_ptr<Dialog>>;

    // At the front; no duplicate check.
    static void add(std::shared_ptr<Dialog> dialog);
    // Moves a dialog of the stack to the front, where it is drawn last and takes input first: a
    // dialog opened from another one must come over it.
    static void raise(const std::shared_ptr<Dialog>& dialog);
    // Drops the finished dialogs, keeping the order of the rest, and returns a copy.
    static List getOpenDialogs();
    static const List& getDialogs();
    // Empties the list (shut-down, tests).
    static void clear();

    static void update(const List& list);
    static void resize(const List& list);
    static void mouseMove(const List& list, MouseEvent& e);
    static void mouseDrag(const List& list, MouseEvent& e);
    static void mouseDown(const List& list, MouseEvent& e);
    static void mouseUp(const List& list, MouseEvent& e);
    static void mouseWheel(const List& list, MouseEvent& e);
    static void mouseDoubleClick(const List& list, MouseEvent& e);
    static void keyDown(const List& list, KeyEvent& e);
    static void keyUp(const List& list, KeyEvent& e);
    static void draw(const List& list);
    static void drawOverlay(const List& list);
    // True when a window of any of the dialogs has something new to draw.
    static bool pollRender(const List& list);
};

} // namespace gm
