// The wizard asked to update from a firmware library that holds nothing for the device: the page
// says what is missing and how to add it, and the device is not touched.
#include <gtest/gtest.h>

#include <functional>

#include "WizardSupport.h"
#include "comm/RemoteProUploader.h"

using gm::UpdateFwManager;
using lwtest::Wizard;
using lwtest::WizardSim;

TEST(WizardEmptyLibrary, SaysThatNoFirmwareIsThereAndHowToImportAPackage)
{
    struct Case {
        const char* name;
        std::function<WizardSim*(Wizard&)> plug;
        std::function<void(UpdateFwManager&)> select;
        const char* otherFile; // another device's file in the library
    };
    const Case cases[] = {
        {"classic remote", [](Wizard& w) { return w.plugRemote({"--boot"}); },
         [](UpdateFwManager& m) { m.selectRemoteClassic(); }, "qiv-poi5-0.50.hex"},
        {"remote Pro",
         [](Wizard& w) {
             w.sims.push_back(std::make_unique<WizardSim>(w.dir.path(), "pro"));
             const auto link = w.dir.path() / "remote-pro-port";
             if (!w.sims.back()->start(lwsim::remoteDeviceProgram(),
                                       {"--no-pacing", "--kind", "pro", "--slaves", "0", "--pro-store",
                                        (w.dir.path() / "store.bin").string(), "--link", link.string()}))
                 return static_cast<WizardSim*>(nullptr);
             w.ports.add({link.string(), "pro", lwtest::remoteProId});
             return w.sims.back().get();
         },
         [](UpdateFwManager& m) { m.selectRemotePro(); }, "ctrl-app-v20240101.ghex"},
        {"KPOI chip", [](Wizard& w) { return w.plugKpoi("KPOI5_160_v0.44_A"); },
         [](UpdateFwManager& m) { m.selectKpoiChip(); }, "ctrl-app-v20240101.ghex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wizard w;
        w.addLibraryFile(c.otherFile, ":1000000AA\r\n:00000001FF\r\n");
        ASSERT_TRUE(c.plug(w));
        UpdateFwManager& m = *w.manager;
        c.select(m);
        ASSERT_TRUE(w.reachState(5));
        m.updateFromLibrary();
        EXPECT_EQ(m.state, 8);
        ASSERT_EQ(m.resultText.paragraphs.size(), 3u); // the message, a space, the hint
        EXPECT_EQ(m.resultText.paragraphs.at(0).text,
                  "Error, no firmware for this device is in the firmware library\n Status: FAILED.");
        EXPECT_EQ(m.resultText.paragraphs.at(2).text,
                  "Import a firmware package (.gfw): drop it on the window or give it on the command line.");
        // Nothing was started: no progress, and the page stays put over the next frames.
        EXPECT_EQ(m.getProgress(), -1);
        for (int i = 0; i < 5; ++i) w.frame();
        EXPECT_EQ(m.state, 8);
    }
}
