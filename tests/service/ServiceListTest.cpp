// The filter tabs and the device list over simulated devices: which rows each tab shows, the
// rows' look per kind, selection, renaming and the "Active:" check box.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include "ServiceUiSupport.h"
#include "comm/SlaveDevice.h"
#include "service/ServiceFilterButton.h"
#include "service/ServiceFilterButtonRemote.h"
#include "service/ServiceFilterContent.h"
#include "service/ServiceHeaderContent.h"
#include "widgets/CheckBox.h"

using namespace gm;
using lwtest::PluggedSim;
using lwtest::waitFor;

namespace {

class ServiceListTest : public lwtest::ServiceUiTest {
protected:
    // Two ZO2 devices, a Kpoi device, a classic remote with two slaves that has found two units
    // while pairing, and a remote Pro in group mode with one slave: 2 + 1 + (1 + 2 + 2) + (1 + 1).
    void plugWorld()
    {
        zo2a = &plug("zo2a", lwtest::zo2SimProgram(), {"--name", "Zed A"});
        zo2b = &plug("zo2b", lwtest::zo2SimProgram(), {"--name", "Zed B"});
        kpoi = &plug("kpoi", lwtest::kpoiSimProgram(), {"--name", "Poi"});
        classic = &plug("classic", lwsim::remoteDeviceProgram(),
                        {"--slaves", "0", "--slave", "AAA111", "--slave", "BBB222", "--pairing", "CCC333",
                         "--pairing", "DDD444"},
                        lwtest::classicRemoteId);
        ASSERT_TRUE(waitForService(6));
        pro = &plug("pro", lwsim::remoteDeviceProgram(), {"--kind", "pro", "--group", "--slaves", "0", "--slave",
                                                          "EEE555"},
                    lwtest::remoteProId);
        ASSERT_TRUE(waitForService(8));
        auto remote = devices->getRemotes()[0];
        remote->groupAdd(false);
        // A list reply still on its way when the pairing began may add known units as well.
        ASSERT_TRUE(waitFor([&] {
            devices->updateDevices();
            const auto uids = remote->getPairedUids();
            return std::count(uids.begin(), uids.end(), "CCC333") == 1 &&
                   std::count(uids.begin(), uids.end(), "DDD444") == 1;
        }));
        pairingEntries = remote->getPairedUids().size();
        ASSERT_TRUE(waitForService(8 + pairingEntries));
    }
    std::vector<std::string> pairingNames() const
    {
        std::vector<std::string> names;
        for (size_t i = 1; i <= pairingEntries; ++i)
            names.push_back("Device " + std::to_string(i));
        return names;
    }

    std::vector<std::string> rowNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < service->getList()->getRowCount(); ++i)
            names.push_back(row(size_t(i))->getHandle()->getName());
        return names;
    }
    std::vector<bool> separators() const
    {
        std::vector<bool> out;
        for (int i = 0; i < service->getList()->getRowCount(); ++i)
            out.push_back(row(size_t(i))->getHandle()->mSeparatorBelow);
        return out;
    }
    void clickTab(size_t index)
    {
        auto tabs = service->getFilter()->getButtons();
        ASSERT_LT(index, tabs.size());
        const glm::vec2 at = centre(tabs[index]->getRect());
        click(at.x, at.y);
    }

    PluggedSim* zo2a = nullptr;
    PluggedSim* zo2b = nullptr;
    PluggedSim* kpoi = nullptr;
    PluggedSim* classic = nullptr;
    PluggedSim* pro = nullptr;
    size_t pairingEntries = 0;
};

} // namespace

