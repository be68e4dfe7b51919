#pragma once
// One tab of the service dialog's filter column: 25 x 30 at the column's right edge, drawn
// active in the list's colour when its filter is the one in force. A click applies the filter
// to the device list and asks the dialog to rebuild; the event stays unhandled. The filter
// itself lives on the devices. Main thread only.
#include <functional>
#include <memory>

#include "core/Color.h"
#include "ui/UiComponent.h"

namespace gm {

class DeviceList;

class ServiceFilterButton : public UiComponent {
public:
    ServiceFilterButton(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset,
                        std::shared_ptr<DeviceList> deviceList, std::function<void()> refresh);
    ~ServiceFilterButton() override;

    void draw() override;
    void mouseDown(MouseEvent& e) override;
    virtual void applyFilter() {}
    virtual bool isActive() const = 0;

    const ColorA& getCurrentBackground() const { return currentBackground; }
    const ColorA& getCurrentFace() const { return currentFace; }

    static constexpr float width = 25.0f;
    static constexpr float height = 30.0f;

protected:
    virtual void drawFace() = 0;

    std::shared_ptr<DeviceList> deviceList;
    std::function<void()> refresh;
    ColorA inactiveBackground{0.08f, 0.08f, 0.08f, 1.0f};
    ColorA activeBackground{0.2421f, 0.2421f, 0.2578f, 1.0f};
    ColorA inactiveFace{0.355f, 0.355f, 0.355f, 1.0f};
    ColorA activeFace{1.0f, 1.0f, 1.0f, 1.0f};
    ColorA currentBackground{0.08f, 0.08f, 0.08f, 1.0f};
    ColorA currentFace{0.355f, 0.355f, 0.355f, 1.0f};
};

} // namespace gm
