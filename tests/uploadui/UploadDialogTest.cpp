// The upload dialog as a whole: its layout, what opening and closing do, the header's check box.
#include <gtest/gtest.h>

#include "UploadUiSupport.h"
#include "platform/KeyCodes.h"
#include "upload/UploadBanks.h"
#include "upload/UploadDevices.h"
#include "upload/UploadHeaderContent.h"
#include "upload/UploadSelectBank.h"
#include "upload/UploadSelectDevice.h"
#include "upload/UploadSelectTrack.h"
#include "upload/UploadTracks.h"
#include "widgets/CheckBox.h"

using namespace gm;
using lwtest::waitFor;

namespace {

class UploadDialogTest : public lwtest::UploadUiTest {};

// Counts the pixels in the area whose red, green and blue all exceed 200. The edges are truncated
// to whole pixels, and the right and bottom ones are left out, so an area of 90 by 20 looks at
// 1800 pixels.
int whitePixels(const platform::Surface8u& frame, const Rectf& area)
{
    int n = 0;
    for (int y = int(area.y1); y < int(area.y2); ++y)
        for (int x = int(area.x1); x < int(area.x2); ++x) {
            const lwtest::Rgba p = lwtest::pixelAt(frame, x, y);
            n += p.r > 200 && p.g > 200 && p.b > 200;
        }
    return n;
}

} // namespace

TEST_F(UploadDialogTest, LayoutFollowsTheWindowWithAFixedWidth)
{
    open();
    // 50 % of 700 is below the 500 px minimum.
    const Rectf r = dialog->getRect();
    EXPECT_EQ(r.getWidth(), 871.0f);
    EXPECT_EQ(r.getHeight(), 500.0f);
    // Both lists lose 60 px to the header and 35 px at the bottom: 500 - 60 - 35 = 405.
    EXPECT_EQ(dialog->getTracksRect(), Rectf(r.x1, r.y1 + 60, r.x1 + 258, r.y2 - 35));
    EXPECT_EQ(dialog->getTracksRect().getHeight(), 405.0f);
    EXPECT_EQ(dialog->getDevicesRect(), Rectf(r.x1 + 258, r.y1 + 60, r.x1 + 516, r.y2 - 35));
    // The banks page takes the full height of the dialog, beside the header rather than under it.
    // It starts 10 px after the device list ends at 516 and is 871 - 526 = 345 px wide.
    EXPECT_EQ(dialog->getBanksRect(), Rectf(r.x1 + 526, r.y1, r.x1 + 871, r.y2));
    EXPECT_EQ(dialog->getBanksRect().getHeight(), 500.0f);
    EXPECT_EQ(dialog->getHeaderRect(), Rectf(r.x1, r.y1, r.x1 + 516, r.y1 + 60));

    // The captions above both lists.
    const platform::Surface8u frame = draw();
    const Rectf tracks = dialog->getTracksRect(), devicesArea = dialog->getDevicesRect();
    // The captions are looked for 35 to 15 px above the lists, which is inside the header. The
    // count only shows that something bright is drawn there, not what it says.
    EXPECT_GT(whitePixels(frame, Rectf(tracks.x1 + 30, tracks.y1 - 35, tracks.x1 + 120, tracks.y1 - 15)), 20);
    EXPECT_GT(whitePixels(frame, Rectf(devicesArea.x1 + 30, devicesArea.y1 - 35, devicesArea.x1 + 130,
                                       devicesArea.y1 - 15)),
              20);

    // A larger window: half its height, still 871 wide.
    appWindow.size = {1600, 1200};
    dialog->resize();
    EXPECT_EQ(dialog->getRect().getWidth(), 871.0f);
    EXPECT_EQ(dialog->getRect().getHeight(), 600.0f);
    // The margins stay fixed while the height grows: 600 - 60 - 35 = 505.
    EXPECT_EQ(dialog->getTracksRect().getHeight(), 505.0f);
}

