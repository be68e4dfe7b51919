// The wizard's pages and targets through its buttons and callbacks, first without devices.
#include <gtest/gtest.h>

#include <thread>

#include "WizardSupport.h"
#include "platform/LogCaptureSink.h"

using gm::FormatedText;
using gm::UpdateFwManager;
using lwtest::Wizard;

namespace {

// The target a selection sets, with its log line.
struct Selection {
    void (UpdateFwManager::*select)();
    int target;
    std::string log;
};
const std::vector<Selection> selections = {
    {&UpdateFwManager::selectRemoteClassic, 0, "ZO remote selected"},
    {&UpdateFwManager::selectRemotePro, 1, "ZO remote pro selected"},
    {&UpdateFwManager::selectZo1, 2, "ZO device selected"},
    {&UpdateFwManager::selectZo1Cube, 3, "ZO Cube device selected"},
    {&UpdateFwManager::selectZo1Light, 4, "ZO Light device selected"},
    {&UpdateFwManager::selectZo2, 5, "ZO2 device selected"},
    {&UpdateFwManager::selectKpoiChip, 6, "KPOI chip selected"},
    {&UpdateFwManager::selectKpoiZoChip, 7, "KPOI4 ZO chip selected"},
    {&UpdateFwManager::selectKpoi5ZoChip, 8, "KPOI5 ZO chip selected"},
};

} // namespace

TEST(WizardState, AcceptsAFileWhoseNameHoldsOneOfTheTargetsPartsAnywhere)
{
    struct Case {
        std::string path;
        int target;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"/tmp/REMOTE_20230101.ghex", 0, true},
        {"ctrl-app.ghex", 0, true},
        {"new-remote-app-v2.ghex", 0, true}, // in the middle of the name
        {"ctrl2-app-1.ghex", 0, true},
        {"zoremotepro_5.ghex", 1, true},
        {"brindel-app-3.fwu", 1, true},
        {"x-brindel-bouper-3.fwu", 1, true},
        {"zo1_slave-app.gbc", 2, true},
        {"zo1-app-1.gbc", 2, true},
        {"zo1-bouper-1.gbc", 2, true},
        {"zo1-twin_slave.gbc", 3, true},
        {"zo1-light_slave-app.gbc", 4, true},
        {"zo2_slave-app-v1.gbc", 5, true},
        {"zo2-app-1.gbc", 5, true},
        {"qiv-poi-5.hex", 6, true},
        {"KPOI4-zo.gbc", 7, true},
        {"zo1-kpoi_app.gbc", 7, true},
        {"kpoi5-zo.gbc", 8, true},
        // The folder does not count, only the file name.
        {"/home/REMOTE/other.ghex", 0, false},
        // Another target's file.
        {"zo2_slave-app-v1.gbc", 2, false},
        {"zoremotepro_5.ghex", 0, false},
        {"remote.ghex", 0, false}, // the parts are case-sensitive
        {"zo1-light_slave-app.gbc", 2, false},
        // Without a target nothing is accepted.
        {"REMOTE.ghex", -1, false},
        {"zo2_slave-app-v1.gbc", 9, false},
        {"", 5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateFwManager::isFirmwareFileForTarget(c.path, c.target), c.accepted) << c.path << " " << c.target;
}

TEST(WizardState, OffersTheFileTypesOfEachTarget)
{
    using Ext = std::vector<std::string>;
    const std::vector<std::pair<int, Ext>> cases = {
        {-1, {"xyz"}}, {0, {"ghex"}}, {1, {"ghex", "fwu"}}, {2, {"gbc"}}, {3, {"gbc"}}, {4, {"gbc"}},
        {5, {"gbc"}},  {6, {"hex"}},  {7, {"gbc"}},         {8, {"gbc"}}, {9, {"xyz"}},
    };
    for (const auto& [target, extensions] : cases)
        EXPECT_EQ(UpdateFwManager::getFileExtensions(target), extensions) << target;
}

