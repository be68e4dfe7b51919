// The preferences of a first start: the folders set by Filesystem and the values the settings
// keep when "setting.json" is missing or lacks a key.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <variant>

#include "app/Filesystem.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "model/OscControl.h"
#include "model/PreviewSettings.h"
#include "platform/JsonTree.h"
#include "project/Settings.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace gm;
using Value = std::variant<bool, int, double, std::string>;

namespace {

// value: the key with the expected value; list: an empty list; none: left out while default.
enum class Written { value, list, none };

// Text for the failure messages. Strings are quoted so that an empty one can be seen; a bool
// prints as 0 or 1, and 140.0 as 140.000000.
std::string show(const Value& v) {
    return std::visit([](const auto& x) {
        // The branch has to be chosen at compile time, since std::to_string has no overload for a
        // string.
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::string>)
            return "\"" + x + "\"";
        else
            return std::to_string(x);
    }, v);
}

// The value stored under key, read as the type of `like`.
Value stored(const platform::JsonTree& doc, const std::string& key, const Value& like) {
    const platform::JsonTree& node = doc.getChild(key);
    // The case numbers follow the order of the types in Value, so a change there needs one here.
    // The result holds the same alternative as like, without which == between the two would be
    // false.
    switch (like.index()) {
    case 0: return node.getValue<bool>();
    case 1: return node.getValue<int>();
    case 2: return node.getValue<double>();
    default: return node.getValue<std::string>();
    }
}

// Counts the code without taking it out of the queue, so a test can look without changing what it
// looks at.
int queued(int code) {
    const auto& codes = eventQueue.getCodes();
    return int(std::count(codes.begin(), codes.end(), code));
}

// Runs the start of the settings in a home of its own. That home is the first member, so it is in
// place before the other members are built and is removed after them.
struct FirstStart {
    lwtest::ScopedHome home;
    Filesystem files;
    std::shared_ptr<PreviewSettings> preview = std::make_shared<PreviewSettings>();
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();

    // A null settingsText leaves the home without a "setting.json"; otherwise the text becomes
    // that file before the settings are set up.
    explicit FirstStart(const std::string* settingsText = nullptr) {
        files.setDefaults();
        // Has to precede the writing of the file, whose place is appDataDir.
        files.setDirectories();
        if (settingsText)
            lwtest::writeFile(appDataDir / "setting.json", *settingsText);
        // The event queue is global, so codes left by an earlier test would be counted by
        // queued(). The loop takes them all out, as one code can be queued several times.
        while (consumeEvent(EventCode::restoreAutosave)) {}
        // Fills the shared preview object, the open folders and the other globals that the tests
        // then read.
        settings->setup(preview, nullptr, nullptr, nullptr);
    }
    // Leaves no restore request behind for the next test in the same process.
    ~FirstStart() {
        while (consumeEvent(EventCode::restoreAutosave)) {}
    }
    // Put together from the home and not from the program's own globals, so that the expected
    // paths do not depend on the values under test.
    fs::path data() const { return home.home() / ".local" / "share" / "Lumaweave3"; }
};

} // namespace

