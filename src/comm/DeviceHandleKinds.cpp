/*
 * Answers the device interface for USB devices, radio slaves and remotes by reading and writing
 * the device objects the handles share, so two handles on one device see the same marks. The USB
 * kinds run through a common template, and the Kpoi and ZO2 handles add what differs, such as
 * progress and memory figures. A slave handle works on two objects: the slave, whose plain fields
 * it touches under the information lock, and the remote, which carries out uploads, pings and
 * formatting. Model codes are turned into device segments here too, for ZO2 devices and slaves
 * alike.
 */
#include "comm/DeviceHandleKinds.h"

#include <map>
#include <mutex>
#include <sstream>

#include "comm/KpoiDevice.h"
#include "comm/RemoteCmdLine.h"
#include "comm/RemoteDevice.h"
#include "comm/RemoteFactorySettings.h"
#include "comm/RemoteProUploader.h"
#include "comm/RemoteUploader.h"
#include "comm/SlaveDevice.h"
#include "comm/UsbFactorySettings.h"
#include "comm/Zo2Device.h"
#include "comm/ZoFirmware.h"
#include "model/DataCache.h"
#include "model/DeviceConfig.h"

namespace gm {

namespace {

using InfoLock = std::lock_guard<std::recursive_mutex>;

// A negative bank or one past the end gives an empty string, so callers may pass an index that was
// never checked. The sign test comes first because the cast would turn -1 into a huge number.
std::string nameOfBank(const std::vector<std::string>& names, int bank)
{
    return bank >= 0 && size_t(bank) < names.size() ? names[size_t(bank)] : std::string();
}

// Holds the remote's own traffic: no more information polling, and nothing it queued before.
void pause(RemoteDevice& remote)
{
    // The flag goes up before the queue is emptied; in the other order, polling could refill the
    // queue between the two steps. mLocked is set only around the clearing, while paused stays set
    // until resumeRemote lifts it.
    remote.paused = true;
    remote.cmdQueue->mLocked = true;
    remote.cmdQueue->clear();
    remote.cmdQueue->mLocked = false;
}

} // namespace

int deviceTypeFromModelCode(const std::string& modelCode, int ledCount)
{
    // Built once, on the first call, and only read afterwards, so calls from several threads can
    // share it. No entry maps to 3, which keeps that id free to mean the custom type.
    static const std::map<std::string, int> listed = {
        {"F010", 4},  {"F011", 7},  {"F012", 8},  {"F013", 9},  {"F014", 5},  {"F015", 6},  {"F070", 16},
        {"F071", 17}, {"F072", 18}, {"F073", 19}, {"F060", 12}, {"F061", 13}, {"F062", 14}, {"F063", 15},
        {"F064", 21}, {"F065", 22}, {"F020", 32}, {"F050", 11},
    };
    if (modelCode.empty())
        return DeviceConfig::TYPE_DEFAULT;
    // These four letters decide the type without the LED count, so such a device is recognised
    // even while its count is still unknown.
    const char first = modelCode[0];
    if (first == 'L' || first == 'P' || first == 'V' || first == 'X')
        return 1;
    // Without a positive LED count even a listed code falls back to the default: "F010" with -1
    // gives TYPE_DEFAULT, with 50 it gives 4.
    if (ledCount <= 0 || first != 'F')
        return DeviceConfig::TYPE_DEFAULT;
    // An F code that is not listed counts as custom: "F999" with 120 LEDs gives 3.
    const auto it = listed.find(modelCode);
    return it != listed.end() ? it->second : 3;
}

DeviceSegment deviceSegmentFromModelCode(const std::string& modelCode, int ledCount)
{
    const int type = deviceTypeFromModelCode(modelCode, ledCount);
    DeviceSegment segment = DeviceConfig::getDeviceSegment(type);
    // Type 3 is returned only for a positive count, so the resolution set here is never zero or
    // negative. Listed props keep the resolution their configuration entry brings.
    if (type == 3)
        segment.resolution = ledCount;
    return segment;
}

// Either USB device.

template <class Device>
bool UsbDeviceHandle<Device>::isFirmwareOutdated()
{
    return mDevice->isFirmwareOutdated();
}

template <class Device>
void UsbDeviceHandle<Device>::selectAndIdentify()
{
    select();
    mDevice->identify();
}

template <class Device>
void UsbDeviceHandle<Device>::select()
{
    mDevice->selected = true;
}

template <class Device>
void UsbDeviceHandle<Device>::deselect()
{
    mDevice->selected = false;
    mDevice->clearShownMessage();
}

template <class Device>
bool UsbDeviceHandle<Device>::isSelected()
{
    return mDevice->selected.load();
}

template <class Device>
bool UsbDeviceHandle<Device>::isBusy()
{
    // The port pointer can be exchanged by another thread, hence the atomic load. The local copy
    // keeps the port object alive while its flag is read, and a device without a port counts as
    // not busy.
    std::shared_ptr<AbstractSerial> port = std::atomic_load(&mDevice->mPort);
    return port && port->mBusy.load();
}

template <class Device>
bool UsbDeviceHandle<Device>::takeChanged()
{
    return mDevice->takeChanged();
}

template <class Device>
bool UsbDeviceHandle<Device>::isWaiting()
{
    return mDevice->waiting.load();
}

template <class Device>
bool UsbDeviceHandle<Device>::isUploading()
{
    return mDevice->uploading.load();
}

template <class Device>
void UsbDeviceHandle<Device>::upload(int bank, std::string showName, std::shared_ptr<DataCache> data)
{
    mDevice->uploadSequence(bank, std::move(showName), std::move(data));
}

template <class Device>
std::vector<std::string> UsbDeviceHandle<Device>::getBankNames()
{
    // The names keep the order of the banks, so a position in this list is the bank number
    // getBankName expects.
    std::vector<std::string> names;
    for (const auto& bank : mDevice->getBanks())
        names.push_back(bank.name);
    return names;
}

template <class Device>
std::string UsbDeviceHandle<Device>::getBankName(int bank)
{
    return nameOfBank(getBankNames(), bank);
}

template <class Device>
int UsbDeviceHandle<Device>::getStatusCode()
{
    // The order decides what the user sees: a waiting device with progress 40 reports 203, and 40
    // only once the waiting mark is gone. A progress of -1 means there is none to report.
    // Percentages up to 100 cannot be confused with the status codes, which start at 200.
    if (isWaiting())
        return statusWaiting;
    const int progress = getProgress();
    if (progress != -1)
        return progress;
    if (!mDevice->getMessage().empty())
        return statusMessage;
    return statusReady;
}

template <class Device>
void UsbDeviceHandle<Device>::rename(std::string newName)
{
    mDevice->setName(std::move(newName));
}

template <class Device>
void UsbDeviceHandle<Device>::formatMemory()
{
    mDevice->formatMemory();
}

template <class Device>
int UsbDeviceHandle<Device>::getUploadBank()
{
    return mDevice->uploadBank.load();
}

template <class Device>
std::string UsbDeviceHandle<Device>::takeMessage()
{
    return mDevice->takeMessage();
}

template <class Device>
bool UsbDeviceHandle<Device>::hasNotice()
{
    return mDevice->notice;
}

template <class Device>
void UsbDeviceHandle<Device>::clearNotice()
{
    mDevice->notice = false;
}

template <class Device>
void UsbDeviceHandle<Device>::setActive(bool active)
{
    mDevice->active = active;
}

template <class Device>
bool UsbDeviceHandle<Device>::isActive()
{
    return mDevice->active;
}

template <class Device>
bool UsbDeviceHandle<Device>::isOpenedInDialog()
{
    return mDevice->mOpenedInDialog;
}

template <class Device>
void UsbDeviceHandle<Device>::setOpenedInDialog()
{
    mDevice->mOpenedInDialog = true;
}

template <class Device>
void UsbDeviceHandle<Device>::identify()
{
    mDevice->identify();
}

// The member bodies live in this file and the header declares both instantiations extern. Another
// device type needs a line here as well as there, or its handle will not link.
template class UsbDeviceHandle<KpoiDevice>;
template class UsbDeviceHandle<Zo2Device>;

// Kpoi device.

std::string KpoiHandle::getName() { return mDevice->getName(); }

std::string KpoiHandle::getFirmwareText() { return mDevice->getFirmwareVersionText(); }

std::string KpoiHandle::getTypeText()
{
    // A count of -1 means it is not known yet and is shown as dots.
    const int leds = mDevice->getLedCount();
    return leds == -1 ? "..." : std::to_string(leds);
}

int KpoiHandle::getProgress() { return mDevice->uploadProgress.load(); }
bool KpoiHandle::takeStatusChanged() { return mDevice->takeStatusChanged(); }
DeviceSegment KpoiHandle::getDeviceSegment() { return mDevice->getDeviceConfig(); }
int KpoiHandle::getModelCode() { return mDevice->getModelCode(); }

void KpoiHandle::setWaiting()
{
    mDevice->waiting = true;
    mDevice->mChanged = true;
}

int KpoiHandle::getStatusCode()
{
    // Checked ahead of the shared order, so a device that is formatting reports 204 even if it is
    // also marked waiting or has a progress value.
    if (mDevice->formatting.load())
        return statusNotAvailable;
    return UsbDeviceHandle::getStatusCode();
}

int KpoiHandle::getMemorySize() { return mDevice->getTotalMemory(); }

std::vector<int> KpoiHandle::getBankUsage()
{
    std::vector<int> usage;
    for (const KpoiBank& bank : mDevice->getBanks())
        usage.push_back(bank.used);
    // The stored sizes are the base; while an upload runs, the entry of the upload bank is
    // replaced by the part of the show already sent.
    return bankUsageDuringUpload(usage, isUploading(), getUploadBank(), getProgress(), mDevice->uploadShowSize.load());
}

std::string KpoiHandle::getLedCountText() { return std::to_string(mDevice->getLedCount()); }
std::string KpoiHandle::getStatusLine()
{
    // Firmware progress wins over the missing answer: a device with progress text shows that text
    // even while notResponding is set.
    std::string text = mDevice->getFirmwareProgressText();
    if (text.empty() && mDevice->notResponding.load())
        text = notRespondingText;
    return text;
}

// ZO2 device. Its record is written by the loaders on other threads: read through copies.

std::string Zo2DeviceHandle::getName()
{
    const std::string name = mDevice->getName();
    return name.empty() ? "Not init" : name;
}

std::string Zo2DeviceHandle::getFirmwareText() { return mDevice->getMainVariables().firmwareText; }

std::string Zo2DeviceHandle::getTypeText()
{
    const int size = mDevice->getFactorySettings()->getBufferSize(false);
    return size == -1 ? "..." : std::to_string(size);
}

int Zo2DeviceHandle::getProgress() { return mDevice->progress.load(); }

DeviceSegment Zo2DeviceHandle::getDeviceSegment()
{
    // While the buffer size is still -1, an F code yields the default segment, so the result can
    // change once the factory settings are known.
    return deviceSegmentFromModelCode(mDevice->getMainVariables().productId,
                                      mDevice->getFactorySettings()->getBufferSize(false));
}

void Zo2DeviceHandle::setWaiting() { mDevice->setWaiting(); }
int Zo2DeviceHandle::getMemorySize() { return mDevice->getMainVariables().memoryTotal; }

std::vector<int> Zo2DeviceHandle::getBankUsage()
{
    std::vector<int> usage;
    for (const ZoBank& bank : mDevice->getBanks())
        usage.push_back(bank.size);
    return bankUsageDuringUpload(usage, isUploading(), getUploadBank(), getProgress(), mDevice->uploadSize.load());
}

bool Zo2DeviceHandle::takeStatusChanged() { return mDevice->takeStatusChanged(); }

std::string Zo2DeviceHandle::getStatusLine()
{
    return mDevice->notResponding.load() ? notRespondingText : std::string();
}

std::string Zo2DeviceHandle::getUserString() { return mDevice->getFactorySettings()->getUserString(false); }
std::shared_ptr<ZoFactorySettings> Zo2DeviceHandle::getFactorySettings() { return mDevice->getFactorySettings(); }

// Radio slave. Its fields are written on the remote's serial thread under the information lock.

std::string SlaveHandle::getName() { return mSlave->getName(); }
std::string SlaveHandle::getFirmwareText() { return mSlave->getMainVariables().firmwareText; }
bool SlaveHandle::isFirmwareOutdated() { return mSlave->needsFirmwareUpdate(); }

int SlaveHandle::getProgress()
{
    InfoLock lock(mSlave->mZoFirmware->infoMutex);
    return mSlave->mProgress;
}

void SlaveHandle::selectAndIdentify()
{
    {
        // The inner block frees the lock before the remote is asked to ping. The mark is set
        // first, so whoever picks up the request finds this slave already selected.
        InfoLock lock(mSlave->mZoFirmware->infoMutex);
        mSlave->mSelected = true;
    }
    mRemote->pingRequested = true;
}

void SlaveHandle::select()
{
    InfoLock lock(mSlave->mZoFirmware->infoMutex);
    mSlave->mSelected = true;
}

void SlaveHandle::deselect()
{
    InfoLock lock(mSlave->mZoFirmware->infoMutex);
    mSlave->mSelected = false;
    // Only a message that takeMessage has handed out is dropped. One the user has not seen yet
    // survives the deselection.
    if (mSlave->mMessage.shown)
        mSlave->mMessage = DeviceMessage();
}

bool SlaveHandle::isSelected()
{
    InfoLock lock(mSlave->mZoFirmware->infoMutex);
    return mSlave->mSelected;
}

bool SlaveHandle::isBusy()
{
    // The port belongs to the remote, so traffic for one slave makes every slave behind that
    // remote read as busy.
    std::shared_ptr<AbstractSerial> port = std::atomic_load(&mRemote->mPort);
    return port && port->mBusy.load();
}

bool SlaveHandle::takeChanged() { return mSlave->hasDisplayChanged(); }

DeviceSegment SlaveHandle::getDeviceSegment()
{
    std::shared_ptr<RemoteFactorySettings> settings;
    {
        InfoLock lock(mSlave->mZoFirmware->infoMutex);
        // Only the pointer is copied under the lock. The copy keeps the settings alive after the
        // lock is released, even if the slave is given new ones meanwhile. Null settings count as
        // an unknown LED count, -1.
        settings = mSlave->mFactorySettings;
    }
    return deviceSegmentFromModelCode(mSlave->getModelCode(), settings ? settings->getBufferSize(false) : -1);
}

void SlaveHandle::setWaiting()
{
    InfoLock lock(mSlave->mZoFirmware->infoMutex);
    // The two flags are set as a pair: isWaiting reads the first, while getStatusCode derives
    // statusWaiting from mBusy.
    mSlave->mWaitingForUpload = true;
    mSlave->mBusy = true;
}

bool SlaveHandle::isWaiting()
{
    InfoLock lock(mSlave->mZoFirmware->infoMutex);
    return mSlave->mWaitingForUpload;
}

bool SlaveHandle::isUploading()
{
    InfoLock lock(mSlave->mZoFirmware->infoMutex);
    return mSlave->mUploading;
}

void SlaveHandle::upload(int bank, std::string showName, std::shared_ptr<DataCache> data)
{
    mRemote->remoteUploader->uploadKpoiSequence(mSlave, bank, showName, std::move(data));
}

void SlaveHandle::startRadioUpload(int bank, std::shared_ptr<DataCache> data)
{
    mRemote->remoteUploader->uploadQsfSequence(mSlave, bank, std::move(data));
}

void SlaveHandle::cancelWaiting()
{
    {
        // Takes back both flags that setWaiting raised; leaving mBusy set would keep the status at
        // waiting. The hand-over mark below belongs to this handle and not to the slave, so a
        // fresh handle for the same slave starts without it.
        InfoLock lock(mSlave->mZoFirmware->infoMutex);
        mSlave->mWaitingForUpload = false;
        mSlave->mBusy = false;
    }
    mUploadHandedOver = true;
}

bool SlaveHandle::canUpload()
{
    // The slave has to be in range and its remote must be both initialized and answering, since
    // the upload travels through the remote.
    return mSlave->isInRange() && mRemote->initialized.load() && !mRemote->notResponding.load();
}

std::vector<std::string> SlaveHandle::getBankNames()
{
    std::vector<std::string> names;
    for (const ZoBank& bank : mSlave->getMainVariables().banks)
        names.push_back(bank.name);
    return names;
}

std::string SlaveHandle::getBankName(int bank) { return nameOfBank(getBankNames(), bank); }

int SlaveHandle::getStatusCode()
{
    {
        // Comes before the progress because a slave that falls silent at 40 percent keeps that 40,
        // which would otherwise be reported as a running upload.
        InfoLock lock(mSlave->mZoFirmware->infoMutex);
        if (mSlave->mNotAnswering)
            return statusMessage;
    }
    const int progress = getProgress();
    if (progress != -1)
        return progress;
    // Availability is tested before the busy flag, unlike on USB: a waiting slave that goes out of
    // range reports 204, not 203.
    if (!canUpload())
        return statusNotAvailable;
    if (mSlave->getName() == "N/A")
        return statusNotAvailable;
    InfoLock lock(mSlave->mZoFirmware->infoMutex);
    if (mSlave->mBusy)
        return statusWaiting;
    // takeMessage leaves the text in place, so this status lasts until the slave is deselected or
    // the text changes.
    if (!mSlave->mMessage.text.empty())
        return statusMessage;
    return statusReady;
}

void SlaveHandle::rename(std::string newName) { mSlave->setPendingName(newName); }
void SlaveHandle::formatMemory() { mRemote->formatSlaveMemory(mSlave); }
int SlaveHandle::getMemorySize() { return mSlave->getMainVariables().memoryTotal; }

std::vector<int> SlaveHandle::getBankUsage()
{
    std::vector<int> usage;
    for (const ZoBank& bank : mSlave->getMainVariables().banks)
        usage.push_back(bank.size);
    int uploadSize = 0;
    {
        InfoLock lock(mSlave->mZoFirmware->infoMutex);
        uploadSize = mSlave->mUploadSize;
    }
    return bankUsageDuringUpload(usage, isUploading(), getUploadBank(), getProgress(), uploadSize);
}

// The remote's uploader holds one bank number for all its slaves. In getBankUsage it is the
// slave's own uploading flag that keeps the others' figures unchanged.
int SlaveHandle::getUploadBank() { return mRemote->remoteUploader->bank.load(); }

std::string SlaveHandle::takeMessage()
{
    InfoLock lock(mSlave->mZoFirmware->infoMutex);
    // Marks the message as seen but does not erase it; deselect does that. With no text of its
    // own, a silent slave gets the standard line, so the statusMessage that getStatusCode reports
    // for it has something to show.
    mSlave->mMessage.shown = true;
    if (mSlave->mMessage.text.empty() && mSlave->mNotAnswering)
        return notRespondingText;
    return mSlave->mMessage.text;
}

bool SlaveHandle::hasNotice()
{
    InfoLock lock(mSlave->mZoFirmware->infoMutex);
    return mSlave->mNotice;
}

void SlaveHandle::clearNotice()
{
    InfoLock lock(mSlave->mZoFirmware->infoMutex);
    mSlave->mNotice = false;
}

void SlaveHandle::setActive(bool active)
{
    InfoLock lock(mSlave->mZoFirmware->infoMutex);
    mSlave->mActive = active;
}

bool SlaveHandle::isActive()
{
    InfoLock lock(mSlave->mZoFirmware->infoMutex);
    return mSlave->mActive;
}

bool SlaveHandle::isOpenedInDialog()
{
    InfoLock lock(mSlave->mZoFirmware->infoMutex);
    return mSlave->mOpenedInDialog;
}

void SlaveHandle::setOpenedInDialog()
{
    InfoLock lock(mSlave->mZoFirmware->infoMutex);
    mSlave->mOpenedInDialog = true;
}

float SlaveHandle::getBatteryLevel() { return mSlave->getBatteryLevel(); }
int SlaveHandle::getSignalBars() { return mSlave->getSignalBars(); }

std::string SlaveHandle::getTemperatureText()
{
    std::ostringstream text;
    {
        InfoLock lock(mSlave->mZoFirmware->infoMutex);
        text << mSlave->mTemperature;
    }
    return text.str() + " *C";
}

std::string SlaveHandle::getProductIdText() { return mSlave->getModelCode(); }

std::string SlaveHandle::getUserString()
{
    // A slave without factory settings gives an empty string.
    std::shared_ptr<ZoFactorySettings> settings = getFactorySettings();
    return settings ? settings->getUserString(false) : std::string();
}

std::shared_ptr<ZoFactorySettings> SlaveHandle::getFactorySettings()
{
    InfoLock lock(mSlave->mZoFirmware->infoMutex);
    return mSlave->mFactorySettings;
}

// The remote acts on the slave the service dialog marked, which is this handle's slave there.
void SlaveHandle::identify() { mRemote->pingSlave(); }
void SlaveHandle::switchOff() { mRemote->switchOffSlave(); }
// Names its slave through the command target, where ping and switch-off pass nothing and leave the
// choice to the remote.
void SlaveHandle::removeFromGroup() { mRemote->groupRemove(mSlave->getCommandTarget()); }
// Holds the whole remote, so the other slaves behind it are affected as well.
void SlaveHandle::pauseRemote() { pause(*mRemote); }
void SlaveHandle::resumeRemote() { mRemote->paused = false; }

// The remote itself.

MasterHandle::MasterHandle(std::shared_ptr<RemoteDevice> remote, int number) : mRemote(std::move(remote))
{
    // Making a handle writes to the shared remote, so the latest handle's number is the one that
    // counts. The member is used because the parameter is empty after the move.
    mRemote->number = number;
}

std::string MasterHandle::getName() { return mRemote->getDisplayName(); }
std::string MasterHandle::getFirmwareText() { return std::to_string(mRemote->zoFirmware->firmwareDate.load()); }
bool MasterHandle::isFirmwareOutdated() { return mRemote->isFirmwareOutdated(); }
bool MasterHandle::takeChanged() { return mRemote->takeChanged(); }
bool MasterHandle::takeStatusChanged() { return mRemote->takeStatusChanged(); }
bool MasterHandle::canUpload() { return mRemote->initialized.load() && !mRemote->notResponding.load(); }

std::vector<std::string> MasterHandle::getBankNames()
{
    // A remote's banks are the files its uploader's file system lists.
    return mRemote->remoteProUploader->fileSystem.getBankFiles();
}

bool MasterHandle::isOpenedInDialog() { return mRemote->mOpenedInDialog; }
void MasterHandle::setOpenedInDialog() { mRemote->mOpenedInDialog = true; }
std::string MasterHandle::getStatusLine() { return mRemote->getStatusLine(); }
void MasterHandle::identify() { mRemote->ping(); }
// Sets the same flag as a slave handle's pauseRemote. Pauses are not counted, so one resumeRemote
// from either kind of handle ends them all.
void MasterHandle::pauseRemote() { pause(*mRemote); }
void MasterHandle::resumeRemote() { mRemote->paused = false; }

} // namespace gm
