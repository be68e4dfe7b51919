#pragma once
// The device configurator: a modal dialog over the factory settings of the one device marked
// as opened in a dialog (a USB ZO2 device or a radio slave), with the parameter page on the
// left, the outputs page on the right and the button row at the bottom. Each opening makes a
// new model and new pages over the device's settings and pauses the device's remote; closing
// drops them and resumes the remote. It closes by itself when the device is gone. Made once by
// the application with make_shared. Main thread only.
#include <memory>
#include <string>

#include "ui/Dialog.h"

namespace gm {

class DeviceHandle;
class DeviceList;
class ConfigParamControl;
class ConfigParamContent;
class ConfigOutputContent;
class ConfigMenuContent;

class ConfigDialog : public Dialog {
public:
    ConfigDialog(std::shared_ptr<DeviceList> deviceList, const Dialog::Format& format);
    ~ConfigDialog() override;

    void resize() override;
    void update() override;
    void draw() override;
    void onShow() override;
    void onClose() override;

    // "Config file:    " and the source of the edited values: "Device", or the name of the
    // configuration file loaded last, cut to fit the parameter page.
    static std::string sourceLine(const std::string& configPath);

    const std::shared_ptr<ConfigParamControl>& getControl() const { return control; }
    const std::shared_ptr<ConfigParamContent>& getParamContent() const { return paramContent; }
    const std::shared_ptr<ConfigOutputContent>& getOutputContent() const { return outputContent; }
    const std::shared_ptr<ConfigMenuContent>& getMenuContent() const { return menuContent; }
    bool isContentsReady() const { return contentsReady; }
    const Rectf& getLeftRect() const { return leftRect; }
    const Rectf& getRightRect() const { return rightRect; }
    const Rectf& getBottomRect() const { return bottomRect; }

private:
    Rectf leftRect;
    Rectf rightRect;
    Rectf bottomRect;
    std::shared_ptr<DeviceList> deviceList;
    std::shared_ptr<ConfigParamControl> control;
    std::shared_ptr<ConfigParamContent> paramContent;
    std::shared_ptr<ConfigOutputContent> outputContent;
    std::shared_ptr<ConfigMenuContent> menuContent;
    bool contentsReady = false;
    // The handle whose remote this opening paused.
    std::shared_ptr<DeviceHandle> pausedHandle;
};

} // namespace gm
