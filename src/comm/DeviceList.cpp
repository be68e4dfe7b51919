/*
 * Finds the devices on the serial ports from a background thread and keeps the shared list the
 * rest of the application queries. The monitor thread polls the port listing; when a scan is due,
 * checkDevices drops devices whose port went away and sorts new ports by USB id or by their answer
 * to "v". Queries work on a copy of the list taken under mMutex and wrap devices in fresh handles.
 * The scan's own records (retries, flooding ports, the report stream) are used without a lock, so
 * checkDevices must not run on two threads at once. stop() ends the thread before the list is
 * emptied.
 */
#include "comm/DeviceList.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <set>
#include <utility>

#include "comm/DeviceHandleKinds.h"
#include "comm/FirmwareConfig.h"
#include "comm/KpoiDevice.h"
#include "comm/RemoteDevice.h"
#include "comm/RemoteUploader.h"
#include "comm/RemoteUpdater.h"
#include "comm/SlaveList.h"
#include "comm/ZoFirmware.h"
#include "comm/Zo2Device.h"
#include "core/Actions.h"
#include "core/Globals.h"
#include "platform/Log.h"
#include "platform/SerialPort.h"

namespace gm {

namespace {

// The start point is captured once when the clock is made, so the seconds count up from about 0
// and are not disturbed when the system's time of day is changed.
DeviceList::Clock steadySeconds()
{
    const auto start = std::chrono::steady_clock::now();
    return [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
}

// compare() cuts the range to the length of the text, so a text shorter than the head compares
// unequal instead of throwing.
bool startsWith(const std::string& text, const std::string& head)
{
    return text.compare(0, head.size(), head) == 0;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

DeviceList::DeviceList() : DeviceList(steadySeconds()) {}

// The clock can be passed in: scan periods and retry delays are measured in its seconds, while the
// sleeps in this class use real time.
DeviceList::DeviceList(Clock clock)
    : mClock(std::move(clock)),
      mFirmwareConfig(std::make_shared<FirmwareConfig>(FirmwareConfig::Folders::ofApplication()))
{
    mOpenDialogs = 0;
    mRescanRequested = false;
    mRunning = true;
    // mRunning has to be true before the thread starts, or monitorLoop would leave its loop at
    // once. Devices may already be joining the list before the constructor returns.
    mMonitorThread = std::make_shared<std::thread>([this] { monitorLoop(); });
    subscribeActions();
}

DeviceList::~DeviceList()
{
    stop();
}

// May be called again, as the destructor does after an explicit stop: join is guarded by
// joinable() and the list is then already empty. It must not be called on the monitor thread,
// which would have to join itself.
void DeviceList::stop()
{
    mRunning = false;
    // Every port is shut, so that whatever works on one (the monitor thread's recognition or
    // boot-loader wait, a device's upload or firmware update) gives up at once instead of at
    // the end of its wait; an update reports its failure as it does for an unplugged device.
    {
        // Pairs with the block in recognizeDevice that stores mProbing and then tests mRunning
        // under this mutex. Either the port is seen here and shut, or the recognition sees
        // mRunning false and shuts it itself; there is no gap in which a port stays open.
        std::lock_guard<std::mutex> lock(mProbingMutex);
        if (mProbing)
            mProbing->shutDown();
    }
    const std::vector<SerialDeviceRef> running = getDevices();
    for (const SerialDeviceRef& device : running)
        if (std::shared_ptr<AbstractSerial> serial = std::atomic_load(&device->mPort))
            serial->shutDown();
    for (const auto& kpoi : getKpoiDevices())
        kpoi->shutDownFirmwareUpdate();
    // Joined before the list is swapped out below, so that no scan can put a device into a list
    // already emptied.
    if (mMonitorThread && mMonitorThread->joinable())
        mMonitorThread->join();
    // The workers end within moments of their port going; waited for a little, so that their
    // last report is made before the application goes on tearing down.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    // Remotes are left out of the wait: their serial thread is joined by their destructor, so
    // their busy flag need not use up the 500 ms.
    auto anyBusy = [&running] {
        return std::any_of(running.begin(), running.end(), [](const SerialDeviceRef& device) {
            std::shared_ptr<AbstractSerial> serial = std::atomic_load(&device->mPort);
            return serial && serial->mBusy.load() && device->mType != SerialDevice::TYPE_REMOTE;
        });
    };
    while (anyBusy() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    *mAlive = false;
    // Released outside the lock: a remote joins its serial thread in its destructor.
    std::vector<SerialDeviceRef> devices;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        devices.swap(mDevices);
        mDeviceNumbers.clear();
    }
}

// The caller holds mMutex. Numbers go up and are not reused, so a new device allocated at the
// address of a deleted one still gets a different number, and the list hashes change. The value 0
// must stay free, as deviceNumber returns it for an unlisted device.
void DeviceList::numberDevice(const SerialDevice* device)
{
    mDeviceNumbers[device] = mNextDeviceNumber++;
}

// Takes mMutex itself, so it must not be called with that lock held. A device taken from an older
// copy of the list may have been removed since, and then gives 0.
uint64_t DeviceList::deviceNumber(const SerialDevice* device) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto it = mDeviceNumbers.find(device);
    return it != mDeviceNumbers.end() ? it->second : 0;
}

void DeviceList::subscribeActions()
{
    // The action lists outlive any one device list; a list that is gone answers nothing.
    std::shared_ptr<std::atomic<bool>> alive = mAlive;
    // The flag is shared and outlives this object, so a callback fired after stop() reads it first
    // and never touches the captured this. The helper gives an empty list then, and the loops in
    // the callbacks do nothing.
    auto remotes = [this, alive] {
        return alive->load() ? getRemotes() : std::vector<std::shared_ptr<RemoteDevice>>();
    };
    pingDevicesAction.registerCallback([remotes] {
        for (const auto& remote : remotes())
            remote->ping();
    });
    blackoutDevicesAction.registerCallback([remotes] {
        for (const auto& remote : remotes())
            remote->blackout();
    });
    standbyDevicesAction.registerCallback([remotes] {
        for (const auto& remote : remotes())
            remote->standby();
    });
    brightnessDevicesAction.registerCallback([remotes](int level) {
        for (const auto& remote : remotes())
            remote->setBrightness(level);
    });
    directCommandAction.registerCallback([remotes](std::string text) {
        for (const auto& remote : remotes())
            remote->sendDirectCommand(std::string(text));
    });
}

void DeviceList::addDevice(SerialDeviceRef device)
{
    std::lock_guard<std::mutex> lock(mMutex);
    numberDevice(device.get());
    mDevices.push_back(std::move(device));
}

// The reference is moved into a variable declared outside the locked block, so if it is the last
// one, the device's destructor runs after mMutex is released. A device that is not listed is
// ignored.
void DeviceList::removeDevice(const SerialDeviceRef& device)
{
    SerialDeviceRef removed;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto at = std::find(mDevices.begin(), mDevices.end(), device);
        if (at == mDevices.end())
            return;
        // Must come before the move on the next line, which leaves the list entry null and its key
        // lost.
        mDeviceNumbers.erase(at->get());
        removed = std::move(*at);
        mDevices.erase(at);
    }
}

// Returns a copy, so callers can loop and call into devices without holding mMutex, and the shared
// pointers keep a device alive even if a scan removes it meanwhile. The copy may therefore name
// devices that are no longer listed.
std::vector<SerialDeviceRef> DeviceList::getDevices() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mDevices;
}

size_t DeviceList::getDeviceCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mDevices.size();
}