TEST(WizardState, MenusAndSelectionsSetPageAndTargetWithTheirLogLines)
{
    Wizard w;
    UpdateFwManager& m = *w.manager;
    EXPECT_EQ(m.state, 0);
    EXPECT_EQ(m.target, -1);

    platform::LogCaptureSink::Scope log;
    m.selectRemoteMenu();
    EXPECT_EQ(m.state, 1);
    m.selectKpoiMenu();
    EXPECT_EQ(m.state, 2);
    m.selectZoMenu();
    EXPECT_EQ(m.state, 3);
    for (const char* line : {"Remote menu selected", "KPOI menu selected", "ZO menu selected"})
        EXPECT_TRUE(log->contains(line)) << line;

    for (const Selection& s : selections) {
        m.state = 10; // from any page
        (m.*s.select)();
        EXPECT_EQ(m.target, s.target);
        EXPECT_EQ(m.state, 4);
        EXPECT_TRUE(log->contains(s.log)) << s.log;
    }
    // A menu keeps the target; the page's title and hint then follow the menu.
    m.selectKpoiMenu();
    EXPECT_EQ(m.target, 8);
}

TEST(WizardState, NewRenderReportsTheFirstFrameAndThenOnlyProgressChanges)
{
    Wizard w;
    UpdateFwManager& m = *w.manager;
    EXPECT_EQ(m.getProgress(), -1);
    EXPECT_TRUE(m.newRender());
    EXPECT_EQ(m.text.paragraphs.at(0).text, "Update Firmware");
    EXPECT_FALSE(m.newRender());
    EXPECT_FALSE(m.newRender());
    // A page change alone redraws through the page's own comparison, not this flag.
    m.selectRemoteMenu();
    EXPECT_FALSE(m.newRender());
    EXPECT_EQ(m.text.paragraphs.at(0).text, "Update Firmware");
    // State 7 with the device gone: still -1, no change.
    m.selectRemoteClassic();
    m.state = 7;
    EXPECT_EQ(m.getProgress(), -1);
    EXPECT_FALSE(m.newRender());
}

TEST(WizardState, CallbacksFromAnotherThreadTakeEffectInTheNextUpdate)
{
    Wizard w;
    UpdateFwManager& m = *w.manager;
    m.selectRemotePro();
    m.state = 7;
    const FormatedText failure("Error, remote is disconnected");
    std::thread([&] { m.callbackFinishUpdate(failure, true); }).join();
    // Nothing changes under the page's feet until the frame's update.
    EXPECT_EQ(m.state, 7);
    EXPECT_TRUE(m.resultText.paragraphs.empty());
    m.update();
    EXPECT_EQ(m.state, 8);
    EXPECT_EQ(m.resultText, failure);

    m.state = 7;
    const FormatedText success("Done");
    std::thread([&] { m.callbackFinishUpdate(success, false); }).join();
    m.update();
    EXPECT_EQ(m.state, 10);
    EXPECT_EQ(m.resultText, success);

    m.selectZo2();
    m.state = 7;
    std::thread([&] { m.callbackAfterBootloader(); }).join();
    m.update();
    EXPECT_EQ(m.state, 9);
    EXPECT_EQ(m.resultText, UpdateFwManager::bootloaderText(5));
    // Results arrive in order: the last one holds.
    m.callbackFinishUpdate(failure, true);
    m.callbackFinishUpdate(success, false);
    m.update();
    EXPECT_EQ(m.state, 10);
    EXPECT_EQ(m.resultText, success);
}

TEST(WizardState, ACallbackOutlivingTheWizardIsHarmless)
{
    std::function<void(FormatedText, bool)> finish;
    std::function<void()> afterBootloader;
    {
        Wizard w;
        finish = w.manager->callbackFinishUpdate;
        afterBootloader = w.manager->callbackAfterBootloader;
    }
    finish(FormatedText("late"), true);
    afterBootloader();
}

