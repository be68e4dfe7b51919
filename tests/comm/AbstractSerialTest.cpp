#include "comm/AbstractSerial.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "SimProcess.h"
#include "core/Developer.h"
#include "core/Globals.h"
#include "platform/LogCaptureSink.h"
#include "platform/SerialPort.h"
#include "support/TestSupport.h"
#include "Transcript.h"

using namespace gm;
using lwsim::SimProcess;

namespace {

class AbstractSerialTest : public ::testing::Test {
protected:
    // Starts the line device with args and opens its port.
    std::shared_ptr<AbstractSerial> device(std::vector<std::string> args)
    {
        args.insert(args.end(), {"--transcript", (dir / "transcript.txt").string()});
        EXPECT_TRUE(sim.start(lwsim::lineDeviceProgram(), args)) << sim.error();
        return AbstractSerial::makePort(sim.port());
    }

    // Reads until the text holds want bytes; the device is paced, so this may take a while.
    // A device that stays silent for a few seconds gets its text returned short, so that a
    // failing case fails instead of hanging.
    static std::string readBytes(AbstractSerial& port, size_t want)
    {
        std::string text;
        for (int silentReads = 0; text.size() < want && silentReads < 500;) {
            const std::string piece = port.readLine();
            silentReads = piece.empty() ? silentReads + 1 : 0;
            text += piece;
        }
        return text;
    }

    // The bytes of one direction ('<' from the application, '>' to it) as the simulator's
    // transcript recorded them, escapes undone.
    std::string transcribed(char direction) const
    {
        return lwsim::Transcript::bytesOf((dir / "transcript.txt").string(), direction);
    }

