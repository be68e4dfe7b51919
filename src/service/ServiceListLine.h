#pragma once
// One row of the service dialog's device list: the device's name (editable by a double click
// for devices that take a new name), its firmware warning, a slave's battery and signal, and
// the names of the shows in its four banks. A click selects the device for the detail pane and
// makes it identify itself. The row keeps no device state beyond what it last drew, and asks
// to be redrawn only when that changes (every frame only while its remote pairs). Main thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/DeviceHandle.h"
#include "core/Color.h"
#include "core/Focusable.h"
#include "ui/UiComponent.h"
#include "widgets/TextArray.h"

namespace gm {

class DeviceList;

class ServiceListLine : public UiComponent, public Focusable {
public:
    static constexpr float rowWidth = 800.0f;
    static constexpr float rowHeight = 30.0f;
    static constexpr float nameWidth = 220.0f;
    static constexpr float fontSize = 13.0f;
    static constexpr double flashPeriod = 0.56;

    // The seconds the pairing flash runs on; the application's elapsed time unless replaced.
    static std::function<double()> clock;

    ServiceListLine(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, std::shared_ptr<DeviceList> deviceList,
                    DeviceHandleRef handle, std::function<void()> refresh, std::function<void()> slavePaneRedraw);
    ~ServiceListLine() override;

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void mouseUp(MouseEvent&) override {}
    void mouseDoubleClick(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;
    bool newRender() override;

    void focus() override;
    void unfocus() override;

    void updateBankNames();
    void updateNameText();
    void updateColors();
    void drawSignal();
    void drawBattery();
    void commitName();

    const DeviceHandleRef& getHandle() const { return handle; }
    TextArray& getNameField() { return nameField; }
    float getNameWidth() const { return currentNameWidth; }
    const std::vector<std::string>& getShortBankNames() const { return shortBankNames; }
    const Rectf& getBatteryRect() const { return batteryRect; }
    const Rectf& getWarningRect() const { return warningRect; }
    const Rectf& getSignalRect() const { return signalRect; }
    const ColorA& getCurrentBackground() const { return currentBackground; }
    const ColorA& getCurrentText() const { return currentText; }
    const ColorA& getCurrentIconTint() const { return currentIconTint; }
    bool isFlashActive() const { return flashActive; }
    const ColorA& getFlashColour() const { return flashColour; }

private:
    void showFullName();
    bool canRename();

    bool hover = false;
    ColorA selectedBackground{1.0f, 1.0f, 1.0f, 0.36f};
    ColorA normalBackground{1.0f, 1.0f, 1.0f, 0.0f};
    ColorA hoveredBackground{0.0f, 0.0f, 0.0f, 0.05f};
    ColorA reachableText{1.0f, 1.0f, 1.0f, 1.0f};
    ColorA unreachableText{0.44f, 0.44f, 0.44f, 1.0f};
    ColorA broadcastMasterText{0.0f, 1.0f, 1.0f, 1.0f};
    ColorA iconTint{1.0f, 0.752f, 0.0f, 1.0f};
    ColorA currentBackground{1.0f, 1.0f, 1.0f, 0.0f};
    ColorA currentText{1.0f, 1.0f, 1.0f, 1.0f};
    ColorA currentIconTint{1.0f, 0.752f, 0.0f, 1.0f};
    std::shared_ptr<DeviceList> deviceList;
    DeviceHandleRef handle;
    TextArray nameField;
    std::function<void()> refresh;
    std::function<void()> slavePaneRedraw;
    std::vector<std::string> bankNames;
    std::vector<std::string> shortBankNames;
    std::string lastName;
    bool lastOutdated = false;
    float currentNameWidth = nameWidth;
    Rectf batteryRect;
    Rectf warningRect;
    Rectf signalRect;
    bool flashActive = false;
    ColorA flashColour{1.0f, 1.0f, 1.0f, 0.0f};
    double phaseStart = 0.0;
};

} // namespace gm
