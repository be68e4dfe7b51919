#pragma once
// The plain window: Window with nothing overridden. Dialogs and most areas of the main window.
#include "ui/Window.h"

namespace gm {

class SimpleWindow : public Window {
public:
    // The rect belongs to the window's owner and outlives the window.
    explicit SimpleWindow(Rectf& parentRect);
};

} // namespace gm
