#pragma once
// The common base of the USB-connected devices (radio remote, ZO2 device, Kpoi device): the
// port, the kind, and the operations the device list, the playback clock and the dialogs call
// on any device, with defaults for the kinds that do not need them.
#include <atomic>
#include <memory>
#include <string>

#include "comm/AbstractSerial.h"

namespace gm {

class FirmwareConfig;

class SerialDevice {
public:
    enum Type { TYPE_KPOI = 0, TYPE_REMOTE = 1, TYPE_ZO2 = 2 };

    SerialDevice() = default;
    SerialDevice(std::shared_ptr<AbstractSerial> port, int type, std::shared_ptr<FirmwareConfig> firmwareConfig)
        : mPort(std::move(port)), mType(type), mFirmwareConfig(std::move(firmwareConfig))
    {
    }
    virtual ~SerialDevice() = default;

    virtual bool isInitialized() { return false; }
    virtual void initialize() {}
    virtual std::string getStatusText() { return {}; }
    virtual bool takeChanged() { return false; }
    virtual bool takeStatusChanged() { return mStatusChanged.exchange(false); }
    // Per-frame work, on the main thread under the device list's lock.
    virtual void update() {}
    // Both return at once: a remote queues the command for its slaves, a USB device hands it to
    // a worker thread.
    virtual void playShow() {}
    virtual void stopShow() {}
    virtual bool isUpdatingFirmware() { return false; }
    virtual void notifyDisconnected() {}
    virtual bool isWaitingForPort() { return false; }
    virtual bool isFirmwareOutdated() { return false; }

    std::shared_ptr<AbstractSerial> mPort;
    int mType = TYPE_KPOI;
    bool mOpenedInDialog = false;
    std::shared_ptr<FirmwareConfig> mFirmwareConfig;
    // Set by the device's own threads, taken on the main thread.
    std::atomic<bool> mStatusChanged{false};
    std::atomic<bool> mChanged{false};
};

using SerialDeviceRef = std::shared_ptr<SerialDevice>;

} // namespace gm
