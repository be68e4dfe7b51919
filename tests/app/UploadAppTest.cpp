// The upload on the real binary: simulated devices listed through the extra-ports file, a
// project given on the command line, the dialog opened with u, the targets chosen with clicks,
// bank 1 with the key 1; what the simulators store afterwards; a device unplugged mid-upload;
// "Erase Chip" with its confirmation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>

#include "../project/ProjectTreeTestSupport.h"
#include "AppRunSupport.h"
#include "SimProcess.h"
#include "Transcript.h"
#include "effects/ZoSolidElement.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using apptest::AppRun;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class UploadApp : public projtest::ProjectTreeTestBase {
protected:
    fs::path errFile() const { return outside / "err.txt"; }
    std::string log() const { return lwtest::readFile(errFile()); }

    // A show of one Kpoi group, six seconds of one colour.
    fs::path writeShow(const fs::path& target)
    {
        projtest::Session s(appData);
        gm::TrackGroupRef group = s.list->addGroup(gm::DeviceConfig(502), "Juggle");
        auto solid = std::make_shared<gm::ZoSolidElement>(gm::Color(0.2f, 0.6f, 1.0f));
        solid->setTimes(0, 6000);
        group->getTrack(0)->getElements().push_back(solid);
        gm::endMark = 6000;
        s.tree->saveProject(target);
        EXPECT_TRUE(s.finishSaves());
        gm::endMark = 0;
        return target;
    }

    bool start(const std::vector<std::string>& args)
    {
        app = std::make_unique<AppRun>(errFile(), args);
        if (!app->started)
            return false;
        apptest::Geometry splash;
        window = apptest::waitUntilRunning(*app, &splash, &geometry, apptest::finalGeometry());
        return !window.empty();
    }
    void keys(const std::string& keys)
    {
        lwtest::runCommand("xdotool windowfocus --sync " + window + " >/dev/null 2>&1");
        lwtest::runCommand("xdotool key --clearmodifiers " + keys + " >/dev/null 2>&1");
    }
    void clickAt(float x, float y, const std::string& modifier = "")
    {
        const std::string pos = std::to_string(geometry.x + int(x)) + " " + std::to_string(geometry.y + int(y));
        lwtest::runCommand("xdotool mousemove --sync " + pos + " >/dev/null 2>&1");
        if (!modifier.empty())
            lwtest::runCommand("xdotool keydown " + modifier);
        lwtest::runCommand("xdotool click 1");
        if (!modifier.empty())
            lwtest::runCommand("xdotool keyup " + modifier);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    // The dialog's corner in window points: 871 wide, half the window high but at least 500.
    float dialogX() const { return std::round((float(geometry.width) - 871.0f) * 0.5f); }
    float dialogH() const { return std::max(500.0f, std::round(float(geometry.height) * 0.5f)); }
    float dialogY() const { return std::round((float(geometry.height) - dialogH()) * 0.5f); }
    // The middle of device row i.
    float rowX() const { return dialogX() + 258.0f + 30.0f + 99.0f; }
    float rowY(int i) const { return dialogY() + 60.0f + 29.0f * float(i) + 9.0f; }

    apptest::PrivateDisplay display;
    std::unique_ptr<AppRun> app;
    std::string window;
    apptest::Geometry geometry;
};

} // namespace

