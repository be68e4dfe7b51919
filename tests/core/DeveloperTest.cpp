/*
 * Checks how a JSON settings document turns static developer switches on. Cases write the document
 * into a temporary folder, load it and compare the names of the switches now on, mostly together
 * with the captured log. The switches and the data folder path are shared by the whole process, so
 * the fixture resets the switches before and after each test and clears the path afterwards.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/Developer.h"
#include "core/Globals.h"
#include "platform/LogCaptureSink.h"
#include "support/TestSupport.h"

using namespace gm;

namespace {

// Every switch by its key in the file.
const std::map<std::string, bool*>& switches() {
    // Pairs each key with the address of its flag, so a lookup reads the current value. The map's
    // key order also fixes the order of the names that switchesOn joins.
    static const std::map<std::string, bool*> all = {
        {"debugExport", &Developer::debugExport},
        {"advancedZoConfig", &Developer::advancedZoConfig},
        {"configShowParams", &Developer::configShowParams},
        {"firmwareFromFile", &Developer::firmwareFromFile},
        {"debugDisplayFps", &Developer::debugDisplayFps},
        {"debugKpoiOutput", &Developer::debugKpoiOutput},
        {"serialSniffer", &Developer::serialSniffer},
        {"enableZoLightUpdate", &Developer::enableZoLightUpdate},
    };
    return all;
}

std::string switchesOn() {
    std::string on;
    for (const auto& [key, value] : switches())
        if (*value) on += (on.empty() ? "" : ",") + key;
    return on;
}

class DeveloperTest : public ::testing::Test {
protected:
    void SetUp() override { Developer::reset(); }
    void TearDown() override {
        Developer::reset();
        appDataDir.clear();
    }
    lwtest::TempDir dir;
};

} // namespace

TEST_F(DeveloperTest, EachSwitchComesFromItsOwnKey) {
    for (const auto& [key, value] : switches()) {
        Developer::reset();
        // Only one key is set, so a key wired to another switch's flag would change the resulting
        // name.
        lwtest::writeFile(dir / "developer.cfg", "{\"" + key + "\": true}");
        Developer::loadDeveloperConfig(dir / "developer.cfg");
        EXPECT_EQ(switchesOn(), key);
    }
}

TEST_F(DeveloperTest, FileContentsDecideWhichSwitchesAreOn) {
    // Keys match regardless of case, and 1 and "true" count as true, while "yes" doesn't convert
    // and is logged. "[true]" parses but holds no known key, so nothing is on.
    const struct {
        const char* document; // nullptr: no file
        const char* on;       // switches on afterwards, in key order
        const char* logged;   // a fragment of the log, "" for no line at all
    } cases[] = {
        {nullptr, "", ""},
        {"{}", "", "DEVELOPER.CFG EXISTS"},
        {R"({"DebugDisplayFps": true})", "debugDisplayFps", "DEVELOPER.CFG EXISTS"},
        {R"({"debugDisplayFps": 1})", "debugDisplayFps", "DEVELOPER.CFG EXISTS"},
        {R"({"SERIALSNIFFER": "true", "debugExport": false})", "serialSniffer", "DEVELOPER.CFG EXISTS"},
        {R"({"debugExport": true, "advancedZoConfig": true, "configShowParams": true, "firmwareFromFile": true,
            "debugDisplayFps": true, "debugKpoiOutput": true, "serialSniffer": true, "enableZoLightUpdate": true})",
         "advancedZoConfig,configShowParams,debugDisplayFps,debugExport,debugKpoiOutput,enableZoLightUpdate,"
         "firmwareFromFile,serialSniffer",
         "DEVELOPER.CFG EXISTS"},
        // A value that is no boolean leaves that switch off and the others are still read.
        {R"({"debugExport": [1, 2], "serialSniffer": true})", "serialSniffer",
         "Failed to read atribute in "},
        {R"({"debugExport": "yes"})", "", "exception type: platform::JsonTree::ExcNonConvertible"},
        // A broken file leaves everything off.
        {"{ \"debugExport\": tru", "",
         "Failed to load developer settings., exception type: platform::JsonTree::ExcParseError, what: "},
        {"", "", "Failed to load developer settings., exception type: "},
        {"[true]", "", "DEVELOPER.CFG EXISTS"},
    };
    for (const auto& c : cases) {
        const std::string label = c.document ? c.document : "(no file)";
        Developer::reset();
        std::error_code ec;
        // Removes what the previous case wrote, so that a case without a document finds none
        // wherever it stands in the table.
        std::filesystem::remove(dir / "developer.cfg", ec);
        if (c.document)
            lwtest::writeFile(dir / "developer.cfg", c.document);
        // Opened after the document is written and just before loading, so the entries come from
        // the load alone; the first case depends on this, as it expects no entry.
        platform::LogCaptureSink::Scope log;
        Developer::loadDeveloperConfig(dir / "developer.cfg");
        EXPECT_EQ(switchesOn(), c.on) << label;
        if (*c.logged)
            EXPECT_TRUE(log->contains(c.logged)) << label << "\n" << log->text();
        else
            EXPECT_TRUE(log->entries().empty()) << label << "\n" << log->text();
    }
}

TEST_F(DeveloperTest, ReadsFromTheApplicationDataFolder) {
    // Without an argument the loader looks for developer.cfg in appDataDir.
    appDataDir = dir.path();
    lwtest::writeFile(dir / "developer.cfg", R"({"debugKpoiOutput": true})");
    platform::LogCaptureSink::Scope log;
    Developer::loadDeveloperConfig();
    EXPECT_EQ(switchesOn(), "debugKpoiOutput");
    EXPECT_TRUE(log->contains("DEVELOPER.CFG EXISTS"));
}

TEST_F(DeveloperTest, AFolderInPlaceOfTheFileIsLoggedAndLeavesTheSwitchesOff) {
    // A folder of that name exists but can't be read as a document; the loader must log this and
    // not throw.
    std::filesystem::create_directory(dir / "developer.cfg");
    platform::LogCaptureSink::Scope log;
    Developer::loadDeveloperConfig(dir / "developer.cfg");
    EXPECT_EQ(switchesOn(), "");
    EXPECT_TRUE(log->contains("Failed to load developer settings., exception type: ")) << log->text();
}
