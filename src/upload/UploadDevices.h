#pragma once
// The upload dialog's device list: one row per upload target the device list offers, and the
// clicks that choose them. A plain click selects one target (which identifies itself), Shift
// selects the range from the last clicked row, Ctrl toggles one target. The selection and the
// active mark live in the devices, so they outlast the rows and the dialog. Main thread only.
#include <memory>
#include <vector>

#include "ui/Content.h"

namespace gm {

class DeviceList;
class UploadSelectDevice;

class UploadDevices : public Content {
public:
    static constexpr float rowPitch = 29.0f;

    UploadDevices(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<DeviceList> deviceList);

    void rebuild();
    // Selects the first target and makes it active when none is selected.
    void selectFirstIfNone();

    void update() override;
    void resize() override;
    void mouseDown(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    void draw() override;

    int getAnchor() const { return anchor; }
    int getRowCount() const { return rowCount; }
    std::shared_ptr<UploadSelectDevice> getRow(size_t i) const;

private:
    void deselectAll();
    void deactivateAll();

    std::shared_ptr<DeviceList> deviceList;
    int anchor = -1;
    int rowCount = 0;
    // The list value the rows were built for: a device replaced by another changes it even
    // when the number of targets stays.
    int listHash = 0;
    std::vector<std::shared_ptr<UploadSelectDevice>> rows;
};

} // namespace gm
