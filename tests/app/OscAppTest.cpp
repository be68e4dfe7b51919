// OSC in the real binary under Xvfb, started with OSC switched on in its settings and a
// simulated remote: the status bar says so, the console opened from the Tools menu shows what
// oscsend sends, the help page's delayed start plays the show on the remote after the window has
// drawn the frames of the wait, and a stop ends it.
#include "AppRunSupport.h"
#include "ScreenWaits.h"
#include "SimProcess.h"
#include "Transcript.h"
#include "support/TestSupport.h"
#include "../osc/OscWire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using apptest::AppRun;
using apptest::received;

bool oscsend(uint16_t port, const std::string& rest) {
    return lwtest::runCommand("oscsend 127.0.0.1 " + std::to_string(port) + " " + rest) == 0;
}

// Where things lie in the 1280x800 window: the "OSC ON" label at the right of the status bar
// (right-aligned, ending at 685), the Tools title and its "OSC Console..." and "Use OSC" rows
// with the tick's column, and the console's log view (x 330-950, the newest line's baseline at
// 443, each older one 18 higher).
constexpr int oscLabelX1 = 600, oscLabelX2 = 690, statusY1 = 778, statusY2 = 798;
constexpr float toolsX = 276.0f, menuY = 15.0f, consoleRowX = 310.0f, consoleRowY = 75.0f;
constexpr int tickX1 = 250, tickX2 = 266, useOscY1 = 92, useOscY2 = 108;
constexpr int logX1 = 332, logX2 = 700, newestBaseline = 443, lineHeight = 18;

class OscApp : public apptest::DrivenAppTest {
protected:
    bool area(int x1, int y1, int x2, int y2, std::vector<unsigned char>& rgb) {
        return apptest::screenArea(geometry.x + x1, geometry.y + y1, x2 - x1, y2 - y1, rgb);
    }
    // Pixels of the area that pass the test.
    int count(int x1, int y1, int x2, int y2, bool (*test)(const unsigned char*)) {
        std::vector<unsigned char> rgb;
        if (!area(x1, y1, x2, y2, rgb)) return -1;
        int n = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) n += test(&rgb[i]) ? 1 : 0;
        return n;
    }
    static bool green(const unsigned char* p) { return p[1] > 180 && p[0] < 90 && p[2] < 90; }
    static bool light(const unsigned char* p) { return p[0] > 80 && p[1] > 80 && p[2] > 80; }
    // The console's log lines with text, counted from the newest up to the first empty one.
    int logLinesShown() {
        int lines = 0;
        while (lines < 10) {
            const int baseline = newestBaseline - lines * lineHeight;
            if (count(logX1, baseline - 11, logX2, baseline + 2, light) <= 0) break;
            ++lines;
        }
        return lines;
    }
};

} // namespace

