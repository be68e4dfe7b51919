// The service dialog as a whole: its layout at the minimum and in a taller window, the headings,
// how it closes and how it keeps discovery fast while open.
#include <gtest/gtest.h>

#include "ServiceUiSupport.h"
#include "core/EventCodes.h"
#include "firmware/UpdateFwDialog.h"
#include "firmware/UpdateFwManager.h"
#include "platform/LogCaptureSink.h"
#include "service/ServiceFilterButton.h"
#include "service/ServiceFilterContent.h"
#include "service/ServiceHeaderContent.h"
#include "widgets/CheckBox.h"

using namespace gm;
using lwtest::waitFor;

namespace {

class ServiceDialogTest : public lwtest::ServiceUiTest {};

} // namespace

TEST_F(ServiceDialogTest, FourWindowsAtTheMinimumAndInATallerWindow)
{
    openService();
    // Half of 800 is below the 530 px minimum.
    Rectf r = service->getRect();
    EXPECT_EQ(r.getWidth(), 1035.0f);
    EXPECT_EQ(r.getHeight(), 530.0f);
    EXPECT_EQ(service->getFilterRect(), Rectf(r.x1, r.y1 + 60, r.x1 + 35, r.y1 + 60 + 435));
    EXPECT_EQ(service->getListRect(), Rectf(r.x1 + 35, r.y1 + 60, r.x1 + 835, r.y1 + 495));
    EXPECT_EQ(service->getDetailRect(), Rectf(r.x1 + 835, r.y1 + 60, r.x1 + 1035, r.y1 + 495));
    EXPECT_EQ(service->getHeaderRect(), Rectf(r.x1, r.y1, r.x1 + 1035, r.y1 + 60));

    // The check box: its right edge 777 px left of the band's right edge, its top 35 px down.
    const Rectf box = service->getHeader()->getCheckBox().getRect();
    EXPECT_EQ(box.x2, r.x2 - 777.0f);
    EXPECT_EQ(box.y1, r.y1 + 35.0f);

    // "Name", the four "Show" headings above their columns and (empty) detail title.
    const platform::Surface8u frame = drawService();
    const Rectf list = service->getListRect();
    EXPECT_GT(lwtest::brightPixels(frame, Rectf(list.x1 + 7, list.y1 - 26, list.x1 + 45, list.y1 - 10)), 15);
    for (const Rectf& column : service->getList()->getBankColumns()) {
        EXPECT_EQ(column.getWidth(), 140.0f);
        EXPECT_GT(lwtest::brightPixels(frame, Rectf(column.x1 + 7, column.y1 - 26, column.x1 + 60, column.y1 - 10)),
                  15);
    }
    // The last column ends at the list's scroll bar.
    EXPECT_EQ(service->getList()->getBankColumns()[3].x2, list.x2 - 12.0f);
    // The label "Active:" left of the 16 px box.
    EXPECT_GT(lwtest::brightPixels(frame, Rectf(box.x1, box.y1 - 2, box.x2 - 20, box.y2 + 2)), 10);

    appWindow.size = {1200, 1100};
    service->resize();
    r = service->getRect();
    EXPECT_EQ(r.getWidth(), 1035.0f);
    EXPECT_EQ(r.getHeight(), 550.0f);
    EXPECT_EQ(service->getListRect().getHeight(), 455.0f);
    EXPECT_EQ(service->getDetailRect().getHeight(), 455.0f);
}

TEST_F(ServiceDialogTest, NoDeviceShowsAllAndUsbTabsAndTheEmptyPane)
{
    platform::LogCaptureSink::Scope capture;
    openService();
    EXPECT_TRUE(capture->contains("EMPTY CONTENT"));
    EXPECT_EQ(service->getFilter()->getButtons().size(), 2u);
    EXPECT_EQ(service->getList()->getRowCount(), 0);
    EXPECT_EQ(service->getShownPane(), 0);
    EXPECT_EQ(service->getDetailTitle(), "");
    // "No device selected", centred in the pane 250 px down.
    const platform::Surface8u frame = drawService();
    const Rectf d = service->getDetailRect();
    EXPECT_GT(lwtest::brightPixels(frame, Rectf(d.x1 + 30, d.y1 + 236, d.x1 + 170, d.y1 + 254)), 30);
    EXPECT_EQ(lwtest::brightPixels(frame, Rectf(d.x1 + 2, d.y1 + 236, d.x1 + 25, d.y1 + 254)), 0);
}

