#include <gtest/gtest.h>

#include "core/Developer.h"
#include "core/Globals.h"
#include "platform/LogCaptureSink.h"
#include "support/TestSupport.h"

using namespace gm;

namespace {

class DeveloperTest : public ::testing::Test {
protected:
    void SetUp() override { Developer::debugKpoiOutput = false; }
    void TearDown() override {
        Developer::debugKpoiOutput = false;
        appDataDir.clear();
    }
    lwtest::TempDir dir;
};

} // namespace

TEST_F(DeveloperTest, SwitchComesFromTheFileIgnoringLetterCase) {
    const struct {
        const char* document;
        bool expected;
    } cases[] = {
        {R"({"debugKpoiOutput": true})", true},
        {R"({"DEBUGKPOIOUTPUT": true, "serialSniffer": true})", true},
        {R"({"debugKpoiOutput": false})", false},
        {R"({"debugExport": true})", false},       // key missing
        {R"({"debugKpoiOutput": [1, 2]})", false}, // not a boolean
    };
    for (const auto& c : cases) {
        Developer::debugKpoiOutput = false;
        lwtest::writeFile(dir / "developer.cfg", c.document);
        Developer::loadDeveloperConfig(dir / "developer.cfg");
        EXPECT_EQ(Developer::debugKpoiOutput, c.expected) << c.document;
    }
}

TEST_F(DeveloperTest, ReadsFromTheApplicationDataFolder) {
    appDataDir = dir.path();
    lwtest::writeFile(dir / "developer.cfg", R"({"debugKpoiOutput": true})");
    platform::LogCaptureSink::Scope log;
    Developer::loadDeveloperConfig();
    EXPECT_TRUE(Developer::debugKpoiOutput);
    EXPECT_TRUE(log->contains("DEVELOPER.CFG EXISTS"));
}

TEST_F(DeveloperTest, MissingFileLeavesTheSwitchOffSilently) {
    platform::LogCaptureSink::Scope log;
    Developer::loadDeveloperConfig(dir / "developer.cfg");
    EXPECT_FALSE(Developer::debugKpoiOutput);
    EXPECT_TRUE(log->entries().empty());
}

TEST_F(DeveloperTest, BrokenFileIsLoggedInTheFailureForm) {
    lwtest::writeFile(dir / "developer.cfg", "{ debugKpoiOutput: tru");
    platform::LogCaptureSink::Scope log;
    Developer::loadDeveloperConfig(dir / "developer.cfg");
    EXPECT_FALSE(Developer::debugKpoiOutput);
    EXPECT_TRUE(log->contains("Failed to load developer settings., exception type: platform::JsonTree::ExcParseError, what: "))
        << log->text();
}
