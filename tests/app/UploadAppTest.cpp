// The upload on the real binary: simulated devices listed through the extra-ports file, a
// project given on the command line, the dialog opened with u, the targets chosen with clicks,
// bank 1 with the key 1; what the simulators store afterwards and what the rows and tiles draw;
// a device unplugged mid-upload; a tile's Erase and "Erase Chip" with its confirmation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "../project/ProjectTreeTestSupport.h"
#include "AppRunSupport.h"
#include "ScreenWaits.h"
#include "SimProcess.h"
#include "Transcript.h"
#include "comm/DeviceHandleKinds.h"
#include "effects/KpoiGenerator.h"
#include "effects/ZoExport.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoSolidElement.h"
#include "formats/QsfCommandList.h"
#include "model/DataCache.h"
#include "model/DeviceConfig.h"
#include "upload/UploadRelation.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using apptest::AppRun;
using apptest::contains;
using apptest::count;
using apptest::received;

std::string bytesOfHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// The lines the application sent to a simulator.
bool sent(const fs::path& transcript, const std::string& command)
{
    const std::vector<std::string> commands = received(transcript);
    return std::find(commands.begin(), commands.end(), command) != commands.end();
}

struct Rgb {
    int r, g, b;
    bool near(const Rgb& o) const { return std::abs(r - o.r) < 8 && std::abs(g - o.g) < 8 && std::abs(b - o.b) < 8; }
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << c.r << "," << c.g << "," << c.b; }

// The row colours: plain, selected, selected and active; bank 1's colour in progress bars and
// tile squares, and an empty tile's square.
const Rgb plainRow{88, 88, 88}, selectedRow{191, 191, 191}, activeRow{255, 255, 255};
const Rgb bankOne{255, 0, 181}, emptySquare{168, 168, 168};

// What the engine exports of a show for the devices the test plugs in.
struct Exported {
    std::string kpoiScript; // the Kpoi simulator's default model, 160 LEDs
    std::string zo2Image;   // the ZO2 simulator's product F001 with 144 LEDs
    std::string qsf;        // what a slave receives by radio
};

std::string generated(const gm::TrackGroupRef& group, const gm::DeviceSegment& segment, int modelCode,
                      bool binary)
{
    gm::TrackGroupRef copy = group->clone();
    gm::KpoiGenerator generator(copy);
    generator.generate(gm::makeDeviceSegment(group->getDeviceConfig(), 0, segment, modelCode), 0, 0);
    generator.wait();
    const gm::DataCacheRef data = generator.getCacheEntry();
    return !data ? std::string() : binary ? data->getBinary() : data->getKpoiScript();
}

class UploadApp : public projtest::ProjectTreeTestBase {
protected:
    fs::path errFile() const { return outside / "err.txt"; }
    std::string log() const { return lwtest::readFile(errFile()); }

