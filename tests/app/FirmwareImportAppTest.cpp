// Firmware packages given on the command line of the real binary: the first start installs the
// shipped library, a good package replaces it and says so with its timestamp, a broken one
// after it leaves the library as the good one made it and says why.
#include "AppRunSupport.h"
#include "firmware/FirmwareTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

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
    const std::string document = R"({"timestamp": 1234, "remoteFirmware": 20240101})";
    fwtest::writeZip(good, {{"firmware.cfg", fwtest::py(document)}, {"ctrl-app-v2.hex", fwtest::py(":00000001FF\r\n")}});
    fwtest::writeZip(broken, {{"ctrl-app-v3.hex", fwtest::py("x")}});

    const fs::path errFile = home.home() / "stderr.txt";
    AppRun run(errFile, {good.string(), broken.string()});
    ASSERT_TRUE(run.started);
    const std::string failed = "Shown: Firmware package not imported:\\nthe package holds no firmware.cfg";
    EXPECT_TRUE(AppRun::waitFor([&] { return lwtest::readFile(errFile).find(failed) != std::string::npos; }))
        << lwtest::readFile(errFile);
    Geometry splash, final;
    ASSERT_FALSE(apptest::waitUntilRunning(run, &splash, &final, apptest::finalGeometry()).empty());
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait(), 0);

    const std::string log = lwtest::readFile(errFile);
    const std::string steps[] = {"Firmware lib not exists", "timestamp: 0\n",
                                 "Firmware package good.gfw loaded",
                                 "Shown: Firmware package has been updated.\\n\\nTimestamp: 1234",
                                 "Firmware package broken.gfw not imported: the package holds no firmware.cfg",
                                 failed};
    size_t from = 0;
    for (const std::string& step : steps) {
        const size_t at = log.find(step, from);
        ASSERT_NE(at, std::string::npos) << "missing in order: " << step << "\n" << log;
        from = at + step.size();
    }
    const fs::path library = home.home() / ".local/share/Lumaweave3/firmware";
    EXPECT_EQ(fwtest::snapshot(library), (std::map<std::string, std::string>{
                                             {"firmware.cfg", document}, {"ctrl-app-v2.hex", ":00000001FF\r\n"}}));
}

} // namespace
