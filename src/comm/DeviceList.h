#pragma once
// The connected devices. The discovery thread adds and erases entries while the main thread
// walks them, so every access goes through devicesMutex.
#include <memory>
#include <mutex>
#include <vector>

#include "comm/SerialDevice.h"
#include "model/PlaybackDevices.h"

namespace gm {

class FirmwareConfig;

class DeviceList : public PlaybackDevices {
public:
    // Makes the one firmware library in the application's folders (before any device exists,
    // since every device compares its firmware with it).
    DeviceList();

    const std::shared_ptr<FirmwareConfig>& getFirmwareConfig() const { return mFirmwareConfig; }

    void addDevice(SerialDeviceRef device);
    // Does nothing for a device that is not listed.
    void removeDevice(const SerialDeviceRef& device);
    // A copy, so that the caller can use the devices without holding the lock.
    std::vector<SerialDeviceRef> getDevices() const;

    // Each walks a copy taken under the lock: a device's call never runs with the lock held,
    // and a device erased meanwhile stays alive until its call has returned.
    void playShowOnDevices() override;
    // A radio upload runs through some remote; radio uploads go one at a time.
    bool isAnyRemoteUploading() const;
    void stopShowOnDevices() override;

private:
    std::shared_ptr<FirmwareConfig> mFirmwareConfig;
    mutable std::mutex devicesMutex;
    std::vector<SerialDeviceRef> devices;
};

} // namespace gm
