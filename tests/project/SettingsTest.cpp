/*
 * Checks how gm::Settings reads setting.json at start, writes it back, and what it does when the
 * file is damaged, incomplete or cannot be written. Most tests follow one path: write a file, call
 * start(), then look at the globals, the model objects, the event queue, the log and the rewritten
 * file. start() both reads and writes, and what it writes has the crash flag set; save(false) is
 * the quit step that clears it. resetToDefaults() puts memory back to a fresh start but leaves the
 * files, so calling it followed by start() plays the next run of the application.
 */
#include "project/Settings.h"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/StatusMessages.h"
#include "core/Globals.h"
#include "model/ColorHistory.h"
#include "model/DeviceConfig.h"
#include "model/FavoriteColors.h"
#include "model/LiveControlVariables.h"
#include "model/OscControl.h"
#include "model/PreviewSettings.h"
#include "platform/Files.h"
#include "platform/JsonTree.h"
#include "platform/LogCaptureSink.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using platform::JsonTree;

namespace {

// Stands in for the UDP receiver, which lives above the project files.
class RecordingOsc : public gm::OscControl {
public:
    // Notes the port in force at the moment of switching on, so a test can tell that the port was
    // set before the receiver was started.
    void setOscOn() override {
        switchedOnAt.push_back(localPort);
        gm::oscEnabled = true;
    }
    std::vector<int> switchedOnAt;
};

// Writes nothing larger than a few bytes until destroyed, as a full disk would.
class FileSizeLimit {
public:
    // The signal is ignored before the limit is lowered: a write beyond the limit raises SIGXFSZ,
    // whose default action ends the process. Ignored, the write just fails with an error. Both
    // settings apply to the whole process, so keep the scope small and read results after it.
    FileSizeLimit() {
        getrlimit(RLIMIT_FSIZE, &mOld);
        mOldHandler = signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = mOld;
        // Only the soft limit is lowered. The hard limit stays, because an ordinary process could
        // not raise it again in the destructor.
        small.rlim_cur = 16;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        // The reverse order of the constructor: the limit goes up while the signal is still
        // ignored.
        setrlimit(RLIMIT_FSIZE, &mOld);
        signal(SIGXFSZ, mOldHandler);
    }

private:
    struct rlimit mOld {};
    void (*mOldHandler)(int) = nullptr;
};

// Counts without consuming, so the same queue can be checked for several codes.
int queued(int code) {
    const auto& codes = gm::eventQueue.getCodes();
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
}

// Counts files and folders directly inside dir. Tests use it to show that no half-written or
// temporary file is left beside the settings.
std::size_t fileCount(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Gives each test its own home folder and a memory state as at a fresh start. Settings reach into
// many globals and singletons, so they are put back both before and after a test.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dataDir = platform::appDataDir();
        fs::create_directories(dataDir);
        resetToDefaults();
    }
    void TearDown() override {
        {
            // The inner block releases the lock before the rest of the clean-up runs.
            std::lock_guard<std::mutex> lock(gm::statusMessagesMutex);
            gm::statusMessages.clear();
        }
        resetToDefaults();
        // Comes after resetToDefaults, which sets this folder again.
        gm::appDataDir.clear();
        // Setup puts the user's custom device in place; later tests start from the plain row.
        gm::DeviceConfig::getZo2CustomConfig() = gm::DeviceConfig::getReferenceConfig(3);
    }

    // The state of a fresh start before the settings are read.
    void resetToDefaults() {
        // Can be called several times in a test to play a restart. The files in dataDir and the
        // status messages are not touched; tests that count messages clear them themselves.
        gm::appDataDir = dataDir;
        gm::libraryDir = dataDir / "defaultLib";
        gm::openProjectDir = home.home();
        gm::saveProjectDir = home.home();
        gm::importProjectDir = home.home();
        gm::importImgDir = home.home();
        gm::musicDir = home.home();
        gm::exportQsfDir = home.home();
        gm::configPath.clear();
        gm::trackViewMode = 0;
        gm::currentLibraryTab = 0;
        gm::realtimePreview = 2;
        gm::connectedDevicesOnly = false;
        gm::checkDevVersion = false;
        gm::checkVersionTimestamp = 0;
        gm::oscEnabled = false;
        gm::deviceConfigAccessCode = gm::defaultDeviceConfigAccessCode;
        // A saved project and an autosave time of -1 mean there is nothing to restore.
        gm::projectSaved = true;
        gm::lastSaveStamp = 0.0;
        gm::lastAutosaveTime = -1.0;
        *gm::ColorHistory::getInstance() = gm::ColorHistory();
        *gm::FavoriteColors::getInstance() = gm::FavoriteColors();
        // A new queue, so that event counts start from zero in each round of a loop.
        gm::eventQueue = gm::EventQueue();
        // New objects rather than reset ones: a Settings made before this call still holds the old
        // ones.
        preview = std::make_shared<gm::PreviewSettings>();
        osc = std::make_shared<RecordingOsc>();
        live = std::make_shared<gm::LiveControlVariables>();
    }

    // Plays the application's start: setup reads the file if there is one, applies it and writes a
    // complete file back.
    std::shared_ptr<gm::Settings> start() {
        auto settings = std::make_shared<gm::Settings>();
        settings->setup(preview, nullptr, osc, live);
        return settings;
    }

    fs::path file() const { return dataDir / "setting.json"; }
    std::string text() const { return lwtest::readFile(file()); }
    // Throws when the file is not valid JSON, which fails the test calling it.
    JsonTree doc() const { return JsonTree::parse(text()); }
    void writeSettings(const std::string& json) const { lwtest::writeFile(file(), json); }

    lwtest::ScopedHome home;
    fs::path dataDir;
    std::shared_ptr<gm::PreviewSettings> preview;
    std::shared_ptr<RecordingOsc> osc;
    std::shared_ptr<gm::LiveControlVariables> live;
};

