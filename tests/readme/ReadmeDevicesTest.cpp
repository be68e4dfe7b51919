// The README's way of trying the device side without devices, run as written: its commands are
// read from README.md itself, so that the test fails once the text and the programs part ways.
// Beside it, the extra-ports listing every simulator keeps of itself.
#include "ExtraPorts.h"
#include "SimProcess.h"
#include "comm/DeviceList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string sectionTitle = "## Trying the device side without devices";

bool waitFor(const std::function<bool()>& check, std::chrono::seconds timeout = std::chrono::seconds(lwtest::hangSeconds))
{
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
        if (check())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return check();
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The indented command lines of one README section.
std::vector<std::string> sectionCommands(const std::string& readme, const std::string& title)
{
    std::vector<std::string> commands;
    std::istringstream in(readme);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0)
            inside = line == title;
        else if (inside && line.rfind("    ", 0) == 0)
            commands.push_back(line.substr(4));
    }
    return commands;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The port lines of an extra-ports file: path, description, hardware id.
std::vector<std::vector<std::string>> portLines(const fs::path& file)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(lwtest::readFile(file));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');)
            fields.push_back(field);
        lines.push_back(fields);
    }
    return lines;
}

// The file that the section's export line names, as the shell expands it.
fs::path portsFileOf(const std::vector<std::string>& commands, const fs::path& home)
{
    for (const std::string& command : commands) {
        if (command.rfind("export LUMAWEAVE_EXTRA_PORTS=", 0) != 0)
            continue;
        lwtest::writeFile(home / "export.sh", command + "\n");
        std::string value;
        lwtest::runCommand("bash -c '. \"$HOME/export.sh\"; printf %s \"$LUMAWEAVE_EXTRA_PORTS\"'", &value);
        return value;
    }
    return {};
}

