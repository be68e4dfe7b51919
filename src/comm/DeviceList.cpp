#include "comm/DeviceList.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <utility>

#include "comm/FirmwareConfig.h"
#include "comm/KpoiDevice.h"
#include "comm/RemoteDevice.h"
#include "comm/Zo2Device.h"
#include "core/Actions.h"
#include "core/Globals.h"
#include "platform/Log.h"
#include "platform/SerialPort.h"

namespace gm {

namespace {

DeviceList::Clock steadySeconds()
{
    const auto start = std::chrono::steady_clock::now();
    return [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
}

std::string portNameOf(const SerialDeviceRef& device)
{
    std::shared_ptr<AbstractSerial> port = std::atomic_load(&device->mPort);
    return port ? port->getPortName() : std::string();
}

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

DeviceList::DeviceList(Clock clock)
    : mClock(std::move(clock)),
      mFirmwareConfig(std::make_shared<FirmwareConfig>(FirmwareConfig::Folders::ofApplication()))
{
    mOpenDialogs = 0;
    mRescanRequested = false;
    mRunning = true;
    mMonitorThread = std::make_shared<std::thread>([this] { monitorLoop(); });
    subscribeActions();
}

DeviceList::~DeviceList()
{
    stop();
}

void DeviceList::stop()
{
    mRunning = false;
    if (mMonitorThread && mMonitorThread->joinable())
        mMonitorThread->join();
    *mAlive = false;
    // Released outside the lock: a remote joins its serial thread in its destructor.
    std::vector<SerialDeviceRef> devices;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        devices.swap(mDevices);
    }
}

void DeviceList::subscribeActions()
{
    // The action lists outlive any one device list; a list that is gone answers nothing.
    std::shared_ptr<std::atomic<bool>> alive = mAlive;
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
    mDevices.push_back(std::move(device));
}

void DeviceList::removeDevice(const SerialDeviceRef& device)
{
    SerialDeviceRef removed;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto at = std::find(mDevices.begin(), mDevices.end(), device);
        if (at == mDevices.end())
            return;
        removed = std::move(*at);
        mDevices.erase(at);
    }
}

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

void DeviceList::setOpenedDialog()
{
    LW_LOG_I("opened dialog = turn on update");
    mRescanRequested = true;
    ++mOpenDialogs;
}

void DeviceList::setClosedDialog()
{
    LW_LOG_I("set closed dialog = turn off update");
    int open = mOpenDialogs.load();
    while (open > 0 && !mOpenDialogs.compare_exchange_weak(open, open - 1)) {
    }
    mRescanRequested = false;
}

// USB ids.

bool DeviceList::matchVidPid(const std::string& vendorId, const std::string& productId, const std::string& hardwareId)
{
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

bool DeviceList::isUsbModemPortName(const std::string& portName)
{
    const std::string head = "/dev/ttyACM";
    if (!startsWith(portName, head) || portName.size() == head.size())
        return false;
    return std::all_of(portName.begin() + long(head.size()), portName.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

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

std::string DeviceList::getLastReport() const
{
    std::lock_guard<std::mutex> lock(mReportMutex);
    return mLastReport;
}

// The monitor thread.

bool DeviceList::retryDue(double now) const
{
    for (const auto& entry : mRetries)
        if (entry.second.tries < maxRecognitionTries && now >= entry.second.dueTime)
            return true;
    return false;
}

void DeviceList::monitorLoop()
{
    while (mRunning) {
        size_t portCount = mLastPortCount;
        try {
            portCount = platform::listSerialPorts().size();
        } catch (const std::exception& e) {
            LW_LOG_E(platform::failureText("Serial ports cannot be listed", e));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!mRunning)
            break;
        const double now = mClock();
        const double period = mOpenDialogs.load() != 0 ? dialogScanPeriod : idleScanPeriod;
        const bool due = now - mLastCheckTime > period || portCount != mLastPortCount || mRescanRequested.load() ||
                         retryDue(now);
        if (!due)
            continue;
        mRescanRequested.exchange(false);
        mLastCheckTime = now;
        try {
            checkDevices();
        } catch (const std::exception& e) {
            LW_LOG_E(platform::failureText("Device scan failed", e));
        }
        ++mScanCount;
    }
}

void DeviceList::checkDevices()
{
    std::vector<platform::SerialPortInfo> ports = platform::listSerialPorts();
    const size_t previousCount = mLastPortCount;
    mLastPortCount = ports.size();

    mReport.str("");
    mReport.clear();
    mReport << "\n";
    mReport << "!!///////////////!! SERIAL LIST !!///////////////!!\n";
    for (const auto& port : ports)
        mReport << port.port << " " << port.hardwareId << " " << port.description << "\n";

    auto listed = [&ports](const std::string& name) {
        return std::any_of(ports.begin(), ports.end(), [&name](const platform::SerialPortInfo& p) { return p.port == name; });
    };
    // A port that is gone starts its recognition tries afresh when it comes back.
    for (auto it = mRetries.begin(); it != mRetries.end();)
        it = listed(it->first) ? std::next(it) : mRetries.erase(it);

    mReport << "1.\t Erase disconnected device from lumaweave:\n";
    // A copy under the lock: devices may also be put in by hand from other threads.
    const std::vector<SerialDeviceRef> devices = getDevices();
    for (const SerialDeviceRef& device : devices) {
        const std::string name = portNameOf(device);
        if (name.empty() || listed(name))
            continue;
        if (device->isUpdatingFirmware() || device->isWaitingForPort())
            continue;
        mReport << "\t erase: " << name << "\n";
        device->notifyDisconnected();
        SerialDeviceRef removed;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            auto at = std::find(mDevices.begin(), mDevices.end(), device);
            if (at != mDevices.end()) {
                removed = std::move(*at);
                mDevices.erase(at);
            }
        }
        // The last reference may go here, outside the lock: a remote's destructor joins its
        // serial thread, and the frame's update must not wait for that.
        removed.reset();
        if (onDeviceReleased)
            onDeviceReleased(name);
    }

    mReport << "2.\t Erase connected device from serial list:\n";
    {
        const std::vector<SerialDeviceRef> current = getDevices();
        std::vector<platform::SerialPortInfo> remaining;
        for (auto& port : ports) {
            const bool known = std::any_of(current.begin(), current.end(),
                                           [&port](const SerialDeviceRef& d) { return portNameOf(d) == port.port; });
            if (known)
                mReport << "\t erase: " << port.port << " " << port.hardwareId << "\n";
            else
                remaining.push_back(std::move(port));
        }
        ports.swap(remaining);
    }

    mReport << "3.\t Connect new device by VID PID:\n";
    for (const auto& port : ports) {
        if (reconnectRemotePro(port.port)) {
            mReport << "\t device: " << port.port << " " << port.hardwareId << "reconected as remote pro\n";
            continue;
        }
        mReport << "\t device: " << port.port << " " << port.hardwareId << "\n";
        mReport << "\t\t - check VID PID\n";
        if (isKpoiOrZo2Port(port.hardwareId)) {
            mReport << "\t\t - device is Kpoi or Zo2\n";
            probePort(port.port);
        } else if (isClassicRemotePort(port.hardwareId) || isRemoteProPort(port.hardwareId)) {
            const bool pro = isRemoteProPort(port.hardwareId);
            mReport << (pro ? "\t\t - device is Zo Remote Pro\n" : "\t\t - device is Zo Remote\n");
            std::shared_ptr<AbstractSerial> serial = AbstractSerial::makePort(port.port);
            if (serial) {
                // Built outside the lock: its serial thread starts in the constructor.
                serial->clearInput();
                auto remote = std::make_shared<RemoteDevice>(serial, mFirmwareConfig,
                                                             pro ? RemoteDevice::KIND_PRO : RemoteDevice::KIND_CLASSIC);
                std::lock_guard<std::mutex> lock(mMutex);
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

    bool realtime = false;
    for (const auto& kpoi : getKpoiDevices()) {
        if (!kpoi->isInitialized())
            kpoi->initialize();
        if (kpoi->canPlayShows())
            realtime = true;
    }
    for (const auto& zo2 : getZo2Devices()) {
        if (!zo2->isInitialized())
            zo2->initialize();
        realtime = true;
    }
    for (const auto& remote : getRemotes()) {
        std::shared_ptr<AbstractSerial> serial = std::atomic_load(&remote->mPort);
        if (serial && !serial->mBusy)
            remote->initialize();
        realtime = true;
    }
    showDevicesAvailable = realtime;

    mReport << "!!/////////////////!! END !!/////////////////!!\n";
    if (mLastPortCount != previousCount)
        LW_LOG_I(mReport.str());
    std::lock_guard<std::mutex> lock(mReportMutex);
    mLastReport = mReport.str();
}

void DeviceList::probePort(const std::string& portName)
{
    auto retry = mRetries.find(portName);
    const double now = mLastCheckTime;
    if (retry != mRetries.end() && (retry->second.tries >= maxRecognitionTries || now < retry->second.dueTime)) {
        mReport << "\t\t - waiting before the next try\n";
        return;
    }
    SerialDeviceRef device = recognizeDevice(portName);
    if (device) {
        mRetries.erase(portName);
        std::lock_guard<std::mutex> lock(mMutex);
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

    if (std::shared_ptr<KpoiDevice> kpoi = getKpoiWaitingForBootloader()) {
        mReport << "\t\t - update kpoi, find kpoi bootloader string...\n";
        // Waits up to 5 s for the first line without spinning; silence means an ordinary port.
        if (kpoi->takeBootloaderPort(port)) {
            // The device keeps the port only when it took it for the update.
            if (port.use_count() > 1)
                mReport << "\t\t - yes, this is port for kpoi bootloader\n";
            else
                mReport << "\t\t - abort kpoi update FW\n";
            return nullptr;
        }
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    port->write("v\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    mReport << "\t\t - send command \"v\" for recognize device\n";
    std::string answer;
    while (port->available() != 0)
        answer += port->read();
    mReport << "\t\t - returned: " << answer << "\n";

    std::shared_ptr<RemoteDevice> bootRemote = getRemoteWaitingForBoot();
    switch (classifyAnswer(answer, bool(bootRemote))) {
    case RECOGNIZED_ZO2:
        mReport << "\t\t - device is Zo2Device\n";
        return std::make_shared<Zo2Device>(port, answer, mFirmwareConfig);
    case RECOGNIZED_KPOI:
        mReport << "\t\t - device is Kpoi\n";
        return std::make_shared<KpoiDevice>(port, answer, mFirmwareConfig);
    case RECOGNIZED_BOOT_REMOTE:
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
    ++retry.tries;
    const double delay = firstRetryDelay * double(1 << (retry.tries - 1));
    retry.dueTime = mLastCheckTime + std::min(delay, idleScanPeriod);
    if (retry.tries < maxRecognitionTries)
        LW_LOG_I("No known answer from " << portName << " (try " << retry.tries << " of " << maxRecognitionTries
                                         << "), trying again in " << delay << " s");
    else
        LW_LOG_I("No known answer from " << portName << " (try " << retry.tries << " of " << maxRecognitionTries
                                         << "), not trying again until it is plugged in again");
    return nullptr;
}

} // namespace gm
