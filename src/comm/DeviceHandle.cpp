/*
 * Supplies the neutral answers a kind of device keeps wherever it does not override them: nothing
 * done, an empty name, a null pointer, or a placeholder segment with an empty LED map. It also
 * holds the memory arithmetic the kinds share. The usage text calls the virtual size and bank
 * getters, so it works for any kind that supplies those two.
 */
#include "comm/DeviceHandle.h"

#include "comm/KpoiDevice.h"
#include "comm/RemoteDevice.h"
#include "comm/SlaveDevice.h"
#include "comm/Zo2Device.h"
#include "comm/ZoFactorySettings.h"
#include "model/DataCache.h"

namespace gm {

DeviceSegment DeviceHandle::getDeviceSegment()
{
    DeviceHardware hardware;
    hardware.scaleOne = 1000.0;
    hardware.defaultLimitMicroS = 1000.0;
    hardware.limitMicroS = -1.0;
    hardware.ledDensity = 1.0f;
    hardware.hwType = 0;
    return DeviceSegment(LedMap(), -1, hardware);
}

void DeviceHandle::upload(int, std::string, std::shared_ptr<DataCache>) {}
void DeviceHandle::startRadioUpload(int, std::shared_ptr<DataCache>) {}
std::string DeviceHandle::getBankName(int) { return {}; }
void DeviceHandle::rename(std::string) {}
void DeviceHandle::setActive(bool) {}
std::shared_ptr<ZoFactorySettings> DeviceHandle::getFactorySettings() { return nullptr; }
std::shared_ptr<KpoiDevice> DeviceHandle::getKpoiDevice() { return nullptr; }
std::shared_ptr<Zo2Device> DeviceHandle::getZo2Device() { return nullptr; }
std::shared_ptr<SlaveDevice> DeviceHandle::getSlaveDevice() { return nullptr; }
std::shared_ptr<RemoteDevice> DeviceHandle::getRemoteDevice() { return nullptr; }

std::string DeviceHandle::getMemoryUsageText()
{
    const int size = getMemorySize();
    // No share of nothing: a size of 0 reads as unknown.
    if (size <= 0)
        return "N/A";
    float sum = 0.0f;
    for (int used : getBankUsage())
        sum += float(used);
    // The fraction is cut off: size 4000 with banks of 1000 and 500 gives 0.025 * 1500 = 37.5,
    // shown as 37 %.
    const int percent = int((100.0f / float(size)) * sum);
    return std::to_string(percent) + " %";
}

std::vector<int> bankUsageDuringUpload(std::vector<int> usage, bool uploading, int uploadBank, int progress,
                                       int uploadSize)
{
    // Changes only the by-value copy. Progress 25 of size 2000 makes the entry 500; a bank outside
    // the list changes nothing.
    if (uploading && uploadBank >= 0 && size_t(uploadBank) < usage.size())
        usage[size_t(uploadBank)] = int(float(progress) * (float(uploadSize) / 100.0f));
    return usage;
}

} // namespace gm
