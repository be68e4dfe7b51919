// The KPOI chip's page with two Kpoi simulators: the device list, the device it blinks, the one
// the update goes to, and the progress circle while the update runs.
#include <gtest/gtest.h>

#include <sstream>

#include "WizardUiSupport.h"
#include "comm/KpoiDevice.h"
#include "firmware/KpoiSelector.h"

using namespace gm;
using lwtest::Rgba;
using lwtest::WizardSim;

namespace {

const std::string identifyCommand = "l0x0f0f0f";

class WizardKpoiListTest : public lwtest::WizardUiTest {
protected:
    // A Kpoi simulator on a link of its own, listed (and replaced by its bootloader) in the
    // extra-ports file; what reaches its chip goes to its store folder.
    WizardSim* plugKpoi(const std::string& name, const std::string& id)
    {
        const auto store = w.dir.path() / (name + "-store");
        std::filesystem::create_directories(store);
        w.sims.push_back(std::make_unique<WizardSim>(w.dir.path(), name));
        const std::string link = (w.dir.path() / (name + "-port")).string();
        if (!w.sims.back()->start(LW_SIM_KPOI_PROGRAM,
                                  {"--no-pacing", "--id", id, "--name", name, "--link", link, "--extra-ports",
                                   w.ports.file().string(), "--hwid", lwtest::kpoiId, "--store", store.string()}))
            return nullptr;
        return w.sims.back().get();
    }
    // Drops the simulator's line from the extra-ports file, which the simulators write too.
    void unplug(const std::string& name)
    {
        const std::string link = (w.dir.path() / (name + "-port")).string();
        std::string kept;
        std::istringstream lines(lwtest::readFile(w.ports.file()));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line.substr(0, line.find('\t')) != link)
                kept += line + "\n";
        lwtest::writeFile(w.ports.file().string() + ".new", kept);
        std::filesystem::rename(w.ports.file().string() + ".new", w.ports.file());
    }
    std::filesystem::path storeOf(const std::string& name) { return w.dir.path() / (name + "-store"); }

    // The pixels of the progress ring's two colours around the page's centre.
    int ringPixels(const platform::Surface8u& frame)
    {
        const glm::vec2 c = centre(dialog->getRect());
        int n = 0;
        for (int y = int(c.y) - 80; y < int(c.y) + 80; ++y)
            for (int x = int(c.x) - 80; x < int(c.x) + 80; ++x) {
                const Rgba p = lwtest::pixelAt(frame, x, y);
                auto near = [&](Rgba want) {
                    return std::abs(p.r - want.r) <= 4 && std::abs(p.g - want.g) <= 4 && std::abs(p.b - want.b) <= 4;
                };
                n += near(Rgba{20, 20, 20, 255}) || near(Rgba{0, 161, 255, 255});
            }
        return n;
    }

    // The blink a selection started has ended: the simulator took its last colour after `before`
    // commands, and the device's port is free again for the next operation.
    bool blinkEnded(const WizardSim& sim, size_t before, const std::shared_ptr<KpoiDevice>& device)
    {
        return lwtest::waitFor([&] {
            const auto all = sim.commands();
            const std::vector<std::string> blink = {identifyCommand, "l0x000000", identifyCommand, "l0x000000"};
            size_t next = 0;
            for (size_t i = before; i < all.size() && next < blink.size(); ++i)
                next += all[i] == blink[next];
            return next == blink.size() && device->mPort && !device->mPort->mBusy.load();
        });
    }

    std::vector<std::string> rowTexts(int row)
    {
        const auto items = page().getKpoiSelector()->getItems();
        return row < int(items.size()) ? items[size_t(row)]->getTexts() : std::vector<std::string>{};
    }
};

} // namespace