TEST_F(ServiceListTest, TabsChooseTheRowsAndDrawTheActiveTabInTheListColour)
{
    plugWorld();
    openService();
    auto tabs = service->getFilter()->getButtons();
    ASSERT_EQ(tabs.size(), 4u); // All, USB, one per remote
    for (size_t k = 0; k < tabs.size(); ++k)
        EXPECT_EQ(tabs[k]->getRect().y1, service->getFilterRect().y1 + 30.0f * float(k));

    const std::string classicName = devices->getRemotes()[0]->getDisplayName();
    const std::string proName = devices->getRemotes()[1]->getDisplayName();
    struct Case {
        size_t tab;
        std::vector<std::string> names;
        std::vector<bool> separators;
    };
    // The classic remote's rows: the remote, two slaves, the pairing entries.
    std::vector<std::string> classicRows = {classicName, "", ""};
    for (const std::string& name : pairingNames())
        classicRows.push_back(name);
    std::vector<std::string> all = {"Zed A", "Zed B", "Poi"};
    all.insert(all.end(), classicRows.begin(), classicRows.end());
    all.insert(all.end(), {proName, ""});
    std::vector<bool> allSeparators(all.size(), false);
    allSeparators[2] = true;                      // after the USB devices
    allSeparators[2 + classicRows.size()] = true; // after the first remote's rows
    const Case cases[] = {
        {1, {"Zed A", "Zed B", "Poi"}, {false, false, false}},
        {2, classicRows, std::vector<bool>(classicRows.size(), false)},
        {3, {proName, ""}, {false, false}},
        {0, all, allSeparators},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("tab " + std::to_string(c.tab));
        clickTab(c.tab);
        std::vector<std::string> names = rowNames();
        // Slave names come from the simulator; only their places are checked.
        for (size_t i = 0; i < names.size() && i < c.names.size(); ++i)
            if (c.names[i].empty())
                names[i] = "";
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(separators(), c.separators);
        tabs = service->getFilter()->getButtons();
        const platform::Surface8u frame = drawService();
        for (size_t k = 0; k < tabs.size(); ++k) {
            const Rectf t = tabs[k]->getRect();
            // A corner of the tab, away from its face.
            const lwtest::Rgba want = k == c.tab ? lwtest::Rgba{62, 62, 66, 255} : lwtest::Rgba{20, 20, 20, 255};
            EXPECT_TRUE(lwtest::pixelNear(frame, int(t.x1) + 1, int(t.y1) + 1, want, 2)) << "tab " << k;
        }
    }
}

TEST_F(ServiceListTest, ActiveCheckBoxDropsOutOfRangeSlavesAtTheNextFrame)
{
    plug("remote", lwsim::remoteDeviceProgram(),
         {"--slaves", "0", "--slave", "AAA111", "--slave", "BBB222", "--out-of-range", "BBB222"},
         lwtest::classicRemoteId);
    ASSERT_TRUE(waitForService(3));
    ASSERT_TRUE(waitFor([&] {
        devices->updateDevices();
        return devices->getRemotes()[0]->slaveList->getSlaves(true).size() == 1;
    }));
    openService();
    EXPECT_EQ(service->getList()->getRowCount(), 3);
    // The slave out of range is drawn grey.
    auto away = rowWhere([](DeviceHandle& h) { return h.isSlaveHandle() && !h.canUpload(); });
    ASSERT_TRUE(away);
    drawService();
    EXPECT_EQ(away->getCurrentText(), ColorA(0.44f, 0.44f, 0.44f, 1.0f));

    const glm::vec2 box = centre(service->getHeader()->getCheckBox().getRect());
    click(box.x, box.y);
    EXPECT_TRUE(connectedDevicesOnly);
    frame();
    EXPECT_EQ(service->getList()->getRowCount(), 2);
    click(box.x, box.y);
    frame();
    EXPECT_EQ(service->getList()->getRowCount(), 3);
}

