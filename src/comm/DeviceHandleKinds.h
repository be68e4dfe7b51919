#pragma once
// The five kinds of device handle: a Kpoi device, a ZO2 device, a radio slave reached through
// its remote, a remote itself and a pairing entry of the service list. Each forwards the
// interface to its device objects.
#include <memory>
#include <string>
#include <vector>

#include "comm/DeviceHandle.h"

namespace gm {

class ZoMainVariables;

// The segment of the ZO2 device type that a model code names; LED count is the "buf-sz"
// parameter (the custom type's resolution).
DeviceSegment deviceSegmentFromModelCode(const std::string& modelCode, int ledCount);
// The type id behind it: -1 the default entry, 1 the first-generation ZO device, 3 the custom
// ZO2 device, else the listed prop.
int deviceTypeFromModelCode(const std::string& modelCode, int ledCount);

// What a Kpoi and a ZO2 device on USB answer alike: the marks the user sets on the device, its
// port's busy flag, its message and the operations both devices offer under the same name.
template <class Device>
class UsbDeviceHandle : public DeviceHandle {
public:
    explicit UsbDeviceHandle(std::shared_ptr<Device> device) : mDevice(std::move(device)) {}

    bool isFirmwareOutdated() override;
    void selectAndIdentify() override;
    void select() override;
    void deselect() override;
    bool isSelected() override;
    bool isBusy() override;
    bool takeChanged() override;
    bool isWaiting() override;
    bool isUploading() override;
    // Not while the device gives no usable answer: its row is drawn as out of reach.
    bool canUpload() override { return !mDevice->notResponding.load(); }
    void upload(int bank, std::string showName, std::shared_ptr<DataCache> data) override;
    std::string getBankName(int bank) override;
    std::vector<std::string> getBankNames() override;
    // Waiting, then the progress, then a message, else ready.
    int getStatusCode() override;
    void rename(std::string newName) override;
    void formatMemory() override;
    int getUploadBank() override;
    std::string takeMessage() override;
    bool hasNotice() override;
    void clearNotice() override;
    void setActive(bool active) override;
    bool isActive() override;
    bool isOpenedInDialog() override;
    void setOpenedInDialog() override;
    void identify() override;

protected:
    std::shared_ptr<Device> mDevice;
};

extern template class UsbDeviceHandle<KpoiDevice>;
extern template class UsbDeviceHandle<Zo2Device>;

class KpoiHandle : public UsbDeviceHandle<KpoiDevice> {
public:
    using UsbDeviceHandle::UsbDeviceHandle;

    std::string getName() override;
    std::string getFirmwareText() override;
    std::string getTypeText() override;
    int getProgress() override;
    bool takeStatusChanged() override;
    DeviceSegment getDeviceSegment() override;
    int getModelCode() override;
    void setWaiting() override;
    // Not available for good once a whole-memory format has started.
    int getStatusCode() override;
    int getMemorySize() override;
    std::vector<int> getBankUsage() override;
    bool isKpoiHandle() override { return true; }
    std::string getLedCountText() override;
    std::string getStatusLine() override;
    std::shared_ptr<KpoiDevice> getKpoiDevice() override { return mDevice; }
};

class Zo2DeviceHandle : public UsbDeviceHandle<Zo2Device> {
public:
    using UsbDeviceHandle::UsbDeviceHandle;

    std::string getName() override;
    std::string getFirmwareText() override;
    std::string getTypeText() override;
    int getProgress() override;
    DeviceSegment getDeviceSegment() override;
    void setWaiting() override;
    int getMemorySize() override;
    std::vector<int> getBankUsage() override;
    bool isZo2Handle() override { return true; }
    std::string getUserString() override;
    std::shared_ptr<ZoFactorySettings> getFactorySettings() override;
    std::shared_ptr<Zo2Device> getZo2Device() override { return mDevice; }
    bool takeStatusChanged() override;
    std::string getStatusLine() override;
};

class SlaveHandle : public DeviceHandle {
public:
    SlaveHandle(std::shared_ptr<RemoteDevice> remote, std::shared_ptr<SlaveDevice> slave)
        : mRemote(std::move(remote)), mSlave(std::move(slave))
    {
    }

    std::string getName() override;
    std::string getFirmwareText() override;
    bool isFirmwareOutdated() override;
    std::string getTypeText() override { return "ZO"; }
    int getProgress() override;
    void selectAndIdentify() override;
    void select() override;
    void deselect() override;
    bool isSelected() override;
    bool isBusy() override;
    bool takeChanged() override;
    DeviceSegment getDeviceSegment() override;
    void setWaiting() override;
    bool isWaiting() override;
    bool isUploading() override;
    void upload(int bank, std::string showName, std::shared_ptr<DataCache> data) override;
    void startRadioUpload(int bank, std::shared_ptr<DataCache> data) override;
    void cancelWaiting() override;
    bool canUpload() override;
    std::string getBankName(int bank) override;
    std::vector<std::string> getBankNames() override;
    int getStatusCode() override;
    void rename(std::string newName) override;
    void formatMemory() override;
    int getMemorySize() override;
    std::vector<int> getBankUsage() override;
    int getUploadBank() override;
    std::string takeMessage() override;
    bool hasNotice() override;
    void clearNotice() override;
    bool isSlaveHandle() override { return true; }
    void setActive(bool active) override;
    bool isActive() override;
    bool isOpenedInDialog() override;
    void setOpenedInDialog() override;
    float getBatteryLevel() override;
    int getSignalBars() override;
    std::string getTemperatureText() override;
    std::string getProductIdText() override;
    std::string getUserString() override;
    std::shared_ptr<ZoFactorySettings> getFactorySettings() override;
    void identify() override;
    void switchOff() override;
    void removeFromGroup() override;
    std::shared_ptr<SlaveDevice> getSlaveDevice() override { return mSlave; }
    void pauseRemote() override;
    void resumeRemote() override;

private:
    std::shared_ptr<RemoteDevice> mRemote;
    std::shared_ptr<SlaveDevice> mSlave;
};

class MasterHandle : public DeviceHandle {
public:
    // Also gives the remote its list number, which its display name shows.
    MasterHandle(std::shared_ptr<RemoteDevice> remote, int number);

    std::string getName() override;
    std::string getFirmwareText() override;
    bool isFirmwareOutdated() override;
    bool takeChanged() override;
    bool takeStatusChanged() override;
    bool canUpload() override;
    std::vector<std::string> getBankNames() override;
    bool isMasterHandle() override { return true; }
    bool isOpenedInDialog() override;
    void setOpenedInDialog() override;
    std::string getStatusLine() override;
    void identify() override;
    std::shared_ptr<RemoteDevice> getRemoteDevice() override { return mRemote; }
    void pauseRemote() override;
    void resumeRemote() override;

private:
    std::shared_ptr<RemoteDevice> mRemote;
};

class PairingHandle : public DeviceHandle {
public:
    explicit PairingHandle(std::string name) : mName(std::move(name)) {}
    std::string getName() override { return mName; }

private:
    std::string mName;
};

} // namespace gm
