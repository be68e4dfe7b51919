// The audio file manager in a real window: a remote Pro on the simulator, found by the device
// list and marked as the service dialog's device, its dialog driven with xdotool and its frames
// read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "ConfigDialogSupport.h"
#include "comm/RemoteCmdLine.h"
#include "comm/RemoteDevice.h"
#include "comm/RemoteProUploader.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "platform/ScriptedDialogs.h"
#include "service/MusicContent.h"
#include "service/MusicDialog.h"
#include "service/MusicSelector.h"
#include "widgets/CheckBox.h"
#include "widgets/ConfirmDialog.h"

using namespace gm;
using lwtest::DialogHost;
using lwtest::Rgba;
using Step = DialogHost::Step;

namespace {

// The dialog is 700 x 510 in the host's 1000 x 760 window: its panel starts 70 below its top.
const glm::vec2 panel(150.0f, 195.0f);
const Rgba emptyGrey{56, 56, 56, 255};
const Rgba progressBlue{0, 122, 203, 255};
const Rgba bank2Blue{0, 161, 255, 255};
const Rgba bank4Orange{255, 92, 0, 255};
constexpr int tolerance = 8;

// Turns panel coordinates into window pixels, so one layout offset serves for clicks and pixel
// reads alike: at(340, 190) is (490, 385).
glm::vec2 at(float x, float y) { return panel + glm::vec2(x, y); }
// Inside bank k's colour square, clear of its number.
glm::vec2 bankSquare(int k) { return at(103.0f, 274.0f + 30.0f * float(k - 1) + 3.0f); }

// Answers with a bool instead of recording a test failure, so a waiting step can ask again on
// later frames. Alpha is not compared.
bool near(const platform::Surface8u& frame, const glm::vec2& p, Rgba want)
{
    const Rgba got = lwtest::pixelAt(frame, int(p.x), int(p.y));
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance;
}

// Waits for a frame in which the condition holds.
Step drawn(std::function<bool(const platform::Surface8u&)> condition)
{
    // The width is tested first, so an empty frame counts as not drawn yet and the condition reads
    // pixels only from a frame that has some.
    return [condition](DialogHost& host) { return host.frame().getWidth() > 0 && condition(host.frame()); };
}

// A test calls plug() first, which leaves a found and marked remote in list, then collects steps
// and hands them to run(), which creates the dialog. The step lambdas look up the dialog, its
// widgets and the remote when they run, since the dialog does not exist while the steps are being
// collected.
class MusicDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialogs = std::make_shared<platform::ScriptedDialogs>();
        platform::Dialogs::install(dialogs);
    }
    void TearDown() override { platform::Dialogs::install(nullptr); }

    void plug(std::vector<std::string> extra = {})
    {
        // Three files, of which b.wav stays unlisted until the check box is clicked, and one link,
        // bank 2 to a.mp3. The rows therefore start at 2 and reach 3, and a.mp3 is expected as the
        // first row although c.mp3 is given before it.
        std::vector<std::string> args = {"--no-pacing", "--kind", "pro", "--slaves", "0", "--store-file", "c.mp3=300",
                                         "--store-file", "a.mp3=100", "--store-file", "b.wav=200", "--store-link", "2=a.mp3"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(sim.start(lwsim::remoteDeviceProgram(), args));
        ports.add({sim.port(), "remote pro", lwtest::remoteProId});
        list = std::make_shared<DeviceList>();
        list->setOpenedDialog();
        // No window is running yet, so the wait itself drives updateDevices(). One counted pslist
        // and an empty queue give the tests a settled start for the exact command counts they make
        // later.
        ASSERT_TRUE(lwtest::waitFor([&] {
            list->updateDevices();
            auto remotes = list->getRemotes();
            return remotes.size() == 1 && remotes[0]->remoteProUploader->fileListLoaded && sim.count("pslist") == 1 &&
                   remotes[0]->cmdQueue->isEmpty();
        }));
        select();
    }
    // As the service dialog marks its selected device.
    void select()
    {
        for (const DeviceHandleRef& handle : list->getServiceHandles())
            if (handle->isMasterHandle())
                handle->setOpenedInDialog();
        ASSERT_TRUE(list->getDialogHandle());
    }
    // The port leaves the system's list as a USB device's does.
    void unplug()
    {
        // Read before the process is unplugged, as the name is still needed to take the port off
        // the list.
        const std::string port = sim.port();
        sim.process.unplug();
        ports.remove(port);
    }
    // Not kept by the test: the remote must go when it is unplugged.
    std::shared_ptr<RemoteDevice> remote() const
    {
        auto remotes = list->getRemotes();
        // Null once the list has no remote. Steps that use the result directly therefore belong
        // before an unplug.
        return remotes.empty() ? nullptr : remotes.front();
    }
    std::shared_ptr<MusicContent> content() const { return dialog ? dialog->getContent() : nullptr; }
    std::shared_ptr<MusicSelector> selector() const { return content() ? content()->getSelector() : nullptr; }
    // Takes the first check box among the content's children, so another one placed before it
    // would be clicked instead. The dialog must be open, as content() is not tested for null here.
    std::shared_ptr<CheckBox> audioOnlyBox() const
    {
        for (const auto& child : content()->getChildren())
            if (auto box = std::dynamic_pointer_cast<CheckBox>(child))
                return box;
        return nullptr;
    }
    // Searches the whole stack, because a confirmation can outlive the dialog that asked for it.
    // Invisible boxes are skipped, so null means that none is waiting for an answer.
    static std::shared_ptr<ConfirmDialog> confirmBox()
    {
        for (const auto& open : DialogStack::getOpenDialogs())
            if (auto box = std::dynamic_pointer_cast<ConfirmDialog>(open))
                if (box->isVisible())
                    return box;
        return nullptr;
    }
    // The open store listed in the dialog: the rows, and bank 2's link drawn.
    std::vector<Step> openListed()
    {
        // Opening alone is not enough: the rows arrive later, and the last step waits until bank
        // 2's colour is on screen too. Each call builds new steps, which lets a test open the
        // dialog again.
        return {DialogHost::act([this] { dialog->open(); }),
                DialogHost::until([this] { return selector() && selector()->getItemCount() == 2; }, "the listing"),
                drawn([](const platform::Surface8u& f) { return near(f, bankSquare(2), bank2Blue); })};
    }
    void run(const std::vector<Step>& steps)
    {
        // The host gets the setup, the steps, the cleanup and the device update. The cleanup drops
        // both the fixture's and the stack's reference to the dialog.
        DialogHost::run(
            [&] {
                // The asked size of 0 x 0 leaves the minimum to decide, which gives the 700 x 510
                // that the pixel positions are based on.
                dialog = std::make_shared<MusicDialog>(list, Dialog::Format().setSize({0, 0}).setMinSize({700, 510}));
                DialogStack::add(dialog);
            },
            steps, [&] { dialog.reset(); DialogStack::clear(); }, [&] { list->updateDevices(); });
    }

    lwtest::ScopedHome home;
    // Stands before ports and sim because both are built from its path. Members are destroyed in
    // reverse order, so the directory outlives them, and the dialog goes before the device list it
    // was made with.
    lwtest::TempDir dir;
    lwsim::ExtraPortsFile ports{dir / "ports"};
    lwtest::PluggedSim sim{dir.path(), "remote"};
    std::shared_ptr<DeviceList> list;
    std::shared_ptr<MusicDialog> dialog;
    std::shared_ptr<platform::ScriptedDialogs> dialogs;
};

} // namespace

