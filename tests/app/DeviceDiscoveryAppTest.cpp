// The real binary finds simulated devices listed in the extra-ports file: its status bar counts
// them and follows an unplug, and its log holds the discovery reports.
#include "AppRunSupport.h"
#include "SimProcess.h"
#include "UiGlTest.h"
#include "core/Draw.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <csignal>

namespace {

namespace fs = std::filesystem;
using apptest::AppRun;
using apptest::Geometry;

// Green-ish pixels per column, from the first column holding one.
using Profile = std::vector<int>;

bool isGreen(const unsigned char* p) { return p[1] > 120 && p[0] < 90 && p[2] < 90; }

// The columns from the first one holding green on: the indicator's text, then its icon.
Profile greenProfile(const std::vector<unsigned char>& rgb, int width, int height) {
    Profile all(size_t(width), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            all[size_t(x)] += isGreen(&rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]);
    const auto first = std::find_if(all.begin(), all.end(), [](int n) { return n != 0; });
    Profile out(first, all.end());
    while (!out.empty() && out.back() == 0) out.pop_back();
    return out;
}

// Over the text's columns only: the icon on the screen follows them.
int distance(const Profile& screen, const Profile& text) {
    int d = 0;
    for (size_t i = 0; i < text.size(); ++i)
        d += std::abs((i < screen.size() ? screen[i] : 0) - text[i]);
    return d;
}

class DeviceDiscoveryApp : public lwtest::UiGlTest {
protected:
    // The text drawn the way the indicator draws it.
    Profile reference(const std::string& text) {
        lwtest::Screen screen(400, 40);
        platform::Surface8u frame =
            screen.frame([&] { gm::Draw::text(text, {10.0f, 30.0f}, gm::ColorA(0.0f, 1.0f, 0.0f, 1.0f), 13.0f); });
        std::vector<unsigned char> rgb;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 400; ++x) {
                const lwtest::Rgba p = lwtest::pixelAt(frame, x, y);
                rgb.insert(rgb.end(), {static_cast<unsigned char>(p.r), static_cast<unsigned char>(p.g),
                                       static_cast<unsigned char>(p.b)});
            }
        return greenProfile(rgb, 400, 40);
    }

    // The indicator's text on the screen: the bottom rows of the window, right half.
    Profile shown(const Geometry& g) {
        std::vector<unsigned char> rgb;
        const int width = g.width / 2, height = 30;
        if (!apptest::screenArea(g.x + g.width / 2, g.y + g.height - height, width, height, rgb)) return {};
        return greenProfile(rgb, width, height);
    }

    // Whether the screen shows the count n rather than any other from 0 to 4.
    bool showsCount(const Geometry& g, int n) {
        const Profile now = shown(g);
        if (now.empty()) return false;
        const int own = distance(now, reference("Connected devices: " + std::to_string(n)));
        for (int other = 0; other <= 4; ++other)
            if (other != n && distance(now, reference("Connected devices: " + std::to_string(other))) <= own)
                return false;
        return true;
    }
};

TEST_F(DeviceDiscoveryApp, StatusBarCountsTheSimulatedDevicesAndFollowsAnUnplug) {
    apptest::PrivateDisplay display;
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    lwtest::ScopedHome home;
    lwsim::ExtraPortsFile ports(home.home() / "ports");
    lwsim::SimProcess remote, kpoi, zo2;
    ASSERT_TRUE(remote.start(lwsim::remoteDeviceProgram(), {"--no-pacing", "--slaves", "2"})) << remote.error();
    ASSERT_TRUE(kpoi.start(LW_SIM_KPOI_PROGRAM, {"--no-pacing"})) << kpoi.error();
    ASSERT_TRUE(zo2.start(LW_SIM_ZO2_PROGRAM, {"--no-pacing"})) << zo2.error();
    ports.add({remote.port(), "remote", "USB VID:PID=04D8:00DF"});
    ports.add({kpoi.port(), "kpoi", "USB VID:PID=1669:1026"});
    ports.add({zo2.port(), "zo2", "USB VID:PID=1669:1026"});

    const fs::path errFile = home.home() / "stderr.txt";
    AppRun run(errFile);
    ASSERT_TRUE(run.started);
    Geometry splash, final;
    const std::string window = apptest::waitUntilRunning(run, &splash, &final, apptest::finalGeometry());
    ASSERT_FALSE(window.empty());
    const Geometry g = run.geometry(window);
    EXPECT_TRUE(AppRun::waitFor([&] { return showsCount(g, 3); })) << lwtest::readFile(errFile);

    ports.remove(kpoi.port());
    kpoi.stop();
    EXPECT_TRUE(AppRun::waitFor([&] { return showsCount(g, 2); }));

    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait(), 0);
    const std::string log = lwtest::readFile(errFile);
    EXPECT_NE(log.find("constructing DeviceList..."), std::string::npos);
    // The discovery report, whole, and the remote's status once it answered.
    const size_t report = log.find("!!///////////////!! SERIAL LIST !!///////////////!!\n");
    ASSERT_NE(report, std::string::npos) << log;
    EXPECT_NE(log.find("!!/////////////////!! END !!/////////////////!!", report), std::string::npos);
    EXPECT_NE(log.find("Remote " + remote.port() + " status: ready\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\t\t - device is Zo Remote\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\t\t - device is Kpoi\n"), std::string::npos);
    EXPECT_NE(log.find("\t\t - device is Zo2Device\n"), std::string::npos);
    EXPECT_NE(log.find("\t erase: " + kpoi.port() + "\n"), std::string::npos);
    EXPECT_NE(log.find("Opening port" + zo2.port()), std::string::npos);
}

