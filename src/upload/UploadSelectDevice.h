#pragma once
// The row of one upload target in the upload dialog's device list. Selection and the active
// mark live in the device; the devices page turns clicks on the rows into them.
#include "comm/DeviceHandle.h"
#include "upload/UploadSelectHandle.h"

namespace gm {

class UploadSelectDevice : public UploadSelectHandle {
public:
    UploadSelectDevice(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, DeviceHandleRef handle);

    bool isCurrent() override { return handle->isActive(); }
    bool isSelected() override { return handle->isSelected(); }
    int getProgressBank() override { return handle->getUploadBank(); }
    int getProgress() override { return handle->getProgress(); }
    std::string getName() override { return handle->getName(); }
    std::string getTypeText() override { return handle->getTypeText(); }
    void activate() override { requestRedraw(); }
    void applyName() override;
    // The status code is then a percentage; a slave that stops answering mid-upload shows its
    // warning over the bar it has reached.
    bool hasProgress() override
    {
        return statusCode <= 100 || (statusCode == DeviceHandle::statusMessage && cachedProgress >= 0);
    }
    void update() override;
    void mouseDoubleClick(MouseEvent& e) override;
    void drawStatus(const Color& textColour) override;
    void getColors(Color& background, Color& statusBox, Color& text) override;

    void updateStatusText();
    void toggleSelection();

    const DeviceHandleRef& getHandle() const { return handle; }
    int getStatusCode() const { return statusCode; }

private:
    std::string lastName;
    int statusCode = DeviceHandle::statusReady;
    DeviceHandleRef handle;
};

} // namespace gm
