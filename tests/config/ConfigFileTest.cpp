/*
 * These tests drive the configuration model's saving and loading of fcfg files against settings
 * held in memory, with scripted dialogs supplying the chosen paths. A load into settings that
 * already hold parameters is applied at once. Without parameters the text waits: the model asks
 * for a device load, the test runs the queued callback, and the next takeRebuildRequest applies
 * the file. The paths in namespace gm are shared by all models, so one model can pick up the file
 * another one loaded, and each test has to start from known values.
 */
#include "config/ConfigParamControl.h"

#include <gtest/gtest.h>

#include "ConfigTestSupport.h"
#include "platform/ScriptedDialogs.h"
#include "support/TestSupport.h"

using gm::ConfigMessageQueue;
using gm::ConfigParamControl;
using lwtest::LoadedModel;
using lwtest::messageTexts;

namespace {

// The fixture's members are built before SetUp and destroyed after TearDown, so the folder and the
// dialogs exist for as long as the globals refer to them.
class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gm::currentConfigPath.clear();
        // Dialogs start at this path, so the tests can compare a request's startPath with the
        // temporary folder.
        gm::lastConfigPath = dir.path();
        platform::Dialogs::install(dialogs);
    }
    void TearDown() override
    {
        platform::Dialogs::install(nullptr);
        gm::currentConfigPath.clear();
        gm::lastConfigPath.clear();
    }

    std::filesystem::path writeConfig(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = dir / name;
        lwtest::writeFile(path, text);
        return path;
    }

    lwtest::TempDir dir;
    std::shared_ptr<platform::ScriptedDialogs> dialogs = std::make_shared<platform::ScriptedDialogs>();
};

// A small full set, as a device reports it.
std::shared_ptr<lwtest::MemorySettings> smallSettings()
{
    auto settings = std::make_shared<lwtest::MemorySettings>();
    // The names are deliberately unsorted and buf-sz is hexadecimal, so a saved file shows both
    // the sorting and the conversion: 0x1E becomes 30, while brcfg and ab-pos stay hexadecimal.
    settings->setParams({{"ustr", "Poi"}, {"buf-sz", "0x0000001E"}, {"brcfg", "0x000064C9"}, {"ab-pos", "0x00010002"},
                         {"vmin", "3.3"}});
    return settings;
}

} // namespace

TEST_F(ConfigFileTest, SavingWritesTheSortedLinesUnderTheFcfgExtension)
{
    const std::string expected = "ab-pos:0x00010002\nbrcfg:0x000064C9\nbuf-sz:30\nustr:Poi\nvmin:3.3\n";
    // All three answers must end at show.fcfg: the extension is added to a bare name, replaces
    // .txt, and is not doubled when already there.
    for (const char* chosen : {"show", "show.txt", "show.fcfg"}) {
        SCOPED_TRACE(chosen);
        // Without this removal a pass that wrote nothing would still read the right text from the
        // pass before.
        std::filesystem::remove(dir / "show.fcfg");
        auto settings = smallSettings();
        auto model = std::make_shared<ConfigParamControl>(settings);
        dialogs->queueAnswer(dir / chosen);
        model->saveConfigFile();
        EXPECT_EQ(lwtest::readFile(dir / "show.fcfg"), expected);
        EXPECT_FALSE(std::filesystem::exists(dir / "show")) << "nothing beside the fcfg file";
        EXPECT_EQ(messageTexts(*settings->messageQueue), (std::vector<std::string>{"show.fcfg saved"}));
        // Saving moves neither path: the saved file does not become the current one, and the next
        // dialog starts where this one did.
        EXPECT_EQ(gm::lastConfigPath, dir.path());
        EXPECT_TRUE(gm::currentConfigPath.empty());
    }
    // A fatal check, because the lines below index the list.
    ASSERT_EQ(dialogs->requests().size(), 3u);
    EXPECT_EQ(dialogs->requests()[0].kind, platform::Dialogs::Kind::SaveFile);
    EXPECT_EQ(dialogs->requests()[0].startPath, dir.path());
    EXPECT_EQ(dialogs->requests()[0].extensions, (std::vector<std::string>{"fcfg"}));

    // A cancelled dialog writes and reports nothing.
    auto settings = smallSettings();
    auto model = std::make_shared<ConfigParamControl>(settings);
    // No answer is queued here, which the scripted dialogs treat as a cancel.
    model->saveConfigFile();
    EXPECT_EQ(settings->messageQueue->size(), 0u);
}

