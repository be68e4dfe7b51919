// The device list page: clicks choose the upload targets and the active one, and every target
// selected by a click identifies itself, as the simulators' transcripts show.
#include <gtest/gtest.h>

#include <set>

#include "UploadUiSupport.h"
#include "platform/KeyCodes.h"
#include "upload/UploadDevices.h"
#include "upload/UploadSelectDevice.h"

using namespace gm;
using lwtest::PluggedSim;
using lwtest::waitFor;

namespace {

class UploadDevicesTest : public lwtest::UploadUiTest {
protected:
    // Three Kpoi devices and a ZO2 device: rows 0-2 and 3.
    void plugFour()
    {
        plug("kpoiA", lwtest::kpoiSimProgram(), {"--name", "Alpha"});
        plug("kpoiB", lwtest::kpoiSimProgram(), {"--name", "Bravo"});
        plug("kpoiC", lwtest::kpoiSimProgram(), {"--name", "Charlie"});
        plug("zo2", lwtest::zo2SimProgram(), {"--name", "Delta"});
        ASSERT_TRUE(waitForTargets(4));
        open();
        ASSERT_EQ(dialog->getDevices()->getRowCount(), 4);
        for (int i = 0; i < 4; ++i)
            rowSims.push_back(simOf(*dialog->getDevices()->getRow(size_t(i))->getHandle()));
    }

    // How often the device of a row was told to identify itself: a Kpoi device blinks twice
    // per identify, a ZO2 device gets "p".
    size_t identifies(int row) const
    {
        PluggedSim* sim = rowSims[size_t(row)];
        return row < 3 ? sim->count("l0x0f0f0f") / 2 : sim->count("p");
    }

    void clickRow(int row, unsigned modifiers)
    {
        const glm::vec2 at = centre(dialog->getDevices()->getRow(size_t(row))->getRect());
        click(at.x, at.y, modifiers);
    }

    std::set<int> selectedRows() const
    {
        std::set<int> out;
        for (int i = 0; i < dialog->getDevices()->getRowCount(); ++i)
            if (dialog->getDevices()->getRow(size_t(i))->getHandle()->isSelected())
                out.insert(i);
        return out;
    }

    int activeRow() const
    {
        int active = -1;
        for (int i = 0; i < dialog->getDevices()->getRowCount(); ++i)
            if (dialog->getDevices()->getRow(size_t(i))->getHandle()->isActive()) {
                EXPECT_EQ(active, -1) << "two active rows";
                active = i;
            }
        return active;
    }

    std::vector<PluggedSim*> rowSims;
};

struct ClickCase {
    const char* what;
    unsigned modifiers;
    int row;
    std::set<int> selected;
    int active;
    std::set<int> identified;
};

} // namespace

TEST_F(UploadDevicesTest, ClicksSelectRangesToggleAndIdentify)
{
    plugFour();
    const unsigned shift = platform::Mod::Shift, cmd = platform::Mod::Cmd;
    const ClickCase cases[] = {
        {"plain click", 0, 1, {1}, 1, {1}},
        {"shift towards a later row", shift, 3, {1, 2, 3}, 3, {1, 2, 3}},
        {"shift towards row 0, the anchor stays", shift, 0, {0, 1}, 0, {0, 1}},
        {"cmd on the active selected row", cmd, 0, {1}, 1, {}},
        {"cmd on an unselected row", cmd, 2, {1, 2}, 2, {2}},
        {"plain click on a selected row", 0, 2, {2}, 2, {2}},
        {"cmd on the last selected row", cmd, 2, {}, -1, {}},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<size_t> before;
        for (int i = 0; i < 4; ++i)
            before.push_back(identifies(i));
        clickRow(c.row, c.modifiers);
        EXPECT_EQ(selectedRows(), c.selected);
        EXPECT_EQ(activeRow(), c.active);
        // Each identify reaches its device once, and the devices finish before the next click.
        ASSERT_TRUE(waitFor([&] {
            for (int i = 0; i < 4; ++i)
                if (identifies(i) < before[size_t(i)] + c.identified.count(i))
                    return false;
            for (const DeviceHandleRef& h : devices->getHandles())
                if (h->isBusy())
                    return false;
            return true;
        }));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(identifies(i), before[size_t(i)] + c.identified.count(i)) << "row " << i;
    }
    // The banks page hides its tiles without an active target.
    EXPECT_TRUE(dialog->getBanks() != nullptr);

    // Reopening rebuilds the rows: no anchor, so a Shift click only makes its row active.
    key(platform::Key::Escape);
    open();
    EXPECT_EQ(dialog->getDevices()->getAnchor(), -1);
    const ClickCase afterRebuild[] = {
        {"shift without an anchor", shift, 1, {}, 1, {}},
        {"shift from that row", shift, 3, {1, 2, 3}, 3, {1, 2, 3}},
    };
    for (const ClickCase& c : afterRebuild) {
        SCOPED_TRACE(c.what);
        std::vector<size_t> before;
        for (int i = 0; i < 4; ++i)
            before.push_back(identifies(i));
        clickRow(c.row, c.modifiers);
        EXPECT_EQ(selectedRows(), c.selected);
        EXPECT_EQ(activeRow(), c.active);
        ASSERT_TRUE(waitFor([&] {
            for (int i = 0; i < 4; ++i)
                if (identifies(i) < before[size_t(i)] + c.identified.count(i))
                    return false;
            return true;
        }));
    }
}

TEST_F(UploadDevicesTest, ADeviceReplacedWithinOneScanGetsItsOwnRow)
{
    PluggedSim& alpha = plug("kpoiA", lwtest::kpoiSimProgram(), {"--name", "Alpha"});
    PluggedSim& bravo = plug("kpoiB", lwtest::kpoiSimProgram(), {"--name", "Bravo"});
    ASSERT_TRUE(waitForTargets(2));
    open();
    // Each row is told by the simulator on its device's port, and by the name it shows.
    auto rows = [&] {
        std::set<PluggedSim*> of;
        std::set<std::string> names;
        for (int i = 0; i < dialog->getDevices()->getRowCount(); ++i) {
            DeviceHandle& handle = *dialog->getDevices()->getRow(size_t(i))->getHandle();
            of.insert(simOf(handle));
            names.insert(handle.getName());
        }
        return std::make_pair(of, names);
    };
    ASSERT_EQ(dialog->getDevices()->getRowCount(), 2);
    EXPECT_EQ(rows(), std::make_pair(std::set<PluggedSim*>{&alpha, &bravo}, std::set<std::string>{"Alpha", "Bravo"}));

    // Alpha goes and Echo comes while the dialog draws no frame: the number of targets is the
    // same before and after. Echo comes first: a freed terminal's number is given out again,
    // and Echo would otherwise take Alpha's port whenever Alpha's was freed in time.
    const std::string alphaPort = alpha.port();
    PluggedSim& echo = plug("kpoiE", lwtest::kpoiSimProgram(), {"--name", "Echo"});
    ASSERT_NE(echo.port(), alphaPort);
    ports.remove(alphaPort);
    alpha.process.stop();
    ASSERT_TRUE(waitFor([&] {
        auto kpois = devices->getKpoiDevices();
        if (kpois.size() != 2)
            return false;
        for (const auto& k : kpois)
            if (!k->mPort || k->mPort->getPortName() == alphaPort)
                return false;
        return kpoiNamesRead();
    }));
    frame();
    ASSERT_EQ(dialog->getDevices()->getRowCount(), 2);
    EXPECT_EQ(rows(), std::make_pair(std::set<PluggedSim*>{&bravo, &echo}, std::set<std::string>{"Bravo", "Echo"}));
}
