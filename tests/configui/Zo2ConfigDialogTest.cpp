/*
 * Runs the configuration dialog against a simulated ZO2 device and compares three things: the
 * model behind the pages, the drawn pixels and the commands the simulator received. A test calls
 * plug(), builds its list of steps and hands it to runDialog(), which creates and opens the
 * dialog, plays the steps and releases it. Edits go from a field into the model and reach the
 * device when "Apply to device" is clicked, after which the dialog saves, reloads and reads the
 * values back to verify them. Since the steps run later than they are written, they find the
 * controls through the fixture's dialog pointer and copy results into locals for the assertions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "ConfigDialogSupport.h"
#include "comm/Zo2Device.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "platform/Dialogs.h"
#include "platform/ScriptedDialogs.h"
#include "widgets/CheckBox.h"
#include "widgets/Combobox.h"
#include "widgets/Menu.h"
#include "widgets/Fader.h"
#include "widgets/ImgButton.h"

using namespace gm;
using lwtest::DialogHost;
using Step = DialogHost::Step;

namespace {

// A ZO2 device with the newer parameter set (one output of 120 LEDs in one range, named
// "prop"), found by the device list and marked as the dialog's device.
class Zo2ConfigDialogTest : public ::testing::Test {
protected:
    // Removes what an earlier test may have left in global state: a file path would be applied
    // when the dialog opens, and a pending escape event would close it.
    void SetUp() override {
        currentConfigPath.clear();
        eventQueue.discardEvent(EventCode::escape);
    }
    void TearDown() override {
        currentConfigPath.clear();
        // Takes out the scripted file dialogs, which one test installs globally, so that they do
        // not answer for later tests.
        platform::Dialogs::install(nullptr);
    }

    // Starts the simulator, announces its port and waits for the device. The common options come
    // first, so that a test's own options follow them.
    void plug(std::vector<std::string> args) {
        args.insert(args.begin(), {"--no-pacing", "--param-set", "newer"});
        ASSERT_TRUE(zo2.start(lwtest::zo2SimProgram(), args));
        ports.add({zo2.port(), "zo2", lwtest::usbDeviceId});
        list = std::make_shared<DeviceList>();
        // The application's per-frame device update initialises a new device.
        ASSERT_TRUE(lwtest::waitFor([&] {
            // Finding the device is not the end: the updates have to go on until it is
            // initialised, so both conditions are tested on each try.
            list->updateDevices();
            auto devices = list->getZo2Devices();
            return devices.size() == 1 && devices[0]->isInitialized();
        }));
        // The dialog receives the list and no device, so the device has to be marked here before
        // the dialog is made.
        Zo2DeviceHandle(list->getZo2Devices().front()).setOpenedInDialog();
        ASSERT_TRUE(list->getDialogHandle());
    }

    // Runs the steps with the dialog opened as the application opens it.
    void runDialog(const std::vector<Step>& steps) {
        // The dialog is created in the first callback, after the caller has already built its
        // steps, and released in the second one. A test therefore cannot read it after this call
        // returns.
        DialogHost::run(
            [&] {
                dialog = std::make_shared<ConfigDialog>(list, lwtest::configFormat());
                DialogStack::add(dialog);
                dialog->open();
            },
            steps, [&] { dialog.reset(); }, [&] { list->updateDevices(); });
    }

    // Builds the step that waits until the dialog can be used. It is needed again after each
    // open() or rebuild that a test goes on to work with, because the controls are made anew.
    Step loaded() {
        return DialogHost::until(
            [this] {
                auto control = dialog->getControl();
                // Loaded parameters describe the model. The "+ Add output" button is looked up as
                // well, because it shows that the output page has been built from them.
                return control && control->factorySettings->paramsLoaded && control->outputs.size() == 1 &&
                       lwtest::buttonLabelled(dialog->getOutputContent(), "+ Add output");
            },
            "the pages filled");
    }

    // This device is addressed directly, so a parameter write starts its line with "cw " and a
    // test at the start of the line is enough. The order and any repeats are kept.
    std::vector<std::string> writes() const {
        std::vector<std::string> out;
        for (const std::string& line : zo2.commands())
            if (line.rfind("cw ", 0) == 0) out.push_back(line);
        return out;
    }

    // ports and zo2 are built from dir and so are declared after it. In the reverse order of
    // destruction the dialog and the list let go of the device before the simulator and the
    // directory disappear.
    lwtest::ScopedHome home;
    lwtest::TempDir dir;
    lwsim::ExtraPortsFile ports{dir / "ports"};
    lwtest::PluggedSim zo2{dir.path(), "zo2"};
    std::shared_ptr<DeviceList> list;
    std::shared_ptr<ConfigDialog> dialog;
};

} // namespace

TEST_F(Zo2ConfigDialogTest, OpensCentredWithFilledPagesAndItsButtonRow) {
    plug({});
    Rectf rect;
    std::vector<float> buttonX;
    std::string name, source;
    size_t windowsAfterReopen = 0;
    // The geometry is checked inside the step, while the dialog and its controls exist. Values
    // that are compared as a whole are copied out for after the run.
    runDialog({loaded(), DialogHost::waitFrames(5), DialogHost::check([&](const platform::Surface8u& frame) {
                   rect = dialog->getRect();
                   for (const char* label : {"Apply to device", "Load from device", "Load from file", "Save to file"}) {
                       auto button = lwtest::buttonLabelled(dialog->getMenuContent(), label);
                       ASSERT_TRUE(button) << label;
                       // Stored relative to the dialog's left edge, so the comparison after the
                       // run does not depend on the window.
                       buttonX.push_back(button->getRect().x1 - rect.x1);
                       EXPECT_FLOAT_EQ(button->getRect().y1 - rect.y1, 500.0f) << label;
                       EXPECT_FLOAT_EQ(button->getRect().getWidth(), 147.0f);
                   }
                   // The pages' rows at their places in their windows.
                   const Rectf left = dialog->getLeftRect(), right = dialog->getRightRect();
                   auto param = dialog->getParamContent();
                   EXPECT_FLOAT_EQ(param->getNameField()->getRect().y1 - left.y1, 20.0f);
                   EXPECT_FLOAT_EQ(param->getNameField()->getRect().x1 - left.x1, 43.0f);
                   EXPECT_FLOAT_EQ(param->getStatusIndicator()->getRect().x1 - left.x1, 40.0f);
                   // The status area stands 299 points below the top of the left window.
                   EXPECT_FLOAT_EQ(param->getStatusIndicator()->getRect().y1 - left.y1, 420.0f - 121.0f);
                   // Day, month and year fields, and the "Set" button as the last component.
                   EXPECT_EQ(param->getDateComponents().size(), 4u);
                   // The device reports its product date: no row for setting it.
                   for (const auto& c : param->getDateComponents()) EXPECT_TRUE(c->isHidden());
                   auto outputs = dialog->getOutputContent();
                   auto add = lwtest::buttonLabelled(outputs, "+ Add output");
                   EXPECT_FLOAT_EQ(add->getRect().y1 - right.y1, 227.0f);
                   EXPECT_FLOAT_EQ(add->getRect().x1 - right.x1, 20.0f);
                   EXPECT_FLOAT_EQ(outputs->getPageHeight(), 247.0f);
                   auto start = lwtest::fieldLabelled(outputs, "Start #:");
                   ASSERT_TRUE(start);
                   // The fields count LEDs from 1, so the whole range of 120 reads 1 to 120, while
                   // the model holds it as 0 to 119.
                   EXPECT_EQ(start->getText(), "1");
                   EXPECT_EQ(lwtest::fieldLabelled(outputs, "End #:")->getText(), "120");
                   name = dialog->getControl()->deviceName;
                   source = dialog->getControl()->configFileText;
                   // The title is drawn centred in white on the dialog's grey.
                   int titlePixels = 0, leftOfTitle = 0;
                   // Scans the 20 rows of the title band. The background's red is 41, so a value
                   // above 200 can be counted as lettering.
                   for (int y = int(rect.y1) + 40; y < int(rect.y1) + 60; ++y)
                       for (int x = int(rect.x1); x < int(rect.x2); ++x)
                           if (lwtest::pixelAt(frame, x, y).r > 200) {
                               ++titlePixels;
                               // The first 250 of the 800 columns must hold no lettering, which a
                               // title starting at the left edge would fail.
                               if (x < int(rect.x1) + 250) ++leftOfTitle;
                           }
                   EXPECT_GT(titlePixels, 100);
                   EXPECT_EQ(leftOfTitle, 0);
                   EXPECT_TRUE(lwtest::pixelNear(frame, int(rect.x1) + 5, int(rect.y1) + 5, {41, 41, 41, 255}, 2));
               }),
               // Its event taken twice, the dialog opens once more over itself, not twice.
               DialogHost::act([this] { dialog->open(); }), loaded(),
               DialogHost::act([&] { windowsAfterReopen = dialog->windows.size(); })});
    // The format asks for a size of 0 by 0 with a minimum of 800 by 554, so the minimum decides.
    EXPECT_EQ(rect.getWidth(), 800.0f);
    EXPECT_EQ(rect.getHeight(), 554.0f);
    EXPECT_EQ(rect.x1, 100.0f);
    EXPECT_EQ(rect.y1, 103.0f);
    // Buttons 147 wide at a distance of 191 leave gaps of 44. The last one ends at 613 + 147 =
    // 760, which leaves the same 40 points at the right as at the left.
    EXPECT_EQ(buttonX, (std::vector<float>{40.0f, 231.0f, 422.0f, 613.0f}));
    EXPECT_EQ(name, "prop");
    EXPECT_EQ(source, "Config file:    Device");
    // Three windows after the second open() mean that the earlier ones were replaced; windows
    // merely added would make the number larger.
    EXPECT_EQ(windowsAfterReopen, 3u);
}

TEST_F(Zo2ConfigDialogTest, AppliesExactlyTheEditsOfBothPagesAndVerifiesThem) {
    plug({});
    std::vector<Step> steps = {loaded()};
    lwtest::append(steps, lwtest::typeInto([this] { return dialog->getParamContent()->getNameField(); }, "Juggler"));
    steps.push_back(DialogHost::until([this] { return dialog->getControl()->deviceName == "Juggler"; }, "the name"));
    lwtest::append(steps, lwtest::typeInto(
                              [this] { return lwtest::fieldLabelled(dialog->getOutputContent(), "End #:"); }, "100"));
    // Typing 100 as the last LED has to reach three places: the range's end becomes 99 counted
    // from 0, the output's count becomes 100, and the buffer shrinks from 120 to 100. Applying
    // earlier could send a half-updated model.
    steps.push_back(DialogHost::until(
        [this] {
            auto control = dialog->getControl();
            return control->bufferSize == 100 && control->outputs.size() == 1 &&
                   control->outputs[0]->segments[0]->end == 99 && control->outputs[0]->ledCount == 100;
        },
        "the range and the buffer"));
    size_t writesBefore = 0;
    // Taken just before the click, after both edits have reached the model, so a write sent while
    // typing would show up here.
    steps.push_back(DialogHost::act([&] { writesBefore = writes().size(); }));
    steps.push_back(DialogHost::click(
        [this] { return lwtest::centre(lwtest::buttonLabelled(dialog->getMenuContent(), "Apply to device")->getRect()); }));
    steps.push_back(DialogHost::until([this] { return lwtest::newestMessageIs(*dialog, "Config is correctly uploaded"); },
                                      "the verified upload"));
    lwtest::Rgba statusColour{};
    std::string bufferLabelTotal;
    steps.push_back(DialogHost::waitFrames(5));
    steps.push_back(DialogHost::check(
        [&](const platform::Surface8u& frame) { statusColour = lwtest::newestStatusColour(frame, *dialog); }));
    runDialog(steps);

    EXPECT_EQ(writesBefore, 0u) << "nothing reaches the device before Apply";
    const std::vector<std::string> sent = writes();
    std::set<std::string> names;
    // Cuts the parameter's name out of the line: in "cw ustr=Juggler" the "=" is at position 7, so
    // 7 - 3 = 4 characters from position 3 give "ustr".
    for (const std::string& line : sent) names.insert(line.substr(3, line.find('=') - 3));
    // Two edits lead to six writes. The shorter range touches the output's size and two of its
    // range values as well as the buffer size, and "ab-pos" is among them although the split field
    // was not edited.
    EXPECT_EQ(names, (std::set<std::string>{"ustr", "buf-sz", "ab-pos", "ls0-sz", "ls0-vmn.0", "ls0-vmt.0"}));
    // The set has dropped repeats, so equal sizes mean that no parameter was written twice.
    EXPECT_EQ(sent.size(), names.size());
    EXPECT_NE(std::find(sent.begin(), sent.end(), "cw ustr=Juggler"), sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), "cw buf-sz=100"), sent.end());
    // After the writes: save, reload, then the verifying read of the parameters.
    const std::vector<std::string> all = zo2.commands();
    // Ends as the index of the last write. The commands after it are checked by position.
    size_t lastWrite = 0;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].rfind("cw ", 0) == 0) lastWrite = i;
    // Makes sure that the two fixed positions below exist and that the search for "cp" has
    // something to look through.
    ASSERT_GT(all.size(), lastWrite + 3);
    EXPECT_EQ(all[lastWrite + 1], "csf");
    EXPECT_EQ(all[lastWrite + 2], "cu");
    EXPECT_NE(std::find(all.begin() + long(lastWrite) + 3, all.end(), "cp"), all.end());
    // Green over the page's grey (41).
    EXPECT_LT(statusColour.r, 60);
    // The green of a success message. Red and blue need not be zero, as the page's grey shows
    // through.
    EXPECT_GT(statusColour.g, 200);
    EXPECT_LT(statusColour.b, 60);
}

TEST_F(Zo2ConfigDialogTest, AValueTheDeviceDoesNotKeepFailsTheUploadInRed) {
    // The simulator drops writes to the name, so the upload can be sent in full and still fail
    // when the values are read back.
    plug({"--drop-write", "ustr"});
    std::vector<Step> steps = {loaded()};
    lwtest::append(steps, lwtest::typeInto([this] { return dialog->getParamContent()->getNameField(); }, "Juggler"));
    steps.push_back(DialogHost::until([this] { return dialog->getControl()->deviceName == "Juggler"; }, "the name"));
    steps.push_back(DialogHost::click(
        [this] { return lwtest::centre(lwtest::buttonLabelled(dialog->getMenuContent(), "Apply to device")->getRect()); }));
    steps.push_back(
        DialogHost::until([this] { return lwtest::newestMessageIs(*dialog, "Error, upload failed"); }, "the failure"));
    lwtest::Rgba statusColour{};
    std::string nameAfter;
    steps.push_back(DialogHost::waitFrames(5));
    // Read a few frames after the message, to give the pages time to be rebuilt from the values
    // that were read back.
    steps.push_back(DialogHost::check([&](const platform::Surface8u& frame) {
        statusColour = lwtest::newestStatusColour(frame, *dialog);
        nameAfter = dialog->getControl()->deviceName;
    }));
    runDialog(steps);
    EXPECT_GT(statusColour.r, 200);
    EXPECT_LT(statusColour.g, 60);
    EXPECT_LT(statusColour.b, 60);
    // The rebuild shows what the device holds.
    EXPECT_EQ(nameAfter, "prop");
}

TEST_F(Zo2ConfigDialogTest, SavesAndLoadsFilesThroughTheDialogsAndReloadsFromTheDevice) {
    plug({});
    auto dialogs = std::make_shared<platform::ScriptedDialogs>();
    // From here on a file chooser is answered from a queue, without a window. An answer has to be
    // queued before the click that opens the chooser.
    platform::Dialogs::install(dialogs);
    const auto saved = dir / "show.fcfg";
    const auto other = dir / "other.fcfg";
    std::string expectedText, nameFromFile, sourceFromFile, sourceAfterReopen, sourceAfterReload;
    std::vector<Step> steps = {loaded()};
    lwtest::append(steps, lwtest::typeInto([this] { return dialog->getParamContent()->getNameField(); }, "Saved"));
    steps.push_back(DialogHost::until([this] { return dialog->getControl()->deviceName == "Saved"; }, "the name"));
    steps.push_back(DialogHost::waitFrames(3));
    steps.push_back(DialogHost::act([&] {
        // The answer has no extension, while the message and the file read after the run are
        // "show.fcfg": the dialog adds it. The expected text is taken in the same step, before the
        // click, so it describes the model as it is about to be saved.
        dialogs->queueAnswer(dir / "show");
        expectedText = dialog->getControl()->factorySettings->saveToText();
    }));
    steps.push_back(DialogHost::click(
        [this] { return lwtest::centre(lwtest::buttonLabelled(dialog->getMenuContent(), "Save to file")->getRect()); }));
    steps.push_back(DialogHost::until([this] { return lwtest::newestMessageIs(*dialog, "show.fcfg saved"); }, "saved"));
    // Another file, with another name in it, loaded through the open dialog.
    steps.push_back(DialogHost::act([&] {
        std::string text = expectedText;
        // The text just saved serves as the template, which keeps the second file valid in all but
        // the name.
        const size_t at = text.find("ustr:Saved\n");
        ASSERT_NE(at, std::string::npos);
        // 11 is the length of "ustr:Saved" with its line break. The replacement may be longer, as
        // the string grows to fit.
        text.replace(at, 11, "ustr:FromFile\n");
        lwtest::writeFile(other, text);
        dialogs->queueAnswer(other);
    }));
    steps.push_back(DialogHost::click(
        [this] { return lwtest::centre(lwtest::buttonLabelled(dialog->getMenuContent(), "Load from file")->getRect()); }));
    steps.push_back(DialogHost::until([this] { return dialog->getControl()->deviceName == "FromFile"; }, "the file"));
    steps.push_back(DialogHost::waitFrames(3));
    steps.push_back(DialogHost::act([&] {
        // Reads the field as well as the model, since loading a file has to rebuild the page and
        // not just change the values behind it.
        nameFromFile = dialog->getParamContent()->getNameField()->getText();
        sourceFromFile = dialog->getControl()->configFileText;
    }));
    // The file loaded last is applied again at the next opening.
    steps.push_back(DialogHost::key("Escape"));
    steps.push_back(DialogHost::until([this] { return !dialog->isVisible(); }, "closed"));
    steps.push_back(DialogHost::act([this] { dialog->open(); }));
    // Opening loads the device's parameters first, and the file is put over them afterwards. That
    // is why another wait for the file's name follows.
    steps.push_back(loaded());
    steps.push_back(DialogHost::until(
        [this] {
            // The field can be missing while the page is being rebuilt, so it is tested for null
            // before its text is read.
            auto field = dialog->getParamContent()->getNameField();
            return dialog->getControl()->deviceName == "FromFile" && field && field->getText() == "FromFile";
        },
        "the file again"));
    steps.push_back(DialogHost::waitFrames(2));
    steps.push_back(DialogHost::act([&] { sourceAfterReopen = dialog->getControl()->configFileText; }));
    steps.push_back(DialogHost::click(
        [this] { return lwtest::centre(lwtest::buttonLabelled(dialog->getMenuContent(), "Load from device")->getRect()); }));
    // "prop" is what the device has held throughout, because nothing was applied. Loading from it
    // also ends the use of the file, which the source line shows.
    steps.push_back(DialogHost::until(
        [this] {
            auto field = dialog->getParamContent()->getNameField();
            return dialog->getControl()->deviceName == "prop" && field && field->getText() == "prop";
        },
        "the device's values again"));
    steps.push_back(DialogHost::waitFrames(2));
    steps.push_back(DialogHost::act([&] { sourceAfterReload = dialog->getControl()->configFileText; }));
    runDialog(steps);

    // The saved file must match the model's text character by character.
    EXPECT_EQ(lwtest::readFile(saved), expectedText);
    EXPECT_EQ(nameFromFile, "FromFile");
    EXPECT_EQ(sourceFromFile, "Config file:    other.fcfg");
    EXPECT_EQ(sourceAfterReopen, "Config file:    other.fcfg");
    EXPECT_EQ(sourceAfterReload, "Config file:    Device");
    EXPECT_TRUE(writes().empty()) << "files and reloads send nothing to the device";
    const auto requests = dialogs->requests();
    // One request for saving and one for loading. Reopening the dialog took the file from the
    // remembered path and did not ask again.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].extensions, std::vector<std::string>{"fcfg"});
}

TEST_F(Zo2ConfigDialogTest, ClosesOnEscapeOnTheEscapeCodeAndWhenTheDeviceIsUnplugged) {
    plug({});
    // Needed for the last part: without repeated scans the list would not notice that the device
    // has gone.
    list->setOpenedDialog(); // as the service dialog does: rescans every 2 s
    // The first three start as true and pagesDropped as false, each the opposite of what is
    // expected, so a step that did not run is noticed.
    bool afterEscape = true, afterCode = true, afterUnplug = true, pagesDropped = false;
    runDialog({loaded(), DialogHost::key("Escape"),
               DialogHost::until([this] { return !dialog->isVisible(); }, "closed by Escape"),
               DialogHost::act([&] {
                   afterEscape = dialog->isVisible();
                   // Closing drops the model and the pages, not just the visibility. This has to
                   // be read before the open() below makes new ones.
                   pagesDropped = !dialog->getControl() && dialog->windows.empty();
                   dialog->open();
               }),
               loaded(), DialogHost::act([] { postEvent(EventCode::escape); }),
               DialogHost::until([this] { return !dialog->isVisible(); }, "closed by the code"),
               DialogHost::act([&] {
                   afterCode = dialog->isVisible();
                   dialog->open();
               }),
               loaded(), DialogHost::act([&] {
                   // Takes the port's entry away as well as the simulated device, so the next scan
                   // finds neither.
                   ports.remove(zo2.port());
                   zo2.process.unplug();
               }),
               DialogHost::until([this] { return !dialog->isVisible(); }, "closed when unplugged"),
               DialogHost::act([&] { afterUnplug = dialog->isVisible(); })});
    EXPECT_FALSE(afterEscape);
    EXPECT_TRUE(pagesDropped);
    EXPECT_FALSE(afterCode);
    EXPECT_FALSE(afterUnplug);
}

TEST_F(Zo2ConfigDialogTest, AnUploadFinishingAfterTheDialogClosedChangesNothingVisible) {
    plug({});
    std::vector<Step> steps = {loaded()};
    lwtest::append(steps, lwtest::typeInto([this] { return dialog->getParamContent()->getNameField(); }, "Late"));
    steps.push_back(DialogHost::until([this] { return dialog->getControl()->deviceName == "Late"; }, "the name"));
    steps.push_back(DialogHost::click(
        [this] { return lwtest::centre(lwtest::buttonLabelled(dialog->getMenuContent(), "Apply to device")->getRect()); }));
    // Follows the click without a wait in between, so that the dialog closes while the upload is
    // still going on.
    steps.push_back(DialogHost::key("Escape"));
    steps.push_back(DialogHost::until([this] { return !dialog->isVisible(); }, "closed"));
    // The write and its verifying load finish on the device's worker after the dialog let go.
    steps.push_back(DialogHost::until(
        [this] {
            // Searches for the "cp" from the save command onwards. The load at opening sent one
            // too, and searching the whole list would find that one and end the wait too early.
            const auto all = zo2.commands();
            auto save = std::find(all.begin(), all.end(), "csf");
            return save != all.end() && std::find(save, all.end(), "cp") != all.end();
        },
        "the verifying load"));
    bool visible = true, hasModel = true, hasWindows = true;
    // Gives a late result 30 frames to reach the closed dialog and, if it were to, bring back a
    // page or the model.
    steps.push_back(DialogHost::waitFrames(30));
    // The dialog object is still alive here, as the fixture holds it until the run ends. It is
    // merely closed, and that is the state a late result meets.
    steps.push_back(DialogHost::act([&] {
        visible = dialog->isVisible();
        hasModel = bool(dialog->getControl());
        hasWindows = !dialog->windows.empty();
    }));
    runDialog(steps);
    EXPECT_FALSE(visible);
    EXPECT_FALSE(hasModel);
    EXPECT_FALSE(hasWindows);
    // Closing does not cancel the upload: the one edited value still arrives, and it arrives once.
    EXPECT_EQ(writes(), std::vector<std::string>{"cw ustr=Late"});
}

TEST_F(Zo2ConfigDialogTest, SplitPointIsCorrectedAndTooManyLedsRaiseTheBrightnessWarning) {
    plug({});
    // Both lookups are functions because the pages can be rebuilt during the run, which would
    // leave a stored pointer on an old control.
    auto split = [this] { return lwtest::fieldLabelled(dialog->getParamContent(), "AB split point:"); };
    auto warning = [this] { return dialog->getParamContent()->getWarningButton(); };
    std::vector<int> splits;
    bool warningBefore = true, warningOver = false;
    double brightnessOver = 0.0, brightnessLimited = 0.0;
    std::vector<Step> steps = {loaded()};
    // Covers the lower edge, the smallest valid value, a point far beyond the buffer and an
    // ordinary one. The 37 also shows that a valid entry is accepted after a corrected one.
    for (const char* typed : {"0", "1", "600", "37"}) {
        lwtest::append(steps, lwtest::typeInto(split, typed));
        steps.push_back(DialogHost::act([&] { splits.push_back(dialog->getControl()->abSplitPoint); }));
    }
    // With the original 120 LEDs the output is below the limit, so the icon must still be hidden
    // here.
    steps.push_back(DialogHost::act([&] { warningBefore = !warning()->isHidden(); }));
    // 200 LEDs on the output: above the 150 the device drives at full brightness.
    lwtest::append(steps, lwtest::typeInto(
                              [this] { return lwtest::fieldLabelled(dialog->getOutputContent(), "End #:"); }, "200"));
    steps.push_back(DialogHost::until(
        [this] { return dialog->getControl()->outputs.size() == 1 && dialog->getControl()->outputs[0]->ledCount == 200; },
        "200 LEDs"));
    steps.push_back(DialogHost::waitFrames(3));
    // Read before the test touches the brightness itself, to catch the value that the growing
    // output has set.
    steps.push_back(DialogHost::act([&] {
        warningOver = !warning()->isHidden();
        brightnessOver = dialog->getControl()->brightness;
    }));
    // Turned up again (as with the fader), the icon brings it back down.
    steps.push_back(DialogHost::act([&] { dialog->getControl()->brightness = 100.0; }));
    // The icon has to react to the new brightness before it can be clicked.
    steps.push_back(DialogHost::waitFrames(3));
    steps.push_back(DialogHost::click([&] { return lwtest::centre(warning()->getRect()); }));
    steps.push_back(DialogHost::waitFrames(3));
    steps.push_back(DialogHost::act([&] { brightnessLimited = dialog->getControl()->brightness; }));
    runDialog(steps);
    // 0 and 1 become 1, a point beyond the buffer its last LED; the rest stays.
    EXPECT_EQ(splits, (std::vector<int>{1, 1, 119, 37}));
    EXPECT_FALSE(warningBefore);
    EXPECT_TRUE(warningOver);
    // Growing the output past the limit already lowered it to the safe value.
    const double safe = ConfigParamControl::byteToPercent(int(150.0f / 200.0f * 255.0f));
    EXPECT_EQ(brightnessOver, safe);
    // The icon arrives at the same value as the automatic reduction, starting from 100.
    EXPECT_EQ(brightnessLimited, safe);
}

// Follows one output through the advanced view: the "LEDs:" field and the "+" button appear, a
// range is added, then an output is added and removed again. Each click is followed by a wait on
// the model or the page, because the next control may be created by the rebuild.
TEST_F(Zo2ConfigDialogTest, AdvancedViewOffersRangesAndOutputsAreAddedAndRemoved) {
    plug({});
    std::shared_ptr<CheckBox> advanced;
    bool plainHasCount = true, advancedHasCount = false, advancedHasPlus = false;
    float removeX = 0.0f;
    size_t outputsAfterAdd = 0, outputsAfterRemove = 0, rangesAfterPlus = 0;
    std::vector<Step> steps = {loaded(), DialogHost::act([&] {
                                   plainHasCount = bool(lwtest::fieldLabelled(dialog->getOutputContent(), "LEDs:"));
                                   // The check box is found by its type among the page's children.
                                   // The click that follows aims 6 points inside its right edge,
                                   // so it lands near the end of the row and not at its centre.
                                   for (const auto& child : dialog->getParamContent()->getChildren())
                                       if (auto box = std::dynamic_pointer_cast<CheckBox>(child)) advanced = box;
                               }),
                               DialogHost::click([&] { return glm::vec2(advanced->getRect().x2 - 6.0f,
                                                                        lwtest::centre(advanced->getRect()).y); }),
                               DialogHost::until([this] { return bool(lwtest::fieldLabelled(dialog->getOutputContent(), "LEDs:")); },
                                                 "the advanced view"),
                               DialogHost::act([&] {
                                   // Reaching this step is the proof, since the wait before it
                                   // ends when the "LEDs:" field exists.
                                   advancedHasCount = true;
                                   advancedHasPlus = bool(lwtest::buttonLabelled(dialog->getOutputContent(), "+"));
                               }),
                               DialogHost::click([this] {
                                   // The label is compared as a whole, so "+" does not match the
                                   // "+ Add output" button.
                                   return lwtest::centre(lwtest::buttonLabelled(dialog->getOutputContent(), "+")->getRect());
                               }),
                               DialogHost::until([this] { return dialog->getControl()->outputs[0]->segments.size() == 2; },
                                                 "a second range"),
                               DialogHost::act([&] { rangesAfterPlus = dialog->getControl()->outputs[0]->segments.size(); }),
                               DialogHost::click([this] {
                                   return lwtest::centre(
                                       lwtest::buttonLabelled(dialog->getOutputContent(), "+ Add output")->getRect());
                               }),
                               DialogHost::until([this] { return dialog->getControl()->outputs.size() == 2; }, "two outputs"),
                               DialogHost::act([&] {
                                   outputsAfterAdd = dialog->getControl()->outputs.size();
                                   // Looked up after the second output exists. A missing button
                                   // gives -1, which fails the position check and avoids reading
                                   // through a null pointer.
                                   auto remove = lwtest::buttonLabelled(dialog->getOutputContent(), "- Remove");
                                   removeX = remove ? remove->getRect().x1 - dialog->getRightRect().x1 : -1.0f;
                               }),
                               DialogHost::click([this] {
                                   // The first button with this label is taken, and one click must
                                   // bring the outputs from two back to one.
                                   return lwtest::centre(
                                       lwtest::buttonLabelled(dialog->getOutputContent(), "- Remove")->getRect());
                               }),
                               DialogHost::until([this] { return dialog->getControl()->outputs.size() == 1; }, "one output"),
                               DialogHost::act([&] { outputsAfterRemove = dialog->getControl()->outputs.size(); })};
    runDialog(steps);
    EXPECT_FALSE(plainHasCount);
    EXPECT_TRUE(advancedHasCount);
    EXPECT_TRUE(advancedHasPlus);
    EXPECT_EQ(rangesAfterPlus, 2u);
    EXPECT_EQ(outputsAfterAdd, 2u);
    // Measured from the left edge of the right window.
    EXPECT_FLOAT_EQ(removeX, 408.0f);
    EXPECT_EQ(outputsAfterRemove, 1u);
}

TEST_F(Zo2ConfigDialogTest, AStripTypeChosenFromItsListIsWrittenForTheOutput) {
    plug({});
    std::shared_ptr<Combobox<int>> strip;
    int chosen = -1;
    std::vector<Step> steps = {
        loaded(), DialogHost::act([&] {
            // The strip list is the first list of whole numbers on the page, so the search stops
            // at the first match.
            for (const auto& child : dialog->getParamContent()->getChildren())
                if (auto box = std::dynamic_pointer_cast<Combobox<int>>(child)) {
                    strip = box;
                    break;
                }
            // The click in the next step reads through this pointer, so a missing list is reported
            // here.
            ASSERT_TRUE(strip);
        }),
        DialogHost::click([&] { return lwtest::centre(strip->getRect()); }),
        DialogHost::until([] { return bool(Menu::getOpenMenu()); }, "the list"),
        DialogHost::waitFrames(3),
        // The fourth option, "WS2812-GBR".
        DialogHost::click([&] { return lwtest::centre(strip->getList()->getItems().at(3)->rect); }),
        DialogHost::until([this] { return dialog->getControl()->ledStripType == 5; }, "the choice"),
        DialogHost::act([&] { chosen = dialog->getControl()->ledStripType; }),
        DialogHost::click([this] {
            return lwtest::centre(lwtest::buttonLabelled(dialog->getMenuContent(), "Apply to device")->getRect());
        }),
        DialogHost::until([this] { return lwtest::newestMessageIs(*dialog, "Config is correctly uploaded"); },
                          "the verified upload")};
    runDialog(steps);
    // The list's values are not its row numbers: row index 3 stands for type 5.
    EXPECT_EQ(chosen, 5);
    // The high half stays 2, the low half is the type.
    EXPECT_EQ(writes(), std::vector<std::string>{"cw ls0-tp=0x00020005"});
}

TEST_F(Zo2ConfigDialogTest, ADeviceWithoutAProductDateOffersTheRowThatWritesOne) {
    plug({"--no-product-date"});
    std::string textBefore, textAfter;
    lwtest::Rgba setButton{};
    bool hiddenAfter = false;
    // Loading and showing the row are separate waits, because the row depends on the date that the
    // device reports as missing.
    std::vector<Step> steps = {loaded(), DialogHost::until([this] { return lwtest::dateRowShown(*dialog->getParamContent()); },
                                                          "the product-date row"),
                               // The pointer off the row: the button shows its own colour, not the hover one.
                               DialogHost::moveTo([this] { return glm::vec2(dialog->getRect().x1 + 5.0f,
                                                                            dialog->getRect().y1 + 5.0f); }),
                               DialogHost::waitFrames(3), DialogHost::check([&](const platform::Surface8u& frame) {
                                   // A device without a date gives the bare caption, with nothing
                                   // after the colon.
                                   textBefore = dialog->getControl()->factorySettings->getProductDateText();
                                   const Rectf set = dialog->getParamContent()->getDateComponents().back()->getRect();
                                   // Sampled 2 pixels inside the button's corner, away from the
                                   // text in its middle.
                                   setButton = lwtest::pixelAt(frame, int(set.x1) + 2, int(set.y1) + 2);
                               })};
    // The dialog pointer is still null when this line runs. The helper refers to the fixture's
    // member, so its steps see the dialog that the run creates.
    lwtest::append(steps, lwtest::enterProductDate(dialog, "5", "3", "2024"));
    steps.push_back(DialogHost::until(
        [this] {
            // The text changes when the date has been read back, and the row goes away because
            // there is no longer anything to set. Waiting for both avoids checking between the
            // two.
            return dialog->getControl()->factorySettings->getProductDateText() == "Product date:    5.3.2024" &&
                   lwtest::dateRowHidden(*dialog->getParamContent());
        },
        "the date read back"));
    steps.push_back(DialogHost::act([&] {
        textAfter = dialog->getControl()->factorySettings->getProductDateText();
        hiddenAfter = lwtest::dateRowHidden(*dialog->getParamContent());
    }));
    runDialog(steps);
    EXPECT_EQ(textBefore, "Product date:");
    // The Set button's grey (0.22) over the page's (0.159).
    EXPECT_NEAR(setButton.r, 56, 2);
    EXPECT_EQ(textAfter, "Product date:    5.3.2024");
    EXPECT_TRUE(hiddenAfter);
    // Unlock, the date word beside its complement, then the read-back.
    const auto sent = lwtest::fromDateUnlock(zo2.commands());
    ASSERT_GE(sent.size(), 4u);
    // 5.3.2024 becomes 0x18 for 24, then 0x03, 0x05 and a zero byte. In the second word each byte
    // is 255 minus the first, such as 0xff - 0x18 = 0xe7.
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 4),
              (std::vector<std::string>{"tst", "tsp 0x18030500 0xe7fcfaff", "trp", "trt"}));
    // The date travels in its own command, so the list of "cw " parameter writes stays empty.
    EXPECT_TRUE(writes().empty());
}

TEST_F(Zo2ConfigDialogTest, DraggingTheBrightnessFaderWritesItsGammaByteAndTooManyLedsShowTheIcon) {
    plug({});
    auto fader = [this] { return dialog->getParamContent()->getBrightnessFader(); };
    auto warning = [this] { return dialog->getParamContent()->getWarningButton(); };
    // A point of the fader's track, x pixels from its left end.
    auto onTrack = [fader](float x) {
        // fader and x are captured by value because the returned function runs long after
        // onTrack() has returned. The track itself is read at that later moment, when the fader
        // exists.
        return [fader, x] {
            const Rectf track = fader()->getTrack();
            return glm::vec2(track.x1 + x, (track.y1 + track.y2) * 0.5f);
        };
    };
    // Three readings of one drag: in the middle of the movement, after the release, and the number
    // shown in the fader's own field. The first shows that the model follows the drag without
    // waiting for the release.
    double midway = 0.0, dropped = 0.0;
    std::string shownNumber;
    std::vector<bool> icons;
    double overloadedKept = 0.0, draggedToFull = 0.0, limited = 0.0;
    std::vector<Step> steps = {loaded(),
                               // From the handle at 100 % down the 200-pixel track, in steps as a hand drags.
                               DialogHost::pressAt(onTrack(199.0f)), DialogHost::waitFrames(3),
                               DialogHost::moveTo(onTrack(160.0f)), DialogHost::waitFrames(3),
                               DialogHost::moveTo(onTrack(100.0f)), DialogHost::waitFrames(3),
                               DialogHost::act([&] { midway = dialog->getControl()->brightness; }),
                               DialogHost::moveTo(onTrack(146.0f)), DialogHost::waitFrames(3),
                               DialogHost::releaseAt(onTrack(146.0f)), DialogHost::waitFrames(3),
                               DialogHost::act([&] {
                                   // Released at 146 of 200 pixels, which is 73 %.
                                   dropped = dialog->getControl()->brightness;
                                   shownNumber = fader()->getTextField().getText();
                               }),
                               DialogHost::click([this] {
                                   return lwtest::centre(
                                       lwtest::buttonLabelled(dialog->getMenuContent(), "Apply to device")->getRect());
                               }),
                               DialogHost::until(
                                   [this] { return lwtest::newestMessageIs(*dialog, "Config is correctly uploaded"); },
                                   "the verified upload")};
    // The full-brightness limit is 150 LEDs on all outputs together.
    for (int leds : {150, 151, 150}) {
        lwtest::append(steps, lwtest::typeInto(
                                  [this] { return lwtest::fieldLabelled(dialog->getOutputContent(), "End #:"); },
                                  std::to_string(leds)));
        // leds is captured by value, since the loop is over by the time the step runs.
        steps.push_back(DialogHost::until(
            [this, leds] {
                auto control = dialog->getControl();
                return control->outputs.size() == 1 && control->outputs[0]->ledCount == leds;
            },
            "the LED count"));
        steps.push_back(DialogHost::waitFrames(3));
        // One entry for each LED count, in the order of the loop, compared as a whole after the
        // run.
        steps.push_back(DialogHost::act([&] { icons.push_back(!warning()->isHidden()); }));
        if (leds == 151) {
            // Dragged up to full while overloaded, then the icon takes it back to the safe value.
            steps.push_back(DialogHost::act([&] { overloadedKept = dialog->getControl()->brightness; }));
            // Grabs the handle where 73 % has left it, at 146 pixels, and pulls it to the end of
            // the track. Pressing elsewhere would not test a drag from the handle.
            lwtest::append(steps, {DialogHost::pressAt(onTrack(146.0f)), DialogHost::waitFrames(3),
                                   DialogHost::moveTo(onTrack(200.0f)), DialogHost::waitFrames(3),
                                   DialogHost::releaseAt(onTrack(200.0f)), DialogHost::waitFrames(3)});
            // Exceeding the limit does not stop the user from dragging to 100 %. The icon's click
            // after this is what brings the value down.
            steps.push_back(DialogHost::act([&] { draggedToFull = dialog->getControl()->brightness; }));
            steps.push_back(DialogHost::click([&] { return lwtest::centre(warning()->getRect()); }));
            steps.push_back(DialogHost::waitFrames(3));
            steps.push_back(DialogHost::act([&] { limited = dialog->getControl()->brightness; }));
        }
    }
    runDialog(steps);
    // 100 pixels of a 200-pixel track.
    EXPECT_EQ(midway, 50.0);
    EXPECT_EQ(dropped, 73.0);
    EXPECT_EQ(shownNumber, "73");
    // 73 % through gamma 2.2 is byte 128 (0x80), its half in the next byte; the output takes it too.
    const std::vector<std::string> sent = writes();
    // In the first value 0x80 is 128 and 0x40 is its half, 64. The second carries the same 0x80 in
    // its lowest byte.
    EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()),
              (std::set<std::string>{"cw brcfg=0x00004080", "cw ls0-cfg=0x00000280"}));
    // The LED counts are edited after the one Apply and are not applied themselves, so they add
    // nothing here.
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(icons, (std::vector<bool>{false, true, false}));
    // 151 LEDs: the safe byte is 253, 99 %, above the 73 set, which therefore stays.
    EXPECT_EQ(overloadedKept, 73.0);
    EXPECT_EQ(draggedToFull, 100.0);
    // 150 / 151 * 255 is 253.3, cut to 253. Through the gamma curve that is 99 % and not the 100
    // the drag had set.
    EXPECT_EQ(limited, 99.0);
}

TEST_F(Zo2ConfigDialogTest, AnAbTypeChosenFromItsListIsWrittenWithTheSplitPoint) {
    plug({});
    // The second list of the page; options in the order A|B, BA|AB, AB|BA, AB|AB.
    auto abList = [this] {
        // Counts the page's lists of whole numbers and keeps the second. The first is the one for
        // the strip type.
        std::shared_ptr<Combobox<int>> found;
        int seen = 0;
        for (const auto& child : dialog->getParamContent()->getChildren())
            if (auto box = std::dynamic_pointer_cast<Combobox<int>>(child))
                if (++seen == 2) found = box;
        return found;
    };
    struct Case {
        size_t row;
        int type;
        // The type goes into the high half and the split point stays in the low half, so type 3
        // gives 0x0003003C.
        std::string written; // split point 60 (0x3C) in the low half
    };
    // Each type differs from the one before it, so each Apply has a change to write. Type 0 comes
    // last, where it is a change from 1.
    const std::vector<Case> cases = {{3, 3, "cw ab-pos=0x0003003C"}, {1, 1, "cw ab-pos=0x0001003C"},
                                     {0, 0, "cw ab-pos=0x0000003C"}};
    std::vector<std::vector<std::string>> written;
    std::vector<int> chosen;
    std::vector<Step> steps = {loaded()};
    for (const Case& c : cases) {
        // Made anew in each round and shared by two later steps, one storing the count and the
        // other comparing with it. A plain local would be gone when they run.
        auto reloadsBefore = std::make_shared<size_t>(0);
        // Opens this round's entry first, so that the step at the end of the round can fill
        // back().
        steps.push_back(DialogHost::act([&] { written.emplace_back(); }));
        steps.push_back(DialogHost::click([abList] { return lwtest::centre(abList()->getRect()); }));
        steps.push_back(DialogHost::until([] { return bool(Menu::getOpenMenu()); }, "the list"));
        steps.push_back(DialogHost::waitFrames(3));
        // c is copied into the step, and the list's items are read when the click happens, since
        // the menu has to be open for their places to be known.
        steps.push_back(
            DialogHost::click([abList, c] { return lwtest::centre(abList()->getList()->getItems().at(c.row)->rect); }));
        steps.push_back(DialogHost::until([this, c] { return dialog->getControl()->abType == c.type; }, "the choice"));
        steps.push_back(DialogHost::act([&] { chosen.push_back(dialog->getControl()->abType); }));
        // The number of parameter loads before the click. The wait below needs it to grow, which
        // tells this round's verification from the previous one.
        steps.push_back(DialogHost::act([this, reloadsBefore] { *reloadsBefore = zo2.count("cp"); }));
        steps.push_back(DialogHost::click([this] {
            return lwtest::centre(lwtest::buttonLabelled(dialog->getMenuContent(), "Apply to device")->getRect());
        }));
        // The reload's date line comes before its "cp"; the earlier success is no longer the newest.
        steps.push_back(DialogHost::until(
            [this, reloadsBefore] {
                return zo2.count("cp") > *reloadsBefore &&
                       lwtest::newestMessageIs(*dialog, "Config is correctly uploaded");
            },
            "the verified upload"));
        steps.push_back(DialogHost::waitFrames(3));
        // Stores all the writes up to now, not just this round's, so the entries grow by one line
        // each.
        steps.push_back(DialogHost::act([&] { written.back() = writes(); }));
    }
    runDialog(steps);
    ASSERT_EQ(written.size(), cases.size());
    size_t seen = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(chosen.at(i), cases[i].type);
        // Each apply adds exactly its own line.
        EXPECT_EQ(std::vector<std::string>(written[i].begin() + long(seen), written[i].end()),
                  std::vector<std::string>{cases[i].written})
            << "row " << cases[i].row;
        seen = written[i].size();
    }
}

TEST_F(Zo2ConfigDialogTest, TheReverseButtonRunsTheRangeBackwardsWithTheLowerNumberStillOnTheLeft) {
    plug({});
    // Takes the first image button on the output page, or null if there is none.
    auto reverse = [this] {
        for (const auto& child : dialog->getOutputContent()->getChildren())
            if (auto button = std::dynamic_pointer_cast<ImgButton>(child)) return button;
        return std::shared_ptr<ImgButton>();
    };
    // What one field showed, with its left edge, so that the fields can be ordered by their place
    // on the screen.
    struct Field {
        std::string label, text;
        float x = 0.0f;
    };
    std::vector<Field> fields; // left to right
    std::vector<Step> steps = {
        loaded(), DialogHost::click([&] { return lwtest::centre(reverse()->getRect()); }),
        DialogHost::until(
            [this] {
                // Reversing swaps the ends of the range: 0 to 119 becomes 119 to 0. The field for
                // the end then reads 1, as the fields count from 1, and waiting for it makes sure
                // that the page has followed the model.
                auto segment = dialog->getControl()->outputs.at(0)->segments.at(0);
                auto left = lwtest::fieldLabelled(dialog->getOutputContent(), "End #:");
                return segment->start == 119 && segment->end == 0 && left && left->getText() == "1";
            },
            "the range reversed"),
        DialogHost::act([&] {
            for (const char* label : {"Start #:", "End #:"}) {
                auto field = lwtest::fieldLabelled(dialog->getOutputContent(), label);
                ASSERT_TRUE(field) << label;
                fields.push_back({label, field->getText(), field->getRect().x1});
            }
            // Sorted by position and not by the order of lookup, so index 0 below means the field
            // on the left.
            std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.x < b.x; });
        }),
        DialogHost::click([this] {
            return lwtest::centre(lwtest::buttonLabelled(dialog->getMenuContent(), "Apply to device")->getRect());
        }),
        DialogHost::until([this] { return lwtest::newestMessageIs(*dialog, "Config is correctly uploaded"); },
                          "the verified upload")};
    runDialog(steps);
    ASSERT_EQ(fields.size(), 2u);
    // The labels change places with the numbers: the left field still holds the lower number but
    // is now the end of the range.
    EXPECT_EQ(fields[0].label, "End #:");
    EXPECT_EQ(fields[0].text, "1");
    EXPECT_EQ(fields[1].label, "Start #:");
    EXPECT_EQ(fields[1].text, "120");
    const std::vector<std::string> sent = writes();
    // The device counts from 0, so the fields' 120 and 1 are sent as 119 and 0. The two ends are
    // the whole change: the number of LEDs is the same, and no size is written.
    EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()),
              (std::set<std::string>{"cw ls0-vmf.0=119", "cw ls0-vmt.0=0"}));
}
