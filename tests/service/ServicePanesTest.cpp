// The detail panes over simulated devices: what each kind shows, the Device Config access rule,
// Erase Chip with its confirmations, and the remote's pane with its pairing and commands.
#include <gtest/gtest.h>

#include <csignal>

#include "FirmwareTestSupport.h"
#include "ServiceUiSupport.h"
#include "comm/FirmwareConfig.h"
#include "comm/RemoteUpdater.h"
#include "comm/UsbFactorySettings.h"
#include "comm/SlaveDevice.h"
#include "core/EventCodes.h"
#include "comm/Zo2Device.h"
#include "core/Draw.h"
#include "core/StatusMessages.h"
#include "platform/LogCaptureSink.h"
#include "service/ServiceDetailMaster.h"
#include "service/ServiceDetailSlave.h"
#include "widgets/AbstractMenuItem.h"
#include "widgets/ImgButton.h"
#include "widgets/Menu.h"
#include "widgets/MemoryIndicator.h"
#include "widgets/SimpleText.h"
#include "widgets/TextArray.h"

using namespace gm;
using lwtest::PluggedSim;
using lwtest::waitFor;

namespace {

class ServicePanesTest : public lwtest::ServiceUiTest {
protected:
    void SetUp() override
    {
        ServiceUiTest::SetUp();
        std::lock_guard<std::mutex> lock(statusMessagesMutex);
        statusMessages.clear();
    }

    std::shared_ptr<ServiceDetailContent> pane() const { return service->getPane(service->getShownPane()); }

    bool posted(int code) const
    {
        EventQueue copy = eventQueue;
        return copy.consumeEvent(code);
    }

    bool sentSince(const PluggedSim& sim, size_t before, const std::string& prefix)
    {
        return waitFor([&] {
            frame();
            const auto all = sim.commands();
            for (size_t i = before; i < all.size(); ++i)
                if (all[i].rfind(prefix, 0) == 0)
                    return true;
            return false;
        });
    }

    // Pings through the shown pane and waits for the ping to arrive: whatever an earlier action
    // queued for the device would have arrived before it.
    void pingAndWait(const PluggedSim& sim, const std::string& marker)
    {
        // A USB device's blink (a row click's, or the last ping's) holds its port; a command
        // given meanwhile is refused.
        auto portsFree = [&] {
            for (const SerialDeviceRef& device : devices->getDevices())
                if (device->mPort && device->mPort->mBusy.load())
                    return false;
            return true;
        };
        ASSERT_TRUE(waitFor(portsFree));
        const size_t before = sim.commands().size();
        clickButton(pane()->getPingButton());
        ASSERT_TRUE(sentSince(sim, before, marker)) << marker;
        ASSERT_TRUE(waitFor(portsFree));
    }

    // Unplugs every simulator and drops the dialog, for the next case of a table.
    void freshWorld()
    {
        DialogStack::clear();
        service.reset();
        for (const auto& sim : sims) {
            ports.remove(sim->port());
            sim->process.stop();
        }
        ASSERT_TRUE(waitFor([&] {
            devices->updateDevices();
            return devices->getDevices().empty();
        }));
        eventQueue = EventQueue();
    }

    // The slave's details come after the remote listed it: until its model code is read, Device
    // Config takes it for a locked model and Erase Chip has no command to send.
    bool slaveModelRead(const std::string& model)
    {
        return waitFor([&] {
            devices->updateDevices();
            for (const auto& handle : devices->getServiceHandles())
                if (handle->isSlaveHandle() && handle->getProductIdText() == model)
                    return true;
            return false;
        });
    }

    // Whether the shown pane's text line at offset reads `text` in the drawn frame: its bright
    // pixels are where the text drawn alone at that place has them (none for an empty text).
    bool paneLineShows(const platform::Surface8u& frame, const glm::vec2& offset, const std::string& text)
    {
        const glm::vec2 at = pane()->getTextOrigin() + offset;
        const platform::Surface8u alone = wide.frame([&] {
            Draw::text(text, at, ColorA(1, 1, 1, 1), ServiceDetailContent::fontSize);
        });
        int differ = 0, lit = 0;
        for (int y = int(at.y) - 16; y < int(at.y) + 6; ++y)
            for (int x = int(at.x) - 2; x < int(at.x) + 240; ++x) {
                const bool want = lwtest::pixelAt(alone, x, y).r > 200;
                const lwtest::Rgba p = lwtest::pixelAt(frame, x, y);
                lit += want;
                differ += want != (p.r > 200 && p.g > 200 && p.b > 200);
            }
        return text.empty() ? differ == 0 : lit > 20 && differ * 10 < lit;
    }

    bool statusMessageSaid(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(statusMessagesMutex);
        for (const auto& m : statusMessages)
            if (m.text == text)
                return true;
        return false;
    }
};

} // namespace

