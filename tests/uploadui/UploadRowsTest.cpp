// The rows of both lists: status box and progress bar read back from the frame, name editing
// with the keys a name field takes, and renames reaching the project and the device.
#include <gtest/gtest.h>

#include "UploadUiSupport.h"
#include "effects/ZoSolidElement.h"
#include "model/DataCache.h"
#include "model/History.h"
#include "platform/KeyCodes.h"
#include "upload/UploadBanks.h"
#include "upload/UploadDevices.h"
#include "upload/UploadSelectDevice.h"
#include "upload/UploadSelectTrack.h"
#include "upload/UploadTracks.h"

using namespace gm;
using lwtest::PluggedSim;
using lwtest::waitFor;
namespace Key = platform::Key;

namespace {

class UploadRowsTest : public lwtest::UploadUiTest {
protected:
    std::shared_ptr<UploadSelectTrack> trackRow(size_t i) { return dialog->getTracks()->getRow(i); }

    void editTrackName(size_t i)
    {
        const glm::vec2 at = centre(trackRow(i)->getRect()) + glm::vec2(20.0f, 0.0f);
        doubleClick(at.x, at.y);
        ASSERT_TRUE(trackRow(i)->isEditing());
    }

    lwtest::Rgba pixel(const platform::Surface8u& frame, float x, float y)
    {
        return lwtest::pixelAt(frame, int(x), int(y));
    }
};

bool nearColour(const lwtest::Rgba& p, const Color& c)
{
    const lwtest::Rgba want = lwtest::toRgba(ColorA(c, 1.0f));
    return std::abs(p.r - want.r) <= 3 && std::abs(p.g - want.g) <= 3 && std::abs(p.b - want.b) <= 3;
}

} // namespace

