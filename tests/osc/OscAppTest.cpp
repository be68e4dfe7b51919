// The real binary with OSC switched on in its settings on a port it cannot have. (The flow with
// oscsend, the console and a simulated remote is among the application tests.)
#include "../app/AppRunSupport.h"
#include "support/TestSupport.h"
#include "OscWire.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using apptest::AppRun;
using apptest::Geometry;

} // namespace

// With the saved port held by another socket, the start-up switch-on fails: the cause is in the
// log, OSC stays off (no "OSC ON", no tick) and the settings keep it off.
TEST(OscApp, SavedPortInUseLeavesOscOff)
{
    apptest::PrivateDisplay display;
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    lwtest::ScopedHome home;
    lwtest::UdpPeer holder;
    ASSERT_TRUE(holder.bound);
    const fs::path dataDir = home.home() / ".local/share/Lumaweave3";
    fs::create_directories(dataDir);
    std::ofstream(dataDir / "setting.json") << "{\"oscStatus\": true, \"oscLocalPort\": " << holder.port() << "}";

    const fs::path errFile = home.home() / "stderr.txt";
    AppRun run(errFile);
    ASSERT_TRUE(run.started);
    Geometry splash, final;
    ASSERT_FALSE(apptest::waitUntilRunning(run, &splash, &final, apptest::finalGeometry()).empty());
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait(), 0);
    EXPECT_NE(lwtest::readFile(errFile).find("Error binding: Address already in use val: 98"), std::string::npos);
    const std::string saved = lwtest::readFile(dataDir / "setting.json");
    EXPECT_NE(saved.find("\"oscStatus\" : false"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"oscLocalPort\" : " + std::to_string(holder.port())), std::string::npos) << saved;
}
