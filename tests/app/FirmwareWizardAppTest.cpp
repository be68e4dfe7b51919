// The firmware wizard on the real binary, driven from Tools -> Update Firmware with the library
// imported from a package on the command line and simulated devices listed in the extra-ports
// file: a ZO2 prop, the two remotes, the KPOI chip of a Kpoi device, a ZO1 prop with its
// bootloader round; and the wizard closed on pages 5, 6 and 9 giving the remote back, which
// then answers a ping sent over OSC.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <random>
#include <thread>

#include "../osc/OscWire.h"
#include "AppRunSupport.h"
#include "ScreenWaits.h"
#include "SimProcess.h"
#include "Transcript.h"
#include "firmware/FirmwareTestSupport.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using apptest::AppRun;
using apptest::received;

size_t countOf(const fs::path& transcript, const std::string& command)
{
    const auto all = received(transcript);
    return size_t(std::count(all.begin(), all.end(), command));
}

struct WizardRgb {
    int r, g, b;
    bool near(const WizardRgb& o) const { return std::abs(r - o.r) < 6 && std::abs(g - o.g) < 6 && std::abs(b - o.b) < 6; }
};

class FirmwareWizardApp : public ::testing::Test {
protected:
    bool contains(const std::string& part) const { return log().find(part) != std::string::npos; }
    std::string log() const { return lwtest::readFile(errFile()); }
    fs::path errFile() const { return home.home() / "stderr.txt"; }

    void keys(const std::string& keys)
    {
        lwtest::runCommand("xdotool windowfocus --sync " + window + " >/dev/null 2>&1");
        lwtest::runCommand("xdotool key --clearmodifiers " + keys + " >/dev/null 2>&1");
    }
    // Every click follows a wait for what the one before did, and keeps apart from it.
    void clickAt(float x, float y)
    {
        apptest::pastDoubleClickTime();
        const std::string pos = std::to_string(geometry.x + int(x)) + " " + std::to_string(geometry.y + int(y));
        lwtest::runCommand("xdotool mousemove --sync " + pos + " click 1 >/dev/null 2>&1");
    }
    WizardRgb pixel(float x, float y) const
    {
        unsigned char rgb[3] = {0, 0, 0};
        if (!apptest::screenPixel(geometry.x + int(x), geometry.y + int(y), rgb))
            return {-1, -1, -1};
        return {rgb[0], rgb[1], rgb[2]};
    }
    std::vector<unsigned char> area(float x, float y, int width, int height) const
    {
        std::vector<unsigned char> rgb;
        apptest::screenArea(geometry.x + int(x), geometry.y + int(y), width, height, rgb);
        return rgb;
    }
    // White label pixels in a bottom button: an inert button draws its label grey.
    int whitePixels(float x, float y) const
    {
        const std::vector<unsigned char> rgb = area(x, y, 147, 25);
        int n = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            n += rgb[i] > 240 && rgb[i + 1] > 240 && rgb[i + 2] > 240;
        return n;
    }

    // The wizard: 800 x 500 in the window's middle; tiles 147 px, their row centred at 250;
    // bottom buttons 147 x 25, 40 px in from the corners.
    float dx() const { return std::round((float(geometry.width) - 800.0f) * 0.5f); }
    float dy() const { return std::round((float(geometry.height) - 500.0f) * 0.5f); }
    float tileY() const { return dy() + 176.0f + 73.0f; }
    float leftButtonX() const { return dx() + 40.0f; }
    float rightButtonX() const { return dx() + 800.0f - 40.0f - 147.0f; }
    float buttonY() const { return dy() + 500.0f - 40.0f - 25.0f; }
    // The page's grey, a tile's or button's grey.
    const WizardRgb page{41, 41, 41}, tile{56, 56, 56};
    // The middle of the page: the family menu's middle tile, the gap between the ZO menu's two.
    WizardRgb middle() const { return pixel(dx() + 400.0f, dy() + 200.0f); }
    // The ZO menu's "ZO2 Device" tile drawn: its grey fills its area.
    bool zo2TileShown() const
    {
        const std::vector<unsigned char> rgb = area(dx() + 410.0f, dy() + 176.0f, 147, 147);
        int n = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            n += WizardRgb{rgb[i], rgb[i + 1], rgb[i + 2]}.near(tile);
        return n > 147 * 147 / 2;
    }

