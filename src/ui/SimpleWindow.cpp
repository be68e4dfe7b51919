/*
 * Does the first layout on construction and leaves the rest to Window.
 */
#include "ui/SimpleWindow.h"

namespace gm {

SimpleWindow::SimpleWindow(Rectf& parentRect) : Window(parentRect) {
    resize();
}

} // namespace gm
