// The service dialog on the real binary with simulated devices listed in the extra-ports file:
// key d opens it with every device, a slave is selected, renamed and pinged, Device Config
// opens the configurator after the access code, an unplugged ZO2 device leaves the list while
// the window keeps drawing, and the main menu's Devices button and the status bar's device
// indicator open it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "AppRunSupport.h"
#include "ScreenWaits.h"
#include "SimProcess.h"
#include "Transcript.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using apptest::AppRun;
using apptest::contains;
using apptest::count;
using apptest::received;

size_t countPrefix(const fs::path& transcript, const std::string& prefix)
{
    size_t n = 0;
    for (const std::string& c : received(transcript))
        n += c.rfind(prefix, 0) == 0;
    return n;
}

class ServiceApp : public ::testing::Test {
protected:
    std::string log() const { return lwtest::readFile(errFile); }

    void keys(const std::string& keys)
    {
        lwtest::runCommand("xdotool windowfocus --sync " + window + " >/dev/null 2>&1");
        lwtest::runCommand("xdotool key --clearmodifiers " + keys + " >/dev/null 2>&1");
    }
    void type(const std::string& text)
    {
        lwtest::runCommand("xdotool windowfocus --sync " + window + " >/dev/null 2>&1");
        lwtest::runCommand("xdotool type --delay 60 " + text + " >/dev/null 2>&1");
    }
    // One click or a double click, apart from the click before; each follows a wait for what
    // the one before did.
    void clickAt(float x, float y, int clicks = 1)
    {
        apptest::pastDoubleClickTime();
        const std::string pos = std::to_string(geometry.x + int(x)) + " " + std::to_string(geometry.y + int(y));
        lwtest::runCommand("xdotool mousemove --sync " + pos + " click --repeat " + std::to_string(clicks) +
                           " --delay 60 1 >/dev/null 2>&1");
    }
    // Pixels of the window area that are lit (text), as drawn on the screen.
    int litPixels(float x, float y, int w, int h) const
    {
        std::vector<unsigned char> rgb;
        if (!apptest::screenArea(geometry.x + int(x), geometry.y + int(y), w, h, rgb))
            return -1;
        int n = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            n += std::max({rgb[i], rgb[i + 1], rgb[i + 2]}) > 180;
        return n;
    }

    // The dialog: 1035 wide, half the window high but at least 530, centred.
    float dialogX() const { return std::round((float(geometry.width) - 1035.0f) * 0.5f); }
    float dialogH() const { return std::max(530.0f, std::round(float(geometry.height) * 0.5f)); }
    float dialogY() const { return std::round((float(geometry.height) - dialogH()) * 0.5f); }
    // Rows of 30 px from the list's top, 35 px right of the dialog's edge.
    float listX() const { return dialogX() + 35.0f; }
    float rowY(int i) const { return dialogY() + 60.0f + 30.0f * float(i) + 15.0f; }
    // The detail pane; its bottom buttons are 147 x 25, 2, 32, 62, 92 px above its bottom.
    float paneX() const { return dialogX() + 835.0f; }
    float paneBottom() const { return dialogY() + dialogH() - 35.0f; }
    float bottomButtonY(float offset) const { return paneBottom() - offset - 12.5f; }
    int rowText(int i) const { return litPixels(listX() + 4.0f, rowY(i) - 10.0f, 200, 20); }

    apptest::PrivateDisplay display;
    lwtest::ScopedHome home;
    lwtest::TempDir outside;
    fs::path errFile = outside.path() / "err.txt";
    std::string window;
    apptest::Geometry geometry;
};

} // namespace

