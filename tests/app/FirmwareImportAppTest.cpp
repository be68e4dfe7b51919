// Firmware packages given on the command line of the real binary: the first start installs the
// shipped library, a good package replaces it and says so with its timestamp, a broken one
// after it leaves the library as the good one made it and says why.
#include "AppRunSupport.h"
#include "firmware/FirmwareTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace {

namespace fs = std::filesystem;
using apptest::AppRun;
using apptest::Geometry;

TEST(FirmwareImportApp, PackagesOnTheCommandLineReplaceTheLibraryOrSayWhyNot) {
    apptest::PrivateDisplay display;
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    lwtest::ScopedHome home;
    const fs::path good = home.home() / "good.gfw", broken = home.home() / "broken.gfw";
    // Kept in a variable because the installed firmware.cfg is compared with it byte for byte at
    // the end.
    const std::string document = R"({"timestamp": 1234, "remoteFirmware": 20240101})";
    fwtest::writeZip(good, {{"firmware.cfg", fwtest::py(document)}, {"ctrl-app-v2.hex", fwtest::py(":00000001FF\r\n")}});
    // Without a firmware.cfg, which is the reason the refusal has to give.
    fwtest::writeZip(broken, {{"ctrl-app-v3.hex", fwtest::py("x")}});

    const fs::path errFile = home.home() / "stderr.txt";
    // The order matters: the good package has to be installed before the broken one is tried, or
    // the final library would not show that a refusal leaves it alone.
    AppRun run(errFile, {good.string(), broken.string()});
    ASSERT_TRUE(run.started);
    // The doubled backslash stands for a backslash and an n in the log, where a message's line
    // breaks are written out and the message stays on one line.
    const std::string failed = "Shown: Firmware package not imported:\\nthe package holds no firmware.cfg";
    // The broken package comes last, so its message means both imports are over.
    EXPECT_TRUE(AppRun::waitFor([&] { return lwtest::readFile(errFile).find(failed) != std::string::npos; }))
        << lwtest::readFile(errFile);
    Geometry splash, final;
    ASSERT_FALSE(apptest::waitUntilRunning(run, &splash, &final, apptest::finalGeometry()).empty());
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait(), 0);

    // Read again after the process has ended, so nothing is still to be written.
    const std::string log = lwtest::readFile(errFile);
    const std::string steps[] = {"Firmware lib not exists", "timestamp: 0\n",
                                 "Firmware package good.gfw loaded",
                                 "Shown: Firmware package has been updated.\\n\\nTimestamp: 1234",
                                 "Firmware package broken.gfw not imported: the package holds no firmware.cfg",
                                 failed};
    // Each search starts where the last match ended, so a step logged too early is not found and
    // fails like a missing one.
    size_t from = 0;
    for (const std::string& step : steps) {
        const size_t at = log.find(step, from);
        ASSERT_NE(at, std::string::npos) << "missing in order: " << step << "\n" << log;
        from = at + step.size();
    }
    const fs::path library = home.home() / ".local/share/Lumaweave3/firmware";
    // The whole folder is compared, names and contents: a file left from the shipped library, or
    // ctrl-app-v3.hex from the broken package, would fail.
    EXPECT_EQ(fwtest::snapshot(library), (std::map<std::string, std::string>{
                                             {"firmware.cfg", document}, {"ctrl-app-v2.hex", ":00000001FF\r\n"}}));
}

