#pragma once
// The one registry of the devices connected over serial ports. A monitor thread lists the
// ports ten times a second and scans when the set changes, when asked, or when a period has
// passed; a scan drops the devices whose port is gone, recognises the new ports, hands ports
// to running firmware updates and initialises the devices.
//
// mMutex guards mDevices. Every reader, the monitor thread included, copies under the lock and
// calls the devices after releasing it; only the per-frame update holds the lock while it calls
// the devices. A device leaving the list is released outside the lock, since a remote joins its
// serial thread in its destructor.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "comm/DeviceHandle.h"
#include "comm/SerialDevice.h"
#include "model/PlaybackDevices.h"

namespace gm {

class FirmwareConfig;
class KpoiDevice;
class RemoteDevice;
class Zo2Device;

class DeviceList : public PlaybackDevices {
public:
    // Seconds on a steady clock.
    using Clock = std::function<double()>;

    // Scan periods, in seconds of the clock.
    static constexpr double dialogScanPeriod = 2.0;
    static constexpr double idleScanPeriod = 60.0;
    // A port that answers nothing known is tried again after 0.1 s, then after twice the
    // delay each time, this often; then at each periodic scan while it is listed.
    static constexpr int maxRecognitionTries = 6;
    static constexpr double firstRetryDelay = 0.1;
    // The answer to "v" is one short line; a port still sending past these is flooding.
    static constexpr size_t recognitionAnswerLimit = 4 * 1024;
    static constexpr std::chrono::milliseconds recognitionReadLimit{500};
    // An identity line that has begun is read to its end, each part within this wait: half of
    // it would make a device that never learns its model.
    static constexpr std::chrono::milliseconds recognitionLineRest{250};

    // Makes the one firmware library in the application's folders (before any device exists,
    // since every device compares its firmware with it) and starts the monitor thread.
    DeviceList();
    explicit DeviceList(Clock clock);
    ~DeviceList() override;
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    // Ends the monitor thread and releases the devices; the destructor does it when not done
    // before. The application calls it at quit, while other owners may still hold the list.
    void stop();

    const std::shared_ptr<FirmwareConfig>& getFirmwareConfig() const { return mFirmwareConfig; }

    // Devices put in or taken out by hand, beside the scan (which only erases devices whose
    // port it no longer lists). Does nothing for a device that is not listed.
    void addDevice(SerialDeviceRef device);
    void removeDevice(const SerialDeviceRef& device);
    // A copy, so that the caller can use the devices without holding the lock.
    std::vector<SerialDeviceRef> getDevices() const;
    std::vector<std::shared_ptr<RemoteDevice>> getRemotes() const;
    std::vector<std::shared_ptr<KpoiDevice>> getKpoiDevices() const;
    std::vector<std::shared_ptr<Zo2Device>> getZo2Devices() const;
    size_t getDeviceCount() const;

    // Handles, made afresh on every call. The upload order: Kpoi devices, ZO2 devices, then every
    // remote's upload slaves.
    std::vector<DeviceHandleRef> getHandles() const;
    std::vector<DeviceHandleRef> getSelectedHandles() const;
    // Selected, and neither waiting nor uploading.
    std::vector<DeviceHandleRef> getUploadTargets() const;
    DeviceHandleRef getActiveHandle() const;
    // The service list: ZO2 and Kpoi devices, then each remote with its slaves and pairing
    // entries, as the filters allow, with separators between the groups.
    std::vector<DeviceHandleRef> getServiceHandles() const;
    DeviceHandleRef getDialogHandle() const;
    // Change whenever a listed device or slave comes or goes, so that the dialogs rebuild their
    // rows; 0 with no device.
    int getUploadListHash() const;
    int getServiceListHash() const;

    bool isAnyRemoteUploading() const;
    bool isAnyFirmwareOutdated() const;
    bool isAnyRemoteFiltered() const;
    // Clears the USB filter and every remote's filter.
    void clearRemoteFilter();
    void setUsbFilter();
    bool isUsbFilter() const { return mUsbFilter.load(); }
    // No device or slave stays marked as the service dialog's selection.
    void clearOpenedInDialog();
    std::vector<std::shared_ptr<KpoiDevice>> getSelectedKpoiDevices() const;
    std::vector<std::shared_ptr<Zo2Device>> getSelectedZo2Devices() const;
    // Bank 0-3, on the selected Kpoi devices, then the selected ZO2 devices.
    void eraseBankOnAllDevices(int bank);
    // Initialised, responding and reporting exactly "idle" or "prog".
    std::shared_ptr<RemoteDevice> getReadyRemote() const;
    std::shared_ptr<RemoteDevice> getClassicRemote() const;
    std::shared_ptr<RemoteDevice> getRemotePro() const;
    // The Kpoi device marked as the firmware target; the first one is marked when none is.
    std::shared_ptr<KpoiDevice> getKpoiDevice();

    // The per-frame update: every device's update, in list order, under the lock.
    void updateDevices();