// No file exists yet. The start must count neither as a failure nor as a crash, and still leave a
// file with the crash flag on, so that a run that dies later is noticed.
TEST_F(SettingsTest, FirstStartWritesEveryDefaultWithTheCrashFlagSet) {
    platform::LogCaptureSink::Scope capture;
    auto settings = start();

    EXPECT_TRUE(capture->contains("Settings setup"));
    EXPECT_FALSE(capture->contains("Failed"));
    // A missing file posts nothing: no restore offer and no track view refresh.
    EXPECT_TRUE(gm::eventQueue.getCodes().empty());
    EXPECT_EQ(settings->settingsFile, file());
    EXPECT_TRUE(osc->switchedOnAt.empty());

    JsonTree d = doc();
    EXPECT_TRUE(d.getValueForKey<bool>("appCrashed"));
    EXPECT_FALSE(d.getValueForKey<bool>("restoreAutosave"));
    EXPECT_EQ(d.getValueForKey<std::string>("libraryDir"), (dataDir / "defaultLib").string());
    for (const char* key : {"openProjectDir", "saveProjectDir", "importProjectDir", "musicDir", "importImgDir",
                            "exportQsfDir"})
        EXPECT_EQ(d.getValueForKey<std::string>(key), home.home().string()) << key;
    EXPECT_EQ(d.getValueForKey<std::string>("configPath"), "");
    EXPECT_EQ(d.getChild("recentProjectDir").size(), 0u);
    EXPECT_EQ(d.getChild("recentLibraryDir").size(), 0u);
    EXPECT_EQ(d.getValueForKey<int>("trackView"), 0);
    EXPECT_EQ(d.getValueForKey<int>("libraryId"), 0);
    EXPECT_EQ(d.getValueForKey<int>("realtimeDiplay"), 2);
    EXPECT_FALSE(d.getValueForKey<bool>("connectedDevicesOnly"));
    // These two are left out of the file while they hold their defaults.
    EXPECT_FALSE(d.hasChild("checkDevVersion"));
    EXPECT_FALSE(d.hasChild("checkVersionTimestamp"));
    // The default port, also used in place of values that are refused.
    EXPECT_EQ(d.getValueForKey<int>("oscLocalPort"), 65535);
    EXPECT_FALSE(d.getValueForKey<bool>("oscStatus"));
    EXPECT_EQ(d.getValueForKey<int>("previewMode"), 0);
    const std::pair<const char*, float> speeds[] = {{"previewPoiRpm", 140}, {"previewHoopRpm", 90},
                                                    {"previewClubRpm", 85}, {"previewBuugengRpm", 40},
                                                    {"previewWandRpm", 60}, {"previewWheelRpm", 60},
                                                    {"previewStaffRpm", 120}};
    for (const auto& [key, rpm] : speeds)
        EXPECT_EQ(d.getValueForKey<float>(key), rpm) << key;
    EXPECT_FALSE(d.getValueForKey<bool>("previewFlipBuugeng"));
    EXPECT_FALSE(d.getValueForKey<bool>("previewFlipClub"));
    EXPECT_TRUE(d.getValueForKey<bool>("previewPlay"));
    EXPECT_EQ(d.getChild("colorHistory").size(), 12u);
    EXPECT_EQ(d.getChild("favoriteColors").size(), 2u);
    EXPECT_EQ(d.getChild("liveControl").getValueForKey<int>("brightness"), 5);
}

TEST_F(SettingsTest, FileIsWrittenInTheProjectTextForm) {
    start();
    // The exact text matters here, not just its meaning; a change in the JSON writer shows up in
    // this test.
    std::string t = text();
    // Three-space indentation, CR LF line ends, members in ascending key order.
    EXPECT_EQ(t, doc().serialize());
    // rfind with start 0 can match only at the very beginning, so this asks whether the text
    // starts with these characters.
    EXPECT_EQ(t.rfind("{\r\n   \"appCrashed\" : true,\r\n", 0), 0u);
    // A whole float is written with a decimal point, while an int such as trackView is not.
    EXPECT_NE(t.find("\r\n   \"previewPoiRpm\" : 140.0,\r\n"), std::string::npos);
    EXPECT_NE(t.find("\r\n   \"trackView\" : 0\r\n}\r\n"), std::string::npos);
    // The text starts with a brace, so a line feed cannot be at index 0 and i - 1 stays in range.
    for (std::size_t i = t.find('\n'); i != std::string::npos; i = t.find('\n', i + 1))
        ASSERT_EQ(t[i - 1], '\r') << "bare line feed at " << i;
}