    // A show of one Kpoi group: a second of one colour, then two slowly turning rainbows,
    // whose long patterns make the ZO2 device's upload last a second or so.
    fs::path writeShow(const fs::path& target, Exported* exported = nullptr)
    {
        projtest::Session s(appData);
        gm::TrackGroupRef group = s.list->addGroup(gm::DeviceConfig(502), "Juggle");
        auto solid = std::make_shared<gm::ZoSolidElement>(gm::Color(0.2f, 0.6f, 1.0f));
        solid->setTimes(0, 1000);
        group->getTrack(0)->editElements().push_back(solid);
        for (int i = 0; i < 2; ++i) {
            auto rainbow = std::make_shared<gm::ZoRainbowElement>(gm::Color(1.0f, 0.0f, 0.5f * float(i)), 4000);
            rainbow->setTimes(1000 + 4000 * i, 5000 + 4000 * i);
            group->getTrack(0)->editElements().push_back(rainbow);
        }
        gm::endMark = 9000;
        s.tree->saveProject(target);
        EXPECT_TRUE(s.finishSaves());
        if (exported) {
            exported->kpoiScript = generated(group, gm::DeviceConfig::getDeviceSegment(502), 502, false);
            exported->zo2Image = generated(group, gm::deviceSegmentFromModelCode("F001", 144), -1, true);
            const gm::QsfCommandList show(gm::ZoExport::createScript(group));
            exported->qsf = bytesOfHex(show.toHex());
        }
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
    // Callers wait for the screen to show what the last click did, so the application has read
    // that press; this one is kept apart from it however late it was read.
    void clickAt(float x, float y, const std::string& modifier = "")
    {
        apptest::pastDoubleClickTime();
        const std::string pos = std::to_string(geometry.x + int(x)) + " " + std::to_string(geometry.y + int(y));
        lwtest::runCommand("xdotool mousemove --sync " + pos + " >/dev/null 2>&1");
        if (!modifier.empty())
            lwtest::runCommand("xdotool keydown " + modifier);
        lwtest::runCommand("xdotool click 1");
        if (!modifier.empty())
            lwtest::runCommand("xdotool keyup " + modifier);
    }
    // A point of the window as drawn on the screen.
    Rgb pixel(float x, float y) const
    {
        unsigned char rgb[3] = {0, 0, 0};
        if (!apptest::screenPixel(geometry.x + int(x), geometry.y + int(y), rgb))
            return {-1, -1, -1};
        return {rgb[0], rgb[1], rgb[2]};
    }

    // The dialog's corner in window points: 871 wide, half the window high but at least 500,
    // centred.
    float dialogX() const { return std::round((float(geometry.width) - 871.0f) * 0.5f); }
    float dialogH() const { return std::max(500.0f, std::round(float(geometry.height) * 0.5f)); }
    float dialogY() const { return std::round((float(geometry.height) - dialogH()) * 0.5f); }
    // Device rows: the list starts 258 px right of the dialog's edge and 60 px below its top;
    // each row is 198 × 19 at 30 px in, one every 29 px.
    float rowLeft() const { return dialogX() + 258.0f + 30.0f; }
    float rowTop(int i) const { return dialogY() + 60.0f + 29.0f * float(i); }
    float rowX() const { return rowLeft() + 99.0f; }
    float rowY(int i) const { return rowTop(i) + 9.0f; }
    // The row's colour near its right end, above the text; its left end shows the progress bar.
    Rgb rowColour(int i) const { return pixel(rowLeft() + 190.0f, rowTop(i) + 1.0f); }
    Rgb progressColour(int i) const { return pixel(rowLeft() + 1.0f, rowTop(i) + 10.0f); }
    // Bank tiles: 30 px into the banks column (526 px from the dialog's edge), 60 px below its
    // top, one every 37 px; the colour square is 4-23 px into the tile, Erase its right 60 px.
    float tileLeft() const { return dialogX() + 526.0f + 30.0f; }
    float tileTop(int bank) const { return dialogY() + 60.0f + 37.0f * float(bank); }
    Rgb tileSquare(int bank) const { return pixel(tileLeft() + 13.0f, tileTop(bank) + 13.0f); }
    // The tile's name as drawn, between its colour square and its Erase button.
    std::vector<unsigned char> tileName(int bank) const
    {
        std::vector<unsigned char> rgb;
        apptest::screenArea(geometry.x + int(tileLeft()) + 27, geometry.y + int(tileTop(bank)), 170, 27, rgb);
        return rgb;
    }
    void clickTileErase(int bank) { clickAt(tileLeft() + 285.0f - 30.0f, tileTop(bank) + 13.0f); }

    apptest::PrivateDisplay display;
    std::unique_ptr<AppRun> app;
    std::string window;
    apptest::Geometry geometry;
};

} // namespace

