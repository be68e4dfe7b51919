#pragma once
// The scrolling window of the library panels: the plain wheel scrolls one tile row at a time,
// the vertical bar always keeps its room, there is no horizontal bar.
#include "ui/ScrollableWindow.h"

namespace gm {

class LibraryWindow : public ScrollableWindow {
public:
    static constexpr float wheelStep = 130.0f;

    // The rect belongs to the window's owner and outlives the window.
    explicit LibraryWindow(Rectf& parentRect);
};

} // namespace gm