// Gives each setting a value other than its default, quits, wipes the memory and starts again. A
// setting that is written but not read, or the reverse, would come back as its default.
TEST_F(SettingsTest, SettingsWrittenReadBackEqual) {
    const fs::path open = home.home() / "shows", save = home.home() / "out", import = home.home() / "in",
                   lib = home.home() / "lib", music = home.home() / "music", img = home.home() / "pics",
                   qsf = home.home() / "qsf", config = home.home() / "device.fcfg";
    // The folders must exist, since a path that is gone is ignored on reading.
    for (const fs::path& dir : {open, save, import, lib, music, img, qsf})
        fs::create_directories(dir);
    lwtest::writeFile(config, "{}");
    std::vector<fs::path> projects, libraries;
    for (int i = 0; i < 3; ++i) {
        projects.push_back(open / ("show " + std::to_string(i) + ".gmp"));
        lwtest::writeFile(projects.back(), "x");
        libraries.push_back(home.home() / ("library" + std::to_string(i)));
        fs::create_directories(libraries.back());
    }

    {
        // The values are changed after the start, because setup would replace them with what it
        // reads.
        auto first = start();
        gm::openProjectDir = open;
        gm::saveProjectDir = save;
        gm::importProjectDir = import;
        gm::libraryDir = lib;
        gm::musicDir = music;
        gm::importImgDir = img;
        gm::exportQsfDir = qsf;
        gm::configPath = config;
        for (const fs::path& p : projects)
            first->addRecentProject(p);
        for (const fs::path& p : libraries)
            first->addRecentLibrary(p);
        gm::trackViewMode = 3;
        gm::currentLibraryTab = 1;
        gm::realtimePreview = 1;
        gm::connectedDevicesOnly = true;
        gm::checkDevVersion = true;
        gm::checkVersionTimestamp = 19876;
        osc->localPort = 9000;
        gm::oscEnabled = true;
        *preview = gm::PreviewSettings{2, 100.5f, 91, 41, 86, 61, 62, 121, true, true, false};
        gm::ColorHistory::getInstance()->addColor(gm::Color(0.25f, 0.5f, 0.75f));
        gm::FavoriteColors::getInstance()->addColor(gm::Color(0.125f, 0.25f, 1));
        live->brightness = 2;
        live->setABmode(1);
        live->segmentB->color = gm::Color(0.5f, 0.25f, 0);
        // The quit step, which writes the crash flag as false; that is why the next start offers
        // no restore.
        first->save(false);
    }
    const std::string written = text();
    // Copied now, because resetToDefaults replaces the contents of both singletons.
    const auto history = gm::ColorHistory::getInstance()->colors;
    const auto favourites = gm::FavoriteColors::getInstance()->colors;

    // Clears the memory but not the file, so whatever is found below came from the file.
    resetToDefaults();
    auto second = start();

    EXPECT_EQ(gm::openProjectDir, open);
    EXPECT_EQ(gm::saveProjectDir, save);
    EXPECT_EQ(gm::importProjectDir, import);
    EXPECT_EQ(gm::libraryDir, lib);
    EXPECT_EQ(gm::musicDir, music);
    EXPECT_EQ(gm::importImgDir, img);
    EXPECT_EQ(gm::exportQsfDir, qsf);
    EXPECT_EQ(gm::configPath, config);
    EXPECT_EQ(second->recentProjects, projects);
    EXPECT_EQ(second->recentLibraries, libraries);
    EXPECT_EQ(gm::trackViewMode, 3);
    // The mode goes from the default 0 to the stored 3, a change, so one refresh is posted.
    EXPECT_EQ(queued(gm::EventCode::refreshTrackView), 1);
    EXPECT_EQ(queued(gm::EventCode::restoreAutosave), 0);
    EXPECT_EQ(gm::currentLibraryTab, 1);
    EXPECT_EQ(gm::realtimePreview, 1);
    EXPECT_TRUE(gm::connectedDevicesOnly);
    EXPECT_TRUE(gm::checkDevVersion);
    EXPECT_EQ(gm::checkVersionTimestamp, 19876);
    EXPECT_EQ(osc->localPort, 9000);
    // One entry of 9000 shows that the receiver was started once and with the port already read.
    EXPECT_EQ(osc->switchedOnAt, std::vector<int>{9000});
    EXPECT_EQ(preview->previewMode, 2);
    EXPECT_EQ(preview->previewPoiRpm, 100.5f);
    EXPECT_EQ(preview->previewStaffRpm, 121.0f);
    EXPECT_TRUE(preview->previewFlipBuugeng);
    EXPECT_FALSE(preview->previewPlay);
    EXPECT_EQ(gm::ColorHistory::getInstance()->colors, history);
    EXPECT_EQ(gm::FavoriteColors::getInstance()->colors, favourites);
    EXPECT_EQ(live->brightness, 2);
    EXPECT_EQ(live->ABmode, 1);
    EXPECT_EQ(live->segmentB->color, gm::Color(0.5f, 0.25f, 0));

    // Everything read comes out the same again: only the crash flag of the running start differs.
    second->save(false);
    EXPECT_EQ(text(), written);
}

// A file with a single key, as a file lacking later keys would be: the key is taken, the others
// keep their defaults, and nothing is logged as a failure.
TEST_F(SettingsTest, MissingKeysKeepTheirDefaults) {
    writeSettings(R"({"previewHoopRpm": 100})");
    platform::LogCaptureSink::Scope capture;
    auto settings = start();

    EXPECT_FALSE(capture->contains("Failed"));
    EXPECT_EQ(preview->previewHoopRpm, 100.0f);
    gm::PreviewSettings defaults;
    defaults.previewHoopRpm = 100.0f;
    EXPECT_EQ(preview->previewPoiRpm, defaults.previewPoiRpm);
    EXPECT_EQ(preview->previewPlay, defaults.previewPlay);
    EXPECT_EQ(gm::libraryDir, dataDir / "defaultLib");
    EXPECT_EQ(gm::openProjectDir, home.home());
    EXPECT_EQ(gm::realtimePreview, 2);
    EXPECT_EQ(osc->localPort, 65535);
    EXPECT_TRUE(osc->switchedOnAt.empty());
    EXPECT_EQ(live->brightness, 5);
    EXPECT_EQ(gm::ColorHistory::getInstance()->colors, gm::ColorHistory().colors);
    // An absent crash flag counts as false and an absent track view as no change, so no event is
    // posted.
    EXPECT_TRUE(gm::eventQueue.getCodes().empty());
    EXPECT_TRUE(settings->recentProjects.empty());
    // The rewritten file is complete.
    EXPECT_TRUE(doc().hasChild("previewPoiRpm"));
}

