// The wizard updating a remote and a remote Pro that discovery found.
#include <gtest/gtest.h>

#include <algorithm>

#include "WizardSupport.h"
#include "comm/RemoteProUploader.h"
#include "comm/ZoFirmware.h"

using gm::FormatedText;
using gm::UpdateFwManager;
using lwtest::Wizard;
using lwtest::WizardSim;

TEST(WizardRemote, ClassicRemoteFromTheLibraryThenBackToTheRemoteMenu)
{
    Wizard w;
    w.addLibraryFile("ctrl-app-v20240101.ghex", "A1\r\nB2\r\n");
    WizardSim* sim = w.plugRemote({"--boot"});
    ASSERT_TRUE(sim);
    UpdateFwManager& m = *w.manager;
    m.selectRemoteMenu();
    m.selectRemoteClassic();
    ASSERT_TRUE(w.reachState(5));
    m.newRender();
    EXPECT_EQ(m.text.paragraphs.at(2).text, "The ZO remote is now ready to be updated.\n\nPress the Update button.");

    m.updateFromLibrary();
    EXPECT_EQ(m.state, 7);
    const auto remote = w.list->getClassicRemote();
    ASSERT_TRUE(remote);
    EXPECT_EQ(m.getProgress(), remote->remoteUpdater->progress.load());
    m.newRender();
    EXPECT_EQ(m.text, [&] {
        FormatedText page;
        page.addTitle("ZO remote firmware update").addSpace(58).append(remote->remoteUpdater->getProgressText());
        return page;
    }());
    ASSERT_TRUE(w.frameUntil([&] { return m.state != 7; }));
    EXPECT_EQ(m.state, 10) << m.resultText.paragraphs.at(0).text;
    // The simulator writes its transcript line after its answer, which may end the update first.
    EXPECT_TRUE(w.frameUntil([&] {
        const auto written = sim->commands();
        return std::find(written.begin(), written.end(), "A1\rB2\r=r") != written.end();
    })) << sim->transcript();
    // Closing on the result page starts the next opening at the family menu.
    m.onDialogClosed();
    EXPECT_EQ(m.state, 0);
    EXPECT_EQ(m.target, -1);
}

TEST(WizardRemote, NewRemoteFromTheLibraryThroughItsBootPort)
{
    Wizard w;
    w.addLibraryFile("ctrl-app-v20240101.ghex", "C1\r\n");
    w.addLibraryFile("ctrl2-app-v20240101.ghex", "N1\r\nN2\r\n");
    // A new remote tells its kind by its hardware text; its bootloader carries the USB devices'
    // ids and is told apart by its answer to "v". The simulator lists its port as the computer
    // does: under the id of the device that is there.
    const auto link = w.dir.path() / "new-remote-port";
    w.sims.push_back(std::make_unique<WizardSim>(w.dir.path(), "new"));
    WizardSim* sim = w.sims.back().get();
    ASSERT_TRUE(sim->start(lwsim::remoteDeviceProgram(),
                           {"--no-pacing", "--kind", "new", "--slaves", "0", "--link", link.string(),
                            "--extra-ports", w.ports.file().string(), "--hwid", lwtest::classicRemoteId,
                            "--boot-hwid", lwtest::kpoiId}));
    UpdateFwManager& m = *w.manager;
    m.selectRemoteMenu();
    m.selectRemoteClassic();
    ASSERT_TRUE(w.reachState(5));
    const auto remote = w.list->getClassicRemote();
    ASSERT_TRUE(remote);
    ASSERT_TRUE(remote->zoFirmware);
    EXPECT_EQ(remote->zoFirmware->kind, gm::RemoteDevice::KIND_NEW);

    m.updateFromLibrary();
    EXPECT_EQ(m.state, 7);
    // It restarts into its bootloader, which comes back as another device under the same name.
    ASSERT_TRUE(w.frameUntil([&] { return remote->isUpdatingFirmware(); }));
    ASSERT_TRUE(sim->process.waitForNextPort());
    ASSERT_TRUE(w.frameUntil([&] { return m.state != 7; }));
    EXPECT_EQ(m.state, 10) << m.resultText.paragraphs.at(0).text;
    // The new remote's file went out, not the classic one's; the simulator writes its transcript
    // line after its answer.
    EXPECT_TRUE(w.frameUntil([&] {
        const auto written = sim->commands();
        return std::find(written.begin(), written.end(), "N1\rN2\rr") != written.end();
    })) << sim->transcript();
    for (const std::string& line : sim->commands())
        EXPECT_EQ(line.find("C1"), std::string::npos) << line;
    m.done();
    EXPECT_EQ(m.state, 1);
}

TEST(WizardRemote, RemoteProFromAChosenFileAndTheRemoteGoneOnPageFive)
{
    Wizard w;
    const auto store = w.dir.path() / "store.bin";
    const auto link = w.dir.path() / "remote-pro-port";
    w.sims.push_back(std::make_unique<WizardSim>(w.dir.path(), "pro"));
    WizardSim* sim = w.sims.back().get();
    ASSERT_TRUE(sim->start(lwsim::remoteDeviceProgram(), {"--no-pacing", "--kind", "pro", "--slaves", "0",
                                                          "--pro-store", store.string(), "--link", link.string()}));
    w.ports.add({link.string(), "pro", lwtest::remoteProId});
    UpdateFwManager& m = *w.manager;
    m.selectRemotePro();
    ASSERT_TRUE(w.reachState(5));

    // A Cypress chip file goes into the remote's store.
    const auto file = w.dir.path() / "zoremotepro_9.fwu";
    std::string bytes(1400, 'x');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    lwtest::writeFile(file, bytes);
    w.dialogs->queueAnswer(file);
    m.selectFile();
    EXPECT_EQ(m.state, 7);
    const auto remote = w.list->getRemotePro();
    ASSERT_TRUE(remote);
    EXPECT_EQ(m.getProgress(), remote->remoteProUploader->percent.load());
    // The remote restarts after the install: its port goes away and comes back.
    ASSERT_TRUE(w.frameUntil([&] { return remote->isWaitingForPort(); }));
    EXPECT_EQ(m.state, 7);
    const int scans = w.list->getScanCount();
    w.ports.remove(link.string());
    ASSERT_TRUE(w.frameUntil([&] { return w.list->getScanCount() > scans; }));
    ASSERT_TRUE(sim->process.waitForNextPort());
    w.ports.add({link.string(), "pro", lwtest::remoteProId});
    ASSERT_TRUE(w.frameUntil([&] { return m.state != 7; }));
    EXPECT_EQ(m.state, 10) << m.resultText.paragraphs.at(0).text;
    EXPECT_EQ(lwtest::readFile(store), bytes);
    m.done();
    EXPECT_EQ(m.state, 1);

    m.selectRemotePro();
    ASSERT_TRUE(w.reachState(5));
    w.ports.remove(link.string());
    ASSERT_TRUE(w.reachState(4));
}