TEST_F(UploadApp, KeyOneUploadsTheShowToEveryChosenDeviceAndAnUnpluggedOneFailsAlone)
{
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    Exported expected;
    const fs::path project = writeShow(outside / "juggle.gmp", &expected);
    ASSERT_FALSE(expected.kpoiScript.empty());
    ASSERT_GT(expected.zo2Image.size(), 2000u);
    ASSERT_FALSE(expected.qsf.empty());
    const fs::path kpoiStore = outside / "kpoi", zo2Store = outside / "zo2", slaveDump = outside / "slaves";
    for (const fs::path& d : {kpoiStore, zo2Store, slaveDump})
        fs::create_directories(d);
    lwsim::ExtraPortsFile ports(home.home() / "ports");
    lwsim::SimProcess kpoi, zo2, remote;
    const fs::path kpoiTranscript = outside / "kpoi.transcript", zo2Transcript = outside / "zo2.transcript";
    ASSERT_TRUE(kpoi.start(LW_SIM_KPOI_PROGRAM, {"--no-pacing", "--name", "Alpha", "--store", kpoiStore.string(),
                                                 "--transcript", kpoiTranscript.string()}));
    // Paced as on the wire, so that its upload lasts long enough to pull the plug in the middle.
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
               contains(l, "device is Zo Remote\n") && contains(l, "Slave device: Prop 2- load banks");
    })) << log();

    // Rows: Kpoi, ZO2, both slaves.
    keys("u");
    ASSERT_TRUE(AppRun::waitFor([&] { return rowColour(3).r > 60 && rowColour(4).r < 60; }))
        << rowColour(3) << " " << rowColour(4);
    // Bank 1's name as drawn for the Kpoi device, still empty, and for the first slave, which
    // holds a show of its own there.
    clickAt(rowX(), rowY(0));
    ASSERT_TRUE(AppRun::waitFor([&] { return rowColour(0).near(activeRow) && tileSquare(0).near(emptySquare); }))
        << rowColour(0) << " " << tileSquare(0);
    const std::vector<unsigned char> emptyName = tileName(0);
    clickAt(rowX(), rowY(2));
    std::vector<unsigned char> slaveName;
    ASSERT_TRUE(AppRun::waitFor([&] {
        slaveName = tileName(0);
        return rowColour(2).near(activeRow) && tileSquare(0).near(bankOne) && slaveName != emptyName;
    })) << rowColour(2) << " " << tileSquare(0) << "\n" << log();
    auto chooseAll = [&] {
        clickAt(rowX(), rowY(0));
        if (!AppRun::waitFor([&] { return rowColour(0).near(activeRow) && rowColour(3).near(plainRow); }))
            return false;
        clickAt(rowX(), rowY(3), "shift");
        return AppRun::waitFor([&] {
            return rowColour(0).near(selectedRow) && rowColour(1).near(selectedRow) &&
                   rowColour(2).near(selectedRow) && rowColour(3).near(activeRow);
        });
    };
    ASSERT_TRUE(chooseAll()) << rowColour(0) << " " << rowColour(1) << " " << rowColour(2) << " " << rowColour(3);

    keys("1");
    bool progressShown[4] = {false, false, false, false};
    auto slaveShows = [&](int bank) {
        std::vector<std::string> shows;
        for (const auto& entry : fs::directory_iterator(slaveDump))
            if (contains(entry.path().filename().string(), "-b" + std::to_string(bank) + ".bin"))
                shows.push_back(lwtest::readFile(entry.path()));
        return shows;
    };
    ASSERT_TRUE(AppRun::waitFor([&] {
        for (int i = 0; i < 4; ++i)
            progressShown[i] = progressShown[i] || progressColour(i).near(bankOne);
        return fs::exists(kpoiStore / "bank1.txt") && fs::file_size(kpoiStore / "bank1.txt") > 0 &&
               fs::exists(zo2Store / "bank1.bin") && fs::file_size(zo2Store / "bank1.bin") > 0 &&
               slaveShows(1).size() == 2 &&
               count(log(), "go out from upload manager") >= 4;
    }, std::chrono::seconds(lwtest::hangSeconds))) << log();
    // The ZO2 device is the slow one: its bar is seen filling.
    EXPECT_TRUE(progressShown[1]);

    // Each device holds what the engine exports for it; the ZO2 image apart from the stamp of
    // its compile in bytes 2 to 5.
    EXPECT_EQ(lwtest::readFile(kpoiStore / "bank1.txt"), expected.kpoiScript);
    const std::string image = lwtest::readFile(zo2Store / "bank1.bin");
    ASSERT_EQ(image.size(), expected.zo2Image.size());
    EXPECT_EQ(image.substr(0, 2) + image.substr(6), expected.zo2Image.substr(0, 2) + expected.zo2Image.substr(6));
    for (const std::string& show : slaveShows(1))
        EXPECT_EQ(show, expected.qsf);
    // Bank 1 names the show on every device: its tile takes the bank's colour and the same
    // name, drawn alike for all four.
    std::vector<unsigned char> showName;
    for (int row = 0; row < 4; ++row) {
        clickAt(rowX(), rowY(row));
        std::vector<unsigned char> name;
        EXPECT_TRUE(AppRun::waitFor([&] {
            name = tileName(0);
            return rowColour(row).near(activeRow) && tileSquare(0).near(bankOne) && name != emptyName &&
                   name != slaveName && (showName.empty() || name == showName);
        })) << "row " << row << ": " << tileSquare(0);
        if (showName.empty())
            showName = name;
    }

    // Bank 2 with the ZO2 device unplugged once its first block came in: it fails with the
    // message of a lost device while the others finish, and the window goes on drawing.
    ASSERT_TRUE(chooseAll()) << rowColour(0) << " " << rowColour(1) << " " << rowColour(2) << " " << rowColour(3);
    keys("2");
    ASSERT_TRUE(AppRun::waitFor([&] {
        const std::vector<std::string> commands = received(zo2Transcript);
        auto announced = std::find_if(commands.begin(), commands.end(),
                                      [&](const std::string& c) { return contains(c, " b2 ") && contains(c, "fW e "); });
        return announced != commands.end() && std::count_if(announced + 1, commands.end(), [](const std::string& c) {
                   return c.compare(0, 3, "fW ") == 0;
               }) >= 1;
    }, std::chrono::seconds(lwtest::hangSeconds))) << log();
    ports.remove(zo2.port());
    zo2.unplug();
    // The simulator writes every bank's file at each store: bank 2's is there, empty, since
    // bank 1 was stored.
    EXPECT_TRUE(AppRun::waitFor([&] {
        return lwtest::readFile(kpoiStore / "bank2.txt") == expected.kpoiScript && slaveShows(2).size() == 2;
    }, std::chrono::seconds(lwtest::hangSeconds))) << log();
    EXPECT_TRUE(AppRun::waitFor([&] { return contains(log(), "Upload to Bank 2 failed: device disconnected"); }))
        << log();
    EXPECT_EQ(lwtest::readFile(kpoiStore / "bank2.txt"), expected.kpoiScript);
    for (const std::string& show : slaveShows(2))
        EXPECT_EQ(show, expected.qsf);
    // The list drops the device: three rows are drawn.
    EXPECT_TRUE(AppRun::waitFor([&] { return rowColour(3).r < 60 && rowColour(2).r > 60; })) << rowColour(3);

    // Erase on bank 1's tile erases it on the Kpoi device, now the only one chosen.
    clickAt(rowX(), rowY(0));
    ASSERT_TRUE(AppRun::waitFor([&] { return rowColour(0).near(activeRow) && tileSquare(0).near(bankOne); }))
        << tileSquare(0);
    clickTileErase(0);
    EXPECT_TRUE(AppRun::waitFor([&] { return sent(kpoiTranscript, "e1"); })) << log();
    EXPECT_TRUE(AppRun::waitFor([&] { return tileSquare(0).near(emptySquare); })) << tileSquare(0);
    EXPECT_FALSE(sent(kpoiTranscript, "e0"));
    // "Erase Chip" asks first; Enter confirms.
    const float banksRight = dialogX() + 871.0f, bottom = dialogY() + dialogH();
    // The question box opens over the window's middle; Enter is pressed once it is drawn.
    std::vector<unsigned char> middleBefore, middleNow;
    const int middleX = geometry.x + geometry.width / 2 - 100, middleY = geometry.y + geometry.height / 2 - 30;
    ASSERT_TRUE(apptest::screenArea(middleX, middleY, 200, 60, middleBefore));
    clickAt(banksRight - 30.0f - 35.0f, bottom - 90.0f - 13.0f);
    EXPECT_TRUE(AppRun::waitFor([&] {
        return apptest::screenArea(middleX, middleY, 200, 60, middleNow) && middleNow != middleBefore;
    })) << log();
    EXPECT_FALSE(sent(kpoiTranscript, "e0"));
    keys("Return");
    EXPECT_TRUE(AppRun::waitFor([&] { return sent(kpoiTranscript, "e0"); })) << log();
    EXPECT_TRUE(AppRun::waitFor([&] { return contains(log(), "Format kpoi5 is confirmed OK"); })) << log();
    EXPECT_TRUE(AppRun::waitFor([&] { return tileSquare(1).near(emptySquare); })) << tileSquare(1);

    kill(app->pid, SIGTERM);
    EXPECT_EQ(app->wait(), 0);
}