    // Each walks a copy taken under the lock: a device's call never runs with the lock held,
    // and a device erased meanwhile stays alive until its call has returned.
    void playShowOnDevices() override;
    void stopShowOnDevices() override;

    // A device dialog opened or closed: scans run every 2 s while one is open.
    void setOpenedDialog();
    void setClosedDialog();
    int getOpenDialogCount() const { return mOpenDialogs.load(); }

    static bool matchVidPid(const std::string& vendorId, const std::string& productId, const std::string& hardwareId);
    static bool isKpoiOrZo2Port(const std::string& hardwareId);
    static bool isClassicRemotePort(const std::string& hardwareId);
    static bool isRemoteProPort(const std::string& hardwareId);
    static bool isRemotePort(const std::string& hardwareId);
    // The kernel's name of a USB modem ("/dev/ttyACM" and a number): probed with "v" although
    // its ids match no row.
    static bool isUsbModemPortName(const std::string& portName);

    // The device a recognition answer makes: 0 Kpoi, 1 ZO2, 2 a remote's boot port, 3 new
    // remote, 4 remote Pro, 5 classic remote, -1 none.
    enum Recognition { RECOGNIZED_NONE = -1, RECOGNIZED_KPOI, RECOGNIZED_ZO2, RECOGNIZED_BOOT_REMOTE,
                       RECOGNIZED_NEW_REMOTE, RECOGNIZED_REMOTE_PRO, RECOGNIZED_CLASSIC_REMOTE };
    static Recognition classifyAnswer(const std::string& answer, bool remoteWaitingForBoot);

    bool reconnectRemotePro(const std::string& portName);
    std::shared_ptr<KpoiDevice> getKpoiWaitingForBootloader() const;
    std::shared_ptr<RemoteDevice> getRemoteWaitingForBoot() const;

    // What the monitor thread has done, for whoever watches it.
    int getScanCount() const { return mScanCount.load(); }
    // Listed ports that another program held at the last scan (a second instance of this one):
    // with no device, the reason none is connected.
    int getHeldPortCount() const { return mHeldPorts.load(); }
    // Their names, in the order they are listed.
    std::vector<std::string> getHeldPorts() const;
    std::string getLastReport() const;
    // Called on the monitor thread right after a removed device was released, outside the lock.
    std::function<void(const std::string& portName)> onDeviceReleased;

    // Public by design: the device indicator reads the count under the lock.
    std::vector<SerialDeviceRef> mDevices;
    mutable std::mutex mMutex;

private:
    struct Retry {
        int tries = 0;
        double dueTime = 0;
        // "v" questions written to the port whose reply end has not come yet: a device answering
        // late still owes them when it is built.
        size_t unanswered = 0;
    };

    void monitorLoop();
    void checkDevices();
    // Opens the port and builds the device from its answer; empty when none results.
    SerialDeviceRef recognizeDevice(const std::string& portName);
    // Recognition of a port that is probed with "v", under the back-off for unknown answers.
    void probePort(const std::string& portName);
    bool retryDue(double now) const;
    // A device's port failed or hung up since the last turn: a scan removes the device.
    bool portNewlyGone();
    void subscribeActions();
    // Gives a device entering the list its number, under the lock.
    void numberDevice(const SerialDevice* device);
    uint64_t deviceNumber(const SerialDevice* device) const;
    template <class T>
    std::vector<std::shared_ptr<T>> devicesOfType(int type) const;

    Clock mClock;
    std::shared_ptr<FirmwareConfig> mFirmwareConfig;
    std::atomic<bool> mUsbFilter{false};
    size_t mLastPortCount = 0;
    std::shared_ptr<std::thread> mMonitorThread;
    std::atomic<bool> mRunning{false};
    double mLastCheckTime = 0;
    std::atomic<int> mOpenDialogs{0};
    std::atomic<bool> mRescanRequested{false};
    std::ostringstream mReport;
    // Ports that answered nothing known, until they are unplugged; monitor thread only.
    std::map<std::string, Retry> mRetries;
    // Ports whose device sent without end, left alone until they are unplugged; monitor
    // thread only.
    std::set<std::string> mFlooders;
    // The scan running now came from the period; monitor thread only.
    bool mPeriodicScan = false;
    // Gone ports that already asked for a scan; monitor thread only.
    std::set<const AbstractSerial*> mGonePortsSeen;
    // The port the monitor thread is recognising, shut by stop().
    std::mutex mProbingMutex;
    std::shared_ptr<AbstractSerial> mProbing;
    std::atomic<int> mScanCount{0};
    std::atomic<int> mHeldPorts{0};
    // Guarded by mReportMutex.
    std::vector<std::string> mHeldPortNames;
    // A number for every listed device, never given twice; the list hashes are built from them.
    std::map<const SerialDevice*, uint64_t> mDeviceNumbers;
    uint64_t mNextDeviceNumber = 1;
    // Cleared by the destructor; the action subscriptions outlive the list.
    std::shared_ptr<std::atomic<bool>> mAlive = std::make_shared<std::atomic<bool>>(true);
    mutable std::mutex mReportMutex;
    std::string mLastReport;
};

} // namespace gm
