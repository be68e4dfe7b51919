#pragma once
// One line that tells which devices are connected, with a device icon after it. In the status
// bar it counts the devices, warns of outdated firmware with an icon before the text, shows a
// tooltip and opens the service dialog when clicked; in the upload dialog's bank view
// (showActiveDevice) it names the active upload target and ignores the mouse. It reads the
// device list every frame and keeps no device state.
#include <memory>
#include <string>

#include "core/Color.h"
#include "core/TextureRef.h"
#include "ui/UiComponent.h"

namespace gm {

class DeviceHandle;
class DeviceList;

class DeviceIndicator : public UiComponent {
public:
    struct Format {
        int align = alignLeft;
        int verticalAlign = alignLeft;
        ColorA iconColorNone;
        ColorA iconColorConnected;
        ColorA iconColorOutdated;
        ColorA textColorNone;
        ColorA textColorConnected;
        ColorA textColorOutdated;
        bool showActiveDevice = false;
    };

    DeviceIndicator(Rectf& parentRect, Rectf& clipRect, glm::vec2 offset, std::shared_ptr<DeviceList> deviceList,
                    const Format& format);
    ~DeviceIndicator() override = default;

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(MouseEvent& event) override;
    void mouseDown(MouseEvent& event) override;

    void setup(const Format& format);
    void updateText();
    // The name, and the firmware text after a blank when there is one.
    static std::string getHandleText(DeviceHandle& handle);

    const std::string& getText() const { return mText; }
    const std::string& getTooltip() const { return mTooltip; }
    const ColorA& getTextColor() const { return mTextColor; }
    const ColorA& getIconColor() const { return mIconColor; }
    int getIconState() const { return mIconState; }
    const TextureRef& getIcon() const { return mIcon; }
    const Rectf& getIconRect() const { return mIconRect; }
    const Rectf& getWarningRect() const { return mWarningRect; }
    const glm::vec2& getTextPos() const { return mTextPos; }

private:
    bool showsWarning() const;
    size_t countDevices() const;

    std::string mText;
    std::string mShownText;
    std::string mTooltip;
    Rectf mIconRect;
    Rectf mWarningRect;
    glm::vec2 mTextPos{0.0f, 0.0f};
    TextureRef mIcon;
    ColorA mIconColor{0.0f};
    ColorA mTextColor{0.0f};
    int mIconState = 0;
    int mShownIconState = 0;
    ColorA mIconColorConnected{0.0f}, mIconColorNone{0.0f}, mIconColorOutdated{0.0f};
    ColorA mTextColorConnected{0.0f}, mTextColorNone{0.0f}, mTextColorOutdated{0.0f};
    bool mShowActiveDevice = false;
    size_t mDeviceCount = 0;
    bool mOutdated = false;
    bool mHover = false;
    bool mShownHover = false;
    std::shared_ptr<DeviceList> mDeviceList;
};

} // namespace gm