TEST_F(MusicDialogTest, LayoutListAndBankLinks)
{
    plug();
    std::vector<Step> steps = openListed();
    steps.push_back(DialogHost::check([&](const platform::Surface8u& frame) {
        EXPECT_EQ(dialog->getRect(), Rectf(150, 125, 850, 635));
        EXPECT_EQ(dialog->getContentRect(), Rectf(150, 195, 850, 625));
        EXPECT_EQ(lwtest::buttonLabelled(content(), "Upload File")->getRect(), Rectf(250, 210, 397, 235));
        const Rectf erase = lwtest::buttonLabelled(content(), "Erase File")->getRect();
        // Three buttons of 147 share the 500 px from 250 to 750, leaving gaps of (500 - 441) / 2 =
        // 29.5. The middle one thus starts at 250 + 147 + 29.5 = 426.5, and the margin of 0.6
        // accepts rounding either way.
        EXPECT_NEAR(erase.x1, 426.5f, 0.6f);
        EXPECT_EQ(erase.y1, 210.0f);
        EXPECT_EQ(erase.getWidth(), 147.0f);
        EXPECT_EQ(lwtest::buttonLabelled(content(), "Format Memory")->getRect(), Rectf(603, 210, 750, 235));
        EXPECT_EQ(selector()->getRect(), Rectf(250, 240, 750, 400));
        EXPECT_EQ(selector()->getColumnTitles(), (std::vector<std::string>{"Music files ( 2 ):", "Size:", "Bank:"}));
        EXPECT_EQ(audioOnlyBox()->getRect().x2, 750.0f);
        EXPECT_EQ(audioOnlyBox()->getRect().y1, 394.0f);
        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ(content()->getUnlinkButton(k)->isVisible(), k == 2) << k;
        EXPECT_EQ(content()->getUnlinkButton(2)->getRect(), Rectf(670, 499, 750, 519));
        // Banks without a file: grey squares and "<no file>"; bank 2 in its colour.
        for (int k : {1, 3, 4})
            EXPECT_TRUE(lwtest::pixelNear(frame, int(bankSquare(k).x), int(bankSquare(k).y), emptyGrey, tolerance));
        EXPECT_TRUE(lwtest::pixelNear(frame, int(bankSquare(2).x), int(bankSquare(2).y), bank2Blue, tolerance));
        // Text edges blend with the background, so the brightest pixel in a line stands for the
        // text colour: near 113 for "<no file>" in bank 1's row, full 255 for the file name in
        // bank 2's row, 30 px lower.
        const Rgba noFile = lwtest::brightestInLine(frame, 285, 360, 195 + 274 + 14);
        EXPECT_NEAR(noFile.r, 113, 12);
        EXPECT_EQ(lwtest::brightestInLine(frame, 285, 360, 195 + 304 + 14).r, 255);
        // The progress bar, empty.
        EXPECT_TRUE(lwtest::pixelNear(frame, 300, 384, emptyGrey, tolerance));
        EXPECT_TRUE(lwtest::pixelNear(frame, 740, 385, emptyGrey, tolerance));
    }));
    steps.push_back(DialogHost::click([this] { return lwtest::centre(audioOnlyBox()->getBox().getRect()); }));
    steps.push_back(DialogHost::until(
        [this] {
            return selector()->getItemCount() == 3 &&
                   selector()->getColumnTitles() ==
                       std::vector<std::string>{"Music files ( 3 ):", "Size:", "Bank:"};
        },
        "every file listed"));
    // The first file, selected at the first listing, linked to bank 4 by its row.
    steps.push_back(DialogHost::click([] { return at(200.0f, 274.0f + 90.0f + 10.0f); }));
    steps.push_back(drawn([](const platform::Surface8u& f) { return near(f, bankSquare(4), bank4Orange); }));
    steps.push_back(DialogHost::check([&](const platform::Surface8u& frame) {
        EXPECT_EQ(sim.count("psset 4,a.mp3"), 1u);
        EXPECT_TRUE(content()->getUnlinkButton(4)->isVisible());
        EXPECT_EQ(lwtest::brightestInLine(frame, 285, 360, 195 + 364 + 14).r, 255);
        EXPECT_EQ(selector()->getItems().front()->getTexts(), (std::vector<std::string>{"a.mp3", "100", "2,4"}));
    }));
    steps.push_back(DialogHost::click([this] { return lwtest::centre(content()->getUnlinkButton(2)->getRect()); }));
    steps.push_back(drawn([](const platform::Surface8u& f) { return near(f, bankSquare(2), emptyGrey); }));
    steps.push_back(DialogHost::check([&](const platform::Surface8u&) {
        // Bank 2's first link came from the simulator's own arguments, not from a command, so the
        // unlink is the one command counted.
        EXPECT_EQ(sim.count("psset 2"), 1u);
        EXPECT_FALSE(content()->getUnlinkButton(2)->isVisible());
    }));
    run(steps);
}

