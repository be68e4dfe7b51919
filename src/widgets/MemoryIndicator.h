#pragma once
// The bar that shows how a device's show memory is shared among its banks: one segment per bank
// in the bank's colour over the background. It follows either the upload dialog's active
// device or the service dialog's device and recomputes only when the figures change. Main
// thread only.
#include <memory>
#include <vector>

#include "core/Color.h"
#include "ui/UiComponent.h"

namespace gm {

class DeviceHandle;
class DeviceList;

class MemoryIndicator : public UiComponent {
public:
    struct Format {
        int align = alignLeft;
        int verticalAlign = alignLeft;
        // true: the service dialog's device; false: the upload dialog's active device.
        bool useDialogHandle = false;
        ColorA background{0.08f, 0.08f, 0.08f, 1.0f};
        float sideMargin = 30.0f;
        float width = 147.0f;
        // The parent's width less the side margin on each side, instead of the fixed width.
        bool fullWidth = false;
    };

    static constexpr float barHeight = 6.0f;

    MemoryIndicator(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset,
                    std::shared_ptr<DeviceList> deviceList, const Format& format);
    ~MemoryIndicator() override = default;

    void update() override;
    void draw() override;
    void resize() override;

    int getMemorySize() const { return mMemorySize; }
    // Relative to the bar's top-left corner.
    const std::vector<Rectf>& getSegments() const { return mSegments; }
    const std::vector<ColorA>& getColours() const { return mColours; }

private:
    void refreshHandle();
    void buildSegments();

    std::shared_ptr<DeviceList> mDeviceList;
    std::shared_ptr<DeviceHandle> mHandle;
    Format mFormat;
    int mMemorySize = -1;
    std::vector<int> mBankUsage;
    std::vector<Rectf> mSegments;
    std::vector<ColorA> mColours;
    int mLastMemorySize = -1;
    std::vector<int> mLastBankUsage;
};

} // namespace gm
