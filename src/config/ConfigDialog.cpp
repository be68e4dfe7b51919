/*
 * Runs the configurator's life cycle over one device. Opening pauses the remote, builds the model,
 * then three windows whose pages share that model, and loads the parameters before the pages make
 * their components; contentsReady is set last and gates the model work in update. Each update of
 * the visible dialog first checks that the device is still there, then rebuilds the two parameter
 * pages if the model asks for it. Closing drops windows, model and pages and resumes the remote
 * through the current handle or the one remembered at opening.
 */
#include "config/ConfigDialog.h"

#include <filesystem>

#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "comm/ZoFactorySettings.h"
#include "config/ConfigMenuContent.h"
#include "config/ConfigOutputContent.h"
#include "config/ConfigParamContent.h"
#include "config/ConfigParamControl.h"
#include "core/Draw.h"
#include "core/DrawStack.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/TextUtils.h"
#include "core/TimeUtils.h"
#include "ui/ScrollableWindow.h"
#include "ui/SimpleWindow.h"

namespace gm {

ConfigDialog::ConfigDialog(std::shared_ptr<DeviceList> deviceList, const Dialog::Format& format)
    : Dialog(format), deviceList(std::move(deviceList)) {}

ConfigDialog::~ConfigDialog() = default;

std::string ConfigDialog::sourceLine(const std::string& configPath) {
    if (configPath.empty()) return "Config file:    Device";
    // The whole line stays within the parameter page's width.
    return utils::truncateText(
        "Config file:    " + utils::pathToAscii(std::filesystem::path(configPath).filename(), '_'), true, 208.0f,
        13.0f);
}

void ConfigDialog::resize() {
    updateRect();
    const float x1 = rect.x1, y1 = rect.y1, x2 = rect.x2, h = rect.getHeight();
    // Three bands: 70 pixels for the title, 420 for the two pages, and what is left of the height
    // for the buttons.
    leftRect = Rectf(x1, y1 + 70.0f, x1 + 270.0f, y1 + 490.0f);
    rightRect = Rectf(x1 + 270.0f, y1 + 70.0f, x2, y1 + 490.0f);
    bottomRect = Rectf(x1, y1 + 490.0f, x2, y1 + 490.0f + (h - 490.0f));
    // The rectangles above are kept current even while hidden; the windows and the button follow
    // only when shown.
    if (!visible) return;
    for (const auto& window : windows) window->resize();
    closeButton->resize();
}

void ConfigDialog::update() {
    if (!visible) return;
    // Checked before the contents are used, since the device can vanish while the dialog is open;
    // after close nothing below may rely on them.
    if (!deviceList || !deviceList->getDialogHandle()) {
        close();
        return;
    }
    if (consumeEvent(EventCode::escape)) {
        close();
        return;
    }
    if (contentsReady) {
        // The model is reloaded before the two pages build their components from it. The button
        // row stays as it is.
        if (control->takeRebuildRequest()) {
            control->reload();
            paramContent->setComponents();
            outputContent->setComponents();
        }
        control->update();
        control->configFileText = sourceLine(currentConfigPath.string());
    }
    for (const auto& window : windows) window->update();
}

void ConfigDialog::draw() {
    if (!visible) return;
    const glm::vec2 window(getWindowSize());
    DrawStack::push(window, {0.0f, 0.0f});
    Draw::rect(Rectf(0.0f, 0.0f, window.x, window.y), ColorA(0.0f, 0.0f, 0.0f, 0.5f));
    Draw::rect(rect, ColorA(0.159f, 0.159f, 0.159f, 1.0f));
    const std::string title = "ZO2 device configurator";
    const float titleWidth = Draw::measureText(title, 18.0f).x;
    Draw::text(title, {rect.x1 + (rect.getWidth() - titleWidth) / 2.0f, rect.y1 + 55.0f},
               ColorA(1.0f, 1.0f, 1.0f, 1.0f), 18.0f);
    for (const auto& w : windows) w->draw();
    if (showCloseButton) closeButton->draw();
    DrawStack::pop();
}

void ConfigDialog::onShow() {
    // Opened again while open: the new opening replaces the old one's windows.
    windows.clear();
    // Cleared up front because the returns below leave an opening without new pages, and update
    // must then leave the model alone.
    contentsReady = false;
    auto handle = deviceList ? deviceList->getDialogHandle() : nullptr;
    if (!handle) return;
    handle->pauseRemote();
    // Remembered before the settings check, so that closing can resume the remote even when no
    // pages were built.
    pausedHandle = handle;
    auto settings = handle->getFactorySettings();
    if (!settings) return;
    control = std::make_shared<ConfigParamControl>(settings);
    // The windows below are made from these rectangles, so they must be current first.
    resize();

    ScrollBar::Format barFormat;
    barFormat.thickness = 12.0f;
    barFormat.normalColor = Color(0.345f, 0.345f, 0.345f);
    barFormat.trackColor = Color(0.159f, 0.159f, 0.159f);
    barFormat.hoverColor = Color(0.44f, 0.44f, 0.44f);
    barFormat.pressedColor = Color(0.442f, 0.442f, 0.458f);

    auto left = std::make_shared<ScrollableWindow>(leftRect);
    left->setWheelScrollsVertical();
    left->getHorizontalBar().disabled = true;
    left->setScrollBarFormat(barFormat);
    paramContent = std::make_shared<ConfigParamContent>(left->getContentRect(), left->getViewRect(), control);
    left->addContent(paramContent);
    windows.push_back(left);

    auto right = std::make_shared<ScrollableWindow>(rightRect);
    right->setWheelScrollsVertical();
    right->getHorizontalBar().disabled = true;
    right->getVerticalBar().reserved = true;
    right->setScrollBarFormat(barFormat);
    outputContent = std::make_shared<ConfigOutputContent>(right->getContentRect(), right->getViewRect(), control);
    right->addContent(outputContent);
    windows.push_back(right);

    auto bottom = std::make_shared<SimpleWindow>(bottomRect);
    menuContent = std::make_shared<ConfigMenuContent>(bottom->getContentRect(), bottom->getViewRect(), control);
    bottom->addContent(menuContent);
    windows.push_back(bottom);

    // The model is filled first, since the pages set up their components from it.
    control->loadListOfParamsAndLastConfig();
    control->reload();
    outputContent->setComponents();
    paramContent->setComponents();
    menuContent->setComponents();
    for (const auto& window : windows) window->getContents().requestRedraw();
    contentsReady = true;
}

void ConfigDialog::onClose() {
    windows.clear();
    // The pages hold references into the windows' rects: they go with them.
    control.reset();
    paramContent.reset();
    outputContent.reset();
    menuContent.reset();
    contentsReady = false;
    auto handle = deviceList ? deviceList->getDialogHandle() : nullptr;
    // A slave that left its remote has no handle any more; its remote must run on all the same.
    if (!handle) handle = pausedHandle;
    // Released here so that a closed dialog does not keep the device's handle alive.
    pausedHandle.reset();
    if (handle) handle->resumeRemote();
}

} // namespace gm