// Stops an upload at exactly half to read the bar, lets it finish, then formats. The order
// matters: the format has to empty the list that the upload filled to three rows.
TEST_F(MusicDialogTest, UploadProgressAndFormat)
{
    plug();
    const auto music = dir.path() / "music";
    std::filesystem::create_directories(music);
    // This size takes two blocks, so the upload stands at 50 % after the first, the value the hold
    // below looks for.
    lwtest::writeFile(music / "two.mp3", std::string(673, 'm'));
    // Gives the file request a known starting folder. After the upload musicDir must name the
    // chosen file's folder instead.
    musicDir = dir.path();
    dialogs->queueAnswer(music / "two.mp3");

    // The remote's serial thread is held on the answer to the second block, while the first
    // one shows as half the bar.
    std::mutex mutex;
    // The serial thread sleeps on this until letGo sets release. The callback captures these
    // locals by reference, so they must outlive it.
    std::condition_variable released;
    bool release = false;
    std::atomic<bool> holding{false};
    auto hold = [&] {
        // The callback runs on the serial thread, so it gets its own reference to the uploader and
        // need not go through the device list there.
        std::shared_ptr<RemoteProUploader> uploader = remote()->remoteProUploader;
        remote()->cmdQueue->callbackListenLines = [&, uploader](const std::string& line) {
            // rfind with position 0 asks whether the line begins with "CMD>". At other percentages
            // the thread goes straight on, so the answer to the first block is not held.
            if (line.rfind("CMD>", 0) != 0 || uploader->getUploadPercent() != 50)
                return;
            holding = true;
            std::unique_lock<std::mutex> lock(mutex);
            // The condition covers a wake-up without cause and a release that came before the
            // wait. Once release is true, a later line at 50 % passes without stopping.
            released.wait(lock, [&] { return release; });
        };
    };
    auto letGo = [&] {
        {
            // release changes under the mutex, so the change cannot fall between the waiter's test
            // and its going to sleep, where the notification would be lost.
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
        }
        released.notify_all();
    };

    std::vector<Step> steps = openListed();
    steps.push_back(DialogHost::act(hold));
    steps.push_back(DialogHost::click([this] { return lwtest::centre(lwtest::buttonLabelled(content(), "Upload File")->getRect()); }));
    // Before this the percentage can still move. From here until letGo the transfer stands still,
    // so the frames can be read without a race.
    steps.push_back(DialogHost::until([&] { return holding.load(); }, "the second block"));
    steps.push_back(drawn([](const platform::Surface8u& f) { return near(f, at(100.0f + 240.0f, 190.0f), progressBlue); }));
    steps.push_back(DialogHost::check([&](const platform::Surface8u& frame) {
        // 50 % covers 250 of the 500 px.
        EXPECT_TRUE(lwtest::pixelNear(frame, 250, 384, progressBlue, tolerance));
        EXPECT_TRUE(lwtest::pixelNear(frame, 499, 385, progressBlue, tolerance));
        EXPECT_TRUE(lwtest::pixelNear(frame, 501, 385, emptyGrey, tolerance));
        EXPECT_EQ(lwtest::brightestInLine(frame, 250, 400, 195 + 211).r, 255);
        EXPECT_EQ(remote()->remoteProUploader->getUploadStatus(), "Uploading 50%");
    }));
    steps.push_back(DialogHost::act(letGo));
    // Status, listing and selection need not change together, so all three are awaited. The two
    // listed files plus two.mp3 make the three rows.
    steps.push_back(DialogHost::until(
        [this] {
            return remote()->remoteProUploader->getUploadStatus() == "Uploading DONE" && selector()->getItemCount() == 3 &&
                   remote()->remoteProUploader->fileSystem.getSelectedName() == "two.mp3";
        },
        "the upload's end"));
    steps.push_back(drawn([](const platform::Surface8u& f) { return near(f, at(340.0f, 190.0f), emptyGrey); }));
    steps.push_back(DialogHost::check([&](const platform::Surface8u& frame) {
        EXPECT_TRUE(lwtest::pixelNear(frame, 250, 384, emptyGrey, tolerance));
        EXPECT_EQ(lwtest::brightestInLine(frame, 250, 400, 195 + 211).r, 255); // "Uploading DONE"
        EXPECT_EQ(musicDir, music);
        ASSERT_EQ(dialogs->requests().size(), 1u);
        EXPECT_EQ(dialogs->requests()[0].startPath, dir.path());
        // The callback refers to locals of this test, so listening is ended once the upload no
        // longer needs it.
        remote()->cmdQueue->disableListenLines();
    }));

    // Format: Cancel sends nothing, Yes formats and empties the list.
    auto formatButton = [this] { return lwtest::centre(lwtest::buttonLabelled(content(), "Format Memory")->getRect()); };
    // Returns a function instead of a point: the box appears only after the format button is
    // clicked, so its buttons are looked up at the moment of the click.
    auto confirmButton = [](const std::string& label) {
        return [label] { return lwtest::centre(lwtest::buttonLabelled(confirmBox()->getContent(), label)->getRect()); };
    };
    steps.push_back(DialogHost::click(formatButton));
    steps.push_back(DialogHost::until([] { return confirmBox() != nullptr; }, "the confirmation"));
    steps.push_back(DialogHost::waitFrames(3));
    steps.push_back(DialogHost::click(confirmButton("Cancel")));
    steps.push_back(DialogHost::until([] { return confirmBox() == nullptr; }, "cancelled"));
    // A command sent in spite of Cancel would need time to reach the simulator, so the count is
    // taken a few frames later.
    steps.push_back(DialogHost::waitFrames(5));
    steps.push_back(DialogHost::check([&](const platform::Surface8u&) { EXPECT_EQ(sim.count("pfmt"), 0u); }));
    steps.push_back(DialogHost::click(formatButton));
    steps.push_back(DialogHost::until([] { return confirmBox() != nullptr; }, "the confirmation"));
    steps.push_back(DialogHost::waitFrames(3));
    steps.push_back(DialogHost::click(confirmButton("Yes")));
    steps.push_back(DialogHost::until([&] { return sim.count("pfmt") == 1 && selector()->getItemCount() == 0; },
                                      "the formatted store"));
    steps.push_back(drawn([](const platform::Surface8u& f) { return near(f, bankSquare(2), emptyGrey); }));
    steps.push_back(DialogHost::check([&](const platform::Surface8u&) {
        EXPECT_EQ(selector()->getColumnTitles().front(), "Music files ( 0 ):");
    }));
    run(steps);
}

