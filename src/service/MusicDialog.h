#pragma once
// The audio file manager: a modal dialog over the file store of the remote Pro selected in the
// service dialog. Each opening builds a fresh panel for that remote; closing drops it. It
// closes by itself once the selected device is no longer that remote (another device picked,
// the remote unplugged). Made once by the application with make_shared. Main thread only.
#include <memory>

#include "ui/Dialog.h"

namespace gm {

class DeviceList;
class MusicContent;
class RemoteDevice;

class MusicDialog : public Dialog {
public:
    MusicDialog(std::shared_ptr<DeviceList> deviceList, Dialog::Format format);

    void resize() override;
    void update() override;
    void draw() override;
    void onShow() override;
    void onClose() override;

    // The panel of this opening; null while closed or without a remote.
    std::shared_ptr<MusicContent> getContent() const { return content; }
    const Rectf& getContentRect() const { return contentRect; }

private:
    // The remote of the device selected in the service dialog, or null.
    std::shared_ptr<RemoteDevice> selectedRemote() const;

    Rectf contentRect;
    std::shared_ptr<DeviceList> deviceList;
    std::shared_ptr<MusicContent> content;
};

} // namespace gm