TEST(WizardState, DoneReturnsToTheFamilyMenuOfTheTarget)
{
    Wizard w;
    UpdateFwManager& m = *w.manager;
    const std::vector<std::pair<int, int>> cases = {{-1, 0}, {0, 1}, {1, 1}, {2, 3}, {3, 3}, {4, 3},
                                                    {5, 3},  {6, 2}, {7, 2}, {8, 2}};
    for (const auto& [target, menu] : cases) {
        m.target = target;
        m.state = 10;
        m.done();
        EXPECT_EQ(m.state, menu) << target;
        EXPECT_EQ(m.target, -1);
    }
}

TEST(WizardState, AbortAndClosingWithoutTheDevices)
{
    Wizard w;
    UpdateFwManager& m = *w.manager;
    struct Case {
        int target, state;
        int afterAbort[2];  // state, target
        int afterClose[2];
    };
    const std::vector<Case> cases = {
        // Remotes: back to the remote menu from any page; closing leaves a running update be.
        {0, 4, {1, -1}, {4, 0}},
        {0, 7, {1, -1}, {7, 0}},
        {1, 8, {1, -1}, {8, 1}},
        {1, 5, {1, -1}, {5, 1}},
        // KPOI chip: back to the family menu.
        {6, 7, {0, -1}, {7, 6}},
        {6, 4, {0, -1}, {4, 6}},
        // Radio props: a running update or its result page stays.
        {5, 7, {7, 5}, {7, 5}},
        {5, 10, {10, 5}, {0, -1}},
        {2, 8, {0, -1}, {0, -1}},
        {3, 4, {0, -1}, {0, -1}},
        {7, 5, {0, -1}, {0, -1}},
        {8, 6, {0, -1}, {0, -1}},
        {4, 9, {9, 4}, {0, -1}},
        // Menus reset on closing.
        {-1, 1, {1, -1}, {0, -1}},
        {-1, 3, {3, -1}, {0, -1}},
        {6, 2, {0, -1}, {0, -1}},
        {6, 10, {0, -1}, {0, -1}},
        // Without a target a page past the menus leads back to the family menu.
        {-1, 8, {0, -1}, {0, -1}},
        {-1, 6, {0, -1}, {0, -1}},
    };
    for (const Case& c : cases) {
        m.target = c.target;
        m.state = c.state;
        m.abort();
        EXPECT_EQ(m.state, c.afterAbort[0]) << "abort " << c.target << "/" << c.state;
        EXPECT_EQ(m.target, c.afterAbort[1]) << "abort " << c.target << "/" << c.state;
        m.target = c.target;
        m.state = c.state;
        m.onDialogShown();
        m.onDialogClosed();
        EXPECT_EQ(m.state, c.afterClose[0]) << "close " << c.target << "/" << c.state;
        EXPECT_EQ(m.target, c.afterClose[1]) << "close " << c.target << "/" << c.state;
    }
}

TEST(WizardState, RetryWithoutTheDevices)
{
    Wizard w;
    UpdateFwManager& m = *w.manager;
    struct Case {
        int target;
        bool fromFile;
        int after;
    };
    // Radio props without a ready remote search again; the others pick the file or device again.
    const std::vector<Case> cases = {{-1, false, 8}, {0, false, 4}, {1, true, 4}, {6, false, 4},
                                     {5, false, 4},  {5, true, 4},  {3, false, 4}};
    for (const Case& c : cases) {
        m.target = c.target;
        m.fromFile = c.fromFile;
        m.state = 8;
        m.retry();
        EXPECT_EQ(m.state, c.after) << c.target;
        EXPECT_EQ(m.target, c.target);
    }
}

TEST(WizardState, AbortOfARunningRemoteUpdateThenItsFailureIsNoDeadEnd)
{
    Wizard w;
    UpdateFwManager& m = *w.manager;
    m.selectRemoteClassic();
    m.state = 7;
    m.abort();
    EXPECT_EQ(m.state, 1);
    m.callbackFinishUpdate(FormatedText("Error, remote is disconnected"), true);
    m.update();
    ASSERT_EQ(m.state, 8);
    ASSERT_EQ(m.target, -1);
    m.retry(); // nothing to repeat
    EXPECT_EQ(m.state, 8);
    m.abort();
    EXPECT_EQ(m.state, 0);

    // The same page closed: every later opening starts at the family menu.
    m.state = 7;
    m.callbackFinishUpdate(FormatedText("Error"), true);
    m.update();
    ASSERT_EQ(m.state, 8);
    m.onDialogClosed();
    EXPECT_EQ(m.state, 0);
    EXPECT_EQ(m.target, -1);
}