// The code is written only when it differs from the built-in one, and neither code may appear in
// the log, not even when the file holding it fails to parse.
TEST_F(SettingsTest, AccessCodeIsKeptOnlyWhenChangedAndNeverLogged) {
    // The default is not written.
    start();
    EXPECT_EQ(gm::deviceConfigAccessCode, gm::defaultDeviceConfigAccessCode);
    EXPECT_EQ(std::string(gm::defaultDeviceConfigAccessCode).size(), 9u);
    EXPECT_FALSE(doc().hasChild("deviceConfigAccessCode"));

    struct Case {
        const char* what;
        std::string file;
        // The code expected in memory after the start.
        std::string code;
    };
    const Case cases[] = {
        {"own code", R"({"deviceConfigAccessCode": "zyxwvutsr"})", "zyxwvutsr"},
        {"empty", R"({"deviceConfigAccessCode": ""})", gm::defaultDeviceConfigAccessCode},
        {"wrong kind", R"({"deviceConfigAccessCode": ["zyxwvutsr"]})", gm::defaultDeviceConfigAccessCode},
        {"unreadable file", R"({"deviceConfigAccessCode": "zyxwvutsr", )", gm::defaultDeviceConfigAccessCode},
    };
    // Each round is a fresh start with its own file and its own log capture.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetToDefaults();
        writeSettings(c.file);
        platform::LogCaptureSink::Scope capture;
        start();
        EXPECT_EQ(gm::deviceConfigAccessCode, c.code);
        // Most telling for the file that cannot be parsed, where an error message could easily
        // quote the text around the fault.
        EXPECT_FALSE(capture->contains("zyxwvutsr"));
        EXPECT_FALSE(capture->contains(gm::defaultDeviceConfigAccessCode));
        // Written back only when it is not the default.
        EXPECT_EQ(doc().hasChild("deviceConfigAccessCode"), c.code != gm::defaultDeviceConfigAccessCode);
    }
}

// A key that is present but of the wrong kind is not the same as a missing key: it reads as zero
// or false rather than keeping the current value. The OSC port is an exception.
TEST_F(SettingsTest, ValuesOfTheWrongKindReadAsZeroOrFalse) {
    // Both start away from zero and false, so the checks below prove that the bad values were read
    // and not skipped.
    gm::currentLibraryTab = 1;
    gm::connectedDevicesOnly = true;
    writeSettings(R"({"libraryId": "abc", "connectedDevicesOnly": [1], "previewPoiRpm": {"a": 1},
                      "previewPlay": "maybe", "realtimeDiplay": "1", "trackView": "x",
                      "oscLocalPort": 1e30})");
    start();
    EXPECT_EQ(gm::currentLibraryTab, 0);
    EXPECT_FALSE(gm::connectedDevicesOnly);
    EXPECT_EQ(preview->previewPoiRpm, 0.0f);
    EXPECT_FALSE(preview->previewPlay);
    EXPECT_EQ(gm::realtimePreview, 1); // a text that holds a number converts
    EXPECT_EQ(gm::trackViewMode, 0);
    // The text reads as 0, which is already the current mode, so no refresh is posted.
    EXPECT_EQ(queued(gm::EventCode::refreshTrackView), 0);
    // Port 0 would open a random port: a value that is no port keeps the default.
    EXPECT_EQ(osc->localPort, 65535);
}

