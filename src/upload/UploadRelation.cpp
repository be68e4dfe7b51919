/*
 * Brings one group's show to a set of devices. The constructor marks the targets as waiting and
 * starts a generation for segments the group's cache lacks; update() then polls that cache each
 * frame until a target can be served or has to leave. Generators and devices never meet directly:
 * both sides go through the group's DataCacheList, looked up by the segment that
 * makeDeviceSegment() builds, so the constructor and update() must derive it in the same way.
 * Targets leave the list when served or released, generators when done, and the relation is
 * finished once both are gone.
 */
#include "upload/UploadRelation.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "comm/DeviceList.h"
#include "comm/KpoiDevice.h"
#include "comm/RemoteDevice.h"
#include "comm/SlaveDevice.h"
#include "comm/SlaveList.h"
#include "comm/Zo2Device.h"
#include "comm/ZoFirmware.h"
#include "core/StatusMessages.h"
#include "core/TextUtils.h"
#include "effects/KpoiGenerator.h"
#include "formats/KpoiBinary.h"
#include "model/DataCache.h"
#include "model/LedRange.h"
#include "platform/Log.h"
#include "upload/QsfGenerator.h"

namespace gm {

namespace {

// Kpoi and ZO2 handles count as USB targets. Slave handles are the radio case and are tested
// separately, because they have to share the air with other uploads.
bool isUsbTarget(const DeviceHandleRef& handle) { return handle->isKpoiHandle() || handle->isZo2Handle(); }

// A ZO2 image holds at most 1,024 pixels a column. Composing for a longer column would take
// long and much memory only for the compile to fail, so such a target is refused up front.
std::string pixelRefusal(const DeviceSegment& segment)
{
    // An empty string means the target is accepted. Hardware other than ZO2 is not measured here.
    if (!segment.hardware.isZo2Hardware())
        return {};
    const int pixels = KpoiGenerator::pixelCount(segment);
    // A column of exactly kMaxPixelsPerColumn still passes; one pixel more is refused.
    if (pixels <= KpoiBinary::kMaxPixelsPerColumn)
        return {};
    return std::to_string(pixels) + " pixels per column, at most " +
           std::to_string(KpoiBinary::kMaxPixelsPerColumn) + " are supported";
}

} // namespace

UploadRelation::UploadRelation(std::shared_ptr<DeviceList> deviceList, std::vector<DeviceHandleRef> handles,
                               TrackGroupRef group, unsigned devicePart, unsigned bank)
    : deviceList(std::move(deviceList)), handles(std::move(handles)), group(std::move(group)),
      devicePart(devicePart), bank(bank)
{
    // The parameters have the same names as the members and were moved from in the initialiser
    // list, so the body must reach group and handles through this->. Without it the emptied
    // parameters would be used.
    LW_LOG_I(utils::threadLogPrefix() << "Creating upload relation for Track: " << this->group->getName());
    DataCacheList& caches = this->group->getDataCaches();
    std::vector<DeviceHandleRef> refused;
    for (const DeviceHandleRef& handle : this->handles) {
        handle->setWaiting();
        const DeviceSegment segment = makeDeviceSegment(*this, handle);
        // A refused target gets its reason both on the device and as a status message, and never
        // reaches a generator. It is only noted here, since erasing it now would invalidate the
        // iterators of the running loop.
        if (const std::string refusal = pixelRefusal(segment); !refusal.empty()) {
            release(handle, refusal);
            postStatusMessage(refusal, false);
            refused.push_back(handle);
            continue;
        }
        // Being in the list is enough, whether ready or not: update() tests readiness and failure
        // on its own. Targets whose segment is already listed share that one generation.
        if (DataCache::isInList(caches, segment))
            continue;
        const int kind = segment.hardware.getHwType();
        // A ZO2 slave gets the same Kpoi data as a USB device although it is reached by radio;
        // only HW_ZO1 slaves take the Qsf path below.
        if (isUsbTarget(handle) || (handle->isSlaveHandle() && segment.hardware.isZo2Hardware())) {
            if (handle->isSlaveHandle())
                LW_LOG_I("IS REMOTE SLAVE");
            LW_LOG_I(utils::threadLogPrefix() << "Create Kpoi generator for device resolution: "
                                              << segment.resolution);
            auto generator = std::make_shared<KpoiGenerator>(this->group);
            kpoiGenerators.push_back(generator);
            generator->generate(segment, int(bank), int(devicePart));
        } else if (handle->isSlaveHandle()) {
            LW_LOG_I("IS REMOTE SLAVE");
            if (kind == DeviceHardware::HW_ZO1) {
                LW_LOG_I(utils::threadLogPrefix() << "Create Qsf generator ");
                qsfGenerators.push_back(std::make_shared<QsfGenerator>(this->group));
                qsfGenerators.back()->generate(segment);
            } else if (kind == DeviceHardware::HW_NONE) {
                LW_LOG_I(utils::threadLogPrefix() << "Unknow device for upload");
                handle->cancelWaiting();
            } else {
                // No generator makes data for this kind: waiting for it would hold the
                // target and the relation for good.
                release(handle, kNotSupportedText);
            }
        }
    }
    // The refused targets are removed only after the loop has finished walking the list, so that
    // update() never sees them.
    for (const DeviceHandleRef& handle : refused)
        this->handles.erase(std::remove(this->handles.begin(), this->handles.end(), handle), this->handles.end());
}

UploadRelation::~UploadRelation() = default;

std::string UploadRelation::getShowName() const
{
    // devicePart counts from 0 and the name from 1, so part 0 of a split configuration reads
    // "(1)". Without split segments the part is left out.
    if (group->getDeviceConfig().getDeviceSegments().empty())
        return group->getName();
    return group->getName() + " (" + std::to_string(devicePart + 1) + ")";
}

// Generators count too: a relation whose targets have all left stays alive until the generators it
// started report done.
bool UploadRelation::isFinished() const { return handles.empty() && kpoiGenerators.empty() && qsfGenerators.empty(); }

void UploadRelation::update()
{
    DataCacheList& caches = group->getDataCaches();
    // The index advances only when a target stays. After an erase the next target has moved into
    // slot i and must be looked at in the same pass.
    for (size_t i = 0; i < handles.size();) {
        // A copy of the reference, not an alias into the vector: it is still used for the log and
        // the flag while its slot is being erased.
        const DeviceHandleRef handle = handles[i];
        bool handedOver = false;
        // Tested before isBusy(), so a waiting device that has vanished leaves even if it still
        // reports itself busy.
        if (handle->isWaiting() && !isConnected(handle)) {
            release(handle, kDisconnectedText);
            handedOver = true;
        } else if (handle->isWaiting() && !handle->isBusy()) {
            // Rebuilt on each pass from the group's configuration and the device, giving the key
            // under which the constructor asked for the data.
            const DeviceSegment segment = makeDeviceSegment(*this, handle);
            if (DataCache::isFailedInList(caches, segment)) {
                // A failed generation never becomes ready; the generator has said why.
                release(handle, kNothingToUploadText);
                handedOver = true;
            } else if (DataCache::isReadyInList(caches, segment)) {
                // Data can be ready many frames before a radio slave gets its turn. Remembering
                // the target keeps the log to one line instead of one per frame.
                const bool firstSeen = !std::count(reportedReady.begin(), reportedReady.end(), handle.get());
                if (firstSeen) {
                    logDataDone(handle);
                    reportedReady.push_back(handle.get());
                }
                // Ready data may still be empty. Such a target is released with a message instead
                // of starting an upload with no content.
                const bool empty = DataCache::isEmptyInList(caches, segment);
                const int kind = segment.hardware.getHwType();
                if (isUsbTarget(handle)) {
                    handedOver = true;
                    if (empty) {
                        release(handle, kNothingToUploadText);
                    } else {
                        LW_LOG_I(utils::threadLogPrefix() << "Set Kpoi device to serial upload:" << handle->getName());
                        handle->upload(int(bank), getShowName(), DataCache::findInList(caches, segment));
                    }
                } else if (handle->isSlaveHandle() && !(deviceList && deviceList->isAnyRemoteUploading())) {
                    if (kind == DeviceHardware::HW_ZO1) {
                        handedOver = true;
                        if (empty) {
                            release(handle, kNothingToUploadText);
                        } else {
                            LW_LOG_I(utils::threadLogPrefix() << "Set Zo slave device to remote upload: "
                                                              << handle->getName());
                            handle->startRadioUpload(int(bank), DataCache::findInList(caches, segment));
                        }
                    } else if (segment.hardware.isZo2Hardware()) {
                        handedOver = true;
                        if (empty) {
                            release(handle, kNothingToUploadText);
                        } else {
                            LW_LOG_I(utils::threadLogPrefix() << "Set ZO2 device to remote upload:"
                                                              << handle->getName());
                            handle->upload(int(bank), getShowName(), DataCache::findInList(caches, segment));
                            handle->cancelWaiting();
                        }
                    }
                }
                // Second log line, for a target that had to wait after it was first seen ready.
                // One handed over in the same frame has just been logged and is not repeated.
                if (handedOver && !firstSeen)
                    logDataDone(handle);
            }
        }
        // A target also leaves when the flag on its handle is set, even if this pass handed
        // nothing over. The flag is cleared below so that it does not throw the same handle out of
        // a later relation.
        if (!handedOver && !handle->mUploadHandedOver) {
            ++i;
            continue;
        }
        handle->mUploadHandedOver = false;
        LW_LOG_I(utils::threadLogPrefix() << "Device:" << handle->getName() << " go out from upload manager");
        reportedReady.erase(std::remove(reportedReady.begin(), reportedReady.end(), handle.get()),
                            reportedReady.end());
        handles.erase(handles.begin() + std::ptrdiff_t(i));
    }

    // Erasing returns the following iterator, so the loop advances by hand only when a generator
    // is kept.
    for (auto it = kpoiGenerators.begin(); it != kpoiGenerators.end();) {
        if ((*it)->isDone()) {
            LW_LOG_I(utils::threadLogPrefix() << "Close composing kpoi...");
            it = kpoiGenerators.erase(it);
        } else {
            ++it;
        }
    }
    // Written when a compile is closed, not on every frame while it runs.
    for (auto it = qsfGenerators.begin(); it != qsfGenerators.end();) {
        if ((*it)->isDone()) {
            LW_LOG_I(utils::threadLogPrefix() << "Close composing qsf...");
            it = qsfGenerators.erase(it);
        } else {
            ++it;
        }
    }
}

void UploadRelation::logDataDone(const DeviceHandleRef& handle)
{
    LW_LOG_I(utils::threadLogPrefix() << "Data is done / " << handle->getName());
}

// Clears the waiting mark and stores the reason in the way each device kind needs. It does not
// take the handle out of the list: update() does that through handedOver, and the constructor for
// refused targets through its own list.
void UploadRelation::release(const DeviceHandleRef& handle, const std::string& reason)
{
    if (auto kpoi = handle->getKpoiDevice()) {
        kpoi->waiting = false;
        kpoi->mChanged = true;
        kpoi->setMessage(reason);
    } else if (auto zo2 = handle->getZo2Device()) {
        zo2->waiting = false;
        zo2->setMessage(reason);
    } else if (auto slave = handle->getSlaveDevice()) {
        handle->cancelWaiting();
        // The slave's message is written under its firmware's infoMutex, unlike the messages of
        // the two USB kinds, which go through setMessage().
        std::lock_guard<std::recursive_mutex> lock(slave->mZoFirmware->infoMutex);
        slave->mMessage = DeviceMessage{reason, false};
    }
    LW_LOG_I(utils::threadLogPrefix() << "Device:" << handle->getName() << " " << reason);
}

// Looks for the very same device object in the current lists, so a device that was replaced by a
// new object counts as gone. Without a device list, or for a handle of no known kind, the answer
// is true and the target is kept.
bool UploadRelation::isConnected(const DeviceHandleRef& handle) const
{
    if (!deviceList)
        return true;
    if (auto kpoi = handle->getKpoiDevice()) {
        const auto devices = deviceList->getKpoiDevices();
        return std::find(devices.begin(), devices.end(), kpoi) != devices.end();
    }
    if (auto zo2 = handle->getZo2Device()) {
        const auto devices = deviceList->getZo2Devices();
        return std::find(devices.begin(), devices.end(), zo2) != devices.end();
    }
    if (auto slave = handle->getSlaveDevice()) {
        // A slave can hang on any remote, so all of them are searched before it is called
        // disconnected.
        for (const auto& remote : deviceList->getRemotes()) {
            const auto slaves = remote->slaveList->getSlaves(false);
            if (std::find(slaves.begin(), slaves.end(), slave) != slaves.end())
                return true;
        }
        return false;
    }
    return true;
}

DeviceSegment makeDeviceSegment(const UploadRelation& relation, const DeviceHandleRef& handle)
{
    return makeDeviceSegment(relation.getGroup()->getDeviceConfig(), relation.getDevicePart(),
                             handle->getDeviceSegment(), handle->getModelCode());
}

// Works on its own copy of the segment, passed by value, so the device's segment stays as it is.
// The adaptations run in order and later ones win: the split step at the end sets the scale again
// whatever was set before.
DeviceSegment makeDeviceSegment(const DeviceConfig& groupConfig, unsigned devicePart, DeviceSegment segment,
                                int modelCode)
{
    const DeviceConfig config = groupConfig;
    const DeviceConfig& reference = DeviceConfig::getReferenceConfig(config.getType());
    if (segment.hardware.getHwType() == DeviceHardware::HW_ZO2_BUUGENG && config.getType() == 10)
        segment = DeviceConfig::getDeviceSegment(10);
    const double limit = config.getLimitMicroS();
    const double referenceLimit = reference.getLimitMicroS();
    // The limit is overridden only where the group departs from the reference of its type;
    // otherwise the segment keeps its own. NaN on either side counts as a difference.
    if (limit != referenceLimit || std::isnan(limit) || std::isnan(referenceLimit))
        segment.hardware.setLimitMicroS(limit);
    if (config.getType() == DeviceConfig::TYPE_ZO2_CUSTOM)
        segment.hardware.setScaleOne(config.getScaleOne());
    if (config.getType() == 199 && modelCode == 200)
        segment.hardware.setScaleOne(config.getScaleOne());
    const std::vector<DeviceSegment>& parts = config.getDeviceSegments();
    if (!parts.empty()) {
        // All parts are spaced by the first part's resolution. With a first part of 50 and a
        // segment of 50, part 1 gives first = 50 and the range 50 to 99, both ends included.
        const int first = int(devicePart) * parts.front().resolution;
        const int n = segment.resolution;
        const LedMap leds(std::vector<LedRange>{LedRange{first, first + n - 1}});
        segment.leds = leds;
        // The resolution becomes that of the whole configuration while leds picks out this
        // device's share. The segment's own count must therefore be read into n before this line.
        segment.resolution = config.getResolution();
        segment.hardware.setScaleOne(config.getScaleOne());
    }
    return segment;
}

} // namespace gm
