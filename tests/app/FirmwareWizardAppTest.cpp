// The firmware wizard on the real binary: a simulated remote with a ZO2 prop behind it, the
// firmware library imported from a package on the command line, Tools -> Update Firmware, the
// ZO menu's "ZO2 Device", the prop put into update mode, Update and Done; then the wizard closed
// on its ready page gives the remote back, and it answers a ping sent over OSC.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <random>
#include <thread>

#include "../osc/OscWire.h"
#include "AppRunSupport.h"
#include "SimProcess.h"
#include "Transcript.h"
#include "firmware/FirmwareTestSupport.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using apptest::AppRun;

std::vector<std::string> received(const fs::path& transcript)
{
    const std::string bytes = lwsim::Transcript::bytesOf(transcript.string(), '<');
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t end; (end = bytes.find('\n', from)) != std::string::npos; from = end + 1)
        out.push_back(bytes.substr(from, end - from));
    return out;
}

size_t countOf(const fs::path& transcript, const std::string& command)
{
    const auto all = received(transcript);
    return size_t(std::count(all.begin(), all.end(), command));
}

struct Rgb {
    int r, g, b;
    bool near(const Rgb& o) const { return std::abs(r - o.r) < 6 && std::abs(g - o.g) < 6 && std::abs(b - o.b) < 6; }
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
    // The application takes two presses within 0.3 s of its own handling as a double click.
    // Every click follows a wait for what the one before did, so the application has handled
    // that one: 0.4 s from here keeps them apart.
    void clickAt(float x, float y)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const std::string pos = std::to_string(geometry.x + int(x)) + " " + std::to_string(geometry.y + int(y));
        lwtest::runCommand("xdotool mousemove --sync " + pos + " click 1 >/dev/null 2>&1");
    }
    Rgb pixel(float x, float y) const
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
    const Rgb page{41, 41, 41}, tile{56, 56, 56};
    // The middle of the page: the family menu's middle tile, the gap between the ZO menu's two.
    Rgb middle() const { return pixel(dx() + 400.0f, dy() + 200.0f); }
    // The ZO menu's "ZO2 Device" tile drawn: its grey fills its area.
    bool zo2TileShown() const
    {
        const std::vector<unsigned char> rgb = area(dx() + 410.0f, dy() + 176.0f, 147, 147);
        int n = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            n += Rgb{rgb[i], rgb[i + 1], rgb[i + 2]}.near(tile);
        return n > 147 * 147 / 2;
    }

    apptest::PrivateDisplay display;
    lwtest::ScopedHome home;
    std::string window;
    apptest::Geometry geometry;
};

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
    const Rgb update = pixel(rightButtonX() + 3.0f, buttonY() + 3.0f);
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