// A Kpoi device unplugged in the middle of an upload and plugged in again at once, under the
// same port name, as Linux names a device plugged in again: the upload fails with the lost
// device's message, the row stays, and the next upload reaches the device.
TEST_F(UploadApp, AKpoiPluggedInAgainUnderItsNameTakesTheNextUpload)
{
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    Exported expected;
    const fs::path project = writeShow(outside / "juggle.gmp", &expected);
    ASSERT_FALSE(expected.kpoiScript.empty());
    const fs::path store = outside / "kpoi", link = outside / "ttyACM0";
    fs::create_directories(store);
    lwsim::ExtraPortsFile ports(home.home() / "ports");
    lwsim::SimProcess kpoi;
    ASSERT_TRUE(kpoi.start(LW_SIM_KPOI_PROGRAM, {"--no-pacing", "--name", "Alpha", "--store", store.string(),
                                                 "--link", link.string(), "--unplug-after", "64"}))
        << kpoi.error();
    ports.add({link.string(), "kpoi", "USB VID:PID=1669:1026"});

    ASSERT_TRUE(start({project.string()}));
    ASSERT_TRUE(AppRun::waitFor([&] { return contains(log(), "device is Kpoi\n"); })) << log();
    keys("u");
    ASSERT_TRUE(AppRun::waitFor([&] { return rowColour(0).r > 60 && rowColour(1).r < 60; })) << rowColour(0);
    clickAt(rowX(), rowY(0));
    ASSERT_TRUE(AppRun::waitFor([&] { return rowColour(0).near(activeRow); })) << rowColour(0);
    keys("1");
    // The simulator pulls its plug once the show began to come in; it is back at once.
    ASSERT_TRUE(AppRun::waitFor([&] { return contains(log(), "Upload to Bank 1 failed: device disconnected"); }))
        << log();
    ASSERT_TRUE(kpoi.plug()) << kpoi.error();
    EXPECT_FALSE(fs::exists(store / "bank1.txt"));
    // Recognised again; the listing did not change, so no discovery report tells it.
    ASSERT_TRUE(AppRun::waitFor([&] { return count(log(), "kpoi generation : 5 leds : 160") == 2; })) << log();

    // One row, the device's; the next upload goes through.
    ASSERT_TRUE(AppRun::waitFor([&] { return rowColour(0).r > 60 && rowColour(1).r < 60; })) << rowColour(1);
    clickAt(rowX(), rowY(0));
    ASSERT_TRUE(AppRun::waitFor([&] { return rowColour(0).near(activeRow); })) << rowColour(0);
    keys("2");
    ASSERT_TRUE(AppRun::waitFor([&] {
        return fs::exists(store / "bank2.txt") && lwtest::readFile(store / "bank2.txt") == expected.kpoiScript;
    })) << log();
    EXPECT_EQ(count(log(), "Upload to Bank 2 failed"), 0u) << log();

    kill(app->pid, SIGTERM);
    EXPECT_EQ(app->wait(), 0);
}