TEST_F(ServiceListTest, RowsPerKind)
{
    plugWorld();
    openService();
    auto zo2Row = rowWhere([](DeviceHandle& h) { return h.isZo2Handle(); });
    auto kpoiRow = rowWhere([](DeviceHandle& h) { return h.isKpoiHandle(); });
    auto slaveRow = rowWhere([](DeviceHandle& h) { return h.isSlaveHandle(); });
    auto classicRow = rowWhere([](DeviceHandle& h) { return h.isMasterHandle(); });
    auto proRow = row(size_t(service->getList()->getRowCount() - 2));
    ASSERT_TRUE(zo2Row && kpoiRow && slaveRow && classicRow && proRow);
    ASSERT_TRUE(proRow->getHandle()->isMasterHandle());

    // Name widths and icon places.
    EXPECT_EQ(kpoiRow->getNameWidth(), 220.0f);
    EXPECT_EQ(slaveRow->getNameWidth(), 175.0f);
    const Rectf k = kpoiRow->getRect();
    EXPECT_EQ(k.getWidth(), 800.0f);
    EXPECT_EQ(k.getHeight(), 30.0f);
    EXPECT_EQ(kpoiRow->getWarningRect(), Rectf(k.x2 - 602, k.y1 + 7, k.x2 - 575, k.y1 + 26));
    const Rectf s = slaveRow->getRect();
    EXPECT_EQ(slaveRow->getSignalRect(), Rectf(s.x2 - 591, s.y1 + 8, s.x2 - 576, s.y1 + 23));
    EXPECT_EQ(slaveRow->getBatteryRect(), Rectf(s.x2 - 618, s.y1 + 11, s.x2 - 597, s.y1 + 22));
    EXPECT_EQ(slaveRow->getWarningRect(), Rectf(s.x2 - 643, s.y1 + 7, s.x2 - 616, s.y1 + 26));

    // Colours: a remote not in group mode in cyan, one in group mode white, a reachable device white.
    drawService();
    EXPECT_EQ(classicRow->getCurrentText(), ColorA(0.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(proRow->getCurrentText(), ColorA(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(kpoiRow->getCurrentText(), ColorA(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(kpoiRow->getCurrentIconTint(), ColorA(1.0f, 0.752f, 0.0f, 1.0f));

    // The classic remote pairs: its row flashes with a 0.56 s period, stronger once selected.
    double now = 100.0;
    ServiceListLine::clock = [&now] { return now; };
    frame();
    now = 100.28; // the middle of the period: no overlay
    frame();
    EXPECT_TRUE(classicRow->isFlashActive());
    EXPECT_NEAR(classicRow->getFlashColour().a, 0.0f, 1e-4);
    now = 100.42; // three quarters
    frame();
    EXPECT_NEAR(classicRow->getFlashColour().a, 0.1f, 1e-4);
    now = 100.70; // past the period: a new phase starts at full strength
    frame();
    EXPECT_NEAR(classicRow->getFlashColour().a, 0.2f, 1e-4);
    now = 100.84;
    frame();
    EXPECT_NEAR(classicRow->getFlashColour().a, 0.1f, 1e-4);
    // Selected, the flash is stronger.
    devices->clearOpenedInDialog();
    classicRow->getHandle()->setOpenedInDialog();
    now = 101.40;
    frame();
    EXPECT_NEAR(classicRow->getFlashColour().a, 0.5f, 1e-4);
    EXPECT_FALSE(kpoiRow->isFlashActive());

    // A row that nothing changed for asks for no redraw.
    frame();
    kpoiRow->newRender();
    frame();
    EXPECT_FALSE(kpoiRow->newRender());
}

TEST_F(ServiceListTest, BankNamesAreCutAt126PixelsWithDots)
{
    plug("kpoi", lwtest::kpoiSimProgram(),
         {"--name", "Poi", "--bank", "1,Short,10", "--bank", "3,A rather long show name that cannot fit,10"});
    ASSERT_TRUE(waitForService(1));
    ASSERT_TRUE(waitFor([&] {
        auto names = devices->getServiceHandles()[0]->getBankNames();
        return names.size() == 4 && names[0] == "Short";
    }));
    openService();
    const auto& shortNames = row(0)->getShortBankNames();
    ASSERT_EQ(shortNames.size(), 4u);
    EXPECT_EQ(shortNames[0], "Short");
    EXPECT_EQ(shortNames[1], "");
    ASSERT_GE(shortNames[2].size(), 3u);
    EXPECT_EQ(shortNames[2].substr(shortNames[2].size() - 3), "...");
    EXPECT_LE(Draw::measureText(shortNames[2], 13.0f).x, 126.0f);
    // Drawn 7 px inside the first bank column.
    const platform::Surface8u frame = drawService();
    const Rectf c0 = service->getList()->getBankColumns()[0];
    const Rectf r = row(0)->getRect();
    EXPECT_GT(lwtest::brightPixels(frame, Rectf(c0.x1 + 7, r.y1 + 8, c0.x1 + 50, r.y1 + 22)), 10);
    EXPECT_EQ(lwtest::brightPixels(frame, Rectf(c0.x1 + 1, r.y1 + 8, c0.x1 + 6, r.y1 + 22)), 0);
}

TEST_F(ServiceListTest, AClickSelectsAndIdentifiesTheDevice)
{
    plugWorld();
    openService();
    struct Case {
        const char* what;
        std::function<bool(DeviceHandle&)> test;
        PluggedSim* sim;
        std::string command;
        int pane;
    };
    const Case cases[] = {
        {"Kpoi", [](DeviceHandle& h) { return h.isKpoiHandle(); }, kpoi, "l0x0f0f0f", 1},
        {"ZO2", [](DeviceHandle& h) { return h.getName() == "Zed B"; }, zo2b, "p", 4},
        {"slave", [](DeviceHandle& h) { return h.isSlaveHandle(); }, classic, "gping", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = c.sim->commands().size();
        clickRow(rowWhere(c.test));
        EXPECT_EQ(service->getShownPane(), c.pane);
        auto selected = devices->getDialogHandle();
        ASSERT_TRUE(selected);
        EXPECT_TRUE(c.test(*selected));
        // Only one mark.
        int marked = 0;
        for (const auto& h : devices->getServiceHandles())
            marked += h->isOpenedInDialog();
        EXPECT_EQ(marked, 1);
        EXPECT_TRUE(waitFor([&] {
            frame();
            const auto all = c.sim->commands();
            for (size_t i = before; i < all.size(); ++i)
                if (all[i].rfind(c.command, 0) == 0)
                    return true;
            return false;
        }));
    }

    // The mark survives closing and opening again.
    key(platform::Key::Escape);
    openService();
    EXPECT_EQ(service->getShownPane(), 2);
    EXPECT_TRUE(rowWhere([](DeviceHandle& h) { return h.isOpenedInDialog(); })->getHandle()->isSlaveHandle());

    // The USB tab hides the slave: the empty pane; "All" brings its pane back.
    auto tabs = service->getFilter()->getButtons();
    glm::vec2 at = centre(tabs[1]->getRect());
    click(at.x, at.y);
    EXPECT_EQ(service->getShownPane(), 0);
    at = centre(tabs[0]->getRect());
    click(at.x, at.y);
    EXPECT_EQ(service->getShownPane(), 2);

    // The selected ZO2 device unplugged: the empty pane after the next scan.
    clickRow(rowWhere([](DeviceHandle& h) { return h.getName() == "Zed B"; }));
    ASSERT_EQ(service->getShownPane(), 4);
    ports.remove(zo2b->port());
    zo2b->process.unplug();
    EXPECT_TRUE(frameUntil([&] { return service->getShownPane() == 0; }));
    EXPECT_EQ(service->getList()->getRowCount(), int(7 + pairingEntries));
}

TEST_F(ServiceListTest, DoubleClickRenamesThoseThatTakeANewName)
{
    plug("kpoi", lwtest::kpoiSimProgram(), {"--name", "Poi"});
    auto& zo2 = plug("zo2", lwtest::zo2SimProgram(), {"--name", "Zed"});
    auto& remote = plug("remote", lwsim::remoteDeviceProgram(),
                        {"--slaves", "0", "--slave", "AAA111", "--slave", "BBB222", "--out-of-range", "BBB222"},
                        lwtest::classicRemoteId);
    ASSERT_TRUE(waitForService(5));
    ASSERT_TRUE(waitFor([&] {
        devices->updateDevices();
        return devices->getRemotes()[0]->slaveList->getSlaves(true).size() == 1;
    }));
    openService();
    auto edit = [&](const std::function<bool(DeviceHandle&)>& test) {
        auto line = rowWhere(test);
        EXPECT_TRUE(line);
        if (!line)
            return line;
        const Rectf r = line->getRect();
        doubleClick(r.x1 + 20.0f, (r.y1 + r.y2) / 2.0f);
        // The click rebuilt the list: the row now shown for the device.
        return rowWhere(test);
    };

    // Nothing for a remote or an unreachable slave.
    auto masterRow = edit([](DeviceHandle& h) { return h.isMasterHandle(); });
    EXPECT_FALSE(masterRow->getNameField().isEditing());
    auto awayRow = edit([](DeviceHandle& h) { return h.isSlaveHandle() && !h.canUpload(); });
    EXPECT_FALSE(awayRow->getNameField().isEditing());

    // The Kpoi device with Enter, the ZO2 device with the keypad's Enter: one rename each.
    struct Case {
        const char* what;
        std::function<bool(DeviceHandle&)> test;
        int enter;
        std::string command;
    };
    const Case cases[] = {
        {"Kpoi", [](DeviceHandle& h) { return h.isKpoiHandle(); }, platform::Key::Return, "jNova"},
        {"ZO2", [](DeviceHandle& h) { return h.isZo2Handle(); }, platform::Key::KpEnter, "tsn Nova"},
        {"slave", [](DeviceHandle& h) { return h.isSlaveHandle() && h.canUpload(); }, platform::Key::Return,
         "gname"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto line = edit(c.test);
        ASSERT_TRUE(line->getNameField().isEditing());
        type("Nova");
        // A USB device takes no new name while the blink of the selecting click still runs.
        ASSERT_TRUE(waitFor([&] {
            for (const SerialDeviceRef& device : devices->getDevices())
                if (device->mPort && device->mPort->mBusy.load())
                    return false;
            return true;
        }));
        key(c.enter);
        EXPECT_FALSE(line->getNameField().isEditing());
        EXPECT_TRUE(waitFor([&] {
            frame();
            for (const auto* sim : {&zo2, &remote, sims[0].get()})
                for (const std::string& command : sim->commands())
                    if (command.rfind(c.command, 0) == 0)
                        return true;
            return false;
        }));
    }

    // The same text sends nothing; Tab and a click outside end without a rename.
    auto countRenames = [&] {
        size_t n = 0;
        for (const std::string& command : zo2.commands())
            n += command.rfind("tsn ", 0) == 0;
        return n;
    };
    ASSERT_TRUE(waitFor([&] {
        frame();
        auto h = rowWhere([](DeviceHandle& h) { return h.isZo2Handle(); });
        return h && h->getHandle()->getName() == "Nova";
    }));
    const size_t renames = countRenames();
    auto zo2Test = [](DeviceHandle& h) { return h.isZo2Handle(); };
    auto line = edit(zo2Test);
    key(platform::Key::Return);
    line = edit(zo2Test);
    type("Other");
    key(platform::Key::Tab);
    EXPECT_FALSE(line->getNameField().isEditing());
    EXPECT_EQ(line->getNameField().getText(), "Nova");
    line = edit(zo2Test);
    type("Other");
    click(line->getRect().x1 + 500.0f, line->getRect().y1 + 10.0f);
    EXPECT_EQ(countRenames(), renames);

    // 32 characters at most; Escape closes the dialog without a rename.
    line = edit(zo2Test);
    type(std::string(33, 'x'));
    EXPECT_EQ(line->getNameField().getText().size(), 32u);
    key(platform::Key::Escape);
    EXPECT_FALSE(service->isVisible());
    // The device's next command arrives after anything the edit could have sent.
    const size_t commands = zo2.commands().size();
    for (const auto& h : devices->getServiceHandles())
        if (h->isZo2Handle())
            h->identify();
    ASSERT_TRUE(waitFor([&] {
        frame();
        const auto all = zo2.commands();
        return std::find(all.begin() + long(commands), all.end(), "p") != all.end();
    }));
    EXPECT_EQ(countRenames(), renames);
}

TEST_F(ServiceListTest, SlaveRowDrawsItsSignalBarsAndBatteryFill)
{
    plug("remote", lwsim::remoteDeviceProgram(), {"--slaves", "0", "--slave", "AAA111"}, lwtest::classicRemoteId);
    ASSERT_TRUE(waitForService(2));
    ASSERT_TRUE(waitFor([&] {
        devices->updateDevices();
        auto handles = devices->getServiceHandles();
        return handles.size() == 2 && handles[1]->getSignalBars() > 0 && handles[1]->getBatteryLevel() > 0.0f;
    }));
    openService();
    auto slave = row(1);
    const int bars = slave->getHandle()->getSignalBars();
    const float level = std::min(1.0f, slave->getHandle()->getBatteryLevel());
    const platform::Surface8u frame = drawService();

    // The bars' tint runs from red for one bar to green for four, over the left share of the icon.
    const float step = 0.33f * float(bars - 1);
    auto channel = [](float v) { return int(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f)); };
    const lwtest::Rgba tint{channel(1.5f * (1.0f - step)), channel(1.5f * step), 0, 255};
    const Rectf signal = slave->getSignalRect();
    const Rectf lit(signal.x1, signal.y1, signal.x1 + signal.getWidth() * 0.25f * float(bars), signal.y2);
    EXPECT_GT(lwtest::shareNear(frame, lit, tint, 40), 0.05) << bars;

    // The battery: 17 x level wide, 9 high, inside the icon, in the level's colour.
    const Rectf battery = slave->getBatteryRect();
    const lwtest::Rgba fill{channel(1.5f * (1.0f - level)), channel(1.5f * level), 0, 255};
    const Rectf inside(battery.x1 + 2, battery.y1 + 3, battery.x1 + 1 + 17.0f * level - 1, battery.y1 + 8);
    EXPECT_GT(lwtest::shareNear(frame, inside, fill, 30), 0.5) << level;
}