    // Button states bottom left and right: a white label is an active button; the page's grey
    // at its corner, none.
    bool rightActive() const { return whitePixels(rightButtonX(), buttonY()) > 10; }
    bool leftActive() const { return whitePixels(leftButtonX(), buttonY()) > 10; }
    bool noLeftButton() const { return pixel(leftButtonX() + 3.0f, buttonY() + 3.0f).near(page); }
    void clickRight() { clickAt(rightButtonX() + 73.0f, buttonY() + 12.0f); }
    // The progress ring's pixels around the page's middle, in its full or its empty colour.
    int ringPixels() const
    {
        const std::vector<unsigned char> rgb = area(dx() + 320.0f, dy() + 170.0f, 160, 160);
        int n = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
            const WizardRgb p{rgb[i], rgb[i + 1], rgb[i + 2]};
            n += p.near({0, 161, 255}) || p.near({20, 20, 20});
        }
        return n;
    }

    // The application with the settings that turn OSC on at port, running with its window found.
    bool startApp(uint16_t oscPort, const std::vector<std::string>& args)
    {
        const fs::path dataDir = home.home() / ".local/share/Lumaweave3";
        fs::create_directories(dataDir);
        std::ofstream(dataDir / "setting.json") << "{\"oscStatus\": true, \"oscLocalPort\": " << oscPort << "}";
        run = std::make_unique<AppRun>(errFile(), args);
        if (!run->started)
            return false;
        apptest::Geometry splash;
        window = apptest::waitUntilRunning(*run, &splash, &geometry, apptest::finalGeometry());
        return !window.empty();
    }
    // Tools -> Update Firmware, once the menu is drawn; true when the family menu shows.
    bool openWizard()
    {
        const std::vector<unsigned char> closedBar = area(0, 28, 400, 120);
        keys("alt+a");
        if (!AppRun::waitFor([&] { return area(0, 28, 400, 120) != closedBar; }))
            return false;
        keys("Down Return");
        return AppRun::waitFor([&] { return middle().near(tile); });
    }
    // The remote answers a ping sent over OSC after it last left update mode.
    bool answersPingAfterUpdateMode(uint16_t oscPort, const fs::path& transcript)
    {
        if (lwtest::runCommand("oscsend 127.0.0.1 " + std::to_string(oscPort) + " /glimra/ping") != 0)
            return false;
        return AppRun::waitFor([&] {
            const auto all = received(transcript);
            const auto lastOff = std::find(all.rbegin(), all.rend(), "ufwoff");
            return lastOff != all.rend() && std::find(all.rbegin(), lastOff, "gping 0") != lastOff;
        });
    }
    // The remote's status line as the log last gave it.
    std::string lastStatus(const std::string& port) const
    {
        const std::string text = log(), head = "Remote " + port + " status: ";
        const size_t at = text.rfind(head);
        if (at == std::string::npos)
            return {};
        const size_t from = at + head.size();
        return text.substr(from, text.find('\n', from) - from);
    }
    // The extra-ports file is shared with the Kpoi simulators, which list their own ports (and
    // their bootloaders'): lines are added and dropped one by one, the file replaced whole.
    void listPort(const std::string& path, const std::string& hardwareId)
    {
        editPorts([&](std::string& kept) { kept += path + "\tdevice\t" + hardwareId + "\n"; }, path);
    }
    void unlistPort(const std::string& path)
    {
        editPorts([](std::string&) {}, path);
    }
    void editPorts(const std::function<void(std::string&)>& add, const std::string& path)
    {
        std::string kept;
        std::istringstream lines(fs::exists(ports.file()) ? lwtest::readFile(ports.file()) : std::string());
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line.substr(0, line.find('\t')) != path)
                kept += line + "\n";
        add(kept);
        lwtest::writeFile(ports.file().string() + ".new", kept);
        fs::rename(ports.file().string() + ".new", ports.file());
    }

    apptest::PrivateDisplay display;
    lwtest::ScopedHome home;
    lwsim::ExtraPortsFile ports{home.home() / "extra-ports"};
    std::unique_ptr<AppRun> run;
    std::string window;
    apptest::Geometry geometry;
};