TEST(WizardState, FramesWithoutTheTargetsDevice)
{
    Wizard w;
    UpdateFwManager& m = *w.manager;
    struct Case {
        int target, state, after;
    };
    const std::vector<Case> cases = {
        // Waiting goes on; a ready page whose device is gone waits again.
        {0, 4, 4}, {1, 5, 4}, {6, 5, 4}, {5, 5, 4}, {-1, 4, 4},
        // A radio prop's running update without a ready remote: back to waiting.
        {5, 7, 4}, {8, 7, 4},
        // The others' ends come through their callbacks only.
        {0, 7, 7}, {1, 7, 7}, {6, 7, 7},
        // Menus and result pages stay.
        {-1, 0, 0}, {5, 3, 3}, {5, 6, 6}, {5, 8, 8}, {5, 9, 9}, {5, 10, 10},
    };
    for (const Case& c : cases) {
        m.target = c.target;
        m.state = c.state;
        m.update();
        EXPECT_EQ(m.state, c.after) << c.target << "/" << c.state;
        EXPECT_EQ(m.target, c.target);
    }
}

TEST(WizardState, UpdateFromLibraryWithoutTargetOrDevice)
{
    Wizard w;
    UpdateFwManager& m = *w.manager;
    m.state = 5;
    m.updateFromLibrary();
    EXPECT_EQ(m.state, 8);
    EXPECT_EQ(m.resultText, FormatedText("ERROR Firmware file"));

    for (int target : {0, 1, 2, 5, 6, 8}) {
        m.target = target;
        m.state = 5;
        m.updateFromLibrary();
        EXPECT_EQ(m.state, 5) << target;
        m.updateAfterBootloader();
        EXPECT_EQ(m.state, 5) << target;
    }
}

TEST(WizardState, FileChoiceWithoutAnAcceptableFile)
{
    Wizard w;
    UpdateFwManager& m = *w.manager;
    const std::filesystem::path accepted = w.dir.path() / "zo2_slave-app-v3.gbc";
    const std::filesystem::path rejected = w.dir.path() / "zo1_slave-app-v3.gbc";
    lwtest::writeFile(accepted, "AAAA");
    lwtest::writeFile(rejected, "AAAA");
    struct Case {
        std::string name;
        std::filesystem::path answer; // empty: cancelled
        int target;
        int after;
        bool named; // the chosen file's name is logged
    };
    const std::vector<Case> cases = {
        {"cancelled", "", 5, 6, false},
        {"missing", w.dir.path() / "zo2_slave-app-gone.gbc", 5, 6, false},
        {"another target's", rejected, 5, 6, true},
        {"no target", accepted, -1, 6, true},
        // Accepted, but no ready remote: nothing changes.
        {"no device", accepted, 5, 4, true},
    };
    for (const Case& c : cases) {
        platform::LogCaptureSink::Scope log;
        m.target = c.target;
        m.state = 4;
        w.dialogs->queueAnswer(c.answer);
        m.selectFile();
        EXPECT_EQ(m.state, c.after) << c.name;
        EXPECT_TRUE(log->contains("SelectFile")) << c.name;
        EXPECT_EQ(log->contains("Selected firmware: " + c.answer.filename().string()), c.named) << c.name;
        const auto request = w.dialogs->requests().back();
        EXPECT_TRUE(request.startPath.empty());
        EXPECT_EQ(request.extensions, UpdateFwManager::getFileExtensions(c.target)) << c.name;
    }
    m.state = 6;
    EXPECT_EQ(m.buildText().paragraphs.at(2).text, "Error, incorrect file selected.");
}