// A port must be a whole JSON number from 1 to 65535; 9000.0 counts, but 9000.5 and the text
// "9000" do not. A refused value leads to one message for the user, a log line and the default
// port, while the file keeps what the user wrote.
TEST_F(SettingsTest, OscPortsThatAreNoPortAreRefusedWithAWarningAndTheDefaultUsed) {
    struct Case {
        std::string value;
        int port;            // what the receiver is switched on at
        std::string warning; // for the user; empty when the value is taken
    };
    // The tail shared by the warnings. The value is named in brackets for the whole numbers from
    // -5 to 99999999999 used here; for 1e30, fractions, texts and true it is left out.
    const std::string range = " is not a port from 1 to 65535; port 65535 is used instead";
    const std::vector<Case> cases{
        {"9000", 9000, ""},
        {"1", 1, ""},
        {"65535", 65535, ""},
        {"99999999999", 65535, "The OSC port in the settings (99999999999)" + range},
        {"-5", 65535, "The OSC port in the settings (-5)" + range},
        {"0", 65535, "The OSC port in the settings (0)" + range},
        {"65536", 65535, "The OSC port in the settings (65536)" + range},
        {"1e30", 65535, "The OSC port in the settings" + range},
        {"\"port\"", 65535, "The OSC port in the settings" + range},
        {"9000.5", 65535, "The OSC port in the settings" + range},
        // A whole number written with a point, as other tools write it.
        {"9000.0", 9000, ""},
        {"65536.0", 65535, "The OSC port in the settings (65536)" + range},
        {"\"9000\"", 65535, "The OSC port in the settings" + range},
        {"true", 65535, "The OSC port in the settings" + range},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        resetToDefaults();
        {
            // resetToDefaults keeps the messages, so the previous round's warning would be counted
            // again without this.
            std::lock_guard<std::mutex> lock(gm::statusMessagesMutex);
            gm::statusMessages.clear();
        }
        // The status is on in each round, so the receiver is started and records the port that was
        // really used.
        writeSettings(R"({"oscStatus": true, "oscLocalPort": )" + c.value + "}");
        platform::LogCaptureSink::Scope capture;
        start();
        EXPECT_EQ(osc->switchedOnAt, std::vector<int>{c.port});
        // Copied under the lock and compared after it is released.
        std::vector<std::string> shown;
        {
            std::lock_guard<std::mutex> lock(gm::statusMessagesMutex);
            for (const auto& message : gm::statusMessages)
                shown.push_back(message.text);
        }
        EXPECT_EQ(shown, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
        EXPECT_EQ(capture->contains("Ignoring oscLocalPort"), !c.warning.empty());
        // A refused value is the user's, kept in the file as written; a taken one is written as
        // the port.
        const JsonTree written = doc().getChild("oscLocalPort");
        // Compared as JSON text, so the kind of the value counts too: the text "port" must come
        // back with its quotes and not as a number.
        if (c.warning.empty())
            EXPECT_EQ(written.getValue<int>(), c.port);
        else
            EXPECT_EQ(written.serialize(), JsonTree::parse(R"({"oscLocalPort": )" + c.value + "}")
                                               .getChild("oscLocalPort")
                                               .serialize());
    }
    // Once the user picks a port in the application, that port is written.
    resetToDefaults();
    writeSettings(R"({"oscStatus": true, "oscLocalPort": "port"})");
    const auto settings = start();
    // The refused text is kept only as long as the port is left alone; a port other than the
    // default replaces it at the next save.
    osc->localPort = 9100;
    settings->save(false);
    EXPECT_EQ(doc().getValueForKey<int>("oscLocalPort"), 9100);
}

// A stored path counts only if it still exists. One bad entry does not spoil a list: of a missing
// file, a real one, an empty text and an object, the real one remains.
TEST_F(SettingsTest, PathsThatNoLongerExistAreIgnored) {
    const fs::path kept = home.home() / "kept.gmp", gone = home.home() / "gone.gmp";
    lwtest::writeFile(kept, "x");
    JsonTree d;
    d.addChild("openProjectDir", (home.home() / "deleted").string());
    // A number where a path belongs; the folder keeps its default.
    d.addChild("musicDir", 5);
    JsonTree list = JsonTree::makeArray("recentProjectDir");
    list.pushBack(JsonTree("", gone.string()));
    list.pushBack(JsonTree("", kept.string()));
    list.pushBack(JsonTree("", ""));
    list.pushBack(JsonTree::makeObject());
    d.addChild(list);
    writeSettings(d.serialize());

    auto settings = start();
    EXPECT_EQ(gm::openProjectDir, home.home());
    EXPECT_EQ(gm::musicDir, home.home());
    EXPECT_EQ(settings->recentProjects, std::vector<fs::path>{kept});
}

// Either flag is enough for the offer, and both together still post it once. A file without the
// flags posts nothing.
TEST_F(SettingsTest, StartAfterACrashOrAnUnsavedQuitOffersTheAutosave) {
    struct Case {
        const char* json;
        int posts;
    };
    const Case cases[] = {
        {R"({"appCrashed": true, "restoreAutosave": false})", 1},
        {R"({"appCrashed": false, "restoreAutosave": true})", 1},
        {R"({"appCrashed": true, "restoreAutosave": true})", 1},
        {R"({"appCrashed": false, "restoreAutosave": false})", 0},
        {R"({})", 0},
    };
    for (const Case& c : cases) {
        resetToDefaults();
        writeSettings(c.json);
        start();
        EXPECT_EQ(queued(gm::EventCode::restoreAutosave), c.posts) << c.json;
        // The start sets the flag again whatever the file said, because this run has not been quit
        // yet.
        EXPECT_TRUE(doc().getValueForKey<bool>("appCrashed")) << c.json;
    }
}

// Three runs in a row on one file: the first quits cleanly, the second finds no crash but stops
// without quitting, and the third finds the flag the second left behind.
TEST_F(SettingsTest, CrashFlagIsClearedOnlyByACleanQuit) {
    {
        auto run = start();
        EXPECT_TRUE(doc().getValueForKey<bool>("appCrashed"));
        run->save(false); // the quit step
        EXPECT_FALSE(doc().getValueForKey<bool>("appCrashed"));
    }
    resetToDefaults();
    // The start itself writes the flag as true, and with no save(false) after it the flag stays in
    // the file.
    start(); // this run is never quit cleanly
    EXPECT_EQ(queued(gm::EventCode::restoreAutosave), 0);

    resetToDefaults();
    start();
    EXPECT_EQ(queued(gm::EventCode::restoreAutosave), 1);
}

// Both conditions are needed: the project is unsaved and the autosave is later than the last save.
// For 50 against 20 that holds while unsaved; for 10 against 20 it does not.
TEST_F(SettingsTest, RestoreAutosaveIsWrittenWhenAnAutosaveIsNewerThanAnUnsavedProject) {
    struct Case {
        double autosave, save;
        bool saved, expected;
    };
    const Case cases[] = {
        {50.0, 20.0, false, true},
        {50.0, 20.0, true, false},  // saved since: nothing to restore
        {10.0, 20.0, false, false}, // saved after the autosave
        {-1.0, 0.0, false, false},  // never autosaved
    };
    // One Settings serves all cases, since save takes these three values from the globals each
    // time.
    auto settings = start();
    for (const Case& c : cases) {
        gm::lastAutosaveTime = c.autosave;
        gm::lastSaveStamp = c.save;
        gm::projectSaved = c.saved;
        settings->save(false);
        EXPECT_EQ(doc().getValueForKey<bool>("restoreAutosave"), c.expected) << c.autosave << " " << c.save;
    }
}

// Covers text that does not parse and JSON whose root is no object. In each case the old file is
// copied to a .bad file, the defaults are used and written, and the user is told. As the crash
// flag cannot be read, the restore is offered to be on the safe side.
TEST_F(SettingsTest, UnusableFileIsKeptBesideLoggedAndTheRestoreOffered) {
    // A complete file of a clean quit with changed preferences, then cut before its last brace.
    {
        auto first = start();
        gm::trackViewMode = 2;
        preview->previewHoopRpm = 100.0f;
        first->save(false);
    }
    const std::string whole = text();
    // The intact file says the quit was clean, so the restore offered below comes from the damage
    // and not from a stored crash flag.
    ASSERT_EQ(doc().getValueForKey<bool>("appCrashed"), false);
    struct Case {
        std::string what, text, failure;
    };
    // In the first case every member is still complete and only the closing brace is gone; its
    // values must be dropped all the same. The last one is built with an explicit length of 10,
    // because its zero bytes would otherwise end the text early.
    const Case cases[] = {
        {"last brace missing", whole.substr(0, whole.rfind('}')), "platform::JsonTree::ExcParseError"},
        {"cut in the middle", "{ \"trackView\": 2, \"previewHoopRpm\": ", "platform::JsonTree::ExcParseError"},
        {"array root", "[{\"trackView\": 2}]", "std::runtime_error, what: The settings file holds no JSON object"},
        {"not JSON", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "platform::JsonTree::ExcParseError"},
    };
    const fs::path backup = dataDir / "setting.json.bad";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetToDefaults();
        {
            std::lock_guard<std::mutex> lock(gm::statusMessagesMutex);
            gm::statusMessages.clear();
        }
        writeSettings(c.text);
        platform::LogCaptureSink::Scope capture;
        EXPECT_TRUE(start()->wasReset());
        {
            // The user is told, not only the log.
            std::lock_guard<std::mutex> lock(gm::statusMessagesMutex);
            // Fatal, since front() on an empty list is undefined. The lock guard still releases
            // the mutex when the test leaves here.
            ASSERT_EQ(gm::statusMessages.size(), 1u);
            EXPECT_EQ(gm::statusMessages.front().text,
                      "The settings could not be read and were reset to their defaults; the old file is kept as " +
                          backup.string());
        }
        EXPECT_TRUE(capture->contains("Failed to load lumaweave settings., exception type: " + c.failure));
        EXPECT_TRUE(capture->contains("Settings reset to their defaults; the unreadable file is kept as " +
                                      backup.string()));
        // One copy, the last unusable file's.
        EXPECT_EQ(lwtest::readFile(backup), c.text);
        // The settings file and one copy. The count stays at two in each round, so copies replace
        // one another and no temporary file remains.
        EXPECT_EQ(fileCount(dataDir), 2u);
        // The file held 2 and 100; the defaults 0 and 90 show that nothing was taken from the
        // damaged text.
        EXPECT_EQ(gm::trackViewMode, 0);
        EXPECT_EQ(preview->previewHoopRpm, 90.0f);
        EXPECT_EQ(queued(gm::EventCode::restoreAutosave), 1);
        EXPECT_EQ(queued(gm::EventCode::refreshTrackView), 0);
        // The file itself is complete again.
        EXPECT_TRUE(doc().getValueForKey<bool>("appCrashed"));
        EXPECT_EQ(doc().getValueForKey<float>("previewHoopRpm"), 90.0f);
    }

    // A readable file afterwards leaves the copy alone.
    resetToDefaults();
    // The last round left a complete file of defaults, so this start reads it normally.
    EXPECT_FALSE(start()->wasReset());
    // The copy still holds the last damaged text, index 3 of the cases.
    EXPECT_EQ(lwtest::readFile(backup), cases[3].text);
    EXPECT_EQ(queued(gm::EventCode::restoreAutosave), 1); // the crash flag of the run before
}

