/*
 * Runs the configuration dialog against a simulated classic remote with one slave, and checks the
 * dialog's state and drawing as well as the commands that reached the simulator. Each test calls
 * plug() first, which starts the simulator and waits until the device list holds both devices, and
 * then DialogHost::run() creates the dialog, plays the steps and drops it. The step list is built
 * before the dialog exists, so its lambdas look up the dialog, pages and fields at the moment they
 * run. Steps copy what they see into the test's locals, because the dialog is gone when the
 * assertions after the run are reached.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ConfigDialogSupport.h"
#include "comm/RemoteCmdLine.h"
#include "comm/RemoteDevice.h"
#include "comm/SlaveList.h"

using namespace gm;
using lwtest::DialogHost;
using Step = DialogHost::Step;

namespace {

// A classic remote with one slave that keeps the newer parameter set, found by the device list
// and marked as the dialog's device. Scans (and with them the remote's information polling)
// run every 2 s, as while the service dialog is open.
class SlaveConfigDialogTest : public ::testing::Test {
protected:
    // The path outlives a dialog, and a dialog applies the file loaded last when it opens.
    // Clearing it before and after each test keeps one test's file out of the next one's
    // parameters.
    void SetUp() override { currentConfigPath.clear(); }
    void TearDown() override { currentConfigPath.clear(); }

    // Puts the common options in front of the caller's, so a test can override one by naming it
    // again: with "--slave-params older" the simulator sees "newer" first and "older" last, and
    // the later value counts.
    void plug(std::vector<std::string> args) {
        args.insert(args.begin(), {"--no-pacing", "--slave", "A1B2C3", "--slaves", "0", "--slave-params", "newer"});
        ASSERT_TRUE(sim.start(lwsim::remoteDeviceProgram(), args));
        ports.add({sim.port(), "remote", lwtest::classicRemoteId});
        list = std::make_shared<DeviceList>();
        // Set before the wait below, so that the list is already in its repeated scanning while
        // the remote and its slave are being looked for.
        list->setOpenedDialog();
        // Each try runs updateDevices() itself, since no dialog host is running yet to do so. A
        // remote appears before its details are known, hence the wait for the slave and for a
        // non-empty status too.
        ASSERT_TRUE(lwtest::waitFor([&] {
            list->updateDevices();
            auto remotes = list->getRemotes();
            return remotes.size() == 1 && remotes[0]->slaveList->getSlaves(false).size() == 1 &&
                   !remotes[0]->getRemoteStatus().empty();
        }));
        // front() is valid here and on the next line because the wait ended with exactly one
        // remote and one slave.
        remote = list->getRemotes().front();
        SlaveHandle(remote, remote->slaveList->getSlaves(false).front()).setOpenedInDialog();
        // The dialog is constructed from the list alone, so this handle is how it finds the slave
        // it has to configure.
        ASSERT_TRUE(list->getDialogHandle());
    }

    size_t count(const std::string& command) const { return sim.count(command); }

    // Looks for the text anywhere in a line, not just at its start: a command meant for the slave
    // travels inside the remote's "dcmd <slave>," wrapper. A line counts once however often it
    // contains the text.
    size_t writesOf(const std::string& prefix) const {
        size_t n = 0;
        for (const std::string& line : sim.commands())
            n += line.find(prefix) != std::string::npos;
        return n;
    }

    // The order matters: ports and sim are built from dir, so dir comes before them. Destruction
    // runs backwards, so the dialog, the remote and the list go before the simulator and its
    // directory.
    lwtest::ScopedHome home;
    lwtest::TempDir dir;
    lwsim::ExtraPortsFile ports{dir / "ports"};
    lwtest::PluggedSim sim{dir.path(), "remote"};
    std::shared_ptr<DeviceList> list;
    std::shared_ptr<RemoteDevice> remote;
    std::shared_ptr<ConfigDialog> dialog;
};

} // namespace

TEST_F(SlaveConfigDialogTest, PausesTheRemoteAppliesThroughItAndResumesOnClose) {
    plug({});
    // The flags and the two 99s start at values the assertions reject, so a step that did not run
    // cannot pass as a success.
    bool pausedWhileOpen = false, pausedAfterClose = true;
    size_t queuedAtOpen = 99, minfoAtOpen = 0, minfoBeforeClose = 0, nameWritesBeforeApply = 99;
    lwtest::Rgba statusColour{};
    std::vector<Step> steps = {
        // The information polling runs before the dialog opens.
        DialogHost::until([this] { return count("minfo") >= 2; }, "the remote polling"),
        DialogHost::act([&] {
            // What the remote's own scan queued (the slave's configuration pass keeps some of
            // its records through a clear) is sent first, so that the queue at the opening
            // holds only what the opening leaves in it.
            EXPECT_TRUE(lwtest::waitFor([&] { return remote->cmdQueue->isEmpty(); }));
            // The queue size, the pause flag and the poll count are read in the same step as
            // open(), so no further step comes between the opening and the readings.
            dialog->open();
            queuedAtOpen = remote->cmdQueue->size();
            pausedWhileOpen = remote->paused;
            minfoAtOpen = count("minfo");
        }),
        DialogHost::until(
            [this] {
                // getControl() can be null, so it is tested first. Loaded parameters alone are not
                // enough: the name field must exist before the next steps can click it, and a
                // filled name shows that the slave's values have arrived.
                auto control = dialog->getControl();
                return control && control->factorySettings->paramsLoaded && control->outputs.size() == 1 &&
                       dialog->getParamContent()->getNameField() && !control->deviceName.empty();
            },
            "the slave's parameters"),
    };
    lwtest::append(steps, lwtest::typeInto([this] { return dialog->getParamContent()->getNameField(); }, "Juggler"));
    steps.push_back(DialogHost::until([this] { return dialog->getControl()->deviceName == "Juggler"; }, "the name"));
    steps.push_back(DialogHost::waitFrames(3));
    // Counted after the edit has reached the model and before Apply is clicked, which separates a
    // write caused by typing from one caused by the button.
    steps.push_back(DialogHost::act([&] { nameWritesBeforeApply = writesOf("cw ustr="); }));
    steps.push_back(DialogHost::click(
        [this] { return lwtest::centre(lwtest::buttonLabelled(dialog->getMenuContent(), "Apply to device")->getRect()); }));
    steps.push_back(DialogHost::until([this] { return lwtest::newestMessageIs(*dialog, "Config is correctly uploaded"); },
                                      "the verified upload"));
    steps.push_back(DialogHost::waitFrames(5));
    // The poll count is taken in the last step before Escape. It serves twice: compared with the
    // count at opening it shows that polling stood still, and the wait after closing needs a count
    // above it.
    steps.push_back(DialogHost::check([&](const platform::Surface8u& frame) {
        statusColour = lwtest::newestStatusColour(frame, *dialog);
        minfoBeforeClose = count("minfo");
    }));
    steps.push_back(DialogHost::key("Escape"));
    steps.push_back(DialogHost::until([this] { return !dialog->isVisible(); }, "closed"));
    steps.push_back(DialogHost::act([&] { pausedAfterClose = remote->paused; }));
    // Polling comes back.
    steps.push_back(DialogHost::until([&] { return count("minfo") > minfoBeforeClose; }, "polling again"));

    // The callbacks create the dialog, release it at the end and keep the device list updated
    // during the run. Without the last one nothing here would move the list's scans on after
    // plug().
    DialogHost::run(
        [&] {
            dialog = std::make_shared<ConfigDialog>(list, lwtest::configFormat());
            DialogStack::add(dialog);
        },
        steps, [&] { dialog.reset(); }, [&] { list->updateDevices(); });

    // Pausing has to be in effect as soon as open() returns, so that the remote's polling does not
    // mix with the configurator's own traffic.
    EXPECT_TRUE(pausedWhileOpen);
    // Opening empties the queue, then queues the configurator's own load, which the serial
    // thread may or may not have taken yet.
    EXPECT_LE(queuedAtOpen, 1u) << "the remote's queue is emptied";
    EXPECT_EQ(minfoBeforeClose, minfoAtOpen) << "no information polling while the dialog is open";
    EXPECT_FALSE(pausedAfterClose);
    EXPECT_EQ(nameWritesBeforeApply, 0u);
    // Taken together, these two counts prove that the one "cw " line is the name: one line carries
    // the new name, and one line in total is a write.
    EXPECT_EQ(writesOf("cw ustr=Juggler"), 1u);
    EXPECT_EQ(writesOf("cw "), 1u) << "only the changed value is written";
    EXPECT_GT(writesOf("csf"), 0u);
    // The success line is drawn green over the page's dark grey, so red stays low but not at zero.
    EXPECT_GT(statusColour.g, 200);
    EXPECT_LT(statusColour.r, 60);
}

TEST_F(SlaveConfigDialogTest, AValueTheSlaveDoesNotKeepFailsTheUploadInRed) {
    // The simulator ignores writes to this one parameter. The upload itself goes through, and the
    // mismatch shows up when the values are read back and compared.
    plug({"--slave-drop-write", "ustr"});
    lwtest::Rgba statusColour{};
    std::vector<Step> steps = {
        DialogHost::act([&] { dialog->open(); }),
        DialogHost::until(
            [this] {
                // The same readiness test as for a slave that keeps its values: the option affects
                // writes, so loading and page building are unchanged.
                auto control = dialog->getControl();
                return control && control->factorySettings->paramsLoaded && control->outputs.size() == 1 &&
                       dialog->getParamContent()->getNameField() && !control->deviceName.empty();
            },
            "the slave's parameters"),
    };
    lwtest::append(steps, lwtest::typeInto([this] { return dialog->getParamContent()->getNameField(); }, "Juggler"));
    steps.push_back(DialogHost::until([this] { return dialog->getControl()->deviceName == "Juggler"; }, "the name"));
    steps.push_back(DialogHost::click(
        [this] { return lwtest::centre(lwtest::buttonLabelled(dialog->getMenuContent(), "Apply to device")->getRect()); }));
    // Waits for the failure to be the newest message, as the colour is sampled from the bottom
    // line of the status area.
    steps.push_back(
        DialogHost::until([this] { return lwtest::newestMessageIs(*dialog, "Error, upload failed"); }, "the failure"));
    steps.push_back(DialogHost::waitFrames(5));
    steps.push_back(DialogHost::check(
        [&](const platform::Surface8u& frame) { statusColour = lwtest::newestStatusColour(frame, *dialog); }));
    DialogHost::run(
        [&] {
            dialog = std::make_shared<ConfigDialog>(list, lwtest::configFormat());
            DialogStack::add(dialog);
        },
        steps, [&] { dialog.reset(); }, [&] { list->updateDevices(); });
    EXPECT_GT(statusColour.r, 200);
    EXPECT_LT(statusColour.g, 60);
    EXPECT_LT(statusColour.b, 60);
}

TEST_F(SlaveConfigDialogTest, AnOlderSlaveGetsItsListingUnderTheStatusLineAndNoEditRows) {
    // This value follows the fixture's "newer" and replaces it.
    plug({"--slave-params", "older"});
    float statusX = 0.0f, statusY = 0.0f, pageHeight = 0.0f;
    // Both start as true, so the assertions fail unless the step below has looked at the pages and
    // found neither.
    bool hasNameField = true, hasOutputRows = true;
    std::string listing;
    DialogHost::run(
        [&] {
            dialog = std::make_shared<ConfigDialog>(list, lwtest::configFormat());
            DialogStack::add(dialog);
            dialog->open();
        },
        {DialogHost::until(
             [this] {
                 // There is no name field to wait for with this parameter set, so the listing's
                 // first words mark the end of loading. rfind() with position 0 is a "starts with"
                 // test.
                 auto control = dialog->getControl();
                 return control && control->factorySettings->paramsLoaded &&
                        control->listingText.rfind("Stored params: ", 0) == 0;
             },
             "the listing"),
         DialogHost::waitFrames(3), DialogHost::act([&] {
             auto page = dialog->getParamContent();
             const Rectf r = page->getStatusIndicator()->getRect();
             // Measured from the left window's corner, which makes the expected numbers
             // independent of where the dialog stands.
             statusX = r.x1 - dialog->getLeftRect().x1;
             statusY = r.y1 - dialog->getLeftRect().y1;
             pageHeight = page->getPageHeight();
             hasNameField = bool(page->getNameField());
             hasOutputRows = !dialog->getOutputContent()->getChildren().empty();
             listing = dialog->getControl()->listingText;
         })},
        [&] { dialog.reset(); }, [&] { list->updateDevices(); });
    EXPECT_FALSE(hasNameField);
    EXPECT_FALSE(hasOutputRows);
    // Run time, product date and source line above it; the listing below its 154 points.
    EXPECT_FLOAT_EQ(statusX, 40.0f);
    EXPECT_FLOAT_EQ(statusY, 110.0f);
    // The status area begins at 110 and is 154 high, so it ends at 264. A page taller than 294 has
    // room for more than 30 points of listing below it.
    EXPECT_GT(pageHeight, 110.0f + 154.0f + 30.0f);
    EXPECT_NE(listing.find("Changed params: "), std::string::npos);
}

TEST_F(SlaveConfigDialogTest, ASlaveWithoutAProductDateGetsItWrittenThroughTheRemote) {
    plug({"--slave-no-product-date"});
    std::string textAfter;
    bool hiddenAfter = false;
    std::vector<Step> steps = {DialogHost::act([&] { dialog->open(); }),
                               DialogHost::until(
                                   [this] {
                                       // Being loaded is not enough here: the slave must also have
                                       // reported that its date is unset, since that is what
                                       // brings up the row for entering one.
                                       auto control = dialog->getControl();
                                       return control && control->factorySettings->paramsLoaded &&
                                              control->factorySettings->isProductDateNotSet();
                                   },
                                   "the slave without a date")};
    // The helper's steps keep a reference to the fixture's pointer, which is still null at this
    // moment and is set when the run creates the dialog. A copied pointer would stay null.
    lwtest::append(steps, lwtest::enterProductDate(dialog, "5", "3", "2024"));
    steps.push_back(DialogHost::until(
        [this] {
            // Both conditions matter: the text shows that the date was read back, and the hidden
            // row shows that the page has reacted to it.
            return dialog->getControl()->factorySettings->getProductDateText() == "Product date:    5.3.2024" &&
                   lwtest::dateRowHidden(*dialog->getParamContent());
        },
        "the date read back"));
    steps.push_back(DialogHost::act([&] {
        textAfter = dialog->getControl()->factorySettings->getProductDateText();
        hiddenAfter = lwtest::dateRowHidden(*dialog->getParamContent());
    }));
    DialogHost::run(
        [&] {
            dialog = std::make_shared<ConfigDialog>(list, lwtest::configFormat());
            DialogStack::add(dialog);
        },
        steps, [&] { dialog.reset(); }, [&] { list->updateDevices(); });
    EXPECT_EQ(textAfter, "Product date:    5.3.2024");
    EXPECT_TRUE(hiddenAfter);
    // Through the remote the read-back asks for the run time first; no parameter load follows.
    const auto sent = lwtest::fromDateUnlock(sim.commands());
    // Guards the begin() + 4 below, which would run past the end of a shorter list.
    ASSERT_GE(sent.size(), 4u);
    // The date word follows from 5.3.2024 byte by byte: 24 is 0x18, then month 0x03, day 0x05 and
    // a zero byte. The second word has each bit inverted, so 0x18 becomes 0xe7 and 0x05 becomes
    // 0xfa.
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 4),
              (std::vector<std::string>{"tst", "tsp 0x18030500 0xe7fcfaff", "trt", "trp"}));
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "cp"), 0);
}
