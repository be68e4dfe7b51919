#pragma once
// The common base of the USB-connected devices: what every kind offers whatever its port and
// protocol. So far the show start and stop that the playback clock sends.
#include <memory>

namespace gm {

class SerialDevice {
public:
    virtual ~SerialDevice() = default;

    // Both return at once: a remote queues the command for its slaves, a USB device hands it to
    // a worker thread.
    virtual void playShow() = 0;
    virtual void stopShow() = 0;
};

using SerialDeviceRef = std::shared_ptr<SerialDevice>;

} // namespace gm
