/*
 * Stores one borrowed window pointer; registering again simply replaces the earlier one.
 */
#include "core/AppWindow.h"

namespace gm {

namespace {
AppWindow* registeredWindow = nullptr;
} // namespace

void setAppWindow(AppWindow* window) { registeredWindow = window; }
AppWindow* getAppWindow() { return registeredWindow; }

} // namespace gm
