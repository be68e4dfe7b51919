#pragma once
// One upload of one entry (a track group and a device part) to a set of targets and a bank.
// It has the data generated where the group's cache lacks it and, frame by frame, hands the
// ready data to each target: USB devices as soon as their port is free, radio slaves one at a
// time across all remotes. After the hand-over the upload is the device's business.
#include <memory>
#include <string>
#include <vector>

#include "comm/DeviceHandle.h"
#include "model/DeviceConfig.h"
#include "model/DeviceSegment.h"
#include "model/TrackGroup.h"

namespace gm {

class DeviceList;
class KpoiGenerator;
class QsfGenerator;

class UploadRelation {
public:
    // Device messages of a target that leaves without an upload.
    static constexpr const char* kNotSupportedText = "Upload not supported for this device";
    static constexpr const char* kNothingToUploadText = "Nothing to upload";
    static constexpr const char* kDisconnectedText = "Device disconnected before upload";

    // Marks every target as waiting and starts the generations its cache lacks.
    UploadRelation(std::shared_ptr<DeviceList> deviceList, std::vector<DeviceHandleRef> handles,
                   TrackGroupRef group, unsigned devicePart, unsigned bank);
    ~UploadRelation();
    UploadRelation(const UploadRelation&) = delete;
    UploadRelation& operator=(const UploadRelation&) = delete;

    // Main thread, once per frame.
    void update();
    // The group's name, with the device number for a split configuration: "Wheel (2)".
    std::string getShowName() const;

    // Nothing left to serve or to wait for: the manager drops the relation.
    bool isFinished() const;
    const std::vector<DeviceHandleRef>& getHandles() const { return handles; }
    const TrackGroupRef& getGroup() const { return group; }
    unsigned getDevicePart() const { return devicePart; }
    unsigned getBank() const { return bank; }
    size_t getKpoiGeneratorCount() const { return kpoiGenerators.size(); }
    bool hasQsfGenerator() const { return !qsfGenerators.empty(); }

private:
    // Takes a target out without an upload: its waiting mark is cleared and the device says why.
    void release(const DeviceHandleRef& handle, const std::string& reason);
    bool isConnected(const DeviceHandleRef& handle) const;
    // Writes "Data is done / " once per target when found ready and once when handed over.
    void logDataDone(const DeviceHandleRef& handle);

    std::shared_ptr<DeviceList> deviceList;
    std::vector<DeviceHandleRef> handles;
    TrackGroupRef group;
    unsigned devicePart;
    unsigned bank;
    std::vector<std::shared_ptr<KpoiGenerator>> kpoiGenerators;
    // The last is the current one; an earlier one stays until its compile is done, so that
    // replacing it never waits for its worker.
    std::vector<std::shared_ptr<QsfGenerator>> qsfGenerators;
    // Targets already reported ready, by device identity.
    std::vector<const void*> reportedReady;
};

// The segment for which a target's data is generated and cached: the segment one device of the
// target's model covers, adapted to the group's configuration and device part.
DeviceSegment makeDeviceSegment(const UploadRelation& relation, const DeviceHandleRef& handle);
// The same from its inputs: the target's own segment and model code.
DeviceSegment makeDeviceSegment(const DeviceConfig& groupConfig, unsigned devicePart, DeviceSegment segment,
                                int modelCode);

} // namespace gm