TEST_F(UploadDialogTest, OpeningSelectsTheFirstDeviceOnceAndKeepsTheUsersChoice)
{
    plug("kpoiA", lwtest::kpoiSimProgram(), {"--name", "Alpha"});
    plug("kpoiB", lwtest::kpoiSimProgram(), {"--name", "Beta"});
    ASSERT_TRUE(waitForTargets(2));
    open();
    // Selected and active are read from the handles, not from the rows, so the same objects can be
    // checked again after the dialog was closed and reopened.
    auto handles = devices->getHandles();
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_TRUE(handles[0]->isSelected());
    EXPECT_TRUE(handles[0]->isActive());
    EXPECT_FALSE(handles[1]->isSelected());
    EXPECT_FALSE(dialog->getBanks()->getTile(0)->isHidden()); // the banks of the active device

    // The user picks the second one; closing and opening again keeps it.
    auto row1 = dialog->getDevices()->getRow(1);
    ASSERT_TRUE(row1);
    const glm::vec2 at = centre(row1->getRect());
    click(at.x, at.y);
    EXPECT_TRUE(handles[1]->isSelected() && handles[1]->isActive());
    key(platform::Key::Escape);
    EXPECT_FALSE(dialog->isVisible());
    open();
    // Opening a second time must not fall back to the first device while another one is selected.
    EXPECT_FALSE(handles[0]->isSelected());
    EXPECT_FALSE(handles[0]->isActive());
    EXPECT_TRUE(handles[1]->isSelected() && handles[1]->isActive());
}

TEST_F(UploadDialogTest, ActiveCheckBoxDropsAndRestoresOutOfRangeSlavesWhileOpen)
{
    // The second slave answers no radio command: the remote finds it out of range.
    plug("remote", lwsim::remoteDeviceProgram(),
         {"--slaves", "0", "--slave", "AAA111", "--slave", "BBB222", "--out-of-range", "BBB222"},
         lwtest::classicRemoteId);
    ASSERT_TRUE(waitForTargets(2));
    // Both slaves count as targets before the remote has found one out of range. Without this wait
    // the check box could be clicked while there is still nothing to drop.
    ASSERT_TRUE(waitFor([&] {
        devices->updateDevices();
        return devices->getRemotes()[0]->slaveList->getSlaves(true).size() == 1;
    }));
    open();
    EXPECT_EQ(dialog->getDevices()->getRowCount(), 2);
    const glm::vec2 box = centre(dialog->getHeader()->getCheckBox().getRect());
    click(box.x, box.y);
    EXPECT_TRUE(connectedDevicesOnly);
    // The flag changes with the click, but the rows are counted only after a frame has let the
    // list catch up with the targets.
    frame();
    EXPECT_EQ(dialog->getDevices()->getRowCount(), 1);
    // The uid shows that the slave that answers was kept; the count alone would also pass with the
    // wrong one dropped.
    EXPECT_EQ(dialog->getDevices()->getRow(0)->getHandle()->getSlaveDevice()->getUid(), "AAA111");
    click(box.x, box.y);
    EXPECT_FALSE(connectedDevicesOnly);
    frame();
    EXPECT_EQ(dialog->getDevices()->getRowCount(), 2);
}

TEST_F(UploadDialogTest, ClosingWhileANameIsEditedLeavesNoFocus)
{
    addGroup("Wheel");
    open();
    auto row = dialog->getTracks()->getRow(0);
    ASSERT_TRUE(row);
    const glm::vec2 at = centre(row->getRect()) + glm::vec2(20.0f, 0.0f);
    doubleClick(at.x, at.y);
    ASSERT_TRUE(row->isEditing());
    // Makes sure there is a focus to lose, as -1 stands for none and the last check would
    // otherwise prove nothing.
    ASSERT_NE(Focusable::focusedId, -1);
    // Escape would only drop the edit and leave the dialog open, so the closing is done by a
    // click.
    click(5.0f, 5.0f); // outside the dialog
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(Focusable::focusedId, -1);
}
