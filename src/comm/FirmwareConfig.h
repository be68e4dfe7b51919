#pragma once
// The firmware library: the newest firmware date (yyyymmdd) known for every device family.
// Until "firmware.cfg" is read, the built-in dates below hold; every device compares its own
// firmware with them.
namespace gm {

class FirmwareConfig {
public:
    // Slave families.
    int zo2firmware = 20210803;
    int zo1firmware = 20180814;
    int zo1CubeFirmware = 20180814;
    int zo1LightFirmware = 20180814;
    int zoKpoiFirmware = 20210803;
    int zoKpoi5Firmware = 20210803;
    // Remote families.
    int remoteFirmware = 20210803;
    int newRemoteFirmware = 20210803;
    int remoteProFirmware = 20210803;
    int remoteProCypressFirmware = 20210803;
    // Kpoi poi on USB report a version number, not a date ("kpoiFirmware", "kpoi5Firmware").
    float kpoiFirmware = 0.37f;
    float kpoi5Firmware = 0.08f;
};

} // namespace gm