TEST_F(ConfigFileTest, AFailedSaveIsAnErrorLineWithTheReason)
{
    // A regular file stands where the chosen path needs a folder, so creating plain/show.fcfg has
    // to fail.
    writeConfig("plain", "not a folder");
    auto settings = smallSettings();
    auto model = std::make_shared<ConfigParamControl>(settings);
    dialogs->queueAnswer(dir / "plain" / "show");
    model->saveConfigFile();
    const std::vector<gm::ConfigMessageQueue::Message> messages = settings->messageQueue->copyMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, ConfigMessageQueue::error);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The reason after it comes from the system and may differ, hence only its presence is checked
    // next.
    EXPECT_EQ(messages[0].text.rfind("show.fcfg not saved: ", 0), 0u) << messages[0].text;
    EXPECT_GT(messages[0].text.size(), std::string("show.fcfg not saved: ").size());
    EXPECT_EQ(lwtest::readFile(dir / "plain"), "not a folder");
}

TEST_F(ConfigFileTest, LoadingAppliesKnownNamesOfTwoPieceLinesOnly)
{
    LoadedModel m;
    // One line for each rule: a carriage return is dropped, hexadecimal is accepted for buf-sz,
    // foo is no known name, "bad line" has one piece and x:y:z three. The last line has a known
    // name but is still skipped, because it splits into three pieces.
    const auto path = writeConfig("show.fcfg", "ustr:Ab\r\nbuf-sz:0x00000400\nfoo:1\nbad line\nx:y:z\nvmin:3:9\n");
    m.model->loadConfigFile(path);
    // 0x400 is stored as decimal 1024. The exact map also shows that vmin was left alone.
    EXPECT_EQ(m.settings->getChanges(), (gm::ZoFactorySettings::ParamMap{{"buf-sz", "1024"}, {"ustr", "Ab"}}));
    EXPECT_FALSE(m.settings->hasParam("foo"));
    // Exactly one message of any kind: skipped lines are passed over silently, unlike the refused
    // values tested further down.
    EXPECT_EQ(messageTexts(*m.settings->messageQueue), (std::vector<std::string>{"show.fcfg loaded"}));
    EXPECT_EQ(gm::currentConfigPath, path);
    EXPECT_EQ(gm::lastConfigPath, path);
    EXPECT_EQ(gm::configPath, path) << "kept in the settings file";
    // The model keeps the whole text after applying it, skipped lines and carriage returns
    // included.
    EXPECT_EQ(m.model->pendingConfigText.size(), lwtest::readFile(path).size());
    EXPECT_TRUE(m.model->takeRebuildRequest());
    // The load changes the settings; the model's fields follow only when they are read again.
    m.model->reload();
    EXPECT_EQ(m.model->deviceName, "Ab");
    EXPECT_EQ(m.model->bufferSize, 1024);
    // Nothing goes to the device before it is applied.
    EXPECT_TRUE(m.settings->pendingApplies.empty());
    EXPECT_TRUE(m.settings->pendingLoads.empty());

    // A file name outside ASCII is shown with its letters replaced.
    m.model->loadConfigFile(writeConfig("sh\xc3\xb6w.fcfg", "ustr:Cd\n"));
    // The two bytes of the one letter become a single underscore.
    EXPECT_EQ(messageTexts(*m.settings->messageQueue).back(), "sh_w.fcfg loaded");
}

TEST_F(ConfigFileTest, PathsThatAreNoConfigurationFileChangeNothing)
{
    LoadedModel m;
    const auto earlier = writeConfig("earlier.fcfg", "ustr:Ab\n");
    m.model->loadConfigFile(earlier);
    // Takes the request left by the first load, so that a true result below could only come from
    // the path under test.
    m.model->takeRebuildRequest();
    const size_t messages = m.settings->messageQueue->size();
    // In turn an empty path, an existing file without the fcfg extension, and a file that does not
    // exist.
    for (const std::filesystem::path& path :
         {std::filesystem::path(), writeConfig("show", "ustr:Cd\n"), dir / "missing.fcfg"}) {
        SCOPED_TRACE(path.string());
        m.model->loadConfigFile(path);
        EXPECT_EQ(gm::currentConfigPath, earlier);
        EXPECT_EQ(m.settings->getUserString(true), "Ab");
        EXPECT_FALSE(m.model->takeRebuildRequest());
    }
    // An empty file becomes the current one but applies and reports nothing.
    const auto empty = writeConfig("empty.fcfg", "");
    m.model->loadConfigFile(empty);
    EXPECT_EQ(gm::currentConfigPath, empty);
    EXPECT_EQ(m.settings->getUserString(true), "Ab");
    EXPECT_EQ(m.settings->messageQueue->size(), messages);
    EXPECT_FALSE(m.model->takeRebuildRequest());
}