// The ZO2 simulator as it comes, with 4096 pixels a column, four times what a ZO2 image holds:
// the request is refused at once with the cause on the row and in the status line, and
// nothing is composed for it.
TEST_F(UploadApp, AZo2WithTooManyPixelsIsRefusedAtTheRequest)
{
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    const fs::path project = writeShow(outside / "juggle.gmp");
    const fs::path transcript = outside / "zo2.transcript";
    lwsim::ExtraPortsFile ports(home.home() / "ports");
    lwsim::SimProcess zo2;
    ASSERT_TRUE(zo2.start(LW_SIM_ZO2_PROGRAM,
                          {"--name", "Wide", "--param", "buf-sz=4096", "--transcript", transcript.string()}))
        << zo2.error();
    ports.add({zo2.port(), "zo2", "USB VID:PID=1669:1026"});

    ASSERT_TRUE(start({project.string()}));
    ASSERT_TRUE(AppRun::waitFor([&] { return contains(log(), "device is Zo2Device\n"); })) << log();
    keys("u");
    ASSERT_TRUE(AppRun::waitFor([&] { return rowColour(0).r > 60 && rowColour(1).r < 60; })) << rowColour(0);
    clickAt(rowX(), rowY(0));
    ASSERT_TRUE(AppRun::waitFor([&] { return rowColour(0).near(activeRow); })) << rowColour(0);
    // The banks pane's message line, below the four tiles.
    const int messageX = geometry.x + int(tileLeft()), messageY = geometry.y + int(dialogY() + 215.0f);
    const std::vector<unsigned char> noMessage = apptest::areaNow(messageX, messageY, 285, 30);
    keys("1");
    const std::string cause = "4096 pixels per column, at most 1024 are supported";
    ASSERT_TRUE(AppRun::waitFor([&] {
        const std::string l = log();
        return contains(l, "Status: " + cause) && contains(l, "Device:Wide " + cause);
    })) << log();
    EXPECT_TRUE(apptest::waitForAreaChange(messageX, messageY, 285, 30, noMessage));
    const std::string l = log();
    EXPECT_FALSE(contains(l, "Create Kpoi generator")) << l;
    EXPECT_FALSE(contains(l, "New thread for Kpoi generator")) << l;
    EXPECT_FALSE(contains(l, "Nothing to upload")) << l;
    EXPECT_FALSE(contains(lwsim::Transcript::bytesOf(transcript.string(), '<'), "fW e"));

    kill(app->pid, SIGTERM);
    EXPECT_EQ(app->wait(), 0);
}