// The transcript has an entry of the direction holding text after one holding after.
bool entryAfter(const fs::path& transcript, char afterDirection, const std::string& after, char direction,
                const std::string& text)
{
    bool seen = false;
    for (const auto& entry : lwsim::Transcript::read(transcript.string())) {
        if (!seen)
            seen = entry.direction == afterDirection && entry.bytes.find(after) != std::string::npos;
        else if (entry.direction == direction && entry.bytes.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// The commands in a row, as written.
bool containsRun(const std::vector<std::string>& all, const std::vector<std::string>& run)
{
    return std::search(all.begin(), all.end(), run.begin(), run.end()) != all.end();
}

std::string randomBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = char(random() & 0xff);
    return bytes;
}

} // namespace

TEST_F(FirmwareWizardApp, Zo2PropUpdatedFromToolsMenuThenTheRemoteIsGivenBack)
{
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    const uint16_t oscPort = lwtest::freeUdpPort();
    const fs::path dataDir = home.home() / ".local/share/Lumaweave3";
    fs::create_directories(dataDir);
    std::ofstream(dataDir / "setting.json") << "{\"oscStatus\": true, \"oscLocalPort\": " << oscPort << "}";

    // The library: the ZO2 prop's application, from a package given on the command line.
    std::mt19937 random(7);
    std::string image(385, '\0');
    for (char& c : image)
        c = char(random() & 0xff);
    const fs::path package = home.home() / "library.gfw";
    fwtest::writeZip(package, {{"firmware.cfg", fwtest::py(R"({"timestamp": 77})")},
                               {"zo2_slave-app-v20210205.bin", fwtest::py(image)}});

    // The prop is not in update mode until the away file goes.
    const fs::path away = home.home() / "prop-away", dump = home.home() / "prop.bin";
    const fs::path transcript = home.home() / "remote.transcript";
    lwtest::writeFile(away, "");
    lwsim::ExtraPortsFile ports(home.home() / "ports");
    lwsim::SimProcess remote;
    ASSERT_TRUE(remote.start(lwsim::remoteDeviceProgram(),
                             {"--no-pacing", "--slaves", "0", "--fw-away", away.string(), "--fw-dump", dump.string(),
                              "--transcript", transcript.string()}))
        << remote.error();
    ports.add({remote.port(), "remote", "USB VID:PID=04D8:00DF"});

    AppRun run(errFile(), {package.string()});
    ASSERT_TRUE(run.started);
    apptest::Geometry splash;
    window = apptest::waitUntilRunning(run, &splash, &geometry, apptest::finalGeometry());
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(AppRun::waitFor([&] {
        return contains("Shown: Firmware package has been updated.") &&
               contains("Remote " + remote.port() + " status: ready\n");
    })) << log();
    // The import's message box goes first.
    keys("Return");

    // Tools -> Update Firmware: the menu opens with Alt+A, its first row is taken with Down and
    // Return once the menu is drawn.
    const std::vector<unsigned char> closedBar = area(0, 28, 400, 120);
    keys("alt+a");
    ASSERT_TRUE(AppRun::waitFor([&] { return area(0, 28, 400, 120) != closedBar; }));
    keys("Down Return");
    ASSERT_TRUE(AppRun::waitFor([&] { return middle().near(tile) && contains("opened dialog = turn on update"); }))
        << log();

    // "ZO Device", then "ZO2 Device" once the ZO menu is drawn.
    clickAt(dx() + 400.0f, tileY());
    ASSERT_TRUE(AppRun::waitFor([&] { return middle().near(page) && zo2TileShown(); })) << log();
    clickAt(dx() + 410.0f + 73.0f, tileY());
    // Searching: the tiles gone, Cancel, an inert Update; the remote in update mode.
    ASSERT_TRUE(AppRun::waitFor([&] {
        const auto all = received(transcript);
        return !zo2TileShown() && whitePixels(leftButtonX(), buttonY()) > 10 &&
               std::any_of(all.begin(), all.end(), [](const std::string& c) { return c.rfind("ufwon ", 0) == 0; });
    })) << log();
    EXPECT_EQ(whitePixels(rightButtonX(), buttonY()), 0);
    const WizardRgb update = pixel(rightButtonX() + 3.0f, buttonY() + 3.0f);
    EXPECT_TRUE(update.near(tile)) << update.r << "," << update.g << "," << update.b;

    // The prop goes into update mode: found, and Update becomes active.
    fs::remove(away);
    ASSERT_TRUE(AppRun::waitFor([&] { return whitePixels(rightButtonX(), buttonY()) > 10; })) << log();
    clickAt(rightButtonX() + 73.0f, buttonY() + 12.0f);
    // Done: no Cancel, an active button bottom right, the prop holding the library's image.
    ASSERT_TRUE(AppRun::waitFor([&] {
        return fs::exists(dump) && lwtest::readFile(dump) == image && countOf(transcript, "ufwoff") == 1 &&
               pixel(leftButtonX() + 3.0f, buttonY() + 3.0f).near(page) &&
               whitePixels(rightButtonX(), buttonY()) > 10;
    })) << log();
    clickAt(rightButtonX() + 73.0f, buttonY() + 12.0f);
    // Back in the ZO menu: its tiles, no button bottom right.
    ASSERT_TRUE(AppRun::waitFor([&] {
        return contains("UpdateFwManager::done[") && zo2TileShown() &&
               pixel(rightButtonX() + 3.0f, buttonY() + 3.0f).near(page);
    })) << log();

    // Again to the ready page, then the wizard closed there: the remote leaves update mode.
    clickAt(dx() + 410.0f + 73.0f, tileY());
    ASSERT_TRUE(AppRun::waitFor([&] {
        return !zo2TileShown() && whitePixels(rightButtonX(), buttonY()) > 10 &&
               whitePixels(leftButtonX(), buttonY()) > 10;
    })) << log();
    keys("Escape");
    ASSERT_TRUE(AppRun::waitFor([&] { return countOf(transcript, "ufwoff") == 2; })) << log();

    // It takes commands again: a ping over OSC reaches it.
    ASSERT_EQ(lwtest::runCommand("oscsend 127.0.0.1 " + std::to_string(oscPort) + " /glimra/ping"), 0);
    EXPECT_TRUE(AppRun::waitFor([&] {
        const auto all = received(transcript);
        const auto lastOff = std::find(all.rbegin(), all.rend(), "ufwoff");
        return lastOff != all.rend() && std::find(all.rbegin(), lastOff, "gping 0") != lastOff;
    })) << log();

    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait(), 0);
}

