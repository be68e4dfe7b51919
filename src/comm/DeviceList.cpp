#include "comm/DeviceList.h"

#include <algorithm>
#include <utility>

#include "comm/FirmwareConfig.h"
#include "comm/RemoteDevice.h"
#include "comm/RemoteUploader.h"

namespace gm {

DeviceList::DeviceList() : mFirmwareConfig(std::make_shared<FirmwareConfig>(FirmwareConfig::Folders::ofApplication())) {}

void DeviceList::addDevice(SerialDeviceRef device) {
    std::lock_guard<std::mutex> lock(devicesMutex);
    devices.push_back(std::move(device));
}

void DeviceList::removeDevice(const SerialDeviceRef& device) {
    std::lock_guard<std::mutex> lock(devicesMutex);
    devices.erase(std::remove(devices.begin(), devices.end(), device), devices.end());
}

std::vector<SerialDeviceRef> DeviceList::getDevices() const {
    std::lock_guard<std::mutex> lock(devicesMutex);
    return devices;
}

void DeviceList::playShowOnDevices() {
    for (const SerialDeviceRef& device : getDevices())
        device->playShow();
}

bool DeviceList::isAnyRemoteUploading() const {
    for (const SerialDeviceRef& device : getDevices())
        if (auto* remote = dynamic_cast<RemoteDevice*>(device.get()))
            if (remote->remoteUploader && remote->remoteUploader->uploading)
                return true;
    return false;
}

void DeviceList::stopShowOnDevices() {
    for (const SerialDeviceRef& device : getDevices())
        device->stopShow();
}

} // namespace gm
