#pragma once
// The live-control widgets in the test window: where their cells lie on screen, what colour a
// cell was drawn in; simulated remotes are RemoteSimSupport.h's.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "support/DialogHost.h"
#include "RemoteSimSupport.h"
#include "comm/DeviceList.h"
#include "comm/RemoteDevice.h"
#include "comm/SlaveList.h"
#include "support/PixelChecks.h"
#include "ui/ValueSelector.h"

namespace lwtest {

using Commands = std::vector<std::string>;

// The centre of a selector's cell, asked for when the step runs.
inline std::function<glm::vec2()> cellOf(const std::shared_ptr<gm::ValueSelector>* selector, size_t index) {
    return [selector, index] { return centre((*selector)->getCells().at(index)->getScreenRect()); };
}

// The fill of a cell as drawn: a pixel just inside its top-left corner, clear of the label.
inline Rgba fillOf(const platform::Surface8u& frame, const gm::SelectorRect& cell) {
    const gm::Rectf r = cell.getScreenRect();
    return pixelAt(frame, int(r.x1) + 2, int(r.y1) + 2);
}

// The cells' fills by state, as 8-bit channels.
const Rgba selectedFill{0, 122, 203, 255};
const Rgba rememberedFill{74, 74, 74, 255};
const Rgba normalFill{56, 56, 56, 255};
const Rgba darkFill{46, 46, 46, 255};

inline ::testing::AssertionResult filled(const platform::Surface8u& frame, const gm::SelectorRect& cell, Rgba want) {
    const gm::Rectf r = cell.getScreenRect();
    return pixelNear(frame, int(r.x1) + 2, int(r.y1) + 2, want, 2);
}

// SDL's video start-up (each window of the test host) asks D-Bus for the session bus; without
// an address libdbus forks to launch one, and the forked child of a process whose other
// threads (the device list's, the remotes') may hold the sanitizer's allocator lock can wait for
// ever. An address that cannot connect makes it give up without forking. Construct before any
// thread starts.
struct NoSessionBusLaunch {
    NoSessionBusLaunch() { setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 0); }
};

} // namespace lwtest