// Packages that would take the window for seconds and a lot of memory are refused with a reason,
// and while a package is being imported the window goes on: the first one comes through a named
// pipe that the test writes only after the window has answered a key.
TEST(FirmwareImportApp, TheWindowGoesOnWhileHostilePackagesAreRefused) {
    apptest::PrivateDisplay display;
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    lwtest::ScopedHome home;
    const fs::path pipe = home.home() / "slow.gfw", zeros = home.home() / "zeros.gfw",
                   entries = home.home() / "entries.gfw";
    // A named pipe gives its reader no data and no end until a writer has come and gone, which
    // holds the first import open for as long as the test wants.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The content is a Python expression, evaluated while the archive is written: 1 + 2 * 3899999
    // + 2 = 7800001 bytes of JSON that compress to a small file, far over the 64 KB limit once
    // unpacked.
    fwtest::writeZip(zeros, {{"firmware.cfg", "b'[' + b'0,' * 3899999 + b'0]'"}});
    // 65000 empty entries and a valid firmware.cfg make 65001 against the limit of 64. As the
    // entries are empty and the cfg is present, only their number is left as a reason to refuse.
    const std::string script = "import sys, zipfile\n"
                               "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                               "for i in range(65000): z.writestr('e%d.hex' % i, b'')\n"
                               "z.writestr('firmware.cfg', b'{}')\n"
                               "z.close()\n";
    lwtest::writeFile(home.home() / "entries.py", script);
    ASSERT_EQ(lwtest::runCommand("python3 '" + (home.home() / "entries.py").string() + "' '" + entries.string() + "'"), 0);

    const fs::path errFile = home.home() / "stderr.txt";
    AppRun run(errFile, {pipe.string(), zeros.string(), entries.string()});
    ASSERT_TRUE(run.started);
    Geometry splash, final;
    const std::string window = apptest::waitUntilRunning(run, &splash, &final, apptest::finalGeometry());
    ASSERT_FALSE(window.empty()) << lwtest::readFile(errFile);
    const fs::path library = home.home() / ".local/share/Lumaweave3/firmware";
    // Taken while the first package is still held up, so this is the library from the first start;
    // the end of the test compares with it.
    const auto installed = fwtest::snapshot(library);
    ASSERT_TRUE(installed.count("firmware.cfg"));

    // Alt+A opens the Tools menu over the menu bar's strip while the pipe is still unwritten.
    auto strip = [&] {
        std::vector<unsigned char> rgb;
        apptest::screenArea(final.x, final.y + 28, 400, 92, rgb);
        return rgb;
    };
    // Has to be taken before the key is sent, as the picture that the open menu must differ from.
    const std::vector<unsigned char> closed = strip();
    lwtest::runCommand("xdotool windowfocus --sync " + window + " >/dev/null 2>&1");
    lwtest::runCommand("xdotool key --clearmodifiers alt+a >/dev/null 2>&1");
    EXPECT_TRUE(AppRun::waitFor([&] { return strip() != closed; })) << "the window did not answer the key";
    // Together with the menu's answer this shows that the key was handled during the import and
    // not after it.
    EXPECT_EQ(lwtest::readFile(errFile).find("Firmware package not imported"), std::string::npos)
        << "the pipe's package cannot have ended before it was written";

    int writer = -1;
    // Opening a pipe for writing without blocking fails while nobody reads it, so the call is
    // repeated until the application has opened its end. A blocking open would hang the test if
    // that did not happen.
    ASSERT_TRUE(AppRun::waitFor([&] { return (writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }))
        << "the package was never opened";
    // These 17 bytes fit the pipe in one write; closing it afterwards gives the reader its end of
    // file, and the import can finish with a refusal.
    const std::string bytes = "not a zip archive";
    EXPECT_EQ(::write(writer, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(writer);

    const std::string shown = "Shown: Firmware package not imported:\\n";
    const std::string steps[] = {shown + "the file is not a zip archive",
                                 "Firmware package zeros.gfw not imported: its firmware.cfg is larger than 64 KB",
                                 shown + "its firmware.cfg is larger than 64 KB",
                                 "Firmware package entries.gfw not imported: the package holds more than 64 entries",
                                 shown + "the package holds more than 64 entries"};
    // The last package's message is waited for, since the three are expected to end in the order
    // of the command line.
    EXPECT_TRUE(AppRun::waitFor([&] { return lwtest::readFile(errFile).find(steps[4]) != std::string::npos; }))
        << lwtest::readFile(errFile);
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait(), 0);
    const std::string log = lwtest::readFile(errFile);
    size_t from = 0;
    for (const std::string& step : steps) {
        const size_t at = log.find(step, from);
        ASSERT_NE(at, std::string::npos) << "missing in order: " << step << "\n" << log;
        from = at + step.size();
    }
    // None of the three refusals may have added, changed or removed a file.
    EXPECT_EQ(fwtest::snapshot(library), installed);
}

} // namespace