TEST_F(MusicDialogTest, ClosesOnEscapeAnotherDeviceAndUnplugAndRelistsWhenReopened)
{
    plug();
    size_t listings = 0;
    std::vector<Step> steps = openListed();
    steps.push_back(DialogHost::key("Escape"));
    steps.push_back(DialogHost::until([this] { return !dialog->isVisible() && !content(); }, "closed on Escape"));
    steps.push_back(DialogHost::act([&] { listings = sim.count("pflist"); }));
    lwtest::append(steps, openListed());
    // The pflist count is the baseline for pslist too, so this also demands that both commands
    // have been sent equally often.
    steps.push_back(DialogHost::until([&] { return sim.count("pflist") == listings + 1 && sim.count("pslist") == listings + 1; },
                                      "listed again"));
    // Another device chosen in the service dialog.
    steps.push_back(DialogHost::act([this] { remote()->mOpenedInDialog = false; }));
    // Nothing closes the dialog directly here: it has to notice by itself that its remote is no
    // longer the marked one.
    steps.push_back(DialogHost::until([this] { return !dialog->isVisible(); }, "closed without its remote"));
    steps.push_back(DialogHost::act([this] { select(); }));
    lwtest::append(steps, openListed());
    steps.push_back(DialogHost::act([this] { unplug(); }));
    steps.push_back(DialogHost::until([this] { return !dialog->isVisible() && list->getRemotes().empty(); },
                                      "closed when unplugged"));
    run(steps);
}

