// The wizard updating the KPOI chip of a Kpoi device that discovery found: the library's file
// of the device's generation goes through the bootloader.
#include <gtest/gtest.h>

#include <algorithm>

#include "WizardSupport.h"

using gm::UpdateFwManager;
using lwtest::Wizard;
using lwtest::WizardSim;

namespace {

// A Kpoi simulator that lists itself (and later its bootloader) in the extra-ports file.
WizardSim* plugKpoi(Wizard& w, const std::string& id, const std::filesystem::path& store)
{
    // The wizard owns the simulator through a unique_ptr, so the raw pointer returned below stays
    // valid when the vector grows, and only as long as the Wizard lives.
    w.sims.push_back(std::make_unique<WizardSim>(w.dir.path(), "kpoi"));
    const std::string link = (w.dir / "kpoi-port").string();
    // The simulator enters its port in the same file that w.ports manages, so the tests need no
    // call to w.ports.add. A failed start gives nullptr, which the callers catch with ASSERT_TRUE.
    if (!w.sims.back()->start(LW_SIM_KPOI_PROGRAM, {"--no-pacing", "--id", id, "--link", link, "--extra-ports",
                                                    w.ports.file().string(), "--hwid", lwtest::kpoiId, "--store",
                                                    store.string()}))
        return nullptr;
    return w.sims.back().get();
}

} // namespace

TEST(WizardKpoi, TheLibrarysFileOfTheDevicesGeneration)
{
    struct Case {
        std::string id;
        // The shown version is not always the id's text: v2.0 in the id is expected as v2, while
        // v0.43 stays as it is.
        std::string version; // as the page shows it
        std::string file;    // the library file that goes to the chip; empty: none fits
    };
    // The digit after KPOI decides the file: KPOI4 takes the poi4 file and KPOI5 the poi5 file,
    // KPOI3 takes the one without a digit, and KPOI6 has none.
    const std::vector<Case> cases = {
        {"KPOI4_120_v0.43_A", "v0.43", "qiv-poi4-0.45.hex"},
        {"KPOI5_160_v0.44_A", "v0.44", "qiv-poi5-0.50.hex"},
        {"KPOI3_120_v0.3_A", "v0.3", "qiv-poi-0.38.hex"},
        {"KPOI6_160_v2.0_A", "v2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Wizard w;
        // Every generation's file is there; only the device's own may be sent.
        const std::vector<std::string> files = {"qiv-poi4-0.45.hex", "qiv-poi5-0.50.hex", "qiv-poi-0.38.hex"};
        // The index in the first record makes each file's content its own, so the stored firmware
        // tells which file was sent. The poi5 file, index 1, starts with :10000001AA.
        for (size_t i = 0; i < files.size(); ++i)
            w.addLibraryFile(files[i], ":1000000" + std::to_string(i) + "AA\r\n:00000001FF\r\n");
        const auto store = w.dir.path() / "store";
        std::filesystem::create_directories(store);
        ASSERT_TRUE(plugKpoi(w, c.id, store));
        UpdateFwManager& m = *w.manager;
        m.selectKpoiMenu();
        m.selectKpoiChip();
        ASSERT_TRUE(w.reachState(5));
        const auto device = w.list->getKpoiDevice();
        ASSERT_TRUE(device);
        // The page text compared below holds the device's name and version, so the device must
        // have finished its initialization first.
        ASSERT_TRUE(lwtest::waitFor([&] { return device->isInitialized(); }));
        m.newRender();
        EXPECT_EQ(m.text.paragraphs.at(3).text,
                  "Selected: " + device->getName() + " firmware " + c.version + "\nPress the Update button.");
        // Choosing a file changes only the hint under the device's line. The flag goes back to
        // false before the library update.
        m.fromFile = true;
        m.newRender();
        EXPECT_EQ(m.text.paragraphs.at(3).text,
                  "Selected: " + device->getName() + " firmware " + c.version + "\nSelect firmware file for KPOI chip.");
        m.fromFile = false;

        m.updateFromLibrary();
        // With no fitting file the update does not start: the page stays at 5 and neither the
        // progress nor the store is looked at.
        if (c.file.empty()) {
            EXPECT_EQ(m.state, 5);
            continue;
        }
        EXPECT_EQ(m.state, 7);
        EXPECT_EQ(m.getProgress(), device->firmwareProgress.load());
        m.newRender();
        EXPECT_EQ(m.text.paragraphs.at(2).text, device->getUpdatingText().paragraphs.at(0).text);
        ASSERT_TRUE(w.reachState(10));
        // The expected content is rebuilt from the file's position in the list. The library file's
        // CRLF line ends are stored as a plain LF.
        const size_t index = size_t(std::find(files.begin(), files.end(), c.file) - files.begin());
        EXPECT_EQ(lwtest::readFile(store / "firmware.txt"), ":1000000" + std::to_string(index) + "AA\n:00000001FF\n");
        m.done();
        EXPECT_EQ(m.state, 2);
        EXPECT_EQ(m.target, -1);
    }
}

TEST(WizardKpoi, AChosenFileOrAFailureAndItsRepetition)
{
    Wizard w;
    const auto store = w.dir.path() / "store";
    std::filesystem::create_directories(store);
    ASSERT_TRUE(plugKpoi(w, "KPOI5_160_v0.44_A", store));
    UpdateFwManager& m = *w.manager;
    m.fromFile = true;
    m.selectKpoiChip();
    ASSERT_TRUE(w.reachState(5));

    // An empty file fails at the device: page 8, then Retry goes back to choosing.
    const auto empty = w.dir.path() / "qiv-poi-empty.hex";
    // The name holds qiv-poi, so the file passes the name check and the update starts. The refusal
    // then comes from its missing content and ends on page 8, not on page 6.
    lwtest::writeFile(empty, "");
    w.dialogs->queueAnswer(empty);
    m.selectFile();
    ASSERT_TRUE(w.reachState(8));
    EXPECT_EQ(m.resultText.paragraphs.at(0).text, "Error, firmware file is empty\n Status: FAILED.");
    m.retry();
    // Retry does not send the empty file again. It returns to the waiting page, and the frames
    // bring back page 5 because the device is still there.
    EXPECT_EQ(m.state, 4);
    ASSERT_TRUE(w.reachState(5));

    const auto file = w.dir.path() / "my-qiv-poi5.hex";
    lwtest::writeFile(file, ":10000000CC\r\n:00000001FF\r\n");
    w.dialogs->queueAnswer(file);
    m.selectFile();
    EXPECT_EQ(m.state, 7);
    ASSERT_TRUE(w.reachState(10));
    // The CC record appears only in this file, so the store proves that the second choice reached
    // the chip after the failure.
    EXPECT_EQ(lwtest::readFile(store / "firmware.txt"), ":10000000CC\n:00000001FF\n");
}
