#pragma once
// A key combination with the action it runs; panels and the timeline's managers keep lists of
// them and run every entry whose shortcut matches a key-down.
#include <functional>

#include "ui/KeyShortcut.h"

namespace gm {

struct KeyCallback {
    KeyShortcut shortcut;
    std::function<void()> action;
};

} // namespace gm