// The confirmation stays open after the dialog and its remote are gone, and its Yes must then end
// in a message instead of a command.
TEST_F(MusicDialogTest, AFormatConfirmedAfterTheRemoteWentSendsNothing)
{
    plug();
    {
        // The messages are global, so older ones are cleared; otherwise back() could return one
        // from an earlier test.
        std::lock_guard<std::mutex> lock(statusMessagesMutex);
        statusMessages.clear();
    }
    std::vector<Step> steps = openListed();
    steps.push_back(DialogHost::click([this] { return lwtest::centre(lwtest::buttonLabelled(content(), "Format Memory")->getRect()); }));
    steps.push_back(DialogHost::until([] { return confirmBox() != nullptr; }, "the confirmation"));
    steps.push_back(DialogHost::waitFrames(3));
    steps.push_back(DialogHost::act([this] { unplug(); }));
    // Both must be gone before Yes is clicked, or the format could still reach a remote.
    steps.push_back(DialogHost::until([this] { return !dialog->isVisible() && list->getRemotes().empty(); }, "the remote gone"));
    steps.push_back(DialogHost::waitFrames(3));
    steps.push_back(DialogHost::click([] { return lwtest::centre(lwtest::buttonLabelled(confirmBox()->getContent(), "Yes")->getRect()); }));
    steps.push_back(DialogHost::until([] { return confirmBox() == nullptr; }, "answered"));
    steps.push_back(DialogHost::check([&](const platform::Surface8u&) {
        EXPECT_EQ(sim.count("pfmt"), 0u);
        std::lock_guard<std::mutex> lock(statusMessagesMutex);
        ASSERT_FALSE(statusMessages.empty());
        EXPECT_EQ(statusMessages.back().text, "The remote is disconnected: its memory was not formatted");
    }));
    run(steps);
}