TEST_F(ConfigFileTest, UnsafeValuesAreRefusedLineByLine)
{
    struct Case {
        std::string line;
        std::string message; // empty: taken
    };
    const Case cases[] = {
        {"ustr:Ab\tc", "Line 2 refused (control character): ustr:Ab?c"},
        {std::string("ustr:A\x1b[2Jb"), "Line 2 refused (control character): ustr:A?[2Jb"},
        {"ustr:" + std::string(33, 'n'), "Line 2 refused (name longer than 32 characters): ustr:" + std::string(33, 'n')},
        {"ustr:" + std::string(32, 'n'), ""},
        {"ustr:P\xc3\xb6i", ""},
        // Stray continuation bytes are one character with the byte before them.
        {"ustr:" + std::string(31, 'n') + "\x8b\x91", ""},
        {"ustr:" + std::string(31, 'n') + "\x8b\x91n", "Line 2 refused (name longer than 32 characters): ustr:" + std::string(31, 'n') + "??n"},
        {"buf-sz:12a", "Line 2 refused (not a whole number): buf-sz:12a"},
        {"buf-sz:99999999999", "Line 2 refused (not a whole number): buf-sz:99999999999"},
        {"buf-sz:-", "Line 2 refused (not a whole number): buf-sz:-"},
        {"buf-sz:0x00000400", ""},
        {"brcfg:0x123456789", "Line 2 refused (not a whole number): brcfg:0x123456789"},
        {"brcfg:0xFFG", "Line 2 refused (not a whole number): brcfg:0xFFG"},
        {"ls0-tp:0x0002000a", ""},
        {"vmin:3.3v", "Line 2 refused (not a number): vmin:3.3v"},
        {"vmin: 3.5", "Line 2 refused (not a number): vmin: 3.5"},
        {"vmin:3.6", ""},
        {"vmin:4", ""},
        {"vmax:0x4", "Line 2 refused (not a number): vmax:0x4"},
        // A line too long for the status line is shown cut short.
        {"buf-sz:" + std::string(40, '7'), "Line 2 refused (not a whole number): buf-sz:" + std::string(33, '7') + "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new model for each case keeps errors and values of earlier cases out of the
        // comparison.
        LoadedModel m;
        const std::string name = c.line.substr(0, c.line.find(':'));
        const std::string before = m.settings->getParam(name, true);
        m.model->loadConfigFile(writeConfig("show.fcfg", "tmax:45\n" + c.line + "\n"));
        // The other line is taken either way.
        EXPECT_EQ(m.settings->getParam("tmax", true), "45");
        const std::vector<std::string> errors = messageTexts(*m.settings->messageQueue, ConfigMessageQueue::error);
        if (!c.message.empty()) {
            EXPECT_EQ(errors, (std::vector<std::string>{c.message}));
            EXPECT_EQ(m.settings->getParam(name, true), before);
        } else {
            EXPECT_TRUE(errors.empty());
            // A case meant to be taken must therefore use a value that differs from the one in the
            // set, or this check fails although the line was accepted.
            EXPECT_NE(m.settings->getParam(name, true), before);
        }
        // Refused lines do not fail the file: the closing message still comes, after the errors.
        EXPECT_EQ(messageTexts(*m.settings->messageQueue).back(), "show.fcfg loaded");
    }
}

TEST_F(ConfigFileTest, AFileLoadedBeforeTheParametersIsAppliedOnceTheyAreIn)
{
    // No load() here, so the settings are empty and the file cannot be applied yet.
    auto settings = std::make_shared<lwtest::MemorySettings>();
    auto model = std::make_shared<ConfigParamControl>(settings);
    model->loadConfigFile(writeConfig("show.fcfg", "ustr:Ab\nbuf-sz:64\n"));
    ASSERT_EQ(settings->pendingLoads.size(), 1u);
    EXPECT_EQ(settings->messageQueue->size(), 0u);

    settings->load();
    // The parameters have to be in before the callback runs, as it reports the end of the load.
    settings->pendingLoads[0]();
    // The settings finish on their own thread; the main thread's next frame applies the file.
    EXPECT_EQ(settings->getUserString(true), "prop");
    EXPECT_EQ(settings->messageQueue->size(), 0u);
    EXPECT_TRUE(model->takeRebuildRequest());
    // The deferred path reports a general text without the file's name, unlike a direct load.
    EXPECT_EQ(messageTexts(*settings->messageQueue), (std::vector<std::string>{"fcfg file loaded"}));
    EXPECT_EQ(settings->getChanges(), (gm::ZoFactorySettings::ParamMap{{"buf-sz", "64"}, {"ustr", "Ab"}}));

    // A load that failed has nothing to apply the file to, and says nothing about it.
    auto empty = std::make_shared<lwtest::MemorySettings>();
    auto other = std::make_shared<ConfigParamControl>(empty);
    // The global still names the file from the first half, now given to a model whose settings
    // never receive parameters.
    other->loadConfigFile(gm::currentConfigPath);
    empty->pendingLoads.at(0)();
    EXPECT_FALSE(other->takeRebuildRequest());
    EXPECT_EQ(empty->messageQueue->size(), 0u);
}

TEST_F(ConfigFileTest, ACallbackAfterTheModelIsGoneDoesNothing)
{
    auto settings = std::make_shared<lwtest::MemorySettings>();
    auto model = std::make_shared<ConfigParamControl>(settings);
    model->loadConfigFile(writeConfig("show.fcfg", "ustr:Ab\n"));
    model->loadListOfParams();
    model.reset();
    // With parameters present, only the missing model can keep the callbacks from applying the
    // file.
    settings->load();
    for (auto& finished : settings->pendingLoads)
        finished();
    EXPECT_EQ(settings->messageQueue->size(), 0u);
    EXPECT_TRUE(settings->getChanges().empty());
}

TEST_F(ConfigFileTest, TheLastFileIsAppliedAgainAtTheNextOpening)
{
    auto settings = std::make_shared<lwtest::MemorySettings>();
    settings->load();
    const auto path = writeConfig("show.fcfg", "ustr:Ab\n");
    {
        auto first = std::make_shared<ConfigParamControl>(settings);
        first->loadConfigFile(path);
    }
    // The next opening loads from the device again, and the file over it.
    settings->load();
    auto second = std::make_shared<ConfigParamControl>(settings);
    second->loadListOfParamsAndLastConfig();
    // Drops what the first model applied, so "Ab" below can come only from the second application.
    settings->discardChanges();
    ASSERT_EQ(settings->pendingLoads.size(), 1u);
    settings->pendingLoads[0]();
    EXPECT_TRUE(second->takeRebuildRequest());
    EXPECT_EQ(settings->getUserString(true), "Ab");
    // One message from each model; here the deferred application does give the file's name.
    EXPECT_EQ(messageTexts(*settings->messageQueue), (std::vector<std::string>{"show.fcfg loaded", "show.fcfg loaded"}));

    // "Load from device" forgets the file.
    second->loadFromDevice();
    // The path is cleared at once, before the load has finished; otherwise the callback would put
    // the file over the device's values again.
    EXPECT_TRUE(gm::currentConfigPath.empty());
    settings->discardChanges();
    // Finished callbacks stay in the list, so each later load has the next index.
    settings->pendingLoads.at(1)();
    EXPECT_TRUE(second->takeRebuildRequest());
    EXPECT_EQ(settings->getUserString(true), "prop");

    // An opening whose load failed keeps the file for the next one and asks the device no more.
    gm::currentConfigPath = path;
    auto third = std::make_shared<ConfigParamControl>(settings);
    third->loadListOfParamsAndLastConfig();
    // Emptying the settings before the callback makes this load look failed.
    settings->clearParams();
    settings->pendingLoads.at(2)();
    EXPECT_TRUE(third->takeRebuildRequest());
    // Still three requests: the failed load did not start another one.
    EXPECT_EQ(settings->pendingLoads.size(), 3u);
    EXPECT_EQ(gm::currentConfigPath, path);
}

TEST_F(ConfigFileTest, OpeningAFileAsksForOneAtTheLastPath)
{
    LoadedModel m;
    // The start path is only handed to the dialog; this file is never created.
    gm::lastConfigPath = dir / "old.fcfg";
    const auto path = writeConfig("show.fcfg", "ustr:Ab\n");
    dialogs->queueAnswer(path);
    m.model->openConfigFile();
    m.model->openConfigFile(); // cancelled
    ASSERT_EQ(dialogs->requests().size(), 2u);
    EXPECT_EQ(dialogs->requests()[0].kind, platform::Dialogs::Kind::OpenFile);
    EXPECT_EQ(dialogs->requests()[0].startPath, dir / "old.fcfg");
    EXPECT_EQ(dialogs->requests()[0].extensions, (std::vector<std::string>{"fcfg"}));
    // The opened file became the last path, so the second dialog starts there.
    EXPECT_EQ(dialogs->requests()[1].startPath, path);
    EXPECT_EQ(m.settings->getUserString(true), "Ab");
    EXPECT_EQ(messageTexts(*m.settings->messageQueue), (std::vector<std::string>{"show.fcfg loaded"}));
}