// Both remotes plugged in at the start, each updated from the library through the remote menu:
// the classic remote through its bootloader on the same port, then the remote Pro through its
// Nordic bootloader and the Cypress file, with the restart onto its port after the install.
// Then the KPOI chip of the second of two Kpoi devices plugged in while the page waits.
TEST_F(FirmwareWizardApp, ClassicRemoteRemoteProAndTheKpoiChipOfTheSecondKpoiDevice)
{
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    const std::string cypress = randomBytes(1500, 11);
    const std::vector<std::string> nordic = {":020000040000FA", ":10000000AABBCCDD", ":00000001FF"};
    const fs::path package = home.home() / "library.gfw";
    const std::string nordicFile = nordic[0] + "\r\n" + nordic[1] + "\r\n" + nordic[2] + "\r\n";
    fwtest::writeZip(package, {{"firmware.cfg", fwtest::py(R"({"timestamp": 78})")},
                               {"ctrl-app-v20240101.ghex", fwtest::py("A1\r\nB2\r\nC3\r\n")},
                               {"brindel-app-v3.ghex", fwtest::py(nordicFile)},
                               {"zoremotepro_7.fwu", fwtest::py(cypress)},
                               {"qiv-poi4-0.45.hex", fwtest::py(":10000000AA\r\n:00000001FF\r\n")},
                               {"qiv-poi5-0.50.hex", fwtest::py(":10000000BB\r\n:00000001FF\r\n")}});

    const fs::path classicTranscript = home.home() / "classic.transcript";
    const fs::path proTranscript = home.home() / "pro.transcript", store = home.home() / "pro-store.bin";
    const std::string proLink = (home.home() / "pro-port").string();
    lwsim::SimProcess classic, pro;
    ASSERT_TRUE(classic.start(lwsim::remoteDeviceProgram(),
                              {"--no-pacing", "--slaves", "0", "--transcript", classicTranscript.string()}))
        << classic.error();
    ASSERT_TRUE(pro.start(lwsim::remoteDeviceProgram(),
                          {"--no-pacing", "--kind", "pro", "--slaves", "0", "--pro-store", store.string(), "--link",
                           proLink, "--transcript", proTranscript.string()}))
        << pro.error();
    listPort(classic.port(), "USB VID:PID=04D8:00DF");
    listPort(proLink, "USB VID:PID=04B4:0102");

    ASSERT_TRUE(startApp(lwtest::freeUdpPort(), {package.string()}));
    ASSERT_TRUE(AppRun::waitFor([&] {
        return contains("Shown: Firmware package has been updated.") &&
               contains("Remote " + classic.port() + " status: ready\n") &&
               contains("Remote " + proLink + " status: ready\n");
    })) << log();
    keys("Return");
    ASSERT_TRUE(openWizard()) << log();

    // "ZO Remote", then its menu's "ZO Remote": the remote is found at once.
    clickAt(dx() + 400.0f - 167.0f, tileY());
    ASSERT_TRUE(AppRun::waitFor([&] { return middle().near(page) && zo2TileShown(); })) << log();
    clickAt(dx() + 400.0f - 84.0f, tileY());
    ASSERT_TRUE(AppRun::waitFor([&] { return !zo2TileShown() && leftActive() && rightActive(); })) << log();
    clickRight();
    // The progress circle while the remote restarts into its bootloader.
    ASSERT_TRUE(AppRun::waitFor([&] { return ringPixels() > 500; })) << log();
    // Done: the remote took every line of the library's file, then its restart.
    ASSERT_TRUE(AppRun::waitFor([&] {
        const auto all = received(classicTranscript);
        return std::find(all.begin(), all.end(), "A1\rB2\rC3\r=r") != all.end() && noLeftButton() && rightActive();
    })) << log();
    EXPECT_EQ(ringPixels(), 0);
    clickRight();
    // Back in the remote menu.
    ASSERT_TRUE(AppRun::waitFor([&] {
        return zo2TileShown() && pixel(rightButtonX() + 3.0f, buttonY() + 3.0f).near(page) && leftActive();
    })) << log();

    // "ZO Remote Pro".
    clickAt(dx() + 400.0f + 84.0f, tileY());
    ASSERT_TRUE(AppRun::waitFor([&] { return !zo2TileShown() && leftActive() && rightActive(); })) << log();
    clickRight();
    // After the install the remote restarts: its port goes away, and comes back once the
    // application has seen it gone.
    ASSERT_TRUE(AppRun::waitFor([&] { return entryAfter(proTranscript, '<', "pufw ", '#', "unplugged"); }))
        << log();
    unlistPort(proLink);
    ASSERT_TRUE(AppRun::waitFor([&] { return contains("REMOTE PRO WAITING FOR PORT - FIRST CHECK"); })) << log();
    ASSERT_TRUE(pro.waitForNextPort()) << pro.error();
    listPort(proLink, "USB VID:PID=04B4:0102");
    ASSERT_TRUE(AppRun::waitFor([&] {
        return contains("REMOTE PRO WAITING FOR PORT - PORT FOUND") && fs::exists(store) && noLeftButton() &&
               rightActive();
    })) << log();
    // Both chips hold the library's files: the Nordic lines between the bootloader's start and
    // test, the Cypress file in the store.
    std::vector<std::string> nordicRun = {"=s"};
    nordicRun.insert(nordicRun.end(), nordic.begin(), nordic.end());
    nordicRun.push_back("=t");
    EXPECT_TRUE(containsRun(received(proTranscript), nordicRun));
    EXPECT_EQ(lwtest::readFile(store), cypress);
    EXPECT_TRUE(containsRun(received(proTranscript), {"pinfo", "pvfw", "pfrem zoremotepro_7.fwu"}));
    clickRight();
    ASSERT_TRUE(AppRun::waitFor([&] { return zo2TileShown() && leftActive(); })) << log();

    // Back, "KPOI Device", "2. KPOI Chip": no Kpoi device yet.
    clickAt(leftButtonX() + 73.0f, buttonY() + 12.0f);
    ASSERT_TRUE(AppRun::waitFor([&] { return middle().near(tile); })) << log();
    clickAt(dx() + 400.0f + 167.0f, tileY());
    ASSERT_TRUE(AppRun::waitFor([&] { return leftActive() && middle().near(tile); })) << log();
    const WizardRgb kpoiTile = pixel(dx() + 610.0f, tileY());
    EXPECT_TRUE(kpoiTile.near(tile)) << kpoiTile.r << "," << kpoiTile.g << "," << kpoiTile.b;
    clickAt(dx() + 400.0f + 167.0f, tileY());
    ASSERT_TRUE(AppRun::waitFor([&] { return pixel(dx() + 610.0f, tileY()).near(page) && leftActive(); })) << log();
    EXPECT_FALSE(rightActive());

    // Two Kpoi devices plugged in one after the other, each on a link of its own that it lists
    // (and replaces by its bootloader's) in the extra-ports file.
    auto startKpoi = [&](lwsim::SimProcess& kpoi, const std::string& name, const std::string& id) {
        fs::create_directories(home.home() / (name + "-store"));
        const std::string link = (home.home() / (name + "-port")).string();
        return kpoi.start(LW_SIM_KPOI_PROGRAM,
                          {"--no-pacing", "--id", id, "--name", name, "--link", link, "--extra-ports",
                           ports.file().string(), "--hwid", "USB VID:PID=1669:1026", "--store",
                           (home.home() / (name + "-store")).string(), "--transcript",
                           (home.home() / (name + ".transcript")).string()});
    };
    // Bright text pixels in a row of the device list (150 px from the page's top, a title row,
    // then rows of 20 px, 300 px wide).
    auto rowTextPixels = [&](int row) {
        const std::vector<unsigned char> rgb = area(dx() + 250.0f, dy() + 170.0f + 20.0f * float(row), 300, 20);
        int n = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            n += rgb[i] > 180 && rgb[i + 1] > 180 && rgb[i + 2] > 180;
        return n;
    };
    lwsim::SimProcess alpha, beta;
    ASSERT_TRUE(startKpoi(alpha, "Alpha", "KPOI4_120_v0.43_A")) << alpha.error();
    ASSERT_TRUE(AppRun::waitFor([&] { return rightActive() && rowTextPixels(0) > 10; })) << log();
    ASSERT_TRUE(startKpoi(beta, "Beta", "KPOI5_160_v0.44_A")) << beta.error();
    ASSERT_TRUE(AppRun::waitFor([&] { return rowTextPixels(1) > 10; })) << log();
    // The second row picked: that device blinks, and the chip update goes to it with its
    // generation's file.
    const fs::path betaTranscript = home.home() / "Beta.transcript";
    const size_t blinksBefore = countOf(betaTranscript, "l0x0f0f0f");
    clickAt(dx() + 400.0f, dy() + 200.0f);
    ASSERT_TRUE(AppRun::waitFor([&] { return countOf(betaTranscript, "l0x0f0f0f") > blinksBefore; })) << log();
    ASSERT_TRUE(AppRun::waitFor([&] { return pixel(dx() + 400.0f, dy() + 192.0f).near({112, 112, 112}); })) << log();
    clickRight();
    const fs::path betaFirmware = home.home() / "Beta-store" / "firmware.txt";
    ASSERT_TRUE(AppRun::waitFor([&] {
        return fs::exists(betaFirmware) && lwtest::readFile(betaFirmware) == ":10000000BB\n:00000001FF\n" &&
               noLeftButton() && rightActive();
    })) << log();
    EXPECT_FALSE(fs::exists(home.home() / "Alpha-store" / "firmware.txt"));
    clickRight();
    ASSERT_TRUE(AppRun::waitFor([&] { return middle().near(tile) && leftActive(); })) << log();

    kill(run->pid, SIGTERM);
    EXPECT_EQ(run->wait(), 0);
}