// A device has to pass both tests: mType picks the kind, and the cast drops an entry whose class
// does not fit its type, so the result never holds a null pointer. The order of the device list is
// kept.
template <class T>
std::vector<std::shared_ptr<T>> DeviceList::devicesOfType(int type) const
{
    std::vector<std::shared_ptr<T>> out;
    std::lock_guard<std::mutex> lock(mMutex);
    for (const SerialDeviceRef& device : mDevices)
        if (device->mType == type)
            if (auto typed = std::dynamic_pointer_cast<T>(device))
                out.push_back(std::move(typed));
    return out;
}

std::vector<std::shared_ptr<RemoteDevice>> DeviceList::getRemotes() const
{
    return devicesOfType<RemoteDevice>(SerialDevice::TYPE_REMOTE);
}

std::vector<std::shared_ptr<KpoiDevice>> DeviceList::getKpoiDevices() const
{
    return devicesOfType<KpoiDevice>(SerialDevice::TYPE_KPOI);
}

std::vector<std::shared_ptr<Zo2Device>> DeviceList::getZo2Devices() const
{
    return devicesOfType<Zo2Device>(SerialDevice::TYPE_ZO2);
}

// Queries.

std::vector<DeviceHandleRef> DeviceList::getHandles() const
{
    // Handles are made anew on each call, so two calls give different pointers for the same
    // device. getUploadListHash walks the same devices in the same order; a kind of device added
    // here has to be folded in there too.
    std::vector<DeviceHandleRef> handles;
    for (const auto& kpoi : getKpoiDevices())
        handles.push_back(std::make_shared<KpoiHandle>(kpoi));
    for (const auto& zo2 : getZo2Devices())
        handles.push_back(std::make_shared<Zo2DeviceHandle>(zo2));
    for (const auto& remote : getRemotes())
        for (const SlaveDeviceRef& slave : remote->slaveList->getUploadSlaves(connectedDevicesOnly))
            handles.push_back(std::make_shared<SlaveHandle>(remote, slave));
    return handles;
}

std::vector<DeviceHandleRef> DeviceList::getSelectedHandles() const
{
    std::vector<DeviceHandleRef> out;
    for (const DeviceHandleRef& handle : getHandles())
        if (handle->isSelected())
            out.push_back(handle);
    return out;
}

// Selected devices already waiting or uploading are left out, so starting an upload again does not
// pick up a target whose earlier one is still pending.
std::vector<DeviceHandleRef> DeviceList::getUploadTargets() const
{
    std::vector<DeviceHandleRef> out;
    for (const DeviceHandleRef& handle : getHandles())
        if (handle->isSelected() && !handle->isWaiting() && !handle->isUploading())
            out.push_back(handle);
    return out;
}

DeviceHandleRef DeviceList::getActiveHandle() const
{
    for (const DeviceHandleRef& handle : getHandles())
        if (handle->isActive())
            return handle;
    return nullptr;
}