TEST_F(OscApp, TheConsoleFromTheToolsMenuShowsMessagesFromOscsendWhileTheDelayedStartWaits) {
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    const uint16_t port = lwtest::freeUdpPort();
    const fs::path dataDir = home.home() / ".local/share/Lumaweave3";
    fs::create_directories(dataDir);
    std::ofstream(dataDir / "setting.json") << "{\"oscStatus\": true, \"oscLocalPort\": " << port << "}";

    lwsim::ExtraPortsFile ports(home.home() / "ports");
    lwsim::SimProcess remote;
    const fs::path transcript = home.home() / "remote-transcript.txt";
    ASSERT_TRUE(remote.start(lwsim::remoteDeviceProgram(),
                             {"--no-pacing", "--slaves", "1", "--transcript", transcript.string()}))
        << remote.error();
    ports.add({remote.port(), "remote", "USB VID:PID=04D8:00DF"});

    const fs::path errFile = home.home() / "stderr.txt";
    AppRun run(errFile);
    ASSERT_TRUE(run.started);
    apptest::Geometry splash;
    ASSERT_FALSE(apptest::waitUntilRunning(run, &splash, &geometry, apptest::finalGeometry()).empty());
    ASSERT_TRUE(AppRun::waitFor([&] {
        return lwtest::readFile(errFile).find("Remote " + remote.port() + " status: ready\n") != std::string::npos;
    })) << lwtest::readFile(errFile);

    // Restored from the settings: "OSC ON" in green, the receiver listening.
    EXPECT_TRUE(AppRun::waitFor([&] { return count(oscLabelX1, statusY1, oscLabelX2, statusY2, green) > 20; }))
        << "no OSC ON in the status bar";
    ASSERT_TRUE(oscsend(port, "/glimra/ping"));
    ASSERT_TRUE(AppRun::waitFor([&] {
        const auto c = received(transcript);
        return std::find(c.begin(), c.end(), "gping 0") != c.end();
    }));

    // Tools, "OSC Console...", clicked once the row shows its highlight; "Use OSC" ticked.
    std::vector<unsigned char> beneath;
    ASSERT_TRUE(area(int(consoleRowX), int(consoleRowY), int(consoleRowX) + 1, int(consoleRowY) + 1, beneath));
    ASSERT_TRUE(apptest::clickApart(geometry.x + int(toolsX), geometry.y + int(menuY)));
    ASSERT_TRUE(AppRun::waitFor([&] {
        std::vector<unsigned char> now;
        return area(int(consoleRowX), int(consoleRowY), int(consoleRowX) + 1, int(consoleRowY) + 1, now) &&
               now != beneath;
    })) << "the Tools menu did not open";
    EXPECT_GT(count(tickX1, useOscY1, tickX2, useOscY2, light), 5) << "Use OSC without its tick";
    ASSERT_TRUE(apptest::hoverRow(geometry.x + int(consoleRowX), geometry.y + int(consoleRowY))) << "OSC Console...";
    ASSERT_TRUE(xdo("click 1"));
    // The log so far: the switch-on, then the ping's message line and "Ping".
    ASSERT_TRUE(AppRun::waitFor([&] { return logLinesShown() == 3; })) << "the console shows " << logLinesShown();

    // The help page's example: the message's two lines are drawn while the start waits; the run
    // line follows when the remote is told to play bank 2 from 2000 ms at the lowest brightness.
    // A wait that held the main thread would draw all three in one frame.
    ASSERT_TRUE(oscsend(port, "/glimra/start/2/time/2000/delay/5000/brightness/1"));
    EXPECT_TRUE(AppRun::waitFor([&] { return logLinesShown() == 5; })) << "the console shows " << logLinesShown();
    auto playCommand = [&] {
        const auto c = received(transcript);
        const auto play =
            std::find_if(c.begin(), c.end(), [](const std::string& s) { return s.rfind("splay", 0) == 0; });
        return play == c.end() ? std::string() : *play;
    };
    ASSERT_TRUE(AppRun::waitFor([&] { return !playCommand().empty(); }));
    EXPECT_EQ(playCommand(), "splay 0,1,o2000,b0");
    EXPECT_TRUE(AppRun::waitFor([&] { return logLinesShown() == 6; })) << "the console shows " << logLinesShown();

    ASSERT_TRUE(oscsend(port, "/glimra/stop"));
    EXPECT_TRUE(AppRun::waitFor([&] {
        const auto c = received(transcript);
        return std::find(c.begin(), c.end(), "sstop 0") != c.end();
    })) << ::testing::PrintToString(received(transcript));
    EXPECT_TRUE(AppRun::waitFor([&] { return logLinesShown() == 8; })) << "the console shows " << logLinesShown();

    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait(), 0);
    const std::string saved = lwtest::readFile(dataDir / "setting.json");
    EXPECT_NE(saved.find("\"oscStatus\" : true"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"oscLocalPort\" : " + std::to_string(port)), std::string::npos) << saved;
}