// Checks each key twice: the value in memory once setup is done, and the form the key has in the
// file that setup writes.
TEST(DefaultPreferences, AFirstStartHoldsTheDefaultOfEveryKey) {
    FirstStart start;
    const std::string home = start.home.home().string();
    const std::string library = (start.data() / "defaultLib").string();
    const PreviewSettings& p = *start.preview;
    const Settings& s = *start.settings;
    // The holders are read as the table is built, so start must exist by then. Holder and expected
    // value need the same type, as a bool and an int in a Value never compare equal: false for
    // connectedDevicesOnly, but 0 for trackViewMode.
    const struct {
        const char* key;
        Value holder;   // the value the program runs with
        Value expected;
        Written written; // how the settings file written back after setup holds the key
    } cases[] = {
        {"libraryDir", libraryDir.string(), library, Written::value},
        {"openProjectDir", openProjectDir.string(), home, Written::value},
        {"saveProjectDir", saveProjectDir.string(), home, Written::value},
        {"importProjectDir", importProjectDir.string(), home, Written::value},
        {"importImgDir", importImgDir.string(), home, Written::value},
        {"musicDir", musicDir.string(), home, Written::value},
        {"exportQsfDir", exportQsfDir.string(), home, Written::value},
        {"configPath", configPath.string(), std::string(), Written::value},
        {"recentLibraryDir", int(s.recentLibraries.size()), 0, Written::list},
        {"recentProjectDir", int(s.recentProjects.size()), 0, Written::list},
        {"trackView", trackViewMode, 0, Written::value},
        {"libraryId", currentLibraryTab, 0, Written::value},
        {"realtimeDiplay", realtimePreview, 2, Written::value},
        {"connectedDevicesOnly", connectedDevicesOnly, false, Written::value},
        {"checkDevVersion", checkDevVersion, false, Written::none},
        {"checkVersionTimestamp", checkVersionTimestamp, 0, Written::none},
        {"oscLocalPort", s.oscReceiver->localPort, 65535, Written::value},
        {"oscStatus", oscEnabled, false, Written::value},
        {"previewMode", p.previewMode, 0, Written::value},
        {"previewPoiRpm", double(p.previewPoiRpm), 140.0, Written::value},
        {"previewHoopRpm", double(p.previewHoopRpm), 90.0, Written::value},
        {"previewBuugengRpm", double(p.previewBuugengRpm), 40.0, Written::value},
        {"previewClubRpm", double(p.previewClubRpm), 85.0, Written::value},
        {"previewWandRpm", double(p.previewWandRpm), 60.0, Written::value},
        {"previewWheelRpm", double(p.previewWheelRpm), 60.0, Written::value},
        {"previewStaffRpm", double(p.previewStaffRpm), 120.0, Written::value},
        {"previewFlipBuugeng", p.previewFlipBuugeng, false, Written::value},
        {"previewFlipClub", p.previewFlipClub, false, Written::value},
        {"previewPlay", p.previewPlay, true, Written::value},
    };
    // No text was given to FirstStart, so what is parsed here was written by the program itself,
    // in the folder where it is expected.
    const platform::JsonTree doc = platform::JsonTree::parseFile(start.data() / "setting.json");
    for (const auto& c : cases) {
        // EXPECT lets the loop go on, so one run reports every wrong holder, each with its key.
        EXPECT_EQ(c.holder, c.expected) << c.key << ": " << show(c.holder) << " instead of " << show(c.expected);
        switch (c.written) {
        case Written::value:
            // ASSERT, because the next line reads the child and needs it to exist.
            ASSERT_TRUE(doc.hasChild(c.key)) << c.key;
            EXPECT_EQ(stored(doc, c.key, c.expected), c.expected) << c.key;
            break;
        case Written::list:
            ASSERT_TRUE(doc.hasChild(c.key)) << c.key;
            // An empty list is still written, as a key without children; its length in memory was
            // compared above as 0.
            EXPECT_FALSE(doc.getChild(c.key).hasChildren()) << c.key;
            break;
        case Written::none:
            EXPECT_FALSE(doc.hasChild(c.key)) << c.key << " is written although it holds its default";
            break;
        }
    }
    // Without a file there is nothing to restore.
    EXPECT_EQ(queued(EventCode::restoreAutosave), 0);
}

// A key that is absent falls back by itself: the file being there must not disturb the defaults of
// the others.
TEST(DefaultPreferences, AFileWithOneKeyChangesOnlyThatValue) {
    // 33 differs from the default of 90, so the value can only have come from the file. It is
    // exact as a float, which allows the plain comparison below.
    const std::string text = R"({"previewHoopRpm": 33})";
    FirstStart start(&text);
    const PreviewSettings& p = *start.preview;
    EXPECT_EQ(p.previewHoopRpm, 33.0f);
    // All values are numbers here, so double serves for each; flags turn into 0 or 1, and
    // previewPlay, on by default, is expected as 1.
    const struct {
        const char* name;
        double value, expected;
    } cases[] = {
        {"mode", double(p.previewMode), 0.0},
        {"buugeng", p.previewBuugengRpm, 40.0},
        {"club", p.previewClubRpm, 85.0},
        {"wand", p.previewWandRpm, 60.0},
        {"wheel", p.previewWheelRpm, 60.0},
        {"staff", p.previewStaffRpm, 120.0},
        {"poi", p.previewPoiRpm, 140.0},
        {"flipBuugeng", double(p.previewFlipBuugeng), 0.0},
        {"flipClub", double(p.previewFlipClub), 0.0},
        {"play", double(p.previewPlay), 1.0},
        {"oscPort", double(start.settings->oscReceiver->localPort), 65535.0},
        {"oscOn", double(oscEnabled), 0.0},
        {"realtime", double(realtimePreview), 2.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value, c.expected) << c.name;
    // The text names no folder, so both must still be those of a first start.
    EXPECT_EQ(openProjectDir, start.home.home());
    EXPECT_EQ(libraryDir, start.data() / "defaultLib");
    // A settings file alone does not ask for a restore.
    EXPECT_EQ(queued(EventCode::restoreAutosave), 0);
}