TEST_F(ServiceDialogTest, ClosesByButtonEscapeAndCodeAndCountsTheOpenDeviceDialogs)
{
    struct Case {
        const char* how;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"close button",
         [this] {
             const glm::vec2 at = centre(service->getCloseButton().getRect());
             click(at.x, at.y);
         }},
        {"Escape key", [this] { key(platform::Key::Escape); }},
        {"code 2",
         [this] {
             postEvent(EventCode::escape);
             frame();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        openService();
        EXPECT_TRUE(service->isVisible());
        EXPECT_EQ(devices->getOpenDialogCount(), 1);
        c.close();
        EXPECT_FALSE(service->isVisible());
        EXPECT_EQ(devices->getOpenDialogCount(), 0);
    }

    // With the upload dialog open beside it, closing the service dialog keeps the fast scans.
    open();
    openService();
    EXPECT_EQ(devices->getOpenDialogCount(), 2);
    key(platform::Key::Escape);
    EXPECT_FALSE(service->isVisible());
    EXPECT_EQ(devices->getOpenDialogCount(), 1);
    dialog->close();
    EXPECT_EQ(devices->getOpenDialogCount(), 0);
}

// The monitor thread's clock is in the test's hand: moved on, each loop turn either scans or
// not, so the period in force shows without waiting for it.
TEST_F(ServiceDialogTest, RescansEveryTwoSecondsWhileADeviceDialogIsOpen)
{
    lwtest::ManualClock clock;
    replaceDeviceList(std::make_shared<DeviceList>(clock.clock()));
    ASSERT_TRUE(waitFor([&] { return devices->getScanCount() >= 1; }));
    // Whether a scan follows within a few loop turns once the clock moved on by `seconds`;
    // a scan asked for before (by a dialog opening) has run by then.
    auto scansAfter = [&](double seconds) {
        EXPECT_TRUE(clock.waitTurns(3));
        const int before = devices->getScanCount();
        *clock.now = clock.now->load() + seconds;
        EXPECT_TRUE(clock.waitTurns(3));
        return devices->getScanCount() > before;
    };
    EXPECT_FALSE(scansAfter(2.5));
    EXPECT_TRUE(scansAfter(58.0));

    // The wizard, then the service dialog over it.
    auto wizard = std::make_shared<UpdateFwDialog>(std::make_shared<UpdateFwManager>(devices),
                                                   UpdateFwDialog::defaultFormat());
    DialogStack::add(wizard);
    wizard->open();
    frame();
    openService();
    ASSERT_EQ(devices->getOpenDialogCount(), 2);
    EXPECT_FALSE(scansAfter(1.5));
    EXPECT_TRUE(scansAfter(1.0));
    // The service dialog closed, the wizard open: still every 2 s.
    key(platform::Key::Escape);
    ASSERT_FALSE(service->isVisible());
    ASSERT_TRUE(wizard->isVisible());
    EXPECT_TRUE(scansAfter(2.5));
    EXPECT_TRUE(scansAfter(2.5));
    // The last device dialog closed: back to 60 s.
    key(platform::Key::Escape);
    ASSERT_FALSE(wizard->isVisible());
    EXPECT_EQ(devices->getOpenDialogCount(), 0);
    EXPECT_FALSE(scansAfter(2.5));
    EXPECT_FALSE(scansAfter(30.0));
    EXPECT_TRUE(scansAfter(28.0));

    // The service dialog alone: 2 s while open, 60 s once closed.
    openService();
    EXPECT_FALSE(scansAfter(1.5));
    EXPECT_TRUE(scansAfter(1.0));
    key(platform::Key::Escape);
    EXPECT_FALSE(scansAfter(2.5));
    EXPECT_TRUE(scansAfter(58.0));
}
