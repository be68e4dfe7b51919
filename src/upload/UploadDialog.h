#pragma once
// The modal dialog from which a show is uploaded: the track entries on the left, the target
// devices in the middle, the banks of the active device on the right and the "Active:" check box
// above the lists. A bank click or the keys 1 to 4 start the upload through the upload manager;
// uploads go on after the dialog closes. While it is open, device discovery scans every 2 s.
#include <memory>

#include "ui/Dialog.h"

namespace gm {

class DeviceList;
class UploadBanks;
class UploadDevices;
class UploadHeaderContent;
class UploadManager;
class UploadTracks;

class UploadDialog : public Dialog {
public:
    static constexpr float dialogWidth = 871.0f;

    UploadDialog(std::shared_ptr<DeviceList> deviceList, std::shared_ptr<UploadManager> uploadManager,
                 const Format& format);
    ~UploadDialog() override;

    void resize() override;
    void draw() override;
    void keyDown(KeyEvent& e) override;
    void onShow() override;
    void onClose() override;

    const std::shared_ptr<UploadTracks>& getTracks() const { return tracks; }
    const std::shared_ptr<UploadDevices>& getDevices() const { return devices; }
    const std::shared_ptr<UploadBanks>& getBanks() const { return banks; }
    const std::shared_ptr<UploadHeaderContent>& getHeader() const { return header; }
    const Rectf& getTracksRect() const { return tracksRect; }
    const Rectf& getDevicesRect() const { return devicesRect; }
    const Rectf& getBanksRect() const { return banksRect; }
    const Rectf& getHeaderRect() const { return headerRect; }

private:
    void computeRects();

    std::shared_ptr<UploadTracks> tracks;
    std::shared_ptr<UploadDevices> devices;
    std::shared_ptr<UploadBanks> banks;
    std::shared_ptr<UploadHeaderContent> header;
    std::shared_ptr<DeviceList> deviceList;
    Rectf tracksRect;
    Rectf devicesRect;
    Rectf banksRect;
    Rectf headerRect;
};

} // namespace gm