// A shell running commands in a process group of its own, so that everything it started can be
// ended together.
class Shell {
public:
    Shell(const std::string& script, const fs::path& output)
    {
        // The simulators outlive the shell by a moment: as orphans they come to this process,
        // which reaps them, and not to the test launcher.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::vector<std::string> args{"bash", "-euc", script};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&mPid, "bash", &actions, &attributes, argv.data(), environ) != 0)
            mPid = -1;
        mGroup = mPid;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    // Whatever the group still holds (after a failed check) goes with the test.
    ~Shell()
    {
        if (mGroup > 0) {
            ::kill(-mGroup, SIGKILL);
            while (::waitpid(-mGroup, nullptr, 0) > 0) {
            }
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    bool started() const { return mPid > 0; }
    // SIGTERM to the shell and everything it started.
    void terminate() const { ::kill(-mGroup, SIGTERM); }
    // Whether every process of the group ended; each is reaped, the shell's orphans too.
    bool ended()
    {
        for (;;) {
            const pid_t pid = ::waitpid(-mGroup, nullptr, WNOHANG);
            if (pid == 0)
                return false;
            if (pid < 0)
                return errno == ECHILD;
        }
    }

private:
    pid_t mPid = -1;
    pid_t mGroup = -1;
};

TEST(ReadmeDevices, TheCommandsAsWrittenStartDevicesThatTheApplicationFinds)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under the test launcher's X server";
    const std::string readme = lwtest::readFile(fs::path(LW_SOURCE_DIR) / "README.md");
    const std::vector<std::string> commands = sectionCommands(readme, sectionTitle);
    ASSERT_GE(commands.size(), 3u) << "no commands under \"" << sectionTitle << "\"";

    // The first command builds the simulators with a script of the project; the test uses the
    // ones its own build made from the same target, and runs the rest as written.
    const std::string build = commands.front();
    ASSERT_EQ(build.rfind("bash scripts/", 0), 0u) << build;
    const std::string script = build.substr(5, build.find(' ', 5) - 5);
    EXPECT_TRUE(fs::exists(fs::path(LW_SOURCE_DIR) / script)) << build;
    EXPECT_NE(build.find(" simulators"), std::string::npos) << build;
    EXPECT_NE(readme.find("LUMAWEAVE_EXTRA_PORTS"), std::string::npos);

    lwtest::ScopedHome home;
    ::unsetenv("LUMAWEAVE_EXTRA_PORTS");
    // The application's exit status is not judged here; the sanitizer's leak report at its end
    // would only add noise to the log read below.
    struct LeakCheckOff {
        const bool had = std::getenv("ASAN_OPTIONS") != nullptr;
        const std::string saved = had ? std::getenv("ASAN_OPTIONS") : "";
        LeakCheckOff() { ::setenv("ASAN_OPTIONS", (saved + ":detect_leaks=0").c_str(), 1); }
        ~LeakCheckOff()
        {
            if (had)
                ::setenv("ASAN_OPTIONS", saved.c_str(), 1);
            else
                ::unsetenv("ASAN_OPTIONS");
        }
    } leakCheckOff;

    std::string body = "cd '" + std::string(LW_SOURCE_DIR) + "'\n";
    int simulators = 0;
    bool startsTheApplication = false;
    for (size_t i = 1; i < commands.size(); ++i) {
        std::string command = commands[i];
        for (size_t at = command.find("build/release/"); at != std::string::npos;
             at = command.find("build/release/", at + 1)) {
            const size_t end = command.find_first_of(" \t", at);
            const std::string path = command.substr(at, end == std::string::npos ? std::string::npos : end - at);
            const fs::path built = fs::path(LW_BINARY_DIR) / path.substr(std::string("build/release/").size());
            EXPECT_TRUE(fs::exists(built)) << path << " is not what the build makes";
            simulators += command.find("tests/sim/lw_sim_") != std::string::npos;
        }
        command = replaceAll(command, "build/release/", std::string(LW_BINARY_DIR) + "/");
        if (command == "bash scripts/run.sh") {
            command = LW_APP_BINARY;
            startsTheApplication = true;
        }
        body += command + "\n";
    }
    ASSERT_TRUE(startsTheApplication) << "the section ends without starting the application";
    ASSERT_EQ(simulators, 3) << body;

    const fs::path output = home.home() / "output.txt";
    Shell shell(body, output);
    ASSERT_TRUE(shell.started());
    auto log = [&] { return lwtest::readFile(output); };
    // Every device recognised and connected: the Kpoi and the ZO2 by their answer to "v", the
    // remote by its USB id alone.
    EXPECT_TRUE(waitFor([&] {
        const std::string text = log();
        return countOf(text, "\t\t - device is Connected\n") >= 3 && countOf(text, "\t\t - device is Kpoi\n") == 1 &&
               countOf(text, "\t\t - device is Zo2Device\n") == 1 && countOf(text, "\t\t - device is Zo Remote\n") == 1;
    })) << log();
    const fs::path ports = portsFileOf(commands, home.home());
    ASSERT_FALSE(ports.empty()) << "no line sets LUMAWEAVE_EXTRA_PORTS";
    const auto lines = portLines(ports);
    ASSERT_EQ(lines.size(), 3u) << lwtest::readFile(ports);
    for (const auto& fields : lines) {
        ASSERT_EQ(fields.size(), 3u);
        EXPECT_NE(log().find("\t device: " + fields[0] + " " + fields[2] + "\n"), std::string::npos) << log();
    }

    // The shell and all it started ended: every simulator took its line away.
    shell.terminate();
    EXPECT_TRUE(waitFor([&] { return shell.ended(); })) << log();
    EXPECT_TRUE(waitFor([&] { return portLines(ports).empty(); })) << lwtest::readFile(ports);
}

struct Listing {
    const char* program;
    std::vector<std::string> args;
    const char* description;
    const char* hardwareId;
    bool (*accepted)(const std::string&);
};

// Each simulator lists itself with its device's id, which the discovery takes for that kind of
// device; the line goes while the device is unplugged and comes back with it.
TEST(ReadmeDevices, EverySimulatorListsItsPortWithTheIdOfItsDevice)
{
    const std::string sims = std::string(LW_BINARY_DIR) + "/tests/sim/";
    const Listing cases[] = {
        {"lw_sim_kpoi", {}, "Kpoi", "USB VID:PID=1669:1026", &gm::DeviceList::isKpoiOrZo2Port},
        {"lw_sim_zo2", {}, "ZO2", "USB VID:PID=1669:1026", &gm::DeviceList::isKpoiOrZo2Port},
        {"lw_sim_remote", {}, "Remote", "USB VID:PID=04D8:00DF", &gm::DeviceList::isClassicRemotePort},
        {"lw_sim_remote", {"--kind", "new"}, "Remote", "USB VID:PID=04D8:00DF", &gm::DeviceList::isClassicRemotePort},
        {"lw_sim_remote", {"--kind", "pro"}, "Remote Pro", "USB VID:PID=04B4:0102", &gm::DeviceList::isRemoteProPort},
        {"lw_sim_zo2", {"--hwid", "USB VID:PID=1669:FFFF SER=7"}, "ZO2", "USB VID:PID=1669:FFFF SER=7",
         &gm::DeviceList::isKpoiOrZo2Port},
    };
    lwtest::TempDir dir;
    const fs::path file = dir / "ports";
    // A line of another program's that every simulator keeps.
    lwtest::writeFile(file, "# by hand\n/dev/ttyUSB7\tother\tUSB VID:PID=04D8:00DF\n");
    for (const Listing& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + (c.args.empty() ? "" : c.args.back()));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--no-pacing", "--extra-ports", file.string()});
        lwsim::SimProcess sim;
        ASSERT_TRUE(sim.start(sims + c.program, args)) << sim.error();
        const std::string own = lwsim::extraPortLine(sim.port(), c.description, c.hardwareId);
        EXPECT_TRUE(c.accepted(c.hardwareId));
        // Listed before the port was announced.
        EXPECT_EQ(lwtest::readFile(file), "# by hand\n/dev/ttyUSB7\tother\tUSB VID:PID=04D8:00DF\n" + own);

        sim.unplug();
        EXPECT_TRUE(waitFor([&] { return lwtest::readFile(file).find(own) == std::string::npos; }));
        ASSERT_TRUE(sim.plug()) << sim.error();
        const std::string again = lwsim::extraPortLine(sim.port(), c.description, c.hardwareId);
        EXPECT_EQ(lwtest::readFile(file), "# by hand\n/dev/ttyUSB7\tother\tUSB VID:PID=04D8:00DF\n" + again);

        sim.stop();
        EXPECT_EQ(lwtest::readFile(file), "# by hand\n/dev/ttyUSB7\tother\tUSB VID:PID=04D8:00DF\n");
    }
}

// After "R55" the Kpoi's port goes and its bootloader's comes, under the link with ".boot".
TEST(ReadmeDevices, AKpoiRestartingIntoItsBootloaderListsTheBootloadersPort)
{
    lwtest::TempDir dir;
    const fs::path file = dir / "ports", link = dir / "kpoi";
    lwsim::SimProcess kpoi;
    ASSERT_TRUE(kpoi.start(std::string(LW_BINARY_DIR) + "/tests/sim/lw_sim_kpoi",
                           {"--no-pacing", "--link", link.string(), "--extra-ports", file.string()}))
        << kpoi.error();
    EXPECT_EQ(lwtest::readFile(file), lwsim::extraPortLine(link.string(), "Kpoi", "USB VID:PID=1669:1026"));
    {
        std::ofstream port(link, std::ios::binary);
        port << "R55\n";
    }
    const std::string boot = lwsim::extraPortLine(link.string() + ".boot", "Kpoi bootloader", "USB VID:PID=1669:1026");
    EXPECT_TRUE(waitFor([&] { return lwtest::readFile(file) == boot; })) << lwtest::readFile(file);
    // The bootloader ends with the device program, and its line with it.
    kpoi.stop();
    EXPECT_TRUE(waitFor([&] { return lwtest::readFile(file).empty(); })) << lwtest::readFile(file);
}

// The simulators' help names the listing options in whole lines, with the default id.
TEST(ReadmeDevices, EverySimulatorsHelpNamesTheListingOptions)
{
    const std::string sims = std::string(LW_BINARY_DIR) + "/tests/sim/";
    const std::pair<const char*, const char*> cases[] = {
        {"lw_sim_kpoi", "(default USB VID:PID=1669:1026)\n"},
        {"lw_sim_zo2", "(default USB VID:PID=1669:1026)\n"},
        {"lw_sim_remote", "(default USB VID:PID=04D8:00DF; with --kind pro\n"
                          "                      USB VID:PID=04B4:0102)\n"},
        {"lw_sim_line", "(default none)\n"},
    };
    for (const auto& [program, id] : cases) {
        SCOPED_TRACE(program);
        std::string help;
        ASSERT_EQ(lwtest::runCommand(sims + program + " --help", &help), 0) << help;
        EXPECT_NE(help.find("\n  --extra-ports FILE  list the port in FILE while it is plugged in, for the\n"),
                  std::string::npos)
            << help;
        EXPECT_NE(help.find("\n  --hwid TEXT         the hardware id on that line "), std::string::npos) << help;
        EXPECT_NE(help.find(id), std::string::npos) << help;
    }
}

} // namespace
