/*
 * Sets the bar and wheel options before calling resize(), so that the layout works with them.
 */
#include "library/LibraryWindow.h"

namespace gm {

LibraryWindow::LibraryWindow(Rectf& parentRect) : ScrollableWindow(parentRect) {
    setWheelScrollsVertical();
    verticalBar.reserved = true;
    verticalBar.wheelStep = wheelStep;
    horizontalBar.disabled = true;
    resize();
}

} // namespace gm
