#pragma once
// The service dialog's world for the tests: the upload dialog tests' simulated devices, frames
// and events, with the service dialog in a window wide enough for it.
#include <functional>
#include <memory>
#include <string>

#include "UploadUiSupport.h"
#include "core/Developer.h"
#include "core/Globals.h"
#include "platform/App.h"
#include "platform/KeyCodes.h"
#include "service/ServiceDetailContent.h"
#include "service/ServiceDialog.h"
#include "service/ServiceListContent.h"
#include "service/ServiceListLine.h"
#include "widgets/ConfirmDialog.h"

namespace lwtest {

class ServiceUiTest : public UploadUiTest {
protected:
    static constexpr int wideWidth = 1200;
    static constexpr int wideHeight = 800;
    static constexpr const char* testAccessCode = "pqrstuvwx";

    void SetUp() override
    {
        UploadUiTest::SetUp();
        appWindow.size = {wideWidth, wideHeight};
        gm::Developer::advancedZoConfig = false;
        gm::deviceConfigAccessCode = testAccessCode;
    }
    void TearDown() override
    {
        gm::DialogStack::clear();
        service.reset();
        gm::ServiceListLine::clock = [] { return platform::App::getElapsedSeconds(); };
        gm::deviceConfigAccessCode = gm::defaultDeviceConfigAccessCode;
        gm::Developer::advancedZoConfig = false;
        UploadUiTest::TearDown();
    }

    // Puts another device list in place before any device is plugged; the fixture's own list
    // stops first, so that no two lists open the same ports.
    void replaceDeviceList(std::shared_ptr<gm::DeviceList> list)
    {
        devices->stop();
        devices = std::move(list);
        manager = std::make_shared<gm::UploadManager>(devices, tracks);
    }

    void openService()
    {
        if (!service)
            service = std::make_shared<gm::ServiceDialog>(devices, gm::ServiceDialog::defaultFormat());
        service->show();
        frame();
    }

    platform::Surface8u drawService()
    {
        auto list = frame();
        return wide.frame([&] {
            gm::DialogStack::pollRender(list);
            gm::DialogStack::draw(list);
        });
    }

    // Waits until the service list offers `count` entries, every device initialised and every
    // remote's slaves read.
    bool waitForService(size_t count)
    {
        return waitFor([&] {
            devices->updateDevices();
            for (const auto& kpoi : devices->getKpoiDevices())
                if (!kpoi->isInitialized())
                    return false;
            for (const auto& zo2 : devices->getZo2Devices())
                if (!zo2->isInitialized())
                    return false;
            for (const auto& remote : devices->getRemotes())
                if (!remote->initialized.load())
                    return false;
            return devices->getServiceHandles().size() == count && kpoiNamesRead();
        });
    }

    // Runs frames until the condition holds (the dialog's and the devices' updates run meanwhile).
    bool frameUntil(const std::function<bool()>& done)
    {
        return waitFor([&] {
            frame();
            return done();
        });
    }

    std::shared_ptr<gm::ServiceListLine> row(size_t index) const { return service->getList()->getLine(index); }

    // The first row whose handle satisfies the test.
    std::shared_ptr<gm::ServiceListLine> rowWhere(const std::function<bool(gm::DeviceHandle&)>& test) const
    {
        for (int i = 0; i < service->getList()->getRowCount(); ++i)
            if (auto line = row(size_t(i)); line && test(*line->getHandle()))
                return line;
        return nullptr;
    }

    void clickRow(const std::shared_ptr<gm::ServiceListLine>& line)
    {
        ASSERT_TRUE(line);
        const gm::Rectf r = line->getRect();
        // Right of the name field, so that the click selects without editing.
        click(r.x1 + 300.0f, (r.y1 + r.y2) / 2.0f);
    }

    void clickButton(const std::shared_ptr<gm::Button>& button)
    {
        ASSERT_TRUE(button);
        const glm::vec2 at = centre(button->getRect());
        click(at.x, at.y);
    }

    // The confirmation box on top, when one is open.
    std::shared_ptr<gm::ConfirmDialog> topConfirm() const
    {
        for (const auto& d : gm::DialogStack::getOpenDialogs())
            if (auto box = std::dynamic_pointer_cast<gm::ConfirmDialog>(d))
                return box;
        return nullptr;
    }

    // Clicks the box's button with this label.
    void answer(const std::string& label)
    {
        auto box = topConfirm();
        ASSERT_TRUE(box);
        for (const auto& child : box->getContent()->getChildren())
            if (auto button = std::dynamic_pointer_cast<gm::Button>(child))
                if (button->getLabel().getText() == label) {
                    clickButton(button);
                    return;
                }
        FAIL() << "no button " << label;
    }

    Screen wide{wideWidth, wideHeight};
    std::shared_ptr<gm::ServiceDialog> service;
};

// The share of pixels in the area near the colour.
inline double shareNear(const platform::Surface8u& frame, const gm::Rectf& area, Rgba want, int tolerance = 12)
{
    int n = 0, all = 0;
    for (int y = int(area.y1); y < int(area.y2); ++y)
        for (int x = int(area.x1); x < int(area.x2); ++x) {
            const Rgba p = pixelAt(frame, x, y);
            ++all;
            n += std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance &&
                 std::abs(p.b - want.b) <= tolerance;
        }
    return all == 0 ? 0.0 : double(n) / double(all);
}

inline int brightPixels(const platform::Surface8u& frame, const gm::Rectf& area)
{
    int n = 0;
    for (int y = int(area.y1); y < int(area.y2); ++y)
        for (int x = int(area.x1); x < int(area.x2); ++x) {
            const Rgba p = pixelAt(frame, x, y);
            n += p.r > 200 && p.g > 200 && p.b > 200;
        }
    return n;
}

} // namespace lwtest
