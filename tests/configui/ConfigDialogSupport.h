#pragma once
// The configurator in the test window: a device list that found the simulated device through
// the extra-ports file, the device marked as opened in a dialog (as the service dialog marks
// it), and helpers that find the dialog's controls and read its message log.
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include <algorithm>

#include "support/DialogHost.h"
#include "DiscoverySupport.h"
#include "comm/DeviceHandleKinds.h"
#include "comm/DeviceList.h"
#include "comm/ZoFactorySettings.h"
#include "config/ConfigDialog.h"
#include "config/ConfigMenuContent.h"
#include "config/ConfigOutputContent.h"
#include "config/ConfigParamContent.h"
#include "config/ConfigParamControl.h"
#include "config/ConfigStatusIndicator.h"
#include "core/ConfigMessageQueue.h"
#include "support/PixelChecks.h"
#include "ui/DialogStack.h"
#include "widgets/Button.h"
#include "widgets/TextArray.h"

namespace lwtest {

inline gm::Dialog::Format configFormat() {
    return gm::Dialog::Format().setSize({0.0f, 0.0f}).setMinSize({800.0f, 554.0f}).setCloseButtonOffset({12.0f, 10.0f});
}

template <typename Content>
std::shared_ptr<gm::TextArray> fieldLabelled(const std::shared_ptr<Content>& content, const std::string& label,
                                             int nth = 0) {
    if (!content) return nullptr;
    for (const auto& child : content->getChildren())
        if (auto field = std::dynamic_pointer_cast<gm::TextArray>(child))
            if (field->getFormat().label == label && nth-- == 0) return field;
    return nullptr;
}

template <typename Content>
std::shared_ptr<gm::Button> buttonLabelled(const std::shared_ptr<Content>& content, const std::string& label) {
    if (!content) return nullptr;
    for (const auto& child : content->getChildren())
        if (auto button = std::dynamic_pointer_cast<gm::Button>(child))
            if (button->getLabel().getText() == label) return button;
    return nullptr;
}

inline std::vector<gm::ConfigMessageQueue::Message> messages(const gm::ConfigDialog& dialog) {
    auto control = dialog.getControl();
    return control ? control->messageQueue->copyMessages() : std::vector<gm::ConfigMessageQueue::Message>{};
}

inline bool newestMessageIs(const gm::ConfigDialog& dialog, const std::string& text) {
    const auto lines = messages(dialog);
    return !lines.empty() && lines.back().text == text;
}

// The brightest value of each channel in the band of one text line (baseline y).
inline Rgba brightestInLine(const platform::Surface8u& frame, int x1, int x2, int baseline) {
    Rgba best{0, 0, 0, 255};
    for (int y = baseline - 12; y <= baseline + 2; ++y)
        for (int x = x1; x < x2; ++x) {
            const Rgba p = pixelAt(frame, x, y);
            best.r = std::max(best.r, p.r);
            best.g = std::max(best.g, p.g);
            best.b = std::max(best.b, p.b);
        }
    return best;
}

// The newest line of the parameter page's status line, as drawn.
inline Rgba newestStatusColour(const platform::Surface8u& frame, const gm::ConfigDialog& dialog) {
    const gm::Rectf r = dialog.getParamContent()->getStatusIndicator()->getRect();
    return brightestInLine(frame, int(r.x1) + 2, int(r.x1) + 200, int(r.y2) - 5);
}

// Steps clicking a field, replacing its text and committing it with Return.
inline std::vector<DialogHost::Step> typeInto(std::function<std::shared_ptr<gm::TextArray>()> field,
                                              const std::string& text) {
    return {DialogHost::click([field] {
                auto f = field();
                return f ? centre(f->getBoxScreenRect()) : glm::vec2(0.0f);
            }),
            DialogHost::waitFrames(3), DialogHost::key("ctrl+a"), DialogHost::type(text), DialogHost::key("Return"),
            DialogHost::waitFrames(3)};
}

// The product-date row's field with this tooltip ("Day", "Month", "Year").
inline std::shared_ptr<gm::TextArray> dateField(const gm::ConfigParamContent& page, const std::string& tooltip) {
    for (const auto& component : page.getDateComponents())
        if (auto field = std::dynamic_pointer_cast<gm::TextArray>(component))
            if (field->getFormat().tooltip == tooltip) return field;
    return nullptr;
}

inline bool dateRowShown(const gm::ConfigParamContent& page) {
    const auto& row = page.getDateComponents();
    return !row.empty() && std::none_of(row.begin(), row.end(), [](const auto& c) { return c->isHidden(); });
}

inline bool dateRowHidden(const gm::ConfigParamContent& page) {
    const auto& row = page.getDateComponents();
    return !row.empty() && std::all_of(row.begin(), row.end(), [](const auto& c) { return c->isHidden(); });
}

// The device's commands from the last "tst" on, a remote's "dcmd <slave>," taken off.
inline std::vector<std::string> fromDateUnlock(const std::vector<std::string>& transcript) {
    std::vector<std::string> bare;
    for (std::string line : transcript) {
        if (line.rfind("dcmd ", 0) == 0 && line.find(',') != std::string::npos) line = line.substr(line.find(',') + 1);
        bare.push_back(line);
    }
    const auto unlock = std::find(bare.rbegin(), bare.rend(), "tst");
    return unlock == bare.rend() ? std::vector<std::string>{} : std::vector<std::string>(unlock.base() - 1, bare.end());
}

inline void append(std::vector<DialogHost::Step>& to, const std::vector<DialogHost::Step>& steps) {
    to.insert(to.end(), steps.begin(), steps.end());
}

// Steps that wait for the product-date row, type the date into its fields and press "Set".
inline std::vector<DialogHost::Step> enterProductDate(const std::shared_ptr<gm::ConfigDialog>& dialog,
                                                      const std::string& day, const std::string& month,
                                                      const std::string& year) {
    std::vector<DialogHost::Step> steps = {
        DialogHost::until([&dialog] { return dateRowShown(*dialog->getParamContent()); }, "the product-date row")};
    const std::vector<std::pair<std::string, std::string>> fields = {{"Day", day}, {"Month", month}, {"Year", year}};
    for (const auto& [tooltip, text] : fields)
        append(steps, typeInto([&dialog, tooltip = tooltip] { return dateField(*dialog->getParamContent(), tooltip); },
                               text));
    steps.push_back(DialogHost::click([&dialog] {
        return centre(dialog->getParamContent()->getDateComponents().back()->getRect());
    }));
    return steps;
}

} // namespace lwtest