TEST_F(ServicePanesTest, KpoiZo2AndSlavePanesShowTheirLines)
{
    plug("kpoi", lwtest::kpoiSimProgram(), {"--name", "Poi", "--memory", "1000", "--bank", "1,Show,500"});
    plug("zo2", lwtest::zo2SimProgram(), {"--name", "Zed"});
    plug("remote", lwsim::remoteDeviceProgram(), {"--slaves", "0", "--slave", "AAA111"}, lwtest::classicRemoteId);
    ASSERT_TRUE(waitForService(4));
    openService();
    struct Case {
        const char* what;
        std::function<bool(DeviceHandle&)> test;
        int pane;
        float firmwareY;
        float memoryY;
        std::vector<std::string> buttons; // bottom-aligned, from the bottom up
    };
    const Case cases[] = {
        {"Kpoi", [](DeviceHandle& h) { return h.isKpoiHandle(); }, 1, 62, 92, {"Erase Chip", "Ping"}},
        {"ZO2", [](DeviceHandle& h) { return h.isZo2Handle(); }, 4, 62, 92, {"Erase Chip", "Device Config", "Ping"}},
        {"slave", [](DeviceHandle& h) { return h.isSlaveHandle(); }, 2, 92, 122,
         {"Erase Chip", "Switch Off", "Device Config", "Ping"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto line = rowWhere(c.test);
        clickRow(line);
        ASSERT_EQ(service->getShownPane(), c.pane);
        auto p = pane();
        EXPECT_EQ(service->getDetailTitle(), p->getHandle()->getName());
        const Rectf d = service->getDetailRect();
        // The firmware line: white while current, the update button hidden.
        ASSERT_TRUE(p->getFirmwareText());
        EXPECT_EQ(p->getFirmwareString().rfind("Firmware: ", 0), 0u);
        EXPECT_EQ(p->getFirmwareText()->getColour(), ColorA(1, 1, 1, 1));
        EXPECT_TRUE(p->getUpdateButton()->isHidden());
        EXPECT_EQ(p->getUpdateButton()->getRect().x1, d.x1 + 134.0f);
        EXPECT_EQ(p->getUpdateButton()->getRect().y1, d.y1 + c.firmwareY + 5.0f);
        EXPECT_EQ(p->getUsedMemoryText().rfind("Used memory: ", 0), 0u);
        EXPECT_EQ(p->getMemoryIndicator()->getRect().y1, d.y1 + c.memoryY + 38.0f);
        EXPECT_EQ(p->getMemoryIndicator()->getRect().getWidth(), 147.0f);
        // The bottom buttons, 30 px apart from 2 px above the pane's bottom.
        std::vector<std::string> labels;
        for (float y = 2.0f;; y += 30.0f) {
            std::string found;
            for (const auto& child : p->getChildren())
                if (auto b = std::dynamic_pointer_cast<Button>(child))
                    if (!std::dynamic_pointer_cast<ImgButton>(child) && b->getRect().y2 == d.y2 - y)
                        found = b->getLabel().getText();
            if (found.empty())
                break;
            labels.push_back(found);
        }
        EXPECT_EQ(labels, c.buttons);
        const platform::Surface8u frame = drawService();
        // The pane's own first text line.
        EXPECT_GT(lwtest::brightPixels(frame, Rectf(d.x1 + 7, d.y1 + 20 + (c.pane == 2 ? 46 : 16), d.x1 + 60,
                                                    d.y1 + 20 + (c.pane == 2 ? 62 : 32))),
                  10);
    }

    // The Kpoi device's memory: half of it in bank 1's colour.
    clickRow(rowWhere([](DeviceHandle& h) { return h.isKpoiHandle(); }));
    auto bar = pane()->getMemoryIndicator();
    ASSERT_TRUE(frameUntil([&] { return !bar->getSegments().empty(); }));
    EXPECT_NEAR(bar->getSegments()[0].getWidth(), 147.0f * 0.5f, 1.0f);
}

TEST_F(ServicePanesTest, SlaveBatteryTextCutsTheFraction)
{
    EXPECT_EQ(ServiceDetailSlave::batteryText(0.874f), "Battery: 87 %");
    EXPECT_EQ(ServiceDetailSlave::batteryText(0.999f), "Battery: 99 %");
    EXPECT_EQ(ServiceDetailSlave::batteryText(1.0f), "Battery: 100 %");
    EXPECT_EQ(ServiceDetailSlave::batteryText(0.0f), "Battery: 0 %");
}

TEST_F(ServicePanesTest, DeviceConfigAccessRule)
{
    struct Case {
        const char* what;
        bool zo2;
        std::string id; // ZO2 "pid" parameter or slave model
        bool free;
    };
    const Case cases[] = {
        {"ZO2 F000", true, "0x46303030", true},
        {"ZO2 F030", true, "0x46303330", true},
        {"ZO2 F001", true, "0x46303031", false},
        {"slave F030", false, "F030", true},
        {"slave F010", false, "F010", false},
    };
    for (const Case& c : cases)
        for (bool advanced : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (advanced ? " advanced" : ""));
            freshWorld();
            Developer::advancedZoConfig = advanced;
            if (c.zo2)
                plug("zo2", lwtest::zo2SimProgram(), {"--param", "pid=" + c.id});
            else
                plug("remote", lwsim::remoteDeviceProgram(), {"--slaves", "0", "--slave", "AAA111", "--model", c.id},
                     lwtest::classicRemoteId);
            ASSERT_TRUE(waitForService(c.zo2 ? 1 : 2));
            if (c.zo2) {
                ASSERT_TRUE(waitFor([&] {
                    return devices->getZo2Devices()[0]->getMainVariables().productId.size() == 4;
                }));
            } else {
                ASSERT_TRUE(slaveModelRead(c.id));
            }
            platform::LogCaptureSink::Scope capture;
            openService();
            clickRow(rowWhere([&](DeviceHandle& h) { return c.zo2 ? h.isZo2Handle() : h.isSlaveHandle(); }));
            eventQueue = EventQueue();
            clickButton(pane()->getConfigButton());
            if (c.free || advanced) {
                EXPECT_TRUE(posted(EventCode::showDeviceConfig));
                EXPECT_FALSE(topConfirm());
                continue;
            }
            EXPECT_FALSE(posted(EventCode::showDeviceConfig));
            auto box = topConfirm();
            ASSERT_TRUE(box);
            // The field takes the keys at once; a wrong code, given with Enter or with "Ok",
            // empties the field, keeps the box and leaves the field taking the keys.
            EXPECT_TRUE(box->getPasswordField()->isEditing());
            type("wrongcode");
            if (c.zo2)
                key(platform::Key::Return);
            else
                answer("Ok");
            EXPECT_TRUE(box->isVisible());
            EXPECT_EQ(box->getPasswordField()->getText(), "");
            EXPECT_TRUE(box->getPasswordField()->isEditing());
            EXPECT_FALSE(posted(EventCode::showDeviceConfig));
            if (!c.zo2) {
                answer("Cancel");
                EXPECT_FALSE(box->isVisible());
                EXPECT_FALSE(posted(EventCode::showDeviceConfig));
                clickButton(pane()->getConfigButton());
                box = topConfirm();
                ASSERT_TRUE(box);
            }
            type(testAccessCode);
            key(platform::Key::Return);
            EXPECT_FALSE(box->isVisible());
            EXPECT_TRUE(posted(EventCode::showDeviceConfig));
            EXPECT_FALSE(capture->contains("wrongcode"));
            EXPECT_FALSE(capture->contains(testAccessCode));
        }
}

TEST_F(ServicePanesTest, EraseChipAsksAndSendsTheCommandOfTheDeviceKind)
{
    struct Case {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        std::string hardwareId;
        std::string button;
        std::string command;
        std::string ping;
    };
    const Case cases[] = {
        {"Kpoi 4", lwtest::kpoiSimProgram(), {"--id", "KPOI4_160_v0.44_A"}, lwtest::usbDeviceId, "Format", "e0",
         "l0x0f0f0f"},
        {"Kpoi 5", lwtest::kpoiSimProgram(), {}, lwtest::usbDeviceId, "Erase", "e0", "l0x0f0f0f"},
        {"ZO2", lwtest::zo2SimProgram(), {}, lwtest::usbDeviceId, "Erase", "fDe", "p"},
        {"slave", lwsim::remoteDeviceProgram(), {"--slaves", "0", "--slave", "AAA111"}, lwtest::classicRemoteId,
         "Erase", "dcmd AAA111,ff!", "gping"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshWorld();
        PluggedSim& sim = plug("dev", c.program, c.args, c.hardwareId);
        const bool slave = c.hardwareId != lwtest::usbDeviceId;
        ASSERT_TRUE(waitForService(slave ? 2 : 1));
        if (slave) {
            ASSERT_TRUE(slaveModelRead("L060"));
        }
        openService();
        clickRow(row(slave ? 1 : 0));
        // Cancel sends nothing.
        size_t before = sim.commands().size();
        clickButton(pane()->getEraseButton());
        ASSERT_TRUE(topConfirm());
        answer("Cancel");
        pingAndWait(sim, c.ping);
        for (size_t i = before; i < sim.commands().size(); ++i)
            EXPECT_NE(sim.commands()[i].rfind(c.command, 0), 0u) << sim.commands()[i];
        // The answer sends the kind's command.
        before = sim.commands().size();
        clickButton(pane()->getEraseButton());
        answer(c.button);
        EXPECT_TRUE(sentSince(sim, before, c.command));
    }
}

TEST_F(ServicePanesTest, EraseAnsweredAfterTheDeviceLeftSendsNothing)
{
    PluggedSim& gone = plug("zo2", lwtest::zo2SimProgram(), {"--name", "Gone"});
    plug("kpoi", lwtest::kpoiSimProgram(), {"--name", "Stays"});
    ASSERT_TRUE(waitForService(2));
    openService();
    clickRow(rowWhere([](DeviceHandle& h) { return h.isZo2Handle(); }));
    clickButton(pane()->getEraseButton());
    ASSERT_TRUE(topConfirm());
    // Select the other device underneath, then unplug the one asked about.
    devices->clearOpenedInDialog();
    devices->getServiceHandles()[1]->setOpenedInDialog();
    service->setWindowsContent();
    ASSERT_EQ(service->getShownPane(), 1);
    ports.remove(gone.port());
    gone.process.unplug();
    ASSERT_TRUE(frameUntil([&] { return devices->getZo2Devices().empty(); }));
    auto& stays = *sims[1];
    const size_t before = stays.commands().size();
    answer("Erase");
    EXPECT_TRUE(statusMessageSaid(ServiceDetailContent::deviceGoneText));
    pingAndWait(stays, "l0x0f0f0f");
    for (size_t i = before; i < stays.commands().size(); ++i)
        EXPECT_NE(stays.commands()[i], "e0");
}

TEST_F(ServicePanesTest, ClassicRemotePane)
{
    PluggedSim& sim = plug("remote", lwsim::remoteDeviceProgram(), {"--slaves", "1", "--pairing", "CCC333"},
                           lwtest::classicRemoteId);
    ASSERT_TRUE(waitForService(2));
    openService();
    clickRow(row(0));
    ASSERT_EQ(service->getShownPane(), 3);
    auto master = service->getMasterPane();
    const Rectf d = service->getDetailRect();
    ASSERT_TRUE(master->getFirmwareText());
    EXPECT_EQ(master->getUpdateButton()->getRect().y1, d.y1 + 215.0f);
    EXPECT_EQ(master->getFirmwareString(), "Firmware: 20220115");
    EXPECT_TRUE(master->getUploadAudioButton()->isHidden());
    // Broadcast mode: the drop-down starts on "Broadcast".
    EXPECT_EQ(master->getPairTypeBox()->getButtonRow()->label.getText(), "Broadcast");
    EXPECT_TRUE(devices->getRemotes()[0]->broadcastPairing.load());
    const platform::Surface8u frame = drawService();
    // "HW: " at (7, 200).
    EXPECT_GT(lwtest::brightPixels(frame, Rectf(d.x1 + 7, d.y1 + 188, d.x1 + 40, d.y1 + 202)), 5);

    struct Case {
        const char* what;
        std::function<std::shared_ptr<Button>()> button;
        const char* confirm; // the box's action button, or none
        std::vector<std::string> commands;
    };
    const Case cases[] = {
        {"Standby", [&] { return master->getStandbyButton(); }, nullptr, {"lstop 0", "gmute 0"}},
        {"Blackout", [&] { return master->getBlackoutButton(); }, nullptr, {"gmute 1"}},
        {"Ping", [&] { return master->getPingButton(); }, nullptr, {"gping"}},
        {"Reset Remote", [&] { return master->getResetButton(); }, "Reset", {"mset ureset,1", "moff"}},
        {"Turn off Devices", [&] { return master->getTurnOffButton(); }, "Turn off", {"goff 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t before = sim.commands().size();
        if (c.confirm) {
            clickButton(c.button());
            answer("Cancel");
            pingAndWait(sim, "gping");
            for (size_t i = before; i < sim.commands().size(); ++i)
                EXPECT_NE(sim.commands()[i], c.commands[0]);
            before = sim.commands().size();
        }
        clickButton(c.button());
        if (c.confirm)
            answer(c.confirm);
        for (const std::string& command : c.commands)
            EXPECT_TRUE(sentSince(sim, before, command)) << command;
    }

    // Add to Group: "gadd b0", then Finish Pairing in its place while the remote pairs.
    size_t before = sim.commands().size();
    clickButton(master->getAddToGroupButton());
    EXPECT_TRUE(sentSince(sim, before, "gadd b0"));
    ASSERT_TRUE(frameUntil([&] { return !master->getFirstFinishButton()->isHidden(); }));
    EXPECT_TRUE(master->getAddToGroupButton()->isHidden());
    EXPECT_FALSE(master->getNewPairingButton()->isHidden());
    EXPECT_TRUE(master->locked);
    // The unit found while pairing is listed.
    ASSERT_TRUE(frameUntil([&] { return service->getList()->getRowCount() == 3; }));
    master = service->getMasterPane();
    before = sim.commands().size();
    clickButton(master->getFirstFinishButton());
    EXPECT_TRUE(sentSince(sim, before, "gstop"));
    ASSERT_TRUE(frameUntil([&] { return !service->getMasterPane()->getAddToGroupButton()->isHidden(); }));

    // New Pairing asks first; "Yes" sends "gadd b1" and Finish Pairing replaces New Pairing.
    master = service->getMasterPane();
    before = sim.commands().size();
    clickButton(master->getNewPairingButton());
    answer("Cancel");
    pingAndWait(sim, "gping");
    for (size_t i = before; i < sim.commands().size(); ++i)
        EXPECT_NE(sim.commands()[i].rfind("gadd", 0), 0u);
    clickButton(master->getNewPairingButton());
    answer("Yes");
    EXPECT_TRUE(sentSince(sim, before, "gadd b1"));
    ASSERT_TRUE(frameUntil([&] { return !service->getMasterPane()->getSecondFinishButton()->isHidden(); }));
    EXPECT_TRUE(service->getMasterPane()->getNewPairingButton()->isHidden());
    EXPECT_FALSE(service->getMasterPane()->getAddToGroupButton()->isHidden());
}

TEST_F(ServicePanesTest, RemoteProPaneAndARemoteThatStopsAnswering)
{
    PluggedSim& sim = plug("pro", lwsim::remoteDeviceProgram(), {"--kind", "pro", "--group", "--slaves", "1"},
                           lwtest::remoteProId);
    ASSERT_TRUE(waitForService(2));
    openService();
    clickRow(row(0));
    ASSERT_EQ(service->getShownPane(), 3);
    auto master = service->getMasterPane();
    ASSERT_TRUE(frameUntil([&] { return master->getSecondFirmwareString().rfind("Cypress Fw: ", 0) == 0; }));
    EXPECT_EQ(master->getFirmwareString().rfind("Nordic Fw: ", 0), 0u);
    const Rectf d = service->getDetailRect();
    EXPECT_EQ(master->getUpdateButton()->getRect().y1, d.y1 + 185.0f);
    EXPECT_EQ(master->getSecondUpdateButton()->getRect().y1, d.y1 + 215.0f);
    // Group mode: the drop-down starts on "Group".
    EXPECT_EQ(master->getPairTypeBox()->getButtonRow()->label.getText(), "Group");
    EXPECT_FALSE(devices->getRemotes()[0]->broadcastPairing.load());
    ASSERT_FALSE(master->getUploadAudioButton()->isHidden());
    eventQueue = EventQueue();
    clickButton(master->getUploadAudioButton());
    EXPECT_TRUE(posted(EventCode::showMusicDialog));

    // Add to Group in group mode: "gadd g0".
    size_t before = sim.commands().size();
    clickButton(master->getAddToGroupButton());
    EXPECT_TRUE(sentSince(sim, before, "gadd g0"));
    ASSERT_TRUE(frameUntil([&] { return !service->getMasterPane()->getFirstFinishButton()->isHidden(); }));

    // The remote stops answering: every bound button is locked, Finish Pairing still works.
    kill(sim.process.pid(), SIGSTOP);
    ASSERT_TRUE(frameUntil([&] { return devices->getRemotes()[0]->notResponding.load(); }));
    frame();
    master = service->getMasterPane();
    EXPECT_TRUE(master->locked);
    // Clicked while it is silent; what they queued reaches it once it answers again.
    before = sim.commands().size();
    clickButton(master->getBlackoutButton());
    clickButton(master->getFirstFinishButton());
    kill(sim.process.pid(), SIGCONT);
    EXPECT_TRUE(sentSince(sim, before, "gstop"));
    for (size_t i = before; i < sim.commands().size(); ++i)
        EXPECT_NE(sim.commands()[i].rfind("gmute", 0), 0u);
}

// A firmware package imported into the library with newer firmware for the Kpoi device's
// generation and for the slave's model: each firmware line turns amber with its update button,
// each row shortens its name beside the warning icon in amber.
TEST_F(ServicePanesTest, NewerFirmwareImportedIntoTheLibraryTurnsTheLinesAmber)
{
    // A device list with a data folder, where it keeps its firmware library.
    const std::filesystem::path savedDataDir = appDataDir;
    appDataDir = dir / "data";
    replaceDeviceList(std::make_shared<DeviceList>());
    appDataDir = savedDataDir;
    plug("kpoi", lwtest::kpoiSimProgram(), {"--name", "Poi"});
    plug("remote", lwsim::remoteDeviceProgram(), {"--slaves", "0", "--slave", "AAA111"}, lwtest::classicRemoteId);
    ASSERT_TRUE(waitForService(3));
    openService();
    struct Case {
        const char* what;
        std::function<bool(DeviceHandle&)> test;
        float nameWidth;
        float outdatedNameWidth;
    };
    const Case cases[] = {
        {"Kpoi", [](DeviceHandle& h) { return h.isKpoiHandle(); }, 220.0f, 200.0f},
        {"slave", [](DeviceHandle& h) { return h.isSlaveHandle(); }, 175.0f, 155.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clickRow(rowWhere(c.test));
        EXPECT_TRUE(pane()->getUpdateButton()->isHidden());
        EXPECT_EQ(pane()->getFirmwareText()->getColour(), ColorA(1, 1, 1, 1));
        EXPECT_EQ(rowWhere(c.test)->getNameWidth(), c.nameWidth);
    }

    const std::filesystem::path package = dir / "newer.gfw";
    fwtest::writeZip(package, {{"firmware.cfg", fwtest::py(R"({"timestamp": 9, "kpoi5Firmware": 0.99, )"
                                                           R"("zo1firmware": 2099123123})")}});
    const auto imported = devices->getFirmwareConfig()->importFirmware(package);
    ASSERT_EQ(imported.status, FirmwareConfig::ImportResult::Status::imported) << imported.reason;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clickRow(rowWhere(c.test));
        auto p = pane();
        ASSERT_TRUE(frameUntil([&] { return !p->getUpdateButton()->isHidden(); }));
        EXPECT_EQ(p->getFirmwareText()->getColour(), ColorA(1.0f, 0.752f, 0.0f, 1.0f));
        EXPECT_EQ(p->getUpdateButton()->getRect().getWidth(), 18.0f);
        auto line = rowWhere(c.test);
        EXPECT_EQ(line->getNameWidth(), c.outdatedNameWidth);
        const platform::Surface8u frame = drawService();
        EXPECT_GT(lwtest::shareNear(frame, line->getWarningRect(), {255, 192, 0, 255}, 40), 0.1);
        eventQueue = EventQueue();
        clickButton(p->getUpdateButton());
        EXPECT_TRUE(posted(EventCode::showFirmwareUpdate));
    }
}

// The Kpoi device restarts into its bootloader, which takes 43 of the 100 firmware lines and
// then falls silent: the pane's status line holds at 42 %.
TEST_F(ServicePanesTest, KpoiPaneShowsItsFirmwareUpdateProgress)
{
    sims.push_back(std::make_unique<PluggedSim>(dir.path(), "kpoi"));
    PluggedSim& sim = *sims.back();
    // The simulator lists its own port, and after the restart its bootloader's in its place.
    ASSERT_TRUE(sim.start(lwtest::kpoiSimProgram(),
                          {"--no-pacing", "--link", (dir / "kpoi-port").string(), "--extra-ports",
                           ports.file().string(), "--hwid", lwtest::usbDeviceId, "--boot-mute-after", "43"}));
    ASSERT_TRUE(waitForService(1));
    openService();
    clickRow(row(0));
    ASSERT_EQ(service->getShownPane(), 1);
    // The selecting click's blink holds the port, and an update refuses a busy port.
    ASSERT_TRUE(waitFor([&] { return sim.count("l0x0f0f0f") >= 1; }));
    ASSERT_TRUE(waitFor([&] {
        for (const SerialDeviceRef& device : devices->getDevices())
            if (device->mPort && device->mPort->mBusy.load())
                return false;
        return true;
    }));
    const Rectf d = service->getDetailRect();
    // The status line's place: 200 px down the pane.
    const Rectf status(d.x1 + 2, d.y1 + 186, d.x2 - 2, d.y1 + 204);
    EXPECT_EQ(lwtest::brightPixels(drawService(), status), 0);

    std::string firmware;
    for (int i = 0; i < 100; ++i)
        firmware += ":10000000000102030405060708090A0B0C0D0E0F78\r\n";
    devices->getKpoiDevices()[0]->setUpdateFw(firmware, "kpoi5.hex", [](const FormatedText&, bool) {});
    ASSERT_TRUE(frameUntil([&] { return pane()->getHandle()->getStatusLine() == "Uploading FW 42%"; }))
        << pane()->getHandle()->getStatusLine() << "\n"
        << sim.received();
    const platform::Surface8u frame = drawService();
    EXPECT_GT(lwtest::brightPixels(frame, status), 30);
    // The drawn line is as wide as its text, from the pane's text column.
    int right = 0;
    for (int y = int(status.y1); y < int(status.y2); ++y)
        for (int x = int(status.x1); x < int(status.x2); ++x)
            if (lwtest::pixelAt(frame, x, y).g > 200)
                right = std::max(right, x);
    EXPECT_NEAR(float(right), d.x1 + 7.0f + Draw::measureText("Uploading FW 42%", 13.0f).x, 3.0f);
}

// The ZO2 device's buffer size and user text are not read while it starts; they arrive with its
// settings read later (as the configurator reads them), and the pane is drawn again then.
TEST_F(ServicePanesTest, Zo2PaneIsDrawnAgainOnceItsBufferSizeArrives)
{
    plug("zo2", lwtest::zo2SimProgram(),
         {"--name", "Zed", "--param", "buf-sz=4096", "--late-param", "buf-sz", "--late-param", "ustr"});
    ASSERT_TRUE(waitForService(1));
    openService();
    clickRow(row(0));
    ASSERT_EQ(service->getShownPane(), 4);
    auto settings = devices->getZo2Devices()[0]->getFactorySettings();
    ASSERT_EQ(settings->getBufferSize(false), -1);
    const Rectf d = service->getDetailRect();
    // Right of "Device: ", 50 px down the pane.
    const float from = d.x1 + 7.0f + Draw::measureText("Device: ", 13.0f).x + 1.0f;
    const Rectf user(from, d.y1 + 36, from + 40.0f, d.y1 + 54);
    EXPECT_EQ(lwtest::brightPixels(drawService(), user), 0);

    settings->loadConfiguration(nullptr);
    ASSERT_TRUE(frameUntil([&] { return settings->getBufferSize(false) == 4096; }));
    EXPECT_EQ(pane()->getHandle()->getUserString(), "prop");
    EXPECT_GT(lwtest::brightPixels(drawService(), user), 10);
}

TEST_F(ServicePanesTest, SlaveTitleFollowsARenameFromTheList)
{
    plug("remote", lwsim::remoteDeviceProgram(), {"--slaves", "0", "--slave", "AAA111"}, lwtest::classicRemoteId);
    ASSERT_TRUE(waitForService(2));
    // The slave's details, its name among them, are read before the name is edited.
    ASSERT_TRUE(slaveModelRead("L060"));
    openService();
    auto line = row(1);
    clickRow(line);
    ASSERT_EQ(service->getShownPane(), 2);
    EXPECT_EQ(service->getDetailTitle(), line->getHandle()->getName());
    line = row(1);
    const Rectf r = line->getRect();
    doubleClick(r.x1 + 20.0f, (r.y1 + r.y2) / 2.0f);
    ASSERT_TRUE(line->getNameField().isEditing());
    type("Nova");
    key(platform::Key::Return);
    // The title takes the slave's new name once the remote reports it, without a rebuild.
    const int rebuilds = service->getRebuildCount();
    EXPECT_TRUE(frameUntil([&] { return service->getDetailTitle() == "Nova"; }));
    EXPECT_EQ(service->getRebuildCount(), rebuilds);
    // The hidden panes hold no device.
    for (int i : {0, 1, 3, 4})
        EXPECT_FALSE(service->getPane(i)->getHandle()) << i;
}

TEST_F(ServicePanesTest, PairTypePickedInTheDropDownDecidesTheNextPairing)
{
    PluggedSim& sim = plug("remote", lwsim::remoteDeviceProgram(), {"--slaves", "1"}, lwtest::classicRemoteId);
    ASSERT_TRUE(waitForService(2));
    openService();
    clickRow(row(0));
    auto master = service->getMasterPane();
    auto box = master->getPairTypeBox();
    ASSERT_EQ(box->getButtonRow()->label.getText(), "Broadcast");
    // The drop-down opens; its "Group" row is picked the way the application routes a click to
    // the open menu first.
    const glm::vec2 at = centre(box->getRect());
    click(at.x, at.y);
    std::shared_ptr<Menu> open = Menu::getOpenMenu();
    ASSERT_TRUE(open);
    std::shared_ptr<AbstractMenuItem> group;
    for (const auto& item : box->getList()->getItems())
        if (item->label.getText() == "Group")
            group = item;
    ASSERT_TRUE(group);
    const glm::vec2 g = centre(group->rect);
    MouseEvent down = lwtest::mouseAt(int(g.x), int(g.y), platform::MouseEvent::Left);
    open->mouseDown(down);
    MouseEvent up = lwtest::mouseAt(int(g.x), int(g.y), platform::MouseEvent::Left);
    open->mouseUp(up);
    frame();
    EXPECT_FALSE(devices->getRemotes()[0]->broadcastPairing.load());
    EXPECT_EQ(box->getButtonRow()->label.getText(), "Group");

    const size_t before = sim.commands().size();
    clickButton(master->getAddToGroupButton());
    EXPECT_TRUE(sentSince(sim, before, "gadd g0"));
}

// A classic remote plugged in while in its bootloader: its row reads "boot mode", and a click
// on it (which pings a remote that runs its application) sends the bootloader nothing.
TEST_F(ServicePanesTest, ARowClickSendsNothingToARemoteInItsBootloader)
{
    PluggedSim& sim = plug("remote", lwsim::remoteDeviceProgram(), {"--slaves", "0", "--boot"}, lwtest::classicRemoteId);
    openService();
    ASSERT_TRUE(frameUntil([&] {
        const auto remotes = devices->getRemotes();
        return service->getList()->getRowCount() == 1 && remotes.size() == 1 &&
               remotes[0]->remoteUpdater->bootMode.load() && remotes[0]->cmdQueue->isEmpty();
    }));
    EXPECT_EQ(row(0)->getHandle()->getStatusLine(), "boot mode");
    const auto remote = devices->getRemotes()[0];
    const size_t before = sim.commands().size();
    clickRow(row(0));
    EXPECT_EQ(service->getShownPane(), 3);
    // The bootloader's own question, queued once the click's commands left the queue, is
    // written after them.
    ASSERT_TRUE(frameUntil([&] { return remote->cmdQueue->isEmpty(); }));
    const size_t afterClick = sim.commands().size();
    remote->initialize();
    ASSERT_TRUE(sentSince(sim, afterClick, "minfo"));
    const auto all = sim.commands();
    for (size_t i = before; i < all.size(); ++i)
        EXPECT_EQ(all[i], "minfo");
    EXPECT_EQ(row(0)->getHandle()->getStatusLine(), "boot mode");
}

// A remote from 20180814 up to 20210802 in group mode reads its props' factory values: the
// slave's pane shows its battery and its user string.
TEST_F(ServicePanesTest, GroupModeSlaveOfAnOlderRemoteShowsItsBatteryAndDevice)
{
    PluggedSim& sim = plug("remote", lwsim::remoteDeviceProgram(), {"--group", "--date", "20200101", "--slaves", "1"},
                           lwtest::classicRemoteId);
    ASSERT_TRUE(waitForService(2));
    openService();
    clickRow(rowWhere([](DeviceHandle& h) { return h.isSlaveHandle(); }));
    ASSERT_EQ(service->getShownPane(), 2);
    // The values come with the scans after the first, every two seconds while the dialog is open.
    ASSERT_TRUE(frameUntil([&] { return !pane()->getHandle()->getUserString().empty(); }))
        << ::testing::PrintToString(sim.commands());
    auto handle = pane()->getHandle();
    EXPECT_EQ("Device: " + handle->getUserString(), "Device: User 5A01C3");
    // 4 V between the slave's 3.0 and 4.2 V.
    ASSERT_TRUE(frameUntil([&] { return handle->getBatteryLevel() > 0.0f; }));
    EXPECT_EQ(ServiceDetailSlave::batteryText(handle->getBatteryLevel()), "Battery: 83 %");
    EXPECT_EQ(sim.count("dcmd 1,cr vmax"), 1u);
    EXPECT_EQ(sim.count("dcmd 1,clf"), 1u);
}

// Devices that answer late or not at all, as the dialog shows them: a late answer never shows as
// another question's (a Kpoi's memory or a ZO2's identity for a name), the row and the pane
// agree, and a device that gave nothing usable says "Not responding" (a remote: "turned off")
// on the screen.
TEST_F(ServicePanesTest, LateAndSilentDevicesShowTheirOwnAnswersOrThatTheyDoNotRespond)
{
    struct Case {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        std::string hardwareId;
        std::vector<std::string> names; // what the row and the title may show
        std::string remoteStatus{};     // a remote's status line; any when empty
    };
    const std::string kpoiType = DeviceConfig::getTypeName(502);
    const Case cases[] = {
        {"Kpoi 80 ms late", lwtest::kpoiSimProgram(), {"--name", "Alpha", "--late", "80"}, lwtest::usbDeviceId,
         {"Alpha", kpoiType}},
        {"Kpoi 500 ms late", lwtest::kpoiSimProgram(), {"--name", "Alpha", "--late", "500"}, lwtest::usbDeviceId,
         {"Alpha", kpoiType}},
        {"ZO2 1.2 s late", lwtest::zo2SimProgram(), {"--name", "Zed", "--late", "1200"}, lwtest::usbDeviceId,
         {"Zed", "Not init"}},
        // Its answers may come within the reader's wait on a loaded machine: whatever it shows,
        // its row and its pane show the same.
        {"remote 1.5 s late", lwsim::remoteDeviceProgram(), {"--slaves", "0", "--delay", "*=1500"},
         lwtest::classicRemoteId, {}, ""},
        {"remote answering Error 1", lwsim::remoteDeviceProgram(), {"--slaves", "0", "--prompt", "*=CMD>Error 1"},
         lwtest::classicRemoteId, {}, "turned off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshWorld();
        PluggedSim& sim = plug("dev", c.program, c.args, c.hardwareId);
        // Its name is not awaited: it may never come in time.
        kpoiNames.erase(sim.port());
        const bool remote = c.hardwareId == lwtest::classicRemoteId;
        if (remote) {
            ASSERT_TRUE(waitFor([&] {
                devices->updateDevices();
                const auto remotes = devices->getRemotes();
                return remotes.size() == 1 && (remotes[0]->notResponding.load() || remotes[0]->initialized.load());
            }));
        } else {
            ASSERT_TRUE(waitFor([&] {
                devices->updateDevices();
                return devices->getServiceHandles().size() == 1 && (devices->getKpoiDevices().empty()
                                                                         ? devices->getZo2Devices()[0]->isInitialized()
                                                                         : devices->getKpoiDevices()[0]->isInitialized());
            }));
        }
        openService();
        clickRow(row(0));
        auto shown = pane();
        ASSERT_TRUE(shown && shown->getHandle());
        DeviceHandle& handle = *shown->getHandle();
        // A few more scans with the dialog open, each asking the device again.
        const int scans = devices->getScanCount();
        ASSERT_TRUE(frameUntil([&] { return devices->getScanCount() >= scans + 2; }));
        // What the device shows may still change at a scan: judged on a frame drawn while it held.
        auto shownNow = [&] { return handle.getName() + "|" + handle.getStatusLine(); };
        platform::Surface8u frame;
        ASSERT_TRUE(frameUntil([&] {
            const std::string before = shownNow();
            frame = drawService();
            return shownNow() == before;
        }));
        if (remote) {
            const std::string status = handle.getStatusLine();
            if (!c.remoteStatus.empty()) {
                EXPECT_EQ(status, c.remoteStatus);
            }
            EXPECT_TRUE(status == "turned off" || status == "ready") << status;
            EXPECT_TRUE(paneLineShows(frame, {0.0f, 90.0f}, "Status: " + status));
            EXPECT_EQ(row(0)->getHandle()->getStatusLine(), status);
        } else {
            const std::string name = handle.getName();
            EXPECT_NE(std::find(c.names.begin(), c.names.end(), name), c.names.end()) << name;
            EXPECT_EQ(service->getDetailTitle(), name);
            EXPECT_EQ(row(0)->getHandle()->getName(), name);
            const bool silent = handle.getStatusLine() == DeviceHandle::notRespondingText;
            EXPECT_TRUE(paneLineShows(frame, {0.0f, 180.0f}, silent ? DeviceHandle::notRespondingText : ""));
        }
    }
}

// A ZO2 device that stops answering once found: Erase Chip says so in the status bar, and its
// pane then reads "Not responding".
TEST_F(ServicePanesTest, EraseChipOnAMutedZo2SaysItDoesNotRespond)
{
    PluggedSim& sim = plug("zo2", lwtest::zo2SimProgram(), {"--name", "Zed"});
    ASSERT_TRUE(waitForService(1));
    openService();
    clickRow(row(0));
    ASSERT_TRUE(paneLineShows(drawService(), {0.0f, 180.0f}, ""));
    kill(sim.process.pid(), SIGSTOP);
    struct Resume {
        pid_t pid;
        ~Resume() { kill(pid, SIGCONT); }
    } resume{sim.process.pid()};
    clickButton(pane()->getEraseButton());
    answer("Erase");
    ASSERT_TRUE(frameUntil([&] { return statusMessageSaid(Zo2Device::eraseNotAnsweredText); }));
    EXPECT_TRUE(frameUntil([&] { return paneLineShows(drawService(), {0.0f, 180.0f}, DeviceHandle::notRespondingText); }));
}

namespace {

// The remote pane's text lines under its pairing buttons, each 30 px below the one before: a
// classic and a new remote show status, pair type, group size, hardware and firmware; a remote
// Pro status, pair type, group size and its two chips' firmware. Read back as bands of lit rows
// in the text column, none may run into another.
struct RemoteKind {
    std::string name;
    std::vector<std::string> args;
    std::string hardwareId;
};

class RemotePaneLinesTest : public lwtest::ServiceUiTest, public ::testing::WithParamInterface<RemoteKind> {};

} // namespace

TEST_P(RemotePaneLinesTest, NoTwoLinesOverlap)
{
    const RemoteKind& kind = GetParam();
    std::vector<std::string> args = kind.args;
    args.insert(args.end(), {"--slaves", "0"});
    plug("remote", lwsim::remoteDeviceProgram(), args, kind.hardwareId);
    ASSERT_TRUE(waitForService(1));
    openService();
    clickRow(row(0));
    ASSERT_EQ(service->getShownPane(), 3);
    auto master = service->getMasterPane();
    const bool pro = kind.name == "remote Pro";
    ASSERT_TRUE(frameUntil([&] {
        return pro ? master->getSecondFirmwareString().rfind("Cypress Fw: ", 0) == 0
                   : master->getFirmwareString().rfind("Firmware: 2", 0) == 0;
    }));
    const platform::Surface8u frame = drawService();
    const Rectf d = service->getDetailRect();
    // From below the pairing buttons to above the highest bottom button, left of the update buttons.
    float bottom = d.y2;
    for (const auto& button : {master->getUploadAudioButton(), master->getPingButton()})
        if (!button->isHidden())
            bottom = std::min(bottom, button->getRect().y1);
    const int top = int(master->getNewPairingButton()->getRect().y2) + 2;
    std::vector<std::pair<int, int>> bands; // first and last lit row
    for (int y = top; y < int(bottom) - 1; ++y) {
        bool lit = false;
        for (int x = int(d.x1) + 7; x < int(d.x1) + 125 && !lit; ++x) {
            const lwtest::Rgba p = lwtest::pixelAt(frame, x, y);
            lit = std::max({int(p.r), int(p.g), int(p.b)}) > 120;
        }
        if (!lit)
            continue;
        if (!bands.empty() && bands.back().second == y - 1)
            bands.back().second = y;
        else
            bands.push_back({y, y});
    }
    ASSERT_EQ(bands.size(), 5u) << "status, pair type, group size and two more lines, each apart";
    for (size_t i = 0; i < bands.size(); ++i) {
        EXPECT_LE(bands[i].second - bands[i].first, 14) << "line " << i << " is one line high";
        if (i > 0) {
            EXPECT_NEAR(bands[i].first - bands[i - 1].first, 30, 4) << "line " << i << " 30 px below the one before";
        }
    }
    // The update buttons stand beside their lines.
    const float firstLine = pro ? float(bands[3].first) : float(bands[4].first);
    EXPECT_NEAR(master->getUpdateButton()->getRect().y1, firstLine - 3.0f, 6.0f);
    if (pro) {
        EXPECT_NEAR(master->getSecondUpdateButton()->getRect().y1, float(bands[4].first) - 3.0f, 6.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, RemotePaneLinesTest,
                         ::testing::Values(RemoteKind{"classic remote", {}, lwtest::classicRemoteId},
                                           RemoteKind{"new remote", {"--kind", "new"}, lwtest::classicRemoteId},
                                           RemoteKind{"remote Pro", {"--kind", "pro"}, lwtest::remoteProId}),
                         [](const ::testing::TestParamInfo<RemoteKind>& info) {
                             std::string name = info.param.name;
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name;
                         });