// Quitting while the KPOI chip of a Kpoi device is being updated: the update ends at once with
// its failure, logged, and the application does not wait for the update.
TEST_F(FirmwareWizardApp, QuittingDuringAKpoiChipUpdateEndsAtOnce)
{
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    // Far more lines than the test lets go out.
    std::string chip;
    for (int line = 0; line < 50000; ++line)
        chip += ":10000000BB\r\n";
    chip += ":00000001FF\r\n";
    const fs::path package = home.home() / "library.gfw";
    fwtest::writeZip(package, {{"firmware.cfg", fwtest::py(R"({"timestamp": 78})")},
                               {"ctrl-app-v20240101.ghex", fwtest::py("A1\r\nB2\r\nC3\r\n")},
                               {"brindel-app-v3.ghex", fwtest::py(":00000001FF\r\n")},
                               {"zoremotepro_7.fwu", fwtest::py(randomBytes(700, 3))},
                               {"qiv-poi4-0.45.hex", fwtest::py(":10000000AA\r\n:00000001FF\r\n")},
                               {"qiv-poi5-0.50.hex", fwtest::py(chip)}});
    const fs::path storeDir = home.home() / "kpoi-store";
    fs::create_directories(storeDir);
    lwsim::SimProcess kpoi;
    ASSERT_TRUE(kpoi.start(LW_SIM_KPOI_PROGRAM,
                           {"--id", "KPOI5_160_v0.44_A", "--link", (home.home() / "kpoi-port").string(),
                            "--extra-ports", ports.file().string(), "--hwid", "USB VID:PID=1669:1026", "--store",
                            storeDir.string()}))
        << kpoi.error();

    ASSERT_TRUE(startApp(lwtest::freeUdpPort(), {package.string()}));
    ASSERT_TRUE(AppRun::waitFor([&] { return contains("Shown: Firmware package has been updated."); })) << log();
    keys("Return");
    ASSERT_TRUE(openWizard()) << log();
    // "KPOI Device", "2. KPOI Chip": the device is there.
    clickAt(dx() + 400.0f + 167.0f, tileY());
    ASSERT_TRUE(AppRun::waitFor([&] { return leftActive() && middle().near(tile); })) << log();
    clickAt(dx() + 400.0f + 167.0f, tileY());
    ASSERT_TRUE(AppRun::waitFor([&] { return pixel(dx() + 610.0f, tileY()).near(page) && rightActive(); }))
        << log();
    clickRight();
    const fs::path firmware = storeDir / "firmware.txt";
    ASSERT_TRUE(AppRun::waitFor([&] {
        return fs::exists(firmware) && lwtest::readFile(firmware).size() > 100 * sizeof(":10000000BB");
    })) << log();

    const auto quit = std::chrono::steady_clock::now();
    kill(run->pid, SIGTERM);
    EXPECT_EQ(run->wait(), 0);
    // The quit did not wait for the update's remaining lines, as it did when the discovery
    // blocked on the update's port: the update ended with its failure and the chip is partly
    // written. How long the whole process took is recorded, not judged: under the sanitizers on
    // a busy machine its teardown takes what the machine gives it.
    const auto took = std::chrono::steady_clock::now() - quit;
    RecordProperty("quitMs", int(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_TRUE(contains("Kpoi firmware update failed: Error, device is disconnected")) << log();
    EXPECT_LT(lwtest::readFile(firmware).size(), chip.size());
}

// The KPOI chip update asked of the shipped library, which holds no firmware: the page says so
// and how to import a package, and the device is not touched.
TEST_F(FirmwareWizardApp, AKpoiChipUpdateWithNoPackageInstalledSaysHowToGetOne)
{
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    const fs::path storeDir = home.home() / "kpoi-store";
    fs::create_directories(storeDir);
    lwsim::SimProcess kpoi;
    ASSERT_TRUE(kpoi.start(LW_SIM_KPOI_PROGRAM,
                           {"--id", "KPOI5_160_v0.44_A", "--link", (home.home() / "kpoi-port").string(),
                            "--extra-ports", ports.file().string(), "--hwid", "USB VID:PID=1669:1026", "--store",
                            storeDir.string()}))
        << kpoi.error();
    ASSERT_TRUE(startApp(lwtest::freeUdpPort(), {}));
    ASSERT_TRUE(openWizard()) << log();
    clickAt(dx() + 400.0f + 167.0f, tileY());
    ASSERT_TRUE(AppRun::waitFor([&] { return leftActive() && middle().near(tile); })) << log();
    clickAt(dx() + 400.0f + 167.0f, tileY());
    ASSERT_TRUE(AppRun::waitFor([&] { return pixel(dx() + 610.0f, tileY()).near(page) && rightActive(); }))
        << log();
    const std::vector<unsigned char> before = area(dx() + 100.0f, dy() + 100.0f, 600, 250);
    clickRight();
    ASSERT_TRUE(AppRun::waitFor([&] {
        return contains("Firmware update: no firmware in the firmware library for target 6");
    })) << log();
    EXPECT_TRUE(AppRun::waitFor([&] { return area(dx() + 100.0f, dy() + 100.0f, 600, 250) != before; }))
        << "the page did not change";
    EXPECT_FALSE(contains("firmware file is empty")) << log();
    EXPECT_FALSE(contains("Set update Kpoi FW")) << log();
    EXPECT_FALSE(fs::exists(storeDir / "firmware.txt"));
    kill(run->pid, SIGTERM);
    EXPECT_EQ(run->wait(), 0);
}

// A ZO1 prop whose bootloader is replaced first: page 9, its Update, the application and Done.
// Then a second such prop (another remote plugged in its place): the wizard closed on page 9,
// and again on page 6 after a rejected file, each time leaving the remote ready and answering a
// ping; between the two, the prop is found again from the menu and takes its application.
TEST_F(FirmwareWizardApp, Zo1BootloaderRoundAndTheWizardClosedOnPagesNineAndSix)
{
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    const std::string bootloader = randomBytes(200, 21), app = randomBytes(300, 22);
    const fs::path package = home.home() / "library.gfw";
    fwtest::writeZip(package, {{"firmware.cfg", fwtest::py(R"({"timestamp": 79})")},
                               {"zo1_slave-bouper-oldboot-v1.bin", fwtest::py(bootloader)},
                               {"zo1_slave-app-v2.bin", fwtest::py(app)}});
    const fs::path dataDir = home.home() / ".local/share/Lumaweave3";
    fs::create_directories(dataDir);
    lwtest::writeFile(dataDir / "developer.cfg", R"({"firmwareFromFile": true})");
    const fs::path zenityDir = home.home() / "zenity";
    const std::string oldPath = apptest::installZenity(zenityDir, apptest::answeringZenity(zenityDir));
    struct RestorePath {
        std::string path;
        ~RestorePath() { setenv("PATH", path.c_str(), 1); }
    } restorePath{oldPath};

    // A remote whose prop reports the generic CPU id until its first image passed the test.
    auto startRemote = [&](lwsim::SimProcess& remote, const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> args = {"--no-pacing", "--slaves", "0", "--fw-cpu", "410CC200", "--fw-cpu-after",
                                         "11000001", "--fw-dump", (home.home() / (name + ".bin")).string(),
                                         "--transcript", (home.home() / (name + ".transcript")).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return remote.start(lwsim::remoteDeviceProgram(), args);
    };
    const fs::path away = home.home() / "prop-away";
    lwtest::writeFile(away, "");
    lwsim::SimProcess first;
    ASSERT_TRUE(startRemote(first, "first", {"--fw-away", away.string()})) << first.error();
    listPort(first.port(), "USB VID:PID=04D8:00DF");
    const uint16_t oscPort = lwtest::freeUdpPort();
    ASSERT_TRUE(startApp(oscPort, {package.string()}));
    ASSERT_TRUE(AppRun::waitFor([&] {
        return contains("Shown: Firmware package has been updated.") &&
               contains("Remote " + first.port() + " status: ready\n");
    })) << log();
    keys("Return");
    ASSERT_TRUE(openWizard()) << log();

    // ZO Device, then the ZO menu's first tile.
    const float zoDeviceX = dx() + 243.0f + 73.0f;
    auto chooseZo1 = [&] {
        clickAt(dx() + 400.0f, tileY());
        if (!AppRun::waitFor([&] { return middle().near(page) && zo2TileShown(); }))
            return false;
        clickAt(zoDeviceX, tileY());
        return AppRun::waitFor([&] { return !zo2TileShown() && leftActive(); });
    };
    ASSERT_TRUE(chooseZo1()) << log();
    const fs::path firstTranscript = home.home() / "first.transcript", firstDump = home.home() / "first.bin";
    // Searching: the remote in update mode, Update inert until the prop answers.
    ASSERT_TRUE(AppRun::waitFor([&] {
        const auto all = received(firstTranscript);
        return std::any_of(all.begin(), all.end(), [](const std::string& c) { return c.rfind("ufwon ", 0) == 0; });
    })) << log();
    EXPECT_FALSE(rightActive());
    fs::remove(away);
    ASSERT_TRUE(AppRun::waitFor([&] { return rightActive(); })) << log();
    clickRight();
    // Page 9: the bootloader went in, the update mode stays on, Update waits for the user.
    ASSERT_TRUE(AppRun::waitFor([&] {
        return fs::exists(firstDump) && lwtest::readFile(firstDump) == bootloader && noLeftButton() && rightActive();
    })) << log();
    EXPECT_EQ(countOf(firstTranscript, "ufwoff"), 0u);
    clickRight();
    ASSERT_TRUE(AppRun::waitFor([&] {
        return lwtest::readFile(firstDump) == app && countOf(firstTranscript, "ufwoff") == 1 && noLeftButton() &&
               rightActive();
    })) << log();
    clickRight();
    ASSERT_TRUE(AppRun::waitFor([&] { return zo2TileShown() && leftActive(); })) << log();

    // Another remote in the first one's place, its prop in update mode from the start.
    unlistPort(first.port());
    first.stop();
    lwsim::SimProcess second;
    ASSERT_TRUE(startRemote(second, "second", {})) << second.error();
    listPort(second.port(), "USB VID:PID=04D8:00DF");
    ASSERT_TRUE(AppRun::waitFor([&] { return contains("Remote " + second.port() + " status: ready\n"); })) << log();
    const fs::path secondTranscript = home.home() / "second.transcript", secondDump = home.home() / "second.bin";

    // Closed on page 9.
    clickAt(zoDeviceX, tileY());
    ASSERT_TRUE(AppRun::waitFor([&] { return !zo2TileShown() && leftActive() && rightActive(); })) << log();
    clickRight();
    ASSERT_TRUE(AppRun::waitFor([&] {
        return fs::exists(secondDump) && lwtest::readFile(secondDump) == bootloader && noLeftButton() && rightActive();
    })) << log();
    keys("Escape");
    ASSERT_TRUE(AppRun::waitFor([&] { return countOf(secondTranscript, "ufwoff") == 1; })) << log();
    EXPECT_TRUE(answersPingAfterUpdateMode(oscPort, secondTranscript)) << log();
    EXPECT_TRUE(AppRun::waitFor([&] { return lastStatus(second.port()) == "ready"; })) << log();

    // From the menu again, from the family menu: the prop is found and takes its application.
    ASSERT_TRUE(openWizard()) << log();
    ASSERT_TRUE(chooseZo1()) << log();
    ASSERT_TRUE(AppRun::waitFor([&] { return rightActive(); })) << log();
    clickRight();
    ASSERT_TRUE(AppRun::waitFor([&] {
        return lwtest::readFile(secondDump) == app && countOf(secondTranscript, "ufwoff") == 2 && noLeftButton() &&
               rightActive();
    })) << log();
    clickRight();
    ASSERT_TRUE(AppRun::waitFor([&] { return zo2TileShown() && leftActive(); })) << log();

    // Back to the family menu, "Select firmware from file:" ticked, and a file of another
    // target chosen: page 6, where the wizard is closed.
    clickAt(leftButtonX() + 73.0f, buttonY() + 12.0f);
    ASSERT_TRUE(AppRun::waitFor([&] { return middle().near(tile); })) << log();
    const float boxX = dx() + 800.0f - 40.0f - 8.0f, boxY = dy() + 500.0f - 40.0f - 8.0f;
    const std::vector<unsigned char> unticked = area(boxX - 8.0f, boxY - 8.0f, 16, 16);
    clickAt(boxX, boxY);
    ASSERT_TRUE(AppRun::waitFor([&] { return area(boxX - 8.0f, boxY - 8.0f, 16, 16) != unticked; })) << log();
    const fs::path otherFile = home.home() / "zo2_slave-app-v1.gbc";
    lwtest::writeFile(otherFile, "AAAA");
    lwtest::writeFile(zenityDir / "answers", otherFile.string() + "\n");
    ASSERT_TRUE(chooseZo1()) << log();
    ASSERT_TRUE(AppRun::waitFor([&] { return rightActive(); })) << log();
    clickRight();
    ASSERT_TRUE(AppRun::waitFor([&] { return contains("Selected firmware: zo2_slave-app-v1.gbc"); })) << log();
    keys("Escape");
    ASSERT_TRUE(AppRun::waitFor([&] { return countOf(secondTranscript, "ufwoff") == 3; })) << log();
    EXPECT_TRUE(answersPingAfterUpdateMode(oscPort, secondTranscript)) << log();
    EXPECT_TRUE(AppRun::waitFor([&] { return lastStatus(second.port()) == "ready"; })) << log();

    kill(run->pid, SIGTERM);
    EXPECT_EQ(run->wait(), 0);
}