// Two filters shape the list. With neither set, everything is listed, with separators between
// groups. The USB filter alone shows only Kpoi and Zo2 devices, a remote's filter alone only the
// filtered remotes, and both together show the USB devices and the filtered remotes.
std::vector<DeviceHandleRef> DeviceList::getServiceHandles() const
{
    const auto remotes = getRemotes();
    const auto kpois = getKpoiDevices();
    const auto zo2s = getZo2Devices();
    const bool anyFiltered = std::any_of(remotes.begin(), remotes.end(), [](const auto& r) { return r->serviceFilter; });
    const bool usbFilter = mUsbFilter.load();
    const bool unfiltered = !usbFilter && !anyFiltered;
    std::vector<DeviceHandleRef> handles;
    if (usbFilter || !anyFiltered) {
        for (size_t k = 0; k < zo2s.size(); ++k) {
            handles.push_back(std::make_shared<Zo2DeviceHandle>(zo2s[k]));
            // The line goes under the last USB device, and only if a remote follows. Zo2 devices
            // come first, so the last of them carries it only when there is no Kpoi after it.
            if (unfiltered && k + 1 == zo2s.size() && !remotes.empty() && kpois.empty())
                handles.back()->mSeparatorBelow = true;
        }
        for (size_t k = 0; k < kpois.size(); ++k) {
            handles.push_back(std::make_shared<KpoiHandle>(kpois[k]));
            if (unfiltered && k + 1 == kpois.size() && !remotes.empty())
                handles.back()->mSeparatorBelow = true;
        }
    }
    // m counts all remotes, shown or not, so a remote keeps its number under a filter: with two
    // remotes and only the second filtered, its master row is still number 2.
    for (size_t m = 1; m <= remotes.size(); ++m) {
        const auto& remote = remotes[m - 1];
        if (!remote->serviceFilter && !unfiltered)
            continue;
        handles.push_back(std::make_shared<MasterHandle>(remote, int(m)));
        for (const SlaveDeviceRef& slave : remote->slaveList->getSlaves(connectedDevicesOnly))
            handles.push_back(std::make_shared<SlaveHandle>(remote, slave));
        const std::vector<std::string> paired = remote->getPairedUids();
        // Paired devices are numbered from 1 within their own remote; the uid serves only for the
        // count here.
        for (size_t j = 1; j <= paired.size(); ++j)
            handles.push_back(std::make_shared<PairingHandle>("Device " + std::to_string(j)));
        // back() exists because the master handle was just pushed. It is the remote's last row,
        // whether that is a paired device, a slave or the master itself.
        if (unfiltered && m < remotes.size())
            handles.back()->mSeparatorBelow = true;
    }
    return handles;
}

DeviceHandleRef DeviceList::getDialogHandle() const
{
    for (const DeviceHandleRef& handle : getServiceHandles())
        if (handle->isOpenedInDialog())
            return handle;
    return nullptr;
}

namespace {

// Folds one listed thing into a list hash; the result is never 0 once anything is folded in.
void fold(uint64_t& hash, uint64_t value)
{
    // The old hash is mixed into the new value by shifts, so the order of folding counts: the same
    // devices listed in another order generally give another hash.
    hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
}

// Returns 0 for an empty list only. The two halves are XORed and the top bit is cleared, which
// gives a non-negative int; if that comes to 0 it becomes 1. For example 0x0000000100000001 has
// equal halves, which cancel to 0, so the result is 1.
int finish(uint64_t hash, bool any)
{
    if (!any)
        return 0;
    const int value = int(uint32_t(hash ^ (hash >> 32)) & 0x7FFFFFFF);
    return value == 0 ? 1 : value;
}

} // namespace

// A remote counts only through its slaves: one without upload slaves adds nothing, and if there
// are no USB devices either the hash is 0. The remote's number is folded in with each slave, so a
// slave that moves to another remote changes the hash.
int DeviceList::getUploadListHash() const
{
    uint64_t hash = 0;
    bool any = false;
    for (const auto& kpoi : getKpoiDevices()) {
        fold(hash, deviceNumber(kpoi.get()));
        any = true;
    }
    for (const auto& zo2 : getZo2Devices()) {
        fold(hash, deviceNumber(zo2.get()));
        any = true;
    }
    for (const auto& remote : getRemotes())
        for (const SlaveDeviceRef& slave : remote->slaveList->getUploadSlaves(connectedDevicesOnly)) {
            fold(hash, deviceNumber(remote.get()));
            fold(hash, std::hash<std::string>()(slave->getUid()));
            any = true;
        }
    return finish(hash, any);
}

int DeviceList::getServiceListHash() const
{
    uint64_t hash = 0;
    bool any = false;
    // Works on a copy of the list, so a device removed since then has the number 0 and is skipped.
    // The filters are not folded in: setting one changes what getServiceHandles returns but not
    // this value.
    for (const SerialDeviceRef& device : getDevices()) {
        const uint64_t number = deviceNumber(device.get());
        if (number == 0)
            continue;
        fold(hash, number);
        any = true;
        if (device->mType != SerialDevice::TYPE_REMOTE)
            continue;
        // The static cast relies on TYPE_REMOTE being carried by RemoteDevice objects alone; a
        // device of another class with that type would be read as the wrong object.
        auto remote = std::static_pointer_cast<RemoteDevice>(device);
        // The prefixes "s" and "p" keep the two lists apart: a uid that goes from paired to
        // connected changes the hash although the uid stays the same.
        for (const SlaveDeviceRef& slave : remote->slaveList->getSlaves(connectedDevicesOnly))
            fold(hash, std::hash<std::string>()("s" + slave->getUid()));
        for (const std::string& uid : remote->getPairedUids())
            fold(hash, std::hash<std::string>()("p" + uid));
    }
    return finish(hash, any);
}

bool DeviceList::isAnyRemoteUploading() const
{
    for (const auto& remote : getRemotes())
        if (remote->remoteUploader->uploading)
            return true;
    return false;
}

bool DeviceList::isAnyFirmwareOutdated() const
{
    for (const SerialDeviceRef& device : getDevices())
        if (device->isFirmwareOutdated())
            return true;
    // Passes false instead of connectedDevicesOnly, so the answer does not depend on that setting,
    // unlike the lists shown to the user.
    for (const auto& remote : getRemotes())
        for (const SlaveDeviceRef& slave : remote->slaveList->getSlaves(false))
            if (slave->needsFirmwareUpdate())
                return true;
    return false;
}

bool DeviceList::isAnyRemoteFiltered() const
{
    for (const auto& remote : getRemotes())
        if (remote->serviceFilter)
            return true;
    return false;
}

void DeviceList::clearRemoteFilter()
{
    for (const auto& remote : getRemotes())
        remote->serviceFilter = false;
    mUsbFilter = false;
}

void DeviceList::setUsbFilter()
{
    mUsbFilter = true;
}