// When neither the copy nor a new file can be written, the damaged file is the user's only record
// of the settings and must stay as it was.
TEST_F(SettingsTest, UnusableFileStaysWhileNothingCanBeWritten) {
    // Longer than the 16 bytes that FileSizeLimit allows, so copying it fails as well.
    const std::string bad = "{ \"trackView\": 2, \"previewHoopRpm\": ";
    writeSettings(bad);
    platform::LogCaptureSink::Scope capture;
    {
        std::lock_guard<std::mutex> lock(gm::statusMessagesMutex);
        gm::statusMessages.clear();
    }
    {
        // Ends before the checks, so the limit affects just the start.
        FileSizeLimit limit;
        start();
    }
    EXPECT_TRUE(capture->contains("Settings reset to their defaults; the unreadable file could not be kept as "));
    {
        std::lock_guard<std::mutex> lock(gm::statusMessagesMutex);
        ASSERT_EQ(gm::statusMessages.size(), 1u);
        // Only the beginning is compared, because the rest is the reason for the failure, which
        // depends on the system.
        EXPECT_EQ(gm::statusMessages.front().text.rfind("The settings could not be read and were reset to their "
                                                        "defaults; the old file could not be kept: ",
                                                        0),
                  0u)
            << gm::statusMessages.front().text;
    }
    EXPECT_TRUE(capture->contains("Failed to save lumaweave settings., exception type: std::runtime_error"));
    // Neither the failed copy nor the failed save has touched the file, and the count below shows
    // that no partial one is left.
    EXPECT_EQ(text(), bad);
    EXPECT_EQ(fileCount(dataDir), 1u);
    EXPECT_EQ(gm::trackViewMode, 0);
    EXPECT_EQ(queued(gm::EventCode::restoreAutosave), 1);
}

TEST_F(SettingsTest, UnreadableFileIsLoggedAndDefaultsKept) {
    // A folder in this place makes reading and writing fail for any user, while removed
    // permissions would not stop a test run as root.
    fs::create_directories(file()); // a folder where the file should be
    platform::LogCaptureSink::Scope capture;
    start();
    EXPECT_TRUE(capture->contains("Failed to load lumaweave settings."));
    EXPECT_TRUE(capture->contains("the unreadable file could not be kept"));
    EXPECT_TRUE(capture->contains("Failed to save lumaweave settings."));
    EXPECT_EQ(gm::libraryDir, dataDir / "defaultLib");
}

