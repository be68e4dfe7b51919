#pragma once
// The one interface through which the dialogs and the upload reach any device: a Kpoi or ZO2
// device on USB, a radio slave behind a remote, a remote itself, or a pairing entry. Handles
// are made afresh by every device list query and keep no user state: what the user marks on a
// device lives in the device, so it survives the handles. Every operation but getName has a
// body that suits a kind it does not apply to.
#include <memory>
#include <string>
#include <vector>

#include "model/DeviceSegment.h"

namespace gm {

class DataCache;
class KpoiDevice;
class RemoteDevice;
class SlaveDevice;
class Zo2Device;
class ZoFactorySettings;

class DeviceHandle {
public:
    // The status line of a device that gives no usable answer.
    static constexpr const char* notRespondingText = "Not responding";
    // Status codes; any other value is the upload progress in percent. A radio slave that stops
    // answering mid-upload reports statusMessage while getProgress keeps its percentage.
    static constexpr int statusReady = 200;
    static constexpr int statusWaiting = 203;
    static constexpr int statusNotAvailable = 204;
    static constexpr int statusMessage = 206;

    virtual ~DeviceHandle() = default;

    virtual std::string getName() = 0;
    virtual std::string getFirmwareText() { return "NONE"; }
    virtual bool isFirmwareOutdated() { return false; }
    virtual std::string getTypeText() { return "NONE"; }
    virtual int getProgress() { return -1; }
    virtual void selectAndIdentify() {}
    virtual void select() {}
    virtual void deselect() {}
    virtual bool isSelected() { return false; }
    virtual bool isBusy() { return false; }
    virtual bool takeChanged() { return false; }
    virtual bool takeStatusChanged() { return false; }
    virtual DeviceSegment getDeviceSegment();
    virtual int getModelCode() { return -1; }
    virtual void setWaiting() {}
    virtual bool isWaiting() { return false; }
    virtual bool isUploading() { return false; }
    virtual void upload(int bank, std::string showName, std::shared_ptr<DataCache> data);
    virtual void startRadioUpload(int bank, std::shared_ptr<DataCache> data);
    virtual void cancelWaiting() {}
    virtual bool canUpload() { return true; }
    virtual std::string getBankName(int bank);
    virtual std::vector<std::string> getBankNames() { return {}; }
    virtual int getStatusCode() { return statusReady; }
    virtual void rename(std::string newName);
    virtual void formatMemory() {}
    // In the device's own unit; negative until it was read.
    virtual int getMemorySize() { return -1; }
    virtual std::vector<int> getBankUsage() { return {}; }
    virtual int getUploadBank() { return 0; }
    virtual std::string takeMessage() { return {}; }
    virtual bool hasNotice() { return false; }
    virtual void clearNotice() {}
    virtual bool isKpoiHandle() { return false; }
    virtual bool isZo2Handle() { return false; }
    virtual bool isSlaveHandle() { return false; }
    virtual bool isMasterHandle() { return false; }
    virtual void setActive(bool active);
    virtual bool isActive() { return false; }
    virtual bool isOpenedInDialog() { return false; }
    virtual void setOpenedInDialog() {}
    virtual float getBatteryLevel() { return -1.0f; }
    virtual int getSignalBars() { return 0; }
    // "N/A" until the memory size is known, else the used share of it in whole percent.
    virtual std::string getMemoryUsageText();
    virtual std::string getLedCountText() { return "N/A"; }
    virtual std::string getTemperatureText() { return {}; }
    virtual std::string getProductIdText() { return {}; }
    virtual std::string getUserString() { return {}; }
    virtual std::shared_ptr<ZoFactorySettings> getFactorySettings();
    virtual std::string getStatusLine() { return {}; }
    virtual void identify() {}
    virtual void switchOff() {}
    virtual void removeFromGroup() {}
    virtual std::shared_ptr<KpoiDevice> getKpoiDevice();
    virtual std::shared_ptr<Zo2Device> getZo2Device();
    virtual std::shared_ptr<SlaveDevice> getSlaveDevice();
    virtual std::shared_ptr<RemoteDevice> getRemoteDevice();
    virtual void pauseRemote() {}
    virtual void resumeRemote() {}

    // Set by a slave's handle once the remote's radio uploader took its upload over.
    bool mUploadHandedOver = false;
    // The service list draws a line under this entry.
    bool mSeparatorBelow = false;
};

using DeviceHandleRef = std::shared_ptr<DeviceHandle>;

// The bank usage during an upload: the upload bank fills up with the progress.
std::vector<int> bankUsageDuringUpload(std::vector<int> usage, bool uploading, int uploadBank, int progress,
                                       int uploadSize);

} // namespace gm