void DeviceList::clearOpenedInDialog()
{
    for (const SerialDeviceRef& device : getDevices())
        device->mOpenedInDialog = false;
    for (const auto& remote : getRemotes())
        for (const SlaveDeviceRef& slave : remote->slaveList->getSlaves(false)) {
            // The lock is held for one slave at a time, and mMutex was released when getRemotes
            // returned, so the two locks are never held together here.
            std::lock_guard<std::recursive_mutex> lock(slave->mZoFirmware->infoMutex);
            slave->mOpenedInDialog = false;
        }
}

std::vector<std::shared_ptr<KpoiDevice>> DeviceList::getSelectedKpoiDevices() const
{
    std::vector<std::shared_ptr<KpoiDevice>> out;
    for (const auto& kpoi : getKpoiDevices())
        if (kpoi->selected.load())
            out.push_back(kpoi);
    return out;
}

std::vector<std::shared_ptr<Zo2Device>> DeviceList::getSelectedZo2Devices() const
{
    std::vector<std::shared_ptr<Zo2Device>> out;
    for (const auto& zo2 : getZo2Devices())
        if (zo2->selected.load())
            out.push_back(zo2);
    return out;
}

// Kpoi and Zo2 devices are erased only when selected and are handed a negative bank as it is.
// Remotes take part whether selected or not.
void DeviceList::eraseBankOnAllDevices(int bank)
{
    for (const auto& kpoi : getSelectedKpoiDevices())
        kpoi->eraseBank(bank);
    for (const auto& zo2 : getSelectedZo2Devices())
        zo2->eraseBank(bank);
    // The remotes take an unsigned bank, and -1 would turn into 4294967295 there, so a negative
    // bank stops before them.
    if (bank < 0)
        return;
    for (const auto& remote : getRemotes())
        remote->remoteUploader->eraseBank(unsigned(bank));
}

// Gives the first remote in list order that is initialised, responding and in the state "idle" or
// "prog"; null when all are busy, silent or absent.
std::shared_ptr<RemoteDevice> DeviceList::getReadyRemote() const
{
    for (const auto& remote : getRemotes()) {
        if (!remote->initialized.load() || remote->notResponding.load())
            continue;
        const std::string status = remote->getRemoteStatus();
        if (status == "idle" || status == "prog")
            return remote;
    }
    return nullptr;
}

// A remote in boot mode is accepted even when it is not initialised or does not respond, so that
// it can still be found while it is being updated.
std::shared_ptr<RemoteDevice> DeviceList::getClassicRemote() const
{
    for (const auto& remote : getRemotes()) {
        const int kind = remote->zoFirmware->kind.load();
        if (kind != RemoteDevice::KIND_CLASSIC && kind != RemoteDevice::KIND_NEW)
            continue;
        if ((remote->initialized.load() && !remote->notResponding.load()) || remote->remoteUpdater->bootMode.load())
            return remote;
    }
    return nullptr;
}

std::shared_ptr<RemoteDevice> DeviceList::getRemotePro() const
{
    for (const auto& remote : getRemotes())
        if (remote->zoFirmware->kind.load() == RemoteDevice::KIND_PRO)
            return remote;
    return nullptr;
}

// This query can change the selection: when Kpoi devices exist but none is selected, the first one
// is selected and returned, so a later getSelectedKpoiDevices includes it.
std::shared_ptr<KpoiDevice> DeviceList::getKpoiDevice()
{
    const auto kpois = getKpoiDevices();
    for (const auto& kpoi : kpois)
        if (kpoi->selected.load())
            return kpoi;
    if (kpois.empty())
        return nullptr;
    kpois.front()->selected = true;
    return kpois.front();
}

// Unlike the other loops here, this one holds mMutex through the device calls. A device's update()
// must therefore not call a method of this list that takes the lock, such as getDevices(), or it
// would deadlock, and it should be short because scans wait for it.
void DeviceList::updateDevices()
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const SerialDeviceRef& device : mDevices)
        device->update();
}

void DeviceList::playShowOnDevices()
{
    for (const SerialDeviceRef& device : getDevices())
        device->playShow();
}

void DeviceList::stopShowOnDevices()
{
    for (const SerialDeviceRef& device : getDevices())
        device->stopShow();
}

// Open dialogs are counted, not flagged, so the faster scan period lasts until the last one
// closes. The rescan request makes the monitor thread scan on its next pass instead of waiting for
// the period.
void DeviceList::setOpenedDialog()
{
    LW_LOG_I("opened dialog = turn on update");
    mRescanRequested = true;
    ++mOpenDialogs;
}

void DeviceList::setClosedDialog()
{
    LW_LOG_I("set closed dialog = turn off update");
    // The exchange succeeds only if the count is still the one tested, so it cannot fall below 0.
    // With one dialog open and two closes at once, one takes 1 to 0, and the other reloads 0 and
    // leaves. A failed exchange refreshes open by itself.
    int open = mOpenDialogs.load();
    while (open > 0 && !mOpenDialogs.compare_exchange_weak(open, open - 1)) {
    }
    // Drops a rescan that was asked for but has not begun, even if other dialogs are still open;
    // their shorter period still applies.
    mRescanRequested = false;
}

// USB ids.

bool DeviceList::matchVidPid(const std::string& vendorId, const std::string& productId, const std::string& hardwareId)
{
    // Only the hardware id is put in upper case, so the vendor and product ids must be passed in
    // upper case: "usb vid:pid=04d8:00df" matches "04D8" and "00DF" but would not match "04d8".
    // The cast to unsigned char is needed because toupper is undefined for negative values.
    std::string upper = hardwareId;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return contains(upper, "USB VID:PID=" + vendorId + ":" + productId);
}

bool DeviceList::isKpoiOrZo2Port(const std::string& hardwareId)
{
    return matchVidPid("1669", "1026", hardwareId) || matchVidPid("1669", "FFFF", hardwareId);
}

bool DeviceList::isClassicRemotePort(const std::string& hardwareId)
{
    return matchVidPid("04D8", "00DF", hardwareId);
}