TEST_F(WizardKpoiListTest, PickedDeviceBlinksAndTakesTheChipUpdate)
{
    w.addLibraryFile("qiv-poi4-0.45.hex", ":10000000AA\r\n:00000001FF\r\n");
    w.addLibraryFile("qiv-poi5-0.50.hex", ":10000000BB\r\n:10001000CC\r\n:00000001FF\r\n");
    open();
    draw();
    click(*page().getFamilyMenu()[3]); // "KPOI Device"
    ASSERT_EQ(w.manager->state, 2);
    dialogFrame();
    draw();
    click(*page().getKpoiMenu()[2]); // "2. KPOI Chip"
    ASSERT_EQ(w.manager->state, 4);
    ASSERT_EQ(w.manager->target, 6);
    // No device yet and a cancelled file choice: the rejected file's page, which shows the list.
    w.manager->selectFile();
    ASSERT_EQ(w.manager->state, 6);
    frame();
    const auto list = page().getKpoiSelector();
    ASSERT_FALSE(list->isHidden());
    EXPECT_EQ(list->getItemCount(), 0u);

    // The first device plugged in while the list is shown is selected and blinks.
    WizardSim* first = plugKpoi("Alpha", "KPOI4_120_v0.43_A");
    ASSERT_TRUE(first);
    ASSERT_TRUE(frameUntil([&] { return list->getItemCount() == 1; }));
    const auto alpha = w.list->getKpoiDevices().at(0);
    EXPECT_TRUE(alpha->selected.load());
    EXPECT_TRUE(lwtest::waitFor([&] { return first->received(identifyCommand); }));
    ASSERT_TRUE(lwtest::waitFor([&] { return alpha->isInitialized(); }));
    EXPECT_EQ(rowTexts(0), (std::vector<std::string>{"Alpha", "v0.43"}));

    // A second one changes nothing about the selection; a version of 2.0 reads "v2".
    WizardSim* second = plugKpoi("Beta", "KPOI5_160_v2.0_A");
    ASSERT_TRUE(second);
    ASSERT_TRUE(frameUntil([&] { return list->getItemCount() == 2; }));
    const auto beta = w.list->getKpoiDevices().at(1);
    ASSERT_TRUE(lwtest::waitFor([&] { return beta->isInitialized(); }));
    EXPECT_EQ(rowTexts(1), (std::vector<std::string>{"Beta", "v2"}));
    EXPECT_TRUE(alpha->selected.load());
    EXPECT_FALSE(beta->selected.load());

    // A click on the second row moves the selection there, and that device blinks.
    frame();
    draw();
    const size_t secondBefore = second->commands().size();
    const glm::vec2 row = centre(list->getRowRect(1));
    click(row.x, row.y);
    EXPECT_FALSE(alpha->selected.load());
    EXPECT_TRUE(beta->selected.load());
    // The update refuses a port the blink still holds, as it would for the user's click.
    ASSERT_TRUE(blinkEnded(*second, secondBefore, beta));
    frame();
    EXPECT_TRUE(pixelNear(draw(), int(row.x), int(list->getRowRect(1).y1) + 2, Rgba{112, 112, 112, 255}, 3));

    // An unplugged device leaves the list; the picked one stays picked.
    unplug("Alpha");
    ASSERT_TRUE(frameUntil([&] { return list->getItemCount() == 1; }));
    EXPECT_EQ(rowTexts(0).at(0), "Beta");
    EXPECT_TRUE(beta->selected.load());

    // Without a running update there is no circle.
    ASSERT_FALSE(page().getUpdateButton()->isHidden());
    ASSERT_FALSE(page().isUpdateInert());
    EXPECT_EQ(ringPixels(draw()), 0);

    // The chip update goes to the picked device, with its generation's file; the circle shows
    // while the device reports its percentage.
    click(*page().getUpdateButton());
    ASSERT_EQ(w.manager->state, 7);
    dialogFrame();
    EXPECT_GE(page().getProgress(), 0);
    EXPECT_GT(ringPixels(draw()), 500);
    ASSERT_TRUE(frameUntil([&] { return w.manager->state != 7; }));
    ASSERT_EQ(w.manager->state, 10) << w.manager->resultText.paragraphs.at(0).text;
    frame();
    EXPECT_EQ(page().getProgress(), -1);
    EXPECT_EQ(ringPixels(draw()), 0);
    EXPECT_FALSE(page().getDoneButton()->isHidden());
    EXPECT_EQ(lwtest::readFile(storeOf("Beta") / "firmware.txt"), ":10000000BB\n:10001000CC\n:00000001FF\n");
    EXPECT_FALSE(std::filesystem::exists(storeOf("Alpha") / "firmware.txt"));

}