TEST_F(UploadApp, KeyOneUploadsTheShowToEveryChosenDeviceAndAnUnpluggedOneFailsAlone)
{
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    const fs::path project = writeShow(outside / "juggle.gmp");
    const fs::path kpoiStore = outside / "kpoi", zo2Store = outside / "zo2", slaveDump = outside / "slaves";
    for (const fs::path& d : {kpoiStore, zo2Store, slaveDump})
        fs::create_directories(d);
    lwsim::ExtraPortsFile ports(home.home() / "ports");
    lwsim::SimProcess kpoi, zo2, remote;
    const fs::path zo2Transcript = outside / "zo2.transcript";
    ASSERT_TRUE(kpoi.start(LW_SIM_KPOI_PROGRAM, {"--no-pacing", "--name", "Alpha", "--store", kpoiStore.string()}));
    ASSERT_TRUE(zo2.start(LW_SIM_ZO2_PROGRAM, {"--name", "Zed", "--param", "buf-sz=144", "--store", zo2Store.string(),
                                               "--transcript", zo2Transcript.string()}));
    ASSERT_TRUE(remote.start(lwsim::remoteDeviceProgram(),
                             {"--no-pacing", "--slaves", "2", "--upload-dump", slaveDump.string()}));
    ports.add({kpoi.port(), "kpoi", "USB VID:PID=1669:1026"});
    ports.add({zo2.port(), "zo2", "USB VID:PID=1669:1026"});
    ports.add({remote.port(), "remote", "USB VID:PID=04D8:00DF"});

    ASSERT_TRUE(start({project.string()}));
    ASSERT_TRUE(AppRun::waitFor([&] {
        const std::string l = log();
        return contains(l, "device is Kpoi\n") && contains(l, "device is Zo2Device\n") &&
               contains(l, "device is Zo Remote\n");
    })) << log();
    // The slaves' lists come through the remote's first queries.
    std::this_thread::sleep_for(std::chrono::seconds(2));

    keys("u");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Rows: Kpoi, ZO2, both slaves. A Shift click without an anchor only marks its row; the
    // second selects the range.
    clickAt(rowX(), rowY(3), "shift");
    clickAt(rowX(), rowY(0), "shift");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    keys("1");

    ASSERT_TRUE(AppRun::waitFor([&] {
        return fs::exists(kpoiStore / "bank1.txt") && fs::file_size(kpoiStore / "bank1.txt") > 0 &&
               fs::exists(zo2Store / "bank1.bin") && fs::file_size(zo2Store / "bank1.bin") > 0;
    }, std::chrono::seconds(120))) << log();
    EXPECT_TRUE(contains(log(), "Set Kpoi device to serial upload:Alpha")) << log();
    EXPECT_TRUE(contains(log(), "Set Kpoi device to serial upload:Zed"));
    // A slave by radio.
    EXPECT_TRUE(AppRun::waitFor([&] {
        size_t dumps = 0;
        for (const auto& entry : fs::directory_iterator(slaveDump))
            dumps += entry.path().filename().string().find("-b1.bin") != std::string::npos;
        return dumps >= 1;
    }, std::chrono::seconds(120))) << log();

    // Again, into bank 2, with the ZO2 device unplugged as soon as its upload has started: the
    // device list drops it and the Kpoi device still gets its show while the window goes on
    // drawing.
    const std::string zo2Started = "Set Kpoi device to serial upload:Zed";
    // The devices still finishing the first upload are not offered yet: the key is pressed
    // again until the ZO2 device is served a second time.
    auto servedTwice = [&] {
        const std::string l = log();
        return l.find(zo2Started) != l.rfind(zo2Started);
    };
    for (int tries = 0; tries < 12 && !servedTwice(); ++tries) {
        keys("2");
        AppRun::waitFor(servedTwice, std::chrono::seconds(5));
    }
    ASSERT_TRUE(servedTwice()) << log();
    ports.remove(zo2.port());
    zo2.unplug();
    EXPECT_TRUE(AppRun::waitFor([&] { return fs::exists(kpoiStore / "bank2.txt"); }, std::chrono::seconds(120)))
        << log();
    EXPECT_TRUE(AppRun::waitFor([&] { return contains(log(), "erase: " + zo2.port()); })) << log();
    EXPECT_FALSE(app->title(window).empty());

    // "Erase Chip" on the Kpoi device: a plain click makes it the active row, Enter confirms.
    clickAt(rowX(), rowY(0));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const float banksRight = dialogX() + 871.0f, bottom = dialogY() + dialogH();
    clickAt(banksRight - 30.0f - 35.0f, bottom - 90.0f - 13.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    keys("Return");
    EXPECT_TRUE(AppRun::waitFor([&] { return contains(log(), "Format kpoi5 memory"); })) << log();

    kill(app->pid, SIGTERM);
    EXPECT_EQ(app->wait(), 0);
}