// The block transfer is shared with the firmware update: once the Cypress firmware's last block
// is written, the bar is full while the remote installs it and restarts.
TEST_F(MusicDialogTest, TheBarIsFullOnceTheLastBlockIsWritten)
{
    plug({"--pro-never-back"});
    const auto firmware = dir.path() / "one.fwu";
    lwtest::writeFile(firmware, std::string(100, 'f'));
    std::vector<Step> steps = openListed();
    steps.push_back(DialogHost::act([&] { remote()->remoteProUploader->updateFirmwareFromFile([](FormatedText, bool) {}, firmware); }));
    steps.push_back(DialogHost::until([this] { return remote()->remoteProUploader->waitingForPort.load(); }, "the install"));
    // at(599, 190) is window x 749, the last column of the bar that runs from 250 to 750, so blue
    // there means full.
    steps.push_back(drawn([](const platform::Surface8u& f) { return near(f, at(599.0f, 190.0f), progressBlue); }));
    steps.push_back(DialogHost::check([&](const platform::Surface8u& frame) {
        EXPECT_EQ(remote()->remoteProUploader->getUploadPercent(), 100);
        EXPECT_TRUE(lwtest::pixelNear(frame, 250, 384, progressBlue, tolerance));
        EXPECT_TRUE(lwtest::pixelNear(frame, 749, 385, progressBlue, tolerance));
        EXPECT_TRUE(lwtest::pixelNear(frame, 751, 385, Rgba{41, 41, 41, 255}, tolerance));
    }));
    run(steps);
}