TEST_F(ServiceApp, KeyDOpensEveryDeviceASlaveIsServicedAndAnUnpluggedDeviceLeaves)
{
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    const std::string code = "mellowfig";
    const fs::path data = home.home() / ".local" / "share" / "Lumaweave3";
    fs::create_directories(data);
    lwtest::writeFile(data / "setting.json", "{\"deviceConfigAccessCode\": \"" + code + "\"}");

    lwsim::ExtraPortsFile ports(home.home() / "ports");
    lwsim::SimProcess zo2, kpoi, remote;
    const fs::path remoteTranscript = outside.path() / "remote.transcript";
    ASSERT_TRUE(zo2.start(LW_SIM_ZO2_PROGRAM, {"--no-pacing", "--name", "Zed"}));
    ASSERT_TRUE(kpoi.start(LW_SIM_KPOI_PROGRAM, {"--no-pacing", "--name", "Poi"}));
    // A slave whose product needs the access code.
    ASSERT_TRUE(remote.start(lwsim::remoteDeviceProgram(), {"--no-pacing", "--slaves", "0", "--slave", "AAA111",
                                                            "--model", "F010", "--transcript",
                                                            remoteTranscript.string()}));
    ports.add({zo2.port(), "zo2", "USB VID:PID=1669:1026"});
    ports.add({kpoi.port(), "kpoi", "USB VID:PID=1669:1026"});
    ports.add({remote.port(), "remote", "USB VID:PID=04D8:00DF"});

    AppRun run(errFile);
    ASSERT_TRUE(run.started);
    apptest::Geometry splash;
    window = apptest::waitUntilRunning(run, &splash, &geometry, apptest::finalGeometry());
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(AppRun::waitFor([&] {
        const std::string l = log();
        return contains(l, "device is Kpoi\n") && contains(l, "device is Zo2Device\n") &&
               contains(l, "device is Zo Remote\n") && contains(l, "load banks");
    })) << log();

    // d: the dialog with its four rows (ZO2, Kpoi, remote, slave) and no fifth.
    keys("d");
    ASSERT_TRUE(AppRun::waitFor([&] {
        return rowText(0) > 10 && rowText(1) > 10 && rowText(2) > 10 && rowText(3) > 10 && rowText(4) == 0;
    })) << rowText(0) << " " << rowText(1) << " " << rowText(2) << " " << rowText(3) << " " << rowText(4);
    EXPECT_TRUE(contains(log(), "opened dialog = turn on update"));

    // A click on the slave: its pane, and its remote pings it.
    clickAt(listX() + 300.0f, rowY(3));
    ASSERT_TRUE(AppRun::waitFor([&] { return contains(log(), "SLAVE CONTENT"); })) << log();
    ASSERT_TRUE(AppRun::waitFor([&] { return countPrefix(remoteTranscript, "gping") >= 1; }));

    // A double click on its name, a new one and Return: the remote renames it.
    clickAt(listX() + 40.0f, rowY(3), 2);
    type("Juggler");
    keys("Return");
    ASSERT_TRUE(AppRun::waitFor([&] {
        for (const std::string& c : received(remoteTranscript))
            if (c.rfind("gname ", 0) == 0 && c.find(",Juggler") != std::string::npos)
                return true;
        return false;
    })) << lwsim::Transcript::bytesOf(remoteTranscript.string(), '<');

    // Ping: one more.
    const size_t pings = countPrefix(remoteTranscript, "gping");
    clickAt(paneX() + 80.0f, bottomButtonY(92.0f));
    ASSERT_TRUE(AppRun::waitFor([&] { return countPrefix(remoteTranscript, "gping") > pings; }));

    // Device Config asks for the code; the configurator then reads the slave's settings.
    const size_t reads = countPrefix(remoteTranscript, "dcmd");
    const int fieldX = geometry.x + geometry.width / 2 + 35, fieldY = geometry.y + geometry.height / 2;
    const std::vector<unsigned char> beforePrompt = apptest::areaNow(fieldX - 40, fieldY - 8, 80, 16);
    clickAt(paneX() + 80.0f, bottomButtonY(62.0f));
    // The prompt's field, 35 px right of the window's centre, takes the code after a click once
    // the prompt is drawn.
    ASSERT_TRUE(apptest::waitForAreaChange(fieldX - 40, fieldY - 8, 80, 16, beforePrompt)) << "no prompt drawn";
    clickAt(float(geometry.width) / 2.0f + 35.0f, float(geometry.height) / 2.0f);
    type(code);
    keys("Return");
    ASSERT_TRUE(AppRun::waitFor([&] { return countPrefix(remoteTranscript, "dcmd") > reads; }));
    EXPECT_FALSE(contains(log(), code));
    keys("Escape");

    // The ZO2 device selected, then unplugged: the empty pane once a scan has noticed, drawn.
    clickAt(listX() + 300.0f, rowY(0));
    ASSERT_TRUE(AppRun::waitFor([&] { return contains(log(), "ZO2 CONTENT"); })) << log();
    const size_t empties = count(log(), "EMPTY CONTENT");
    ports.remove(zo2.port());
    zo2.stop();
    ASSERT_TRUE(AppRun::waitFor([&] {
        return count(log(), "EMPTY CONTENT") > empties && rowText(3) == 0 && rowText(2) > 10 &&
               litPixels(paneX() + 30.0f, dialogY() + 60.0f + 236.0f, 140, 20) > 30;
    })) << log();

    // Closed with Escape, opened again with the main menu's Devices button.
    keys("Escape");
    ASSERT_TRUE(AppRun::waitFor([&] { return contains(log(), "set closed dialog = turn off update"); }));
    const size_t opened = count(log(), "opened dialog = turn on update");
    clickAt(float(geometry.width) - 100.0f - 30.0f, 14.0f);
    ASSERT_TRUE(AppRun::waitFor([&] { return count(log(), "opened dialog = turn on update") > opened; }));

    // Closed again, then opened by a click on the status bar's device indicator: its icon ends
    // 410 px left of the window's right edge, in the 24 px bar at the bottom.
    const size_t closed = count(log(), "set closed dialog = turn off update");
    keys("Escape");
    ASSERT_TRUE(AppRun::waitFor([&] { return count(log(), "set closed dialog = turn off update") > closed; }));
    const size_t reopened = count(log(), "opened dialog = turn on update");
    clickAt(float(geometry.width) - 410.0f - 12.0f, float(geometry.height) - 12.0f);
    ASSERT_TRUE(AppRun::waitFor([&] { return count(log(), "opened dialog = turn on update") > reopened; })) << log();

    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait(), 0);
}