// Pixels of the indicator's grey for no device (the status bar's own texts are darker or lighter).
int greyPixels(const std::vector<unsigned char>& rgb) {
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        n += rgb[i] > 95 && rgb[i] < 135 && std::abs(int(rgb[i]) - int(rgb[i + 1])) < 10 &&
             std::abs(int(rgb[i + 2]) - int(rgb[i + 1])) < 12;
    return n;
}

// A second instance of the application finds the device's port held by the first: its status
// bar says so, not only that no device is connected. Read from the screen as the grey the
// second window's status bar holds beyond the first's (whose indicator is green).
TEST_F(DeviceDiscoveryApp, ASecondInstanceSaysThePortIsHeldByTheFirst) {
    apptest::PrivateDisplay display;
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    lwtest::ScopedHome home;
    lwsim::ExtraPortsFile ports(home.home() / "ports");
    lwsim::SimProcess kpoi;
    ASSERT_TRUE(kpoi.start(LW_SIM_KPOI_PROGRAM, {"--no-pacing"})) << kpoi.error();
    ports.add({kpoi.port(), "kpoi", "USB VID:PID=1669:1026"});

    AppRun first(home.home() / "first.txt");
    ASSERT_TRUE(first.started);
    Geometry splash, final;
    const std::string firstWindow = apptest::waitUntilRunning(first, &splash, &final, apptest::finalGeometry());
    ASSERT_FALSE(firstWindow.empty());
    const Geometry g = first.geometry(firstWindow);
    ASSERT_TRUE(AppRun::waitFor([&] { return showsCount(g, 1); }));
    const int barHeight = 18;
    std::vector<unsigned char> bar;
    ASSERT_TRUE(apptest::screenArea(g.x, g.y + g.height - barHeight, g.width, barHeight, bar));
    const int others = greyPixels(bar);

    // What each text adds, drawn in the indicator's grey.
    auto drawn = [&](const std::string& text) {
        lwtest::Screen screen(600, 30);
        const platform::Surface8u frame = screen.frame(
            [&] { gm::Draw::text(text, {5.0f, 20.0f}, gm::ColorA(0.442f, 0.442f, 0.458f, 1.0f), 13.0f); });
        std::vector<unsigned char> rgb;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 600; ++x) {
                const lwtest::Rgba p = lwtest::pixelAt(frame, x, y);
                rgb.insert(rgb.end(), {static_cast<unsigned char>(p.r), static_cast<unsigned char>(p.g),
                                       static_cast<unsigned char>(p.b)});
            }
        return greyPixels(rgb);
    };
    const int none = drawn("No device connected");
    const int held = drawn("No device connected: " + kpoi.port() + " is held by another program");
    ASSERT_GT(held - none, 100);

    const fs::path errFile = home.home() / "second.txt";
    AppRun second(errFile);
    ASSERT_TRUE(second.started);
    const std::string window = apptest::waitUntilRunning(second, &splash, &final, apptest::finalGeometry());
    ASSERT_FALSE(window.empty());
    ASSERT_EQ(second.geometry(window), g);
    // The icon's grey comes with either text, and is less than the longer text adds: only the
    // longer text with it is more than that text alone.
    int shown = 0;
    EXPECT_TRUE(AppRun::waitFor([&] {
        bar.clear();
        shown = apptest::screenArea(g.x, g.y + g.height - barHeight, g.width, barHeight, bar) ? greyPixels(bar) : 0;
        return shown - others > held;
    })) << "grey pixels beyond the first window's: " << shown - others << ", text alone " << none << " or " << held
        << "\n" << lwtest::readFile(errFile);
    std::printf("[ figure ] grey pixels beyond the first window's: %d (the texts alone: %d, %d)\n", shown - others,
                none, held);
    EXPECT_NE(lwtest::readFile(errFile).find("Port " + kpoi.port() + " is not available, another program holds it"),
              std::string::npos);

    // Once the first quits, the second finds the device at its next try of the held port.
    kill(first.pid, SIGTERM);
    EXPECT_EQ(first.wait(), 0);
    EXPECT_TRUE(AppRun::waitFor([&] { return showsCount(g, 1); })) << lwtest::readFile(errFile);
    kill(second.pid, SIGTERM);
    EXPECT_EQ(second.wait(), 0);
}

} // namespace