// A number outside its range is refused, logged and leaves the value as it was, unlike a value of
// the wrong kind, which reads as zero.
TEST_F(SettingsTest, ModesOutsideTheirRangeKeepTheCurrentValue) {
    struct Case {
        const char* key;
        int value;
        bool taken;
    };
    // The cases sit on both sides of the limits: trackView takes 3 but not 4 or -1, libraryId
    // takes 1 but not 2, and the other two refuse 3.
    const Case cases[] = {
        {"trackView", 3, true},       {"trackView", 4, false},       {"trackView", -1, false},
        {"libraryId", 1, true},       {"libraryId", 2, false},       {"realtimeDiplay", 0, true},
        {"realtimeDiplay", 3, false}, {"realtimeDiplay", -7, false}, {"previewMode", 2, true},
        {"previewMode", 3, false},    {"previewMode", -1, false},
    };
    // Looks up the variable behind a key at the time of the call. That matters for preview, which
    // resetToDefaults replaces with a new object in each round.
    auto current = [&](const std::string& key) {
        if (key == "trackView")
            return gm::trackViewMode;
        if (key == "libraryId")
            return gm::currentLibraryTab;
        if (key == "realtimeDiplay")
            return gm::realtimePreview;
        return preview->previewMode;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
        resetToDefaults();
        // Read after the reset and before the start: the value a refused number must leave in
        // place.
        const int before = current(c.key);
        writeSettings("{\"" + std::string(c.key) + "\": " + std::to_string(c.value) + "}");
        platform::LogCaptureSink::Scope capture;
        start();
        EXPECT_EQ(current(c.key), c.taken ? c.value : before);
        EXPECT_EQ(capture->contains("Ignoring " + std::string(c.key) + " " + std::to_string(c.value) + " outside"),
                  !c.taken);
        // The rewritten file holds the value in use, so a refused trackView of 4 is stored as 0.
        EXPECT_EQ(doc().getValueForKey<int>(c.key), current(c.key));
    }
    EXPECT_EQ(queued(gm::EventCode::refreshTrackView), 0);
}

// A start without these objects has nowhere to put their values. They must pass through to the
// rewritten file instead of being lost or replaced by defaults.
TEST_F(SettingsTest, StartWithoutPreviewOscOrLiveControlKeepsTheirValuesInTheFile) {
    writeSettings(R"({"oscLocalPort": 9000, "oscStatus": true, "previewHoopRpm": 100, "previewPlay": false,
                      "liveControl": {"brightness": 2}})");
    auto settings = std::make_shared<gm::Settings>();
    settings->setup(nullptr, nullptr, nullptr, nullptr);
    JsonTree d = doc();
    EXPECT_EQ(d.getValueForKey<int>("oscLocalPort"), 9000);
    EXPECT_TRUE(d.getValueForKey<bool>("oscStatus"));
    EXPECT_EQ(d.getValueForKey<float>("previewHoopRpm"), 100.0f);
    // Not in the old file, so the default is filled in next to the kept values.
    EXPECT_EQ(d.getValueForKey<float>("previewPoiRpm"), 140.0f);
    EXPECT_FALSE(d.getValueForKey<bool>("previewPlay"));
    EXPECT_EQ(d.getValueForKey<int>("previewMode"), 0);
    EXPECT_EQ(d.getChild("liveControl").getValueForKey<int>("brightness"), 2);

    // And a fresh file without them holds every key all the same.
    fs::remove(file());
    resetToDefaults();
    settings = std::make_shared<gm::Settings>();
    settings->setup(nullptr, nullptr, nullptr, nullptr);
    d = doc();
    // With no old file to copy from and no object to ask, the defaults must still be written for
    // each of these keys.
    for (const char* key : {"oscLocalPort", "previewMode", "previewPoiRpm", "previewHoopRpm", "previewClubRpm",
                            "previewBuugengRpm", "previewWandRpm", "previewWheelRpm", "previewStaffRpm",
                            "previewFlipBuugeng", "previewFlipClub", "previewPlay", "liveControl"})
        EXPECT_TRUE(d.hasChild(key)) << key;
    EXPECT_EQ(d.getValueForKey<int>("oscLocalPort"), 65535);
    EXPECT_EQ(d.getChild("liveControl").getValueForKey<int>("brightness"), 5);
}

// The custom device is given segments and a pivot distance first, to show that setup replaces the
// whole entry with the reference device and a rate of 100 instead of adjusting what is there.
TEST_F(SettingsTest, SetupPutsTheUsersCustomDeviceIntoTheCatalogue) {
    const gm::DeviceConfig reference = gm::DeviceConfig::getReferenceConfig(3);
    gm::DeviceConfig& custom = gm::DeviceConfig::getZo2CustomConfig();
    custom.setSegments({gm::DeviceSegment(gm::LedMap(), 50, reference.getHardware())});
    custom.setPivotDistance(12.0f);
    start();
    gm::DeviceConfig expected = reference;
    expected.setMaxColPerSec(100);
    EXPECT_EQ(gm::DeviceConfig::getBuiltInConfig(3), expected);
    // A rate of 100 per second corresponds to a limit of 1,000,000 / 100 = 10000.
    EXPECT_EQ(gm::DeviceConfig::getBuiltInConfig(3).getHardware().limitMicroS, 10000.0);
}

// A save that fails must leave the last good file whole, with no partial file beside it, and the
// next save must work again.
TEST_F(SettingsTest, FailedWriteKeepsThePreviousFile) {
    auto settings = start();
    settings->save(false);
    const std::string previous = text();

    gm::trackViewMode = 2;
    preview->previewPoiRpm = 10.0f;
    platform::LogCaptureSink::Scope capture;
    {
        // The limit is lifted before the file is read back and before the retry below.
        FileSizeLimit limit;
        settings->save(false);
    }
    EXPECT_TRUE(capture->contains("Failed to save lumaweave settings., exception type: std::runtime_error, what: "));
    EXPECT_EQ(text(), previous);
    EXPECT_EQ(fileCount(dataDir), 1u);
    // The values in memory are untouched and reach the file at the next write.
    EXPECT_EQ(preview->previewPoiRpm, 10.0f);
    settings->save(false);
    EXPECT_EQ(doc().getValueForKey<int>("trackView"), 2);
}