TEST_F(UploadRowsTest, KeysTakenByANameFieldStartNoUploadAndMoveNoSelection)
{
    History history;
    history.setup(tracks);
    addGroup("Spin");
    addGroup("Wave");
    plug("kpoi", lwtest::kpoiSimProgram(), {"--name", "Alpha"});
    ASSERT_TRUE(waitForTargets(1));
    open();
    history.noteChanges();
    history.update();
    const int undoBefore = history.getUndoCount();
    projectSaved.store(true);
    ASSERT_TRUE(manager->getEntries()[0].isSelected());

    editTrackName(0);
    key(Key::End);
    type("1");
    key(Key::Down);
    EXPECT_TRUE(manager->getRelations().empty()) << "the digit started an upload";
    EXPECT_EQ(currentBank, 0);
    EXPECT_TRUE(manager->getEntries()[0].isSelected()) << "the arrow moved the selection";
    EXPECT_EQ(trackRow(0)->getNameField().getText(), "Spin1");

    // Enter writes the name into the project as one undoable edit.
    key(Key::Return, '\r');
    EXPECT_FALSE(trackRow(0)->isEditing());
    EXPECT_EQ(tracks->getGroups(false)[0]->getName(), "Spin1");
    history.noteChanges();
    history.update();
    EXPECT_EQ(history.getUndoCount(), undoBefore + 1);
    EXPECT_FALSE(projectSaved.load());

    // Escape drops an edit and leaves the dialog open; the whole name is shown again.
    editTrackName(1);
    type("Zzz");
    key(Key::Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(trackRow(1)->isEditing());
    EXPECT_EQ(tracks->getGroups(false)[1]->getName(), "Wave");
    EXPECT_EQ(trackRow(1)->getNameField().getText(), "Wave");

    // Tab writes the name and moves the editing to the next row, wrapping.
    editTrackName(1);
    type("Tide");
    key(Key::Tab, '\t');
    EXPECT_EQ(tracks->getGroups(false)[1]->getName(), "Tide");
    EXPECT_FALSE(trackRow(1)->isEditing());
    EXPECT_TRUE(trackRow(0)->isEditing());
    key(Key::Escape);

    // Without a field being edited the keys act again; the last double click chose row 1.
    ASSERT_TRUE(manager->getEntries()[1].isSelected());
    key(Key::Down);
    EXPECT_TRUE(manager->getEntries()[0].isSelected()); // wrapped
    key(Key::Up);
    EXPECT_TRUE(manager->getEntries()[1].isSelected()); // wrapped back
    key('1', '1');
    EXPECT_EQ(currentBank, 0);
    ASSERT_TRUE(waitFor([&] {
        frame();
        return devices->getHandles()[0]->getBankName(0) == "Tide";
    }));
}

TEST_F(UploadRowsTest, ProgressBarsAreClippedInTheBanksColourAndStatusCodesShow)
{
    TrackGroupRef group = addGroup("Spin");
    plug("kpoiA", lwtest::kpoiSimProgram(), {"--name", "Alpha"});
    plug("kpoiB", lwtest::kpoiSimProgram(), {"--name", "Bravo"});
    ASSERT_TRUE(waitForTargets(2));
    open();

    // A generation for bank 2 at 42 % on the track row.
    DeviceSegment segment = DeviceConfig::getDeviceSegment(502);
    DataCache::addToList(group->getDataCaches(), segment, 0);
    DataCache::setStatusInList(group->getDataCaches(), segment, 2);
    DataCache::setProgressInList(group->getDataCaches(), segment, 42);

    // Row 0 of the devices is the selected, active one; row 1 uploads to bank 1 at 42 %.
    auto row0 = dialog->getDevices()->getRow(0), row1 = dialog->getDevices()->getRow(1);
    std::shared_ptr<KpoiDevice> device1 = row1->getHandle()->getKpoiDevice();
    device1->uploadBank = 1;
    device1->uploadProgress = 42;
    platform::Surface8u frame = draw();
    EXPECT_EQ(trackRow(0)->getStatusText(), "42%");
    EXPECT_EQ(row1->getStatusText(), "42%");

    struct Probe {
        const char* what;
        Rectf row;
        Color inside, outside;
    };
    const Color green(0.1f, 0.9f, 0.11f), blue(0.0f, 0.63f, 1.0f);
    const Probe probes[] = {
        {"track row, current", trackRow(0)->getRect(), green, Color(1.0f)},
        {"device row, neither current nor selected", row1->getRect(), blue, Color(0.345f)},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        const float edge = p.row.x1 + 0.42f * p.row.getWidth();
        const float y = p.row.y1 + 2.0f;
        EXPECT_TRUE(nearColour(pixel(frame, edge - 3.0f, y), p.inside));
        EXPECT_TRUE(nearColour(pixel(frame, edge + 3.0f, y), p.outside));
        EXPECT_TRUE(nearColour(pixel(frame, p.row.x2 - 2.0f, y), p.outside));
        // Above and below the row the bar leaves the list alone.
        EXPECT_FALSE(nearColour(pixel(frame, edge - 3.0f, p.row.y1 - 3.0f), p.inside));
    }

    // Waiting (203): the status box takes the row's colour; a message (206): black box.
    device1->uploadProgress = -1;
    row1->getHandle()->setWaiting();
    frame = draw();
    EXPECT_EQ(row1->getStatusCode(), DeviceHandle::statusWaiting);
    const Rectf box = row1->getStatusBox();
    EXPECT_TRUE(nearColour(pixel(frame, box.x1 + 1.0f, box.y1 + 1.0f), Color(0.345f)));
    row1->getHandle()->cancelWaiting();
    device1->waiting = false;
    device1->setMessage("Sequence is too large for upload to Bank 2");
    frame = draw();
    EXPECT_EQ(row1->getStatusCode(), DeviceHandle::statusMessage);
    EXPECT_TRUE(nearColour(pixel(frame, box.x1 + 1.0f, box.y1 + 1.0f), Color(0.0f)));
    // The active row is white, its status box too.
    const Rectf box0 = row0->getStatusBox();
    EXPECT_TRUE(nearColour(pixel(frame, box0.x1 + 1.0f, box0.y1 + 1.0f), Color(1.0f)));
}

TEST_F(UploadRowsTest, ASlaveThatStopsAnsweringMidUploadShowsTheWarningOverItsBar)
{
    TrackGroupRef group = addGroup("Spin");
    // Enough show for several of the remote's 480-byte blocks.
    for (int i = 1; i < 100; ++i) {
        auto solid = ZoSolidElement::getDefault()->clone();
        solid->setTimes(i * 500, i * 500 + 400);
        group->getTrack(0)->addElement(solid, false);
    }
    endMark = 100 * 500;
    // After the init and two blocks the slave is gone: the remote refuses the next block and
    // gives no answer at all to the checks that follow.
    plug("remote", lwsim::remoteDeviceProgram(),
         {"--slaves", "1", "--upload-silent-after", "3", "--mute", "hswr 5A01C3,s"},
         lwtest::classicRemoteId);
    ASSERT_TRUE(waitForTargets(1));
    ASSERT_TRUE(waitFor([&] {
        devices->updateDevices();
        return !devices->getHandles()[0]->getSlaveDevice()->getMainVariables().productId.empty();
    }));
    open();
    auto row = dialog->getDevices()->getRow(0);
    const glm::vec2 at = centre(row->getRect());
    click(at.x, at.y);
    ASSERT_TRUE(row->getHandle()->isActive());
    key('1', '1');
    ASSERT_TRUE(waitFor([&] {
        frame();
        return row->getStatusCode() == DeviceHandle::statusMessage;
    }));
    const int progress = row->getHandle()->getProgress();
    EXPECT_GT(progress, 0);
    const platform::Surface8u shot = draw();
    EXPECT_EQ(dialog->getBanks()->getMessage(), DeviceHandle::notRespondingText);
    // The bar stays at the share the slave took, in bank 0's colour, with the warning beside it.
    EXPECT_TRUE(row->hasProgress());
    const Rectf r = row->getRect();
    const float edge = r.x1 + float(progress) / 100.0f * r.getWidth();
    EXPECT_TRUE(nearColour(pixel(shot, edge - 2.0f, r.y1 + 2.0f), Color(1.0f, 0.0f, 0.71f)));
    EXPECT_FALSE(nearColour(pixel(shot, edge + 3.0f, r.y1 + 2.0f), Color(1.0f, 0.0f, 0.71f)));
}

TEST_F(UploadRowsTest, ADeviceRenameReachesTheDeviceOnlyWhenTheNameChanges)
{
    PluggedSim& sim = plug("kpoi", lwtest::kpoiSimProgram(), {"--name", "Alpha"});
    ASSERT_TRUE(waitForTargets(1));
    open();
    auto row = dialog->getDevices()->getRow(0);
    ASSERT_TRUE(waitFor([&] { return !row->getHandle()->isBusy(); }));
    const glm::vec2 at = centre(row->getRect()) + glm::vec2(20.0f, 0.0f);

    doubleClick(at.x, at.y);
    ASSERT_TRUE(row->isEditing());
    key(Key::Return, '\r');
    EXPECT_EQ(sim.count("jAlpha"), 0u);

    ASSERT_TRUE(waitFor([&] { return !row->getHandle()->isBusy(); }));
    const size_t blinksBefore = sim.count("l0x000000");
    doubleClick(at.x, at.y);
    ASSERT_TRUE(row->isEditing());
    type("Nova");
    // The double click's first click made the device identify itself; a busy device takes no
    // new name. The identify runs on the device's worker, which may not have started yet: wait
    // for its last blink to reach the device, then for the port to be free.
    ASSERT_TRUE(waitFor([&] { return sim.count("l0x000000") >= blinksBefore + 2; }));
    ASSERT_TRUE(waitFor([&] { return !row->getHandle()->isBusy(); }));
    key(Key::Return, '\r');
    ASSERT_TRUE(waitFor([&] { return sim.count("jNova") == 1; }));
    // The row takes the device's new name in the first frame after the device thread set it.
    EXPECT_TRUE(waitFor([&] {
        frame();
        return row->getHandle()->getName() == "Nova" && row->getNameField().getText() == "Nova";
    })) << row->getNameField().getText();
}

TEST_F(UploadRowsTest, ASplitGroupGivesOneNumberedRowPerDevice)
{
    // A cyr wheel of five devices of 105 LEDs each, and a plain prop: both with a long name.
    const std::string name = "A very long name for a wheel show";
    addGroup(name, 22);
    addGroup(name, 136);
    open();
    ASSERT_EQ(dialog->getTracks()->getRowCount(), 6);
    for (size_t part = 0; part < 5; ++part) {
        SCOPED_TRACE(part);
        EXPECT_EQ(trackRow(part)->getNumberText(), std::to_string(part + 1));
        EXPECT_EQ(trackRow(part)->getStatusText(), "105");
    }
    EXPECT_EQ(trackRow(5)->getNumberText(), "");
    EXPECT_EQ(trackRow(5)->getStatusText(), "136");
    // The number box takes room from the name: the split rows' names are cut shorter.
    const std::string split = trackRow(0)->getNameField().getText(), plain = trackRow(5)->getNameField().getText();
    EXPECT_LT(split.size(), plain.size());
    EXPECT_EQ(split.substr(split.size() - 3), "...");
}