    static void waitAvailable(AbstractSerial& port, size_t want)
    {
        for (int polls = 0; port.available() < want && polls < 2500; ++polls)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    lwtest::TempDir dir;
    SimProcess sim;
};

// Polls until done() holds; false after a bound generous enough for a loaded machine.
bool waitUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(lwtest::hangSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

uint32_t fnv(const std::string& bytes)
{
    uint32_t hash = 2166136261u;
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 16777619u;
    return hash;
}

} // namespace

TEST_F(AbstractSerialTest, SendCommandReadsUntilTheReplyEnd) {
    // Each case: the device's answer, the reply sendCommand returns. "<pause 500>" holds the
    // rest back for half a second, well inside the one-second budget: a reply that ended at
    // its end line never sees the late line, one that did not end takes it in.
    struct Case {
        const char* command;
        const char* answer;
        const char* reply;
        const char* after; // what is still to come once the exchange ended
        const char* why;
    } cases[] = {
        {"ok", "OK\\r\\nmore\\r\\n", "OK\r\nmore\r\n", "", "a line right after OK is read as well"},
        {"ok-late", "data\\r\\nOK\\r\\n<pause 500>late\\r\\n", "data\r\nOK\r\n", "late\r\n", "OK ends the exchange"},
        {"e3", "x:1\\r\\nE3\\r\\n<pause 500>late\\r\\n", "x:1\r\nE3\r\n", "late\r\n", "E3 ends it"},
        {"e12", "E12\\r\\n<pause 500>late\\r\\n", "E12\r\n", "late\r\n", "E12 is the highest error that ends it"},
        {"e13", "E13\\r\\n<pause 500>late\\r\\n", "E13\r\nlate\r\n", "", "E13 is an ordinary line"},
        {"e0", "E0\\r\\n<pause 500>late\\r\\n", "E0\r\nlate\r\n", "", "E0 is an ordinary line"},
        {"e03", "E03\\r\\n<pause 500>late\\r\\n", "E03\r\nlate\r\n", "", "leading zeros make an ordinary line"},
        {"oklf", "OK\\n<pause 500>late\\r\\n", "OK\nlate\r\n", "", "OK without CR is no end"},
        {"silent", "<pause 700>late\\r\\n", "late\r\n", "", "a silent start spends the budget, not a gap"},
    };
    std::vector<std::string> args;
    for (const Case& c : cases)
        args.insert(args.end(), {"--answer", std::string(c.command) + "=" + c.answer});
    auto port = device(args);
    ASSERT_TRUE(port);
    for (const Case& c : cases) {
        EXPECT_EQ(port->sendCommand(c.command), c.reply) << c.why;
        // The late line of an exchange that ended early is read away before the next case.
        EXPECT_EQ(readBytes(*port, std::strlen(c.after)), c.after) << c.why;
    }
}

TEST_F(AbstractSerialTest, AnOkSplitAcrossReadsStillEndsTheExchange) {
    // "OK" and "\r\n" arrive 100 ms apart: readLine hands out "OK" alone at its bound, and the
    // reply end is judged only once the line is whole.
    auto port = device({"--pieces", "2", "--piece-gap", "100", "--answer", "cmd=OK\\r\\n<pause 500>late\\r\\n"});
    ASSERT_TRUE(port);
    EXPECT_EQ(port->sendCommand("cmd"), "OK\r\n");
    EXPECT_EQ(readBytes(*port, 6), "late\r\n");
}

TEST_F(AbstractSerialTest, ArrivingLinesDoNotRenewTheBudget) {
    std::string answer;
    for (int i = 0; i < 30; ++i)
        answer += "L" + std::to_string(i) + "\\r\\n<pause 200>";
    auto port = device({"--answer", "stream=" + answer});
    ASSERT_TRUE(port);
    const std::string reply = port->sendCommand("stream");
    EXPECT_THAT(reply, ::testing::StartsWith("L0\r\n"));
    // Six seconds of answer against a budget of about one second.
    EXPECT_EQ(reply.find("L29"), std::string::npos) << reply;
}

TEST_F(AbstractSerialTest, ReadLineHandsOutLinesAndWhatCameWithoutNewline) {
    auto port = device({"--answer", "two=first\\r\\nsecond\\r\\n", "--answer", "cut=partial"});
    ASSERT_TRUE(port);
    EXPECT_EQ(port->readLine(), "") << "a silent port gives nothing";

    port->write("two\n");
    waitAvailable(*port, 15);
    EXPECT_EQ(port->readLine(), "first\r\n");
    EXPECT_EQ(port->readLine(), "second\r\n");

    port->write("cut\n");
    waitAvailable(*port, 7);
    EXPECT_EQ(port->readLine(), "partial");
    EXPECT_EQ(port->available(), 0u);

    // The simulator's transcript holds both directions, byte for byte.
    EXPECT_EQ(transcribed('<'), "two\ncut\n");
    EXPECT_EQ(transcribed('>'), "first\r\nsecond\r\npartial");
}

TEST_F(AbstractSerialTest, ReadAndAvailableShareTheBufferedBytes) {
    auto port = device({"--answer", "v=AB\\r\\nCD\\r\\n"});
    ASSERT_TRUE(port);
    port->write("v\n");
    waitAvailable(*port, 8);
    EXPECT_EQ(port->read(), "A");
    EXPECT_EQ(port->readLine(), "B\r\n");
    EXPECT_EQ(port->available(), 4u);
    port->clearInput();
    EXPECT_EQ(port->available(), 0u);
    EXPECT_EQ(port->read(), "");
}

TEST_F(AbstractSerialTest, WriteAndReadAvailableReturnsWhatIsWaiting) {
    auto port = device({"--answer", "three=a\\r\\nb\\r\\nc\\r\\n", "--answer", "v=HW:X\\r\\n"});
    ASSERT_TRUE(port);
    port->write("three\n");
    waitAvailable(*port, 9);
    // Everything waiting comes back, whatever the new command's answer does.
    EXPECT_THAT(port->writeAndReadAvailable("quiet"), ::testing::StartsWith("a\r\nb\r\nc\r\n"));

    // The command goes out with its newline; no byte of the answer is lost or doubled by what
    // the call returns early.
    std::string text = port->writeAndReadAvailable("v");
    text += readBytes(*port, 6 - text.size());
    EXPECT_EQ(text, "HW:X\r\n");
}

// A late answer is dropped whole before the next question: the rest of a line it stopped in
// is awaited at the line rate and dropped with it. A line that runs past maxLineBytes is a
// device sending without end that began after its answer's window: the port is dropped as
// flooding there, as an answer's read would have dropped it.
TEST_F(AbstractSerialTest, ALeftoverIsDroppedWithTheRestOfItsLineAndALineWithoutEndDropsThePort) {
    const std::string atLimit(AbstractSerial::maxLineBytes, 'z');
    struct Case {
        const char* what;
        std::string answer;
        bool flooding;
    };
    const Case cases[] = {
        {"late lines", "1:a\r\n2:b\r\n", false},
        {"a line without end", atLimit + "z", true},
        {"lines, then a line without end", "1:a\r\n" + atLimit + "z", true},
        {"a line at the limit", atLimit, false},
        {"a line that ended at the limit", atLimit.substr(2) + "\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto port = device({"--answer", "q=" + lwsim::Transcript::escape(c.answer)});
        ASSERT_TRUE(port);
        platform::LogCaptureSink::Scope log;
        port->write("q\n");
        // Short answers are whole before the drop; of a long one the drop finds only the start.
        const size_t begun = std::min<size_t>(c.answer.size(), 1024);
        waitAvailable(*port, begun);
        ASSERT_GE(port->available(), begun);
        EXPECT_EQ(port->dropLeftovers("d"), c.answer.size());
        EXPECT_EQ(port->isFlooding(), c.flooding);
        EXPECT_EQ(port->isGone(), c.flooding);
        EXPECT_EQ(log->count("Port " + sim.port() + " is gone (sends without end)"), c.flooding ? 1u : 0u);
        if (!c.flooding) {
            EXPECT_EQ(port->available(), 0u);
        }
        sim.stop();
    }
}

TEST_F(AbstractSerialTest, AnEmptyWriteSendsNothing) {
    auto port = device({});
    ASSERT_TRUE(port);
    EXPECT_EQ(port->write(""), 0u);
    EXPECT_EQ(port->macWrite("", 5), 0u);
    port->write("!sim stats\n");
    const std::string expected = "bytes=0 fnv=811C9DC5\r\n";
    EXPECT_EQ(readBytes(*port, expected.size()), expected);
}

TEST_F(AbstractSerialTest, MakePortOnAMissingPathLogsAndReturnsNothing) {
    platform::LogCaptureSink::Scope log;
    std::shared_ptr<AbstractSerial> port;
    EXPECT_NO_THROW(port = AbstractSerial::makePort("/dev/lumaweave-gone"));
    EXPECT_FALSE(port);
    EXPECT_TRUE(log->contains("Opening port/dev/lumaweave-gone"));
    EXPECT_TRUE(log->contains("Failed opening port, exception type: platform::SerialPortError, what: "));
}

TEST_F(AbstractSerialTest, AWriteTheDeviceNeverTakesGivesUpWithOneLogLine) {
    auto port = device({"--stop-reading"});
    ASSERT_TRUE(port);
    platform::LogCaptureSink::Scope log;
    // Far more than the kernel buffers between the two ends of a pseudo-terminal.
    EXPECT_EQ(port->write(std::string(512 * 1024, 'x')), 0u);
    EXPECT_EQ(log->count("Failed write data"), 1u);
}

TEST_F(AbstractSerialTest, AStalledWriteGoesOnWhereItStopped) {
    // Pacing off: the case is about the kernel buffer filling while the device does not read;
    // at the line rate the 256 KB would take 22 s.
    auto port = device({"--no-pacing"});
    ASSERT_TRUE(port);
    std::string text = "!sim stall 400\n";
    for (int i = 0; text.size() < 256 * 1024; ++i)
        text += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(port->write(text), text.size());
    port->write("!sim stats\n");
    char expected[64];
    std::snprintf(expected, sizeof expected, "bytes=%zu fnv=%08X\r\n", text.size(), fnv(text));
    EXPECT_EQ(readBytes(*port, std::strlen(expected)), expected);
}

// A port that fails once is gone: whichever call meets the failure first logs it, the port
// says once that it is gone, and every later call gives its neutral result without touching
// the device or logging again, so that no loop spins on it.
TEST_F(AbstractSerialTest, AnUnpluggedPortFailsOnceThenGivesNeutralResults) {
    struct Case {
        std::string firstCall;
        std::string failureLine;
    };
    for (const Case& c : {Case{"read", "Failed read data"}, Case{"available", "Port is not available"},
                          Case{"write", "Failed write data"}}) {
        SCOPED_TRACE(c.firstCall);
        auto port = device({"--answer", "v=OK\\r\\n"});
        ASSERT_TRUE(port);
        EXPECT_FALSE(port->isGone());
        platform::LogCaptureSink::Scope log;
        sim.unplug();
        // The hang-up shows once the simulator has closed its end.
        ASSERT_TRUE(waitUntil([&] {
            if (c.firstCall == "read")
                port->read();
            else if (c.firstCall == "available")
                port->available();
            else
                port->write("x");
            return log->contains(c.failureLine);
        }));
        EXPECT_TRUE(port->isGone());
        EXPECT_FALSE(port->isOpen());
        EXPECT_EQ(port->getPortName(), sim.port());
        for (int round = 0; round < 100; ++round) {
            EXPECT_EQ(port->read(), "");
            EXPECT_EQ(port->available(), 0u);
            EXPECT_EQ(port->write("v\n"), 0u);
            EXPECT_EQ(port->readLine(), "");
            EXPECT_TRUE(port->waitReadable(std::chrono::seconds(10)));
        }
        EXPECT_EQ(port->sendCommand("v"), "");
        EXPECT_EQ(log->count(c.failureLine), 1u);
        EXPECT_EQ(log->count("Port " + sim.port() + " is gone"), 1u);
        for (const char* line : {"Failed read data", "Port is not available", "Failed write data"})
            EXPECT_LE(log->count(line), 1u) << line;
        sim.stop();
    }
}

// A hang-up shows without a read: the discovery asks for it without consuming any byte.
TEST_F(AbstractSerialTest, AHangUpIsSeenWithoutReading) {
    auto port = device({"--answer", "v=OK\\r\\n"});
    ASSERT_TRUE(port);
    port->write("v\n");
    ASSERT_TRUE(port->waitReadable(std::chrono::seconds(10)));
    EXPECT_FALSE(port->isGone());
    platform::LogCaptureSink::Scope log;
    sim.unplug();
    ASSERT_TRUE(waitUntil([&] { return port->isGone(); }));
    EXPECT_EQ(log->count("Port " + sim.port() + " is gone (hung up)"), 1u);
}

// A second owner of a port is refused whole, with the reason logged once for the port; the
// port opens again once the first owner let it go.
TEST_F(AbstractSerialTest, APortHasOneOwnerAtATime) {
    ASSERT_TRUE(sim.start(lwsim::lineDeviceProgram(), {"--answer", "v=OK\\r\\n"})) << sim.error();
    platform::SerialPort other;
    other.setPortName(sim.port());
    other.open();
    platform::LogCaptureSink::Scope log;
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_FALSE(AbstractSerial::makePort(sim.port()));
    EXPECT_EQ(log->count("Port " + sim.port() + " is not available, another program holds it: "), 1u);
    platform::SerialPort third;
    third.setPortName(sim.port());
    EXPECT_THROW(third.open(), platform::SerialPortBusyError);
    other.close();
    auto port = AbstractSerial::makePort(sim.port());
    ASSERT_TRUE(port);
    EXPECT_EQ(port->sendCommand("v"), "OK\r\n");
    // And now this one holds it.
    EXPECT_THROW(third.open(), platform::SerialPortBusyError);
}

TEST_F(AbstractSerialTest, ADevicePluggedInAgainKeepsItsListedName) {
    const std::string link = (dir / "ttyACM-sim").string();
    lwsim::ExtraPortsFile extra(dir / "extra-ports");
    const lwsim::ExtraPortsFile::Entry entry{link, "Simulated device", "USB VID:PID=1669:1026 SER=SIM"};
    auto listed = [&] {
        for (const platform::SerialPortInfo& info : platform::listSerialPorts())
            if (info.port == link)
                return info.hardwareId == entry.hardwareId;
        return false;
    };
    ASSERT_TRUE(sim.start(lwsim::lineDeviceProgram(), {"--link", link, "--answer", "v=OK\\r\\n"})) << sim.error();
    extra.add(entry);
    ASSERT_TRUE(listed());
    auto port = AbstractSerial::makePort(link);
    ASSERT_TRUE(port);
    EXPECT_EQ(port->sendCommand("v"), "OK\r\n");

    platform::LogCaptureSink::Scope log;
    sim.unplug();
    extra.remove(link);
    EXPECT_FALSE(listed());
    for (int polls = 0; !log->contains("Failed read data") && polls < 2500; ++polls) {
        port->read();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    ASSERT_TRUE(sim.plug()) << sim.error();
    extra.add(entry);
    EXPECT_TRUE(listed());
    port->open(link);
    EXPECT_EQ(port->getPortName(), link);
    EXPECT_EQ(port->sendCommand("v"), "OK\r\n");
}

TEST_F(AbstractSerialTest, AClosedPortGivesNeutralResults) {
    auto port = device({"--answer", "v=OK\\r\\n"});
    ASSERT_TRUE(port);
    platform::LogCaptureSink::Scope log;
    port->close();
    EXPECT_TRUE(log->contains("CLOSE PORT"));
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(port->getPortName(), "");
    EXPECT_EQ(port->available(), 0u);
    EXPECT_EQ(port->write("v\n"), 0u);
    EXPECT_EQ(port->read(), "");
    EXPECT_EQ(port->readLine(), "");
    EXPECT_EQ(port->writeAndReadAvailable("v"), "");
    port->clearInput();
    port->close();

    // open brings it back on the same device.
    port->open(sim.port());
    EXPECT_TRUE(port->isOpen());
    EXPECT_EQ(port->sendCommand("v"), "OK\r\n");
}

TEST_F(AbstractSerialTest, ExchangesFromTwoThreadsNeverInterleave) {
    auto port = device({"--answer", "a=A1\\r\\nA2\\r\\nOK\\r\\n", "--answer", "b=B1\\r\\nB2\\r\\nE4\\r\\n"});
    ASSERT_TRUE(port);
    std::vector<std::string> repliesA, repliesB;
    std::thread other([&] {
        for (int i = 0; i < 15; ++i)
            repliesB.push_back(port->sendCommand("b"));
    });
    for (int i = 0; i < 15; ++i)
        repliesA.push_back(port->sendCommand("a"));
    other.join();
    for (const std::string& r : repliesA)
        EXPECT_EQ(r, "A1\r\nA2\r\nOK\r\n");
    for (const std::string& r : repliesB)
        EXPECT_EQ(r, "B1\r\nB2\r\nE4\r\n");
}

TEST(AbstractSerialReplyEnd, JudgesWholeLines) {
    struct Case {
        const char* line;
        int error;
        bool end;
    } cases[] = {
        {"OK\r\n", 0, true},   {"E1\r\n", 1, true},    {"E12\r\n", 12, true}, {"E13\r\n", 0, false},
        {"E0\r\n", 0, false},  {"E01\r\n", 0, false},  {"ok\r\n", 0, false},  {"OK\n", 0, false},
        {"OK", 0, false},      {" OK\r\n", 0, false},  {"E3", 0, false},      {"E-1\r\n", 0, false},
        {"", 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AbstractSerial::parseErrorReply(c.line), c.error) << c.line;
        EXPECT_EQ(AbstractSerial::isReplyEnd(c.line), c.end) << c.line;
    }
}

class SerialTraceTest : public AbstractSerialTest {
protected:
    void SetUp() override
    {
        savedDataDir = appDataDir;
        appDataDir = home.home() / "data";
        std::filesystem::create_directories(appDataDir);
        Developer::serialSniffer = true;
    }
    void TearDown() override
    {
        Developer::serialSniffer = false;
        appDataDir = savedDataDir;
    }

    std::vector<std::filesystem::path> traces() const
    {
        std::vector<std::filesystem::path> files;
        if (std::filesystem::exists(appDataDir / "serialSniffer"))
            for (const auto& entry : std::filesystem::directory_iterator(appDataDir / "serialSniffer"))
                files.push_back(entry.path());
        return files;
    }

    static std::string stamp(std::time_t t)
    {
        std::tm local{};
        localtime_r(&t, &local);
        char text[64];
        std::strftime(text, sizeof text, "%Y-%m-%d %H.%M.%S.log", &local);
        return text;
    }

    lwtest::ScopedHome home;
    std::filesystem::path savedDataDir;
};

TEST_F(SerialTraceTest, TracesTrafficWithDirectionMarkers) {
    const std::time_t before = std::time(nullptr);
    auto port = device({"--answer", "v=HW:X\\r\\nOK\\r\\n"});
    ASSERT_TRUE(port);
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(port->sendCommand("v"), "HW:X\r\nOK\r\n");
    port->write("a");
    port->write("b\n");
    port.reset();

    const std::vector<std::filesystem::path> files = traces();
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.log)"))) << name;
    EXPECT_TRUE(name == stamp(before) || name == stamp(after)) << name;
    const std::string trace = lwtest::readFile(files[0]);
    EXPECT_THAT(trace, ::testing::StartsWith("create sniffer\n\nwrite>>>\n v\n\n<<<read\n "));
    EXPECT_THAT(trace, ::testing::HasSubstr("HW:X\r\nOK\r\n"));
    EXPECT_THAT(trace, ::testing::HasSubstr("\nwrite>>>\n ab\n"));
    EXPECT_THAT(trace, ::testing::EndsWith("close sniffer\n"));
}

TEST_F(SerialTraceTest, TwoPortsOpenedWithinOneSecondGiveOneTrace) {
    ASSERT_TRUE(sim.start(lwsim::lineDeviceProgram(), {})) << sim.error();
    // Two devices: a port is opened by one owner at a time.
    lwsim::SimProcess otherSim;
    ASSERT_TRUE(otherSim.start(lwsim::lineDeviceProgram(), {})) << otherSim.error();
    // Retried until both opens fall into the same second.
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::filesystem::remove_all(appDataDir / "serialSniffer");
        const std::time_t before = std::time(nullptr);
        auto first = AbstractSerial::makePort(sim.port());
        auto second = AbstractSerial::makePort(otherSim.port());
        const std::time_t after = std::time(nullptr);
        if (before != after)
            continue;
        ASSERT_TRUE(first && second);
        EXPECT_EQ(traces().size(), 1u);
        second->write("x\n");
        second.reset();
        first.reset();
        // The second port wrote to no trace; the first holds only its own opening and closing.
        EXPECT_EQ(lwtest::readFile(traces().at(0)), "create sniffer\nclose sniffer\n");
        return;
    }
    FAIL() << "no two opens fell into one second";
}