bool DeviceList::isRemoteProPort(const std::string& hardwareId)
{
    return matchVidPid("04B4", "0102", hardwareId) || matchVidPid("1A86", "7523", hardwareId);
}

bool DeviceList::isRemotePort(const std::string& hardwareId)
{
    return isClassicRemotePort(hardwareId) || isRemoteProPort(hardwareId);
}

// At least one digit and nothing but digits must follow the head: "/dev/ttyACM0" passes, while
// "/dev/ttyACM" and "/dev/ttyACM0a" do not.
bool DeviceList::isUsbModemPortName(const std::string& portName)
{
    const std::string head = "/dev/ttyACM";
    if (!startsWith(portName, head) || portName.size() == head.size())
        return false;
    return std::all_of(portName.begin() + long(head.size()), portName.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The order of the tests decides. "GMCTRL" means a booting remote while one is waited for and a
// new remote otherwise, so the boot test comes first. "E1" and "ERROR " are the loosest marks and
// come last, or they would claim longer answers that merely contain them. The length test refuses
// a cut "KPOI" with fewer than two characters after it.
DeviceList::Recognition DeviceList::classifyAnswer(const std::string& answer, bool remoteWaitingForBoot)
{
    if (answer.size() >= 6 && startsWith(answer, "HW:ZO2"))
        return RECOGNIZED_ZO2;
    if (answer.size() >= 6 && startsWith(answer, "KPOI"))
        return RECOGNIZED_KPOI;
    if (remoteWaitingForBoot && contains(answer, "GMCTRL"))
        return RECOGNIZED_BOOT_REMOTE;
    if (contains(answer, "HW:VUZ-") || contains(answer, "GMCTRL"))
        return RECOGNIZED_NEW_REMOTE;
    if (contains(answer, "HW:brdl-"))
        return RECOGNIZED_REMOTE_PRO;
    if (contains(answer, "HW:GMM-") || contains(answer, "E1") || contains(answer, "ERROR "))
        return RECOGNIZED_CLASSIC_REMOTE;
    return RECOGNIZED_NONE;
}

// Offers the port to each remote until one takes it. checkDevices asks this before anything else,
// so a returning remote goes on with its existing object and no second device is built for it.
bool DeviceList::reconnectRemotePro(const std::string& portName)
{
    for (const auto& remote : getRemotes())
        if (remote->reconnectPort(portName))
            return true;
    return false;
}

std::shared_ptr<KpoiDevice> DeviceList::getKpoiWaitingForBootloader() const
{
    for (const auto& kpoi : getKpoiDevices())
        if (kpoi->isUpdatingFirmware())
            return kpoi;
    return nullptr;
}

std::shared_ptr<RemoteDevice> DeviceList::getRemoteWaitingForBoot() const
{
    for (const auto& remote : getRemotes())
        if (remote->isUpdatingFirmware())
            return remote;
    return nullptr;
}

std::vector<std::string> DeviceList::getHeldPorts() const
{
    std::lock_guard<std::mutex> lock(mReportMutex);
    return mHeldPortNames;
}

std::string DeviceList::getLastReport() const
{
    std::lock_guard<std::mutex> lock(mReportMutex);
    return mLastReport;
}

// The monitor thread.

bool DeviceList::retryDue(double now) const
{
    // Ports that have used up their quick tries are left out. Their due time has long passed, and
    // counting them would make a scan due on each pass of the monitor loop.
    for (const auto& entry : mRetries)
        if (entry.second.tries < maxRecognitionTries && now >= entry.second.dueTime)
            return true;
    return false;
}

void DeviceList::monitorLoop()
{
    while (mRunning) {
        // Starts from the last known count, so a failed listing does not look like a change and
        // sets off no scan.
        size_t portCount = mLastPortCount;
        try {
            portCount = platform::listSerialPorts().size();
        } catch (const std::exception& e) {
            LW_LOG_E(platform::failureText("Serial ports cannot be listed", e));
        }
        // Sleeping after the listing gives a port that has just appeared at least 100 ms before it
        // is opened. The flag is tested again because stop() may have come during the sleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!mRunning)
            break;
        const double now = mClock();
        const double period = mOpenDialogs.load() != 0 ? dialogScanPeriod : idleScanPeriod;
        // A port another program holds (a second instance of this one) is tried again as often
        // as with a dialog open: the devices come once that program lets them go.
        const bool periodic =
            now - mLastCheckTime > (mHeldPorts.load() > 0 ? std::min(period, dialogScanPeriod) : period);
        // The count alone misses one device swapped for another between two passes; portNewlyGone
        // catches that through the port that hung up. It stands last because it updates
        // mGonePortsSeen, so it runs only when nothing else makes a scan due.
        const bool due = periodic || portCount != mLastPortCount || mRescanRequested.load() || retryDue(now) ||
                         portNewlyGone();
        if (!due)
            continue;
        // Cleared before the scan and not after it, so that a request made while the scan runs
        // leads to another scan.
        mRescanRequested.exchange(false);
        // Also the time base of the whole scan: retry delays are counted from this value and
        // compared with it.
        mLastCheckTime = now;
        mPeriodicScan = periodic;
        try {
            checkDevices();
        } catch (const std::exception& e) {
            LW_LOG_E(platform::failureText("Device scan failed", e));
        }
        // Counts attempts: a scan that ended in an exception is included.
        ++mScanCount;
    }
}

// Reports a hung-up port once. A device kept during a firmware update holds its dead port for a
// while, and without the remembered set it would start a scan on each pass. The set is replaced
// each time, so ports no longer gone drop out of it.
bool DeviceList::portNewlyGone()
{
    bool found = false;
    std::set<const AbstractSerial*> gone;
    for (const SerialDeviceRef& device : getDevices()) {
        std::shared_ptr<AbstractSerial> serial = std::atomic_load(&device->mPort);
        if (!serial || !serial->isGone())
            continue;
        gone.insert(serial.get());
        found = found || mGonePortsSeen.count(serial.get()) == 0;
    }
    mGonePortsSeen.swap(gone);
    return found;
}

void DeviceList::checkDevices()
{
    std::vector<platform::SerialPortInfo> ports = platform::listSerialPorts();
    // Kept so that the report is logged only when the number of ports changed; periodic scans
    // would otherwise fill the log. The report is stored for getLastReport in either case.
    const size_t previousCount = mLastPortCount;
    mLastPortCount = ports.size();

    mReport.str("");
    mReport.clear();
    mReport << "\n";
    mReport << "!!///////////////!! SERIAL LIST !!///////////////!!\n";
    for (const auto& port : ports)
        mReport << port.port << " " << port.hardwareId << " " << port.description << "\n";

    // Copied now because ports loses its known entries in step 2, while the search for held ports
    // at the end needs the whole listing.
    std::vector<std::string> listedNames;
    for (const auto& port : ports)
        listedNames.push_back(port.port);
    auto listed = [&ports](const std::string& name) {
        return std::any_of(ports.begin(), ports.end(), [&name](const platform::SerialPortInfo& p) { return p.port == name; });
    };
    // A port that is gone starts its recognition tries afresh when it comes back.
    for (auto it = mRetries.begin(); it != mRetries.end();)
        it = listed(it->first) ? std::next(it) : mRetries.erase(it);
    for (auto it = mFlooders.begin(); it != mFlooders.end();)
        it = listed(*it) ? std::next(it) : mFlooders.erase(it);

    mReport << "1.\t Erase disconnected device from lumaweave:\n";
    // A copy under the lock: devices may also be put in by hand from other threads.
    const std::vector<SerialDeviceRef> devices = getDevices();
    for (const SerialDeviceRef& device : devices) {
        const std::shared_ptr<AbstractSerial> serial = std::atomic_load(&device->mPort);
        // A device put in by hand without a port object is left alone.
        if (!serial)
            continue;
        const std::string name = serial->getPortName();
        // A port that hung up is a gone device whatever the listing says (a device plugged in
        // again within one listing keeps its name), and so is a device whose port was closed.
        const bool gone = name.empty() || serial->isGone();
        if (!gone && listed(name))
            continue;
        // Such a device is expected to lose its port for a time. It stays listed so that
        // getKpoiWaitingForBootloader, getRemoteWaitingForBoot or reconnectRemotePro can find it
        // when a port appears, perhaps under another name.
        if (device->isUpdatingFirmware() || device->isWaitingForPort())
            continue;
        mReport << "\t erase: " << name << "\n";
        // Remembered so that step 3 of this same scan does not connect the port again straight
        // away. An unlisted port is not added, since unplugging is what clears the mark.
        if (serial->isFlooding() && listed(name))
            mFlooders.insert(name);
        device->notifyDisconnected();
        SerialDeviceRef removed;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // Searched again under the lock, because another thread may have removed the device
            // since the copy was taken.
            auto at = std::find(mDevices.begin(), mDevices.end(), device);
            if (at != mDevices.end()) {
                mDeviceNumbers.erase(at->get());
                removed = std::move(*at);
                mDevices.erase(at);
            }
        }
        // The last reference may go here, outside the lock: a remote's destructor joins its
        // serial thread, and the frame's update must not wait for that.
        removed.reset();
        // Whatever still holds the device (a dialog's row), its port is free again.
        serial->release();
        // Called on the scanning thread with mMutex free, so the callback may query the list. The
        // name is empty for a device whose port had been closed.
        if (onDeviceReleased)
            onDeviceReleased(name);
    }

    mReport << "2.\t Erase connected device from serial list:\n";
    {
        const std::vector<SerialDeviceRef> current = getDevices();
        std::vector<platform::SerialPortInfo> remaining;
        for (auto& port : ports) {
            // A device kept while its port is gone (a firmware update) does not hold the name: the
            // port listed under it now is another, the update's boot loader perhaps.
            const bool known = std::any_of(current.begin(), current.end(), [&port](const SerialDeviceRef& d) {
                std::shared_ptr<AbstractSerial> serial = std::atomic_load(&d->mPort);
                return serial && serial->getPortName() == port.port && !serial->isGone();
            });
            if (known)
                mReport << "\t erase: " << port.port << " " << port.hardwareId << "\n";
            else
                remaining.push_back(std::move(port));
        }
        ports.swap(remaining);
    }

    mReport << "3.\t Connect new device by VID PID:\n";
    for (const auto& port : ports) {
        if (!mRunning)
            return;
        if (reconnectRemotePro(port.port)) {
            mReport << "\t device: " << port.port << " " << port.hardwareId << "reconected as remote pro\n";
            continue;
        }
        mReport << "\t device: " << port.port << " " << port.hardwareId << "\n";
        mReport << "\t\t - check VID PID\n";
        // Kpoi and Zo2 share these ids, so the port has to be asked with "v". The remotes below
        // are told apart by their ids and are connected without a question.
        if (isKpoiOrZo2Port(port.hardwareId)) {
            mReport << "\t\t - device is Kpoi or Zo2\n";
            probePort(port.port);
        } else if (isClassicRemotePort(port.hardwareId) || isRemoteProPort(port.hardwareId)) {
            const bool pro = isRemoteProPort(port.hardwareId);
            mReport << (pro ? "\t\t - device is Zo Remote Pro\n" : "\t\t - device is Zo Remote\n");
            if (mFlooders.count(port.port) != 0) {
                mReport << "\t\t - device sends without end, left alone until it is unplugged\n";
                continue;
            }
            // This path keeps no retry record: a remote's port that cannot be opened is simply
            // tried again at the next scan.
            std::shared_ptr<AbstractSerial> serial = AbstractSerial::makePort(port.port);
            if (serial)
                serial->clearInput();
            if (serial && serial->isFlooding()) {
                mFlooders.insert(port.port);
                mReport << "\t\t - device sends without end, left alone until it is unplugged\n";
            } else if (serial) {
                // Built outside the lock: its serial thread starts in the constructor.
                auto remote = std::make_shared<RemoteDevice>(serial, mFirmwareConfig,
                                                             pro ? RemoteDevice::KIND_PRO : RemoteDevice::KIND_CLASSIC);
                std::lock_guard<std::mutex> lock(mMutex);
                numberDevice(remote.get());
                mDevices.push_back(std::move(remote));
                mReport << "\t\t - device is Connected\n";
            } else {
                mReport << "\t\t - can't open port \n";
            }
        } else {
            mReport << "\t\t - wrong VID PID\n";
            if (isUsbModemPortName(port.port)) {
                mReport << "\t\t - check device by port name\n";
                probePort(port.port);
            }
        }
    }

    if (!mRunning)
        return;
    // A device whose port a worker holds (an upload, a firmware update) is initialised at a
    // later scan: the scan never waits on a device's exchange.
    auto portBusy = [](const SerialDeviceRef& device) {
        // A device without a port counts as busy, which keeps initialize() from being called on
        // it.
        std::shared_ptr<AbstractSerial> serial = std::atomic_load(&device->mPort);
        return !serial || serial->mBusy.load();
    };
    bool realtime = false;
    for (const auto& kpoi : getKpoiDevices()) {
        if (!kpoi->isInitialized() && !portBusy(kpoi))
            kpoi->initialize();
        if (kpoi->canPlayShows())
            realtime = true;
    }
    for (const auto& zo2 : getZo2Devices()) {
        if (!zo2->isInitialized() && !portBusy(zo2))
            zo2->initialize();
        realtime = true;
    }
    // initialize() is called at each scan that finds the port idle, whether or not the remote was
    // initialised before, so it has to bear being repeated.
    for (const auto& remote : getRemotes()) {
        std::shared_ptr<AbstractSerial> serial = std::atomic_load(&remote->mPort);
        if (serial && !serial->mBusy)
            remote->initialize();
        realtime = true;
    }
    // Set once from the local result, so a reader never sees a passing false while the devices are
    // being counted. A Kpoi counts only if it can play shows; a single Zo2 or remote is enough.
    showDevicesAvailable = realtime;

    std::vector<std::string> held;
    for (const std::string& name : listedNames)
        if (AbstractSerial::isHeldElsewhere(name))
            held.push_back(name);
    // Read by monitorLoop, which shortens its scan period while this is above 0.
    mHeldPorts = int(held.size());
    {
        std::lock_guard<std::mutex> lock(mReportMutex);
        mHeldPortNames = held;
    }

    mReport << "!!/////////////////!! END !!/////////////////!!\n";
    if (mLastPortCount != previousCount)
        LW_LOG_I(mReport.str());
    std::lock_guard<std::mutex> lock(mReportMutex);
    mLastReport = mReport.str();
}

void DeviceList::probePort(const std::string& portName)
{
    if (mFlooders.count(portName) != 0) {
        mReport << "\t\t - device sends without end, left alone until it is unplugged\n";
        return;
    }
    auto retry = mRetries.find(portName);
    // The time at which the scan began, the same base from which recognizeDevice sets dueTime.
    const double now = mLastCheckTime;
    // After the quick tries, a port is asked again at each periodic scan while it is listed:
    // a device slow to wake up is found without being plugged in again.
    const bool waiting = retry != mRetries.end() && (retry->second.tries >= maxRecognitionTries
                                                         ? !mPeriodicScan
                                                         : now < retry->second.dueTime);
    // Two waits apply. While quick tries remain, the port waits for its due time, whatever started
    // the scan; once they are used up, it is asked only in a periodic scan, so a rescan started by
    // another port leaves it alone.
    if (waiting) {
        mReport << "\t\t - waiting before the next try\n";
        return;
    }
    // Null does not only mean failure: a port handed to a device in the middle of its update also
    // gives null, since that device is already listed.
    SerialDeviceRef device = recognizeDevice(portName);
    if (device) {
        // Must follow the recognition, which reads the tries and the unanswered count from this
        // record.
        mRetries.erase(portName);
        std::lock_guard<std::mutex> lock(mMutex);
        numberDevice(device.get());
        mDevices.push_back(std::move(device));
        mReport << "\t\t - device is Connected\n";
        return;
    }
    mReport << "\t\t - can't open port \n";
}

SerialDeviceRef DeviceList::recognizeDevice(const std::string& portName)
{
    mReport << "\t\t - opening port " << portName << "\n";
    std::shared_ptr<AbstractSerial> port = AbstractSerial::makePort(portName);
    if (!port) {
        mReport << "\t\t - can't open port\n";
        return nullptr;
    }
    mReport << "\t\t - is open\n";
    // Shut by stop(), so that quitting does not wait for a recognition or a boot-loader wait.
    {
        std::lock_guard<std::mutex> lock(mProbingMutex);
        mProbing = port;
        if (!mRunning)
            port->shutDown();
    }
    // Clears mProbing on each way out, returns and exceptions alike, so that the list does not
    // hold on to a port after its recognition has ended.
    struct ProbeEnd {
        DeviceList& list;
        ~ProbeEnd()
        {
            std::lock_guard<std::mutex> lock(list.mProbingMutex);
            list.mProbing.reset();
        }
    } probeEnd{*this};

    // Comes before "v" is sent: a port taken by the waiting Kpoi is never asked for its identity.
    // If it is not taken, the ordinary recognition goes on with the same open port.
    if (std::shared_ptr<KpoiDevice> kpoi = getKpoiWaitingForBootloader()) {
        mReport << "\t\t - update kpoi, find kpoi bootloader string...\n";
        // Waits up to 5 s for the first line without spinning; silence means an ordinary port.
        if (kpoi->takeBootloaderPort(port)) {
            // The device keeps the port only when it took it for the update.
            if (std::atomic_load(&kpoi->mPort) == port)
                mReport << "\t\t - yes, this is port for kpoi bootloader\n";
            else
                mReport << "\t\t - abort kpoi update FW\n";
            return nullptr;
        }
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // What waits in a port asked before is the late answer to an earlier try, as good as the
    // answer to this one: it is read with it, and one whole identity line taken from the two.
    port->write("v\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    mReport << "\t\t - send command \"v\" for recognize device\n";
    // An identity is one short line: a device that keeps sending past a bound is dropped
    // instead of holding this thread, and the ports plugged after it, for as long as it talks.
    const std::string answer = port->readWaiting(recognitionAnswerLimit, recognitionReadLimit, recognitionLineRest);
    mReport << "\t\t - returned: " << AbstractSerial::excerpt(answer) << "\n";
    // Answers come in order: a reply end read here pays the oldest "v" still owed, whichever try
    // asked it; what this try asked and did not hear yet stays owed.
    const auto earlier = mRetries.find(portName);
    const size_t owedBefore = earlier == mRetries.end() ? 0 : earlier->second.unanswered;
    const size_t ends = AbstractSerial::countReplyEnds(answer);
    // The comparison keeps the unsigned subtraction from wrapping. With one "v" owed and one reply
    // end read, 1 + 1 - 1 leaves one owed; with none owed and two ends read, the result is 0.
    const size_t unanswered = owedBefore + 1 > ends ? owedBefore + 1 - ends : 0;
    // No try is counted here: probePort tests mFlooders before the retry record, so the port is
    // not asked again while it stays listed.
    if (port->isFlooding()) {
        mFlooders.insert(portName);
        mReport << "\t\t - device sends without end, left alone until it is unplugged\n";
        return nullptr;
    }

    std::shared_ptr<RemoteDevice> bootRemote = getRemoteWaitingForBoot();
    // RECOGNIZED_BOOT_REMOTE can come back only when bootRemote is set, so that case uses the
    // pointer without a test.
    switch (classifyAnswer(answer, bool(bootRemote))) {
    case RECOGNIZED_ZO2:
        mReport << "\t\t - device is Zo2Device\n";
        // The port is told of each "v" still without a reply, as a late identity line may yet
        // arrive among the answers to other commands.
        for (size_t i = 0; i < unanswered; ++i)
            port->oweAnswer("v");
        return std::make_shared<Zo2Device>(port, answer, mFirmwareConfig);
    case RECOGNIZED_KPOI: {
        // Only a whole identity line tells the LED count and the firmware, which the device keeps
        // for its life: without one the port is asked again. A device that never gives one is
        // taken as it answers at its last quick try.
        const std::string identity = KpoiDevice::wholeIdentityLine(answer);
        const auto retry = mRetries.find(portName);
        // tries holds the failures so far, so this attempt is one more: with a limit of 3, two
        // recorded failures make it the last quick try. A port with no record is at its first try
        // and is never taken with a partial identity.
        const bool lastTry = retry != mRetries.end() && retry->second.tries + 1 >= maxRecognitionTries;
        if (identity.empty() && !lastTry) {
            mReport << "\t\t - Kpoi identity not whole\n";
            LW_LOG_I("Kpoi on " << portName << " gave no whole identity line: " << AbstractSerial::excerpt(answer));
            // Leaves the switch for the retry bookkeeping below, so a cut identity counts as a
            // failed try.
            break;
        }
        mReport << "\t\t - device is Kpoi\n";
        return std::make_shared<KpoiDevice>(port, identity.empty() ? answer : identity, mFirmwareConfig);
    }
    case RECOGNIZED_BOOT_REMOTE:
        // Drops what is left of the identity answer, so that the remote does not read it as a
        // reply to its own first command.
        port->clearInput();
        bootRemote->takeBootPort(port);
        mReport << "\t\t - device is Booting New Remote\n";
        return nullptr;
    case RECOGNIZED_NEW_REMOTE:
        port->clearInput();
        mReport << "\t\t - device is New Remote\n";
        return std::make_shared<RemoteDevice>(port, mFirmwareConfig, RemoteDevice::KIND_NEW);
    case RECOGNIZED_REMOTE_PRO:
        port->clearInput();
        mReport << "\t\t - device is Remote Pro\n";
        return std::make_shared<RemoteDevice>(port, mFirmwareConfig, RemoteDevice::KIND_PRO);
    case RECOGNIZED_CLASSIC_REMOTE:
        port->clearInput();
        mReport << "\t\t - device is Remote\n";
        return std::make_shared<RemoteDevice>(port, mFirmwareConfig, RemoteDevice::KIND_CLASSIC);
    case RECOGNIZED_NONE: break;
    }
    mReport << "\t\t - device not recognized, try opening port again.\n";
    // Tried again after a growing delay, a few times, then left alone until it is unplugged.
    Retry& retry = mRetries[portName];
    // The record is created by the lookup above on the first failure, and probePort erases it once
    // the port is recognised.
    ++retry.tries;
    // Carried over to the next try, where late replies are set against it.
    retry.unanswered = unanswered;
    // The delay doubles from one quick try to the next: the first failure gives firstRetryDelay
    // times 1, the second times 2, the third times 4.
    const double delay = firstRetryDelay * double(1 << (retry.tries - 1));
    // Capped at idleScanPeriod, so a quick retry never waits longer than an ordinary idle scan
    // would take to come round.
    retry.dueTime = mLastCheckTime + std::min(delay, idleScanPeriod);
    if (retry.tries < maxRecognitionTries)
        LW_LOG_I("No known answer from " << portName << " (try " << retry.tries << " of " << maxRecognitionTries
                                         << "), trying again in " << delay << " s");
    else
        LW_LOG_I("No known answer from " << portName << " (try " << retry.tries
                                         << "), trying again at the next periodic scan");
    return nullptr;
}

} // namespace gm
