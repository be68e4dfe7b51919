// The real binary with a simulated remote: key j opens the live-control dialog, a dynamic mode
// clicked in it reaches the remote as a live program, and the state is in the settings after
// the quit.
#include "AppRunSupport.h"
#include "SimProcess.h"
#include "Transcript.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <json/json.h>

namespace {

namespace fs = std::filesystem;
using apptest::AppRun;
using apptest::Geometry;

class LiveControlApp : public apptest::DrivenAppTest {};

bool near(const unsigned char* rgb, int r, int g, int b) {
    return std::abs(rgb[0] - r) <= 3 && std::abs(rgb[1] - g) <= 3 && std::abs(rgb[2] - b) <= 3;
}

TEST_F(LiveControlApp, KeyJOpensTheDialogAndAClickedModeReachesTheRemote) {
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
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
    Geometry splash, final;
    const std::string window = apptest::waitUntilRunning(run, &splash, &final, apptest::finalGeometry());
    ASSERT_FALSE(window.empty());
    geometry = run.geometry(window);
    ASSERT_TRUE(AppRun::waitFor([&] {
        return lwtest::readFile(errFile).find("Remote " + remote.port() + " status: ready") != std::string::npos;
    })) << lwtest::readFile(errFile);

    // The dialog: 1000 x 650 centred, its page 40 px below its top; mode 13 is row 1, column 5
    // of the grid that starts 73 px right of the selector at (48, 275), under its 30 px label.
    const float left = float(geometry.width - 1000) / 2.0f, top = float(geometry.height - 650) / 2.0f + 40.0f;
    const float cellX = left + 48.0f + 73.0f + 5.0f * 43.0f, cellY = top + 275.0f + 30.0f + 43.0f;
    ASSERT_TRUE(xdo("mousemove --sync " + at(left + 500.0f, top + 600.0f) + " key j"));
    // Drawn: the header's dark grey above the page, and the mode's cell in its resting grey.
    ASSERT_TRUE(AppRun::waitFor([&] {
        unsigned char header[3] = {0, 0, 0}, cell[3] = {0, 0, 0};
        return apptest::screenPixel(geometry.x + int(left) + 500, geometry.y + int(top) - 20, header) &&
               apptest::screenPixel(geometry.x + int(cellX) + 2, geometry.y + int(cellY) + 2, cell) &&
               near(header, 31, 31, 31) && near(cell, 56, 56, 56);
    })) << "the live-control dialog was never drawn";

    const std::string program = "lprog 0,mM*B!0*A!0c0x0000ffe15s0b5\n";
    ASSERT_TRUE(xdo("mousemove --sync " + at(cellX + 20.0f, cellY + 20.0f) + " click 1"));
    EXPECT_TRUE(AppRun::waitFor([&] {
        return lwsim::Transcript::bytesOf(transcript.string(), '<').find(program) != std::string::npos;
    })) << lwsim::Transcript::bytesOf(transcript.string(), '<');

    kill(run.pid, SIGTERM);
    ASSERT_EQ(run.wait(), 0);
    Json::Value settings;
    std::istringstream(lwtest::readFile(home.home() / ".local/share/Lumaweave3/setting.json")) >> settings;
    EXPECT_EQ(settings["liveControl"]["currentAB"][0]["mode"].asInt(), 13) << settings;
}

} // namespace