// Errors inside one section stay there. The colour without b makes the colour history fail and
// keep its defaults, while the favourites, the live control and the crash flag from the same file
// are still used.
TEST_F(SettingsTest, BadColourListDoesNotCostTheRestOfTheFile) {
    writeSettings(R"({"appCrashed": true, "colorHistory": [{"r": 1, "g": 0.5}],
                      "favoriteColors": [{"r": 2, "g": -1, "b": 0.5}],
                      "liveControl": {"brightness": 1}})");
    platform::LogCaptureSink::Scope capture;
    start();
    EXPECT_TRUE(capture->contains("Failed to load lumaweave settings., exception type: "
                                  "platform::JsonTree::ExcChildNotFound"));
    EXPECT_EQ(gm::ColorHistory::getInstance()->colors, gm::ColorHistory().colors);
    // Parts outside 0 to 1 are brought to the nearest limit: 2 becomes 1, -1 becomes 0, and 0.5
    // stays.
    EXPECT_EQ(gm::FavoriteColors::getInstance()->colors, std::vector<gm::Color>{gm::Color(1, 0, 0.5f)});
    EXPECT_EQ(live->brightness, 1);
    EXPECT_EQ(queued(gm::EventCode::restoreAutosave), 1);
}

// Compares the stored mode with the one in force, not with the default: 3 over 3 posts nothing, 3
// to 1 posts one refresh.
TEST_F(SettingsTest, TrackViewPostsARefreshOnlyWhenItChanges) {
    struct Case {
        int current, stored, posts;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{0, 2, 1}, Case{3, 3, 0}, Case{3, 1, 1}}) {
        resetToDefaults();
        gm::trackViewMode = c.current;
        writeSettings("{\"trackView\": " + std::to_string(c.stored) + "}");
        start();
        EXPECT_EQ(gm::trackViewMode, c.stored);
        EXPECT_EQ(queued(gm::EventCode::refreshTrackView), c.posts) << c.current << " -> " << c.stored;
    }
}

// The port is taken over even while OSC is off, so it is ready when the user switches it on; only
// the switching on depends on the stored status.
TEST_F(SettingsTest, OscIsSwitchedOnOnlyWhenItWasOn) {
    writeSettings(R"({"oscLocalPort": 9001, "oscStatus": false})");
    start();
    EXPECT_EQ(osc->localPort, 9001);
    EXPECT_TRUE(osc->switchedOnAt.empty());
    EXPECT_FALSE(gm::oscEnabled);
}

// The lists run from oldest to newest. Adding a known path moves it to the end, and a ninth path
// pushes out the front one. No setup is needed, as nothing here touches the file.
TEST_F(SettingsTest, RecentListsKeepEightNewestWithoutDuplicates) {
    gm::Settings settings;
    int changes = 0;
    settings.onRecentChanged = [&] { ++changes; };
    for (int i = 0; i < 8; ++i)
        settings.addRecentProject("/shows/" + std::to_string(i) + ".gmp");
    settings.addRecentProject("/shows/3.gmp"); // moves to the end
    // The order is now 0, 1, 2, 4, 5, 6, 7, 3: still eight, because the old 3 was taken out before
    // it was added again.
    ASSERT_EQ(settings.recentProjects.size(), 8u);
    EXPECT_EQ(settings.recentProjects.front(), fs::path("/shows/0.gmp"));
    EXPECT_EQ(settings.recentProjects.back(), fs::path("/shows/3.gmp"));
    EXPECT_EQ(std::count(settings.recentProjects.begin(), settings.recentProjects.end(), fs::path("/shows/3.gmp")), 1);

    settings.addRecentProject("/shows/new.gmp"); // a ninth distinct path drops the oldest
    ASSERT_EQ(settings.recentProjects.size(), 8u);
    EXPECT_EQ(settings.recentProjects.front(), fs::path("/shows/1.gmp"));
    EXPECT_EQ(settings.recentProjects.back(), fs::path("/shows/new.gmp"));

    settings.addRecentProject("/Shows/new.gmp"); // paths compare case-sensitively
    EXPECT_EQ(settings.recentProjects.back(), fs::path("/Shows/new.gmp"));
    // The two spellings stand side by side as separate entries, and /shows/1.gmp was dropped to
    // make room.
    EXPECT_EQ(settings.recentProjects[6], fs::path("/shows/new.gmp"));

    settings.addRecentLibrary("/libs/a");
    EXPECT_EQ(settings.recentLibraries, std::vector<fs::path>{"/libs/a"});
    // Eight first additions, the move of 3, the two spellings of new and one library make 12. The
    // move counts as a change too, and both lists share the callback.
    EXPECT_EQ(changes, 12);
}

// Reading does not cut a list to eight; all ten entries are kept. An addition drops one from the
// front, so 10 + 1 - 1 leaves ten and folders[1] comes first.
TEST_F(SettingsTest, LongerRecentListFromTheFileShrinksByOnePerAddition) {
    JsonTree d;
    JsonTree list = JsonTree::makeArray("recentLibraryDir");
    std::vector<fs::path> folders;
    for (int i = 0; i < 10; ++i) {
        folders.push_back(home.home() / ("lib" + std::to_string(i)));
        // The folders have to exist, or they would be filtered out while reading and the list
        // would not be too long.
        fs::create_directories(folders.back());
        list.pushBack(JsonTree("", folders.back().string()));
    }
    d.addChild(list);
    writeSettings(d.serialize());

    auto settings = start();
    EXPECT_EQ(settings->recentLibraries, folders);
    settings->addRecentLibrary(home.home() / "fresh");
    ASSERT_EQ(settings->recentLibraries.size(), 10u);
    EXPECT_EQ(settings->recentLibraries.front(), folders[1]);
}

// Before setup the location of the file is not known. A bare file name would end up in whatever
// folder the program was started from, so the save must fail and be logged instead.
TEST_F(SettingsTest, SaveBeforeSetupIsAFailureNotAFileInTheWorkingFolder) {
    platform::LogCaptureSink::Scope capture;
    gm::Settings settings;
    settings.save(false);
    EXPECT_TRUE(capture->contains("Failed to save lumaweave settings."));
    EXPECT_FALSE(fs::exists("setting.json"));
}

} // namespace
