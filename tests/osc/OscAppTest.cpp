// The real binary with OSC switched on in its settings: datagrams from oscsend reach a
// simulated remote, a delayed start plays the show there, and a stop ends it.
#include "../app/AppRunSupport.h"
#include "SimProcess.h"
#include "Transcript.h"
#include "support/TestSupport.h"
#include "OscWire.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using apptest::AppRun;
using apptest::Geometry;

std::vector<std::string> received(const fs::path& transcript)
{
    const std::string bytes = lwsim::Transcript::bytesOf(transcript.string(), '<');
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t end; (end = bytes.find('\n', from)) != std::string::npos; from = end + 1)
        out.push_back(bytes.substr(from, end - from));
    return out;
}

bool oscsend(uint16_t port, const std::string& rest)
{
    return lwtest::runCommand("oscsend 127.0.0.1 " + std::to_string(port) + " " + rest) == 0;
}

} // namespace

TEST(OscApp, MessagesFromOscsendDriveTheShowOnASimulatedRemote)
{
    apptest::PrivateDisplay display;
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    lwtest::ScopedHome home;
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
    Geometry splash, final;
    ASSERT_FALSE(apptest::waitUntilRunning(run, &splash, &final, apptest::finalGeometry()).empty());
    ASSERT_TRUE(AppRun::waitFor([&] {
        return lwtest::readFile(errFile).find("Remote " + remote.port() + " status: ready\n") != std::string::npos;
    })) << lwtest::readFile(errFile);

    // A ping proves the receiver listens from the restored setting.
    ASSERT_TRUE(oscsend(port, "/glimra/ping"));
    ASSERT_TRUE(AppRun::waitFor([&] {
        const auto c = received(transcript);
        return std::find(c.begin(), c.end(), "gping 0") != c.end();
    }));

    // The help page's example: bank 2 from 2000 ms at the lowest brightness, five seconds later.
    // (That the frames go on during the wait is counted frame by frame in OscReceiverTest.)
    const size_t before = received(transcript).size();
    ASSERT_TRUE(oscsend(port, "/glimra/start/2/time/2000/delay/5000/brightness/1"));
    ASSERT_TRUE(oscsend(port, "/glimra/ping"));
    ASSERT_TRUE(AppRun::waitFor([&] {
        const auto c = received(transcript);
        return std::any_of(c.begin() + long(before), c.end(), [](const std::string& s) { return s.rfind("splay", 0) == 0; });
    }));
    auto commands = received(transcript);
    commands.erase(commands.begin(), commands.begin() + long(before));
    const auto ping = std::find(commands.begin(), commands.end(), "gping 0");
    const auto play = std::find_if(commands.begin(), commands.end(), [](const std::string& s) { return s.rfind("splay", 0) == 0; });
    ASSERT_NE(ping, commands.end());
    EXPECT_LT(ping, play);
    EXPECT_EQ(*play, "splay 0,1,o2000,b0");

    ASSERT_TRUE(oscsend(port, "/glimra/stop"));
    EXPECT_TRUE(AppRun::waitFor([&] {
        const auto c = received(transcript);
        return std::find(c.begin(), c.end(), "sstop 0") != c.end();
    })) << ::testing::PrintToString(received(transcript));

    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait(), 0);
    std::ifstream settings(dataDir / "setting.json");
    const std::string saved((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("\"oscStatus\" : true"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"oscLocalPort\" : " + std::to_string(port)), std::string::npos) << saved;
}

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
