// The wizard updating a radio prop behind a remote that discovery found: the search, the
// update from the library and from a file, the bootloader round, and every way out that must
// give the remote back.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "WizardSupport.h"
#include "comm/RemoteCmdLine.h"
#include "core/UpdateTexts.h"

using gm::FormatedText;
using gm::UpdateFwManager;
using lwtest::Wizard;
using lwtest::WizardSim;

namespace {

const std::string appDone = "The update of the application has been finished!";
const std::string turnOff = "You can now turn off the ZO device.";

// The same seed gives the same bytes on each run, as the sequence of mt19937 is fixed by the
// standard. The bytes cover the whole range, including zeros and line ends, so a transfer that
// treated the image as text would show up in the dump.
std::string firmwareBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = char(random() & 0xff);
    return bytes;
}

size_t countOf(const WizardSim& sim, const std::string& prefix)
{
    const auto all = sim.commands();
    // rfind with position 0 matches only at the start of a command, so a prefix further inside a
    // line is not counted.
    return size_t(std::count_if(all.begin(), all.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

// The remote writes a show command again once the wizard let it go (a locked queue drops it).
bool takesShowCommands(Wizard& w, WizardSim* sim)
{
    // The first remote is taken, which fits tests with a single remote plugged in; at(0) throws if
    // the list is empty.
    const auto remote = w.list->getRemotes().at(0);
    // The count is taken before the show command goes out, so that only commands written
    // afterwards can satisfy the wait. An splay from earlier in the test does not count.
    const size_t before = sim->commands().size();
    remote->playBank(1, 3);
    return lwtest::waitFor([&] {
        const auto all = sim->commands();
        return std::any_of(all.begin() + long(std::min(before, all.size())), all.end(),
                           [](const std::string& c) { return c.rfind("splay ", 0) == 0; });
    });
}

} // namespace

TEST(WizardRadioProp, Zo2PropFromTheLibraryToDone)
{
    Wizard w;
    const std::string image = firmwareBytes(385, 1);
    w.addLibraryFile("zo2_slave-app-v20210205.bin", image);
    const auto dump = w.dir.path() / "image.bin";
    WizardSim* sim = w.plugRemote({"--fw-dump", dump.string()});
    ASSERT_TRUE(sim);
    UpdateFwManager& m = *w.manager;
    m.selectZoMenu();
    m.selectZo2();
    EXPECT_TRUE(m.newRender());
    // The remote is found and switched into update mode once; the prop's answer gives page 5.
    ASSERT_TRUE(w.reachState(5));
    EXPECT_EQ(countOf(*sim, "ufwon "), 1u);
    EXPECT_EQ(m.getProgress(), -1);
    // More frames on page 5 must neither leave the page nor send ufwon a second time.
    for (int i = 0; i < 5; ++i)
        w.frame();
    EXPECT_EQ(m.state, 5);
    EXPECT_EQ(countOf(*sim, "ufwon "), 1u);
    m.newRender();
    EXPECT_EQ(m.text.paragraphs.at(2).text, "First, make sure your ZO2 device is turned OFF.");

    m.updateFromLibrary();
    EXPECT_EQ(m.state, 7);
    // The progress goes up; each change redraws the page once.
    int redraws = 0, changes = 0, last = m.lastProgress;
    // Only changes seen while the page is still 7 are counted. The loop ends on any other page, so
    // a failure stops it too and the check for page 10 below reports it.
    ASSERT_TRUE(w.frameUntil([&] {
        const int progress = m.getProgress();
        if (m.state == 7 && progress != last) {
            ++changes;
            last = progress;
        }
        redraws += m.newRender();
        return m.state != 7;
    }));
    EXPECT_GE(redraws, 1);
    // The extra one is for the end of the update: the progress falls back to -1 when the page is
    // no longer 7, which redraws without being counted. With 10 counted changes, up to 11 redraws
    // are fine.
    EXPECT_LE(redraws, changes + 1);
    ASSERT_EQ(m.state, 10);
    EXPECT_EQ(m.resultText, gm::utils::updateSuccessText(appDone, turnOff));
    EXPECT_EQ(lwtest::readFile(dump), image);
    // The remote is released in the background, possibly after page 10 shows, so the test waits
    // for it.
    EXPECT_TRUE(lwtest::waitFor([&] { return w.remoteReleased(sim); }));
    EXPECT_EQ(m.getProgress(), -1);
    m.done();
    EXPECT_EQ(m.state, 3);
    EXPECT_EQ(m.target, -1);
}

TEST(WizardRadioProp, PageFourTellsWhatTheRemoteNeeds)
{
    // Each wizard's device list reads the ports file named last, and a port has one owner at a
    // time: the first wizard is gone before the second looks.
    {
        Wizard w;
        UpdateFwManager& m = *w.manager;
        // The fields are set directly, without a selection or a frame, so buildText is tested for
        // page 4 alone.
        m.target = 5;
        m.state = 4;
        EXPECT_EQ(m.buildText().paragraphs.at(2).text, "Connect ZO remote to your computer\nwith a USB cable.");

        // A remote showing a show is not ready.
        ASSERT_TRUE(w.plugRemote({"--status", "show"}));
        // The wait is for initialization, not readiness: this remote is known to the list but
        // never becomes ready, so waiting for readyRemote would time out.
        ASSERT_TRUE(lwtest::waitFor([&] {
            const auto remotes = w.list->getRemotes();
            return !remotes.empty() && remotes[0]->initialized.load();
        }));
        const FormatedText notReady = m.buildText();
        EXPECT_EQ(notReady.paragraphs.at(2).text, "Turn the ZO remote OFF / ON.");
        ASSERT_EQ(notReady.images.size(), 1u);
        EXPECT_EQ(notReady.images[0].pictureId, 5);
        EXPECT_EQ(notReady.images[0].offset, glm::vec2(25, 136));
        EXPECT_EQ(notReady.images[0].size, glm::vec2(212, 122));
        // Nothing is switched into update mode through a remote that is not ready.
        for (int i = 0; i < 20; ++i)
            w.frame();
        EXPECT_EQ(m.state, 4);
        // The prefix has no trailing space here, so a ufwon with or without an argument would be
        // caught.
        EXPECT_EQ(countOf(*w.sims[0], "ufwon"), 0u);

    }

    Wizard ready;
    ASSERT_TRUE(ready.plugRemote());
    ASSERT_TRUE(lwtest::waitFor([&] { return bool(ready.readyRemote()); }));
    // Target 7 is the ZO chip of a KPOI4, which is updated through the remote like the other radio
    // props. With a ready remote, page 4 moves from the remote's hints to the device's own
    // instructions.
    ready.manager->target = 7;
    ready.manager->state = 4;
    const FormatedText instructions = ready.manager->buildText();
    EXPECT_EQ(instructions.paragraphs.at(2).text, "First, make sure your KPOI4 device is turned OFF.");
    ASSERT_EQ(instructions.images.size(), 1u);
    EXPECT_EQ(instructions.images[0].pictureId, 11);
}

TEST(WizardRadioProp, EveryWayOutBeforeTheUpdateGivesTheRemoteBack)
{
    struct Case {
        std::string name;
        bool rejectedFile; // page 6 first
        bool close;        // closing the wizard rather than Cancel
    };
    const std::vector<Case> cases = {
        {"cancel on page 5", false, false},
        {"close on page 5", false, true},
        {"cancel on page 6", true, false},
        {"close on page 6", true, true},
    };
    // Each case gets its own wizard and simulator, so a remote left locked by one way out cannot
    // influence the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wizard w;
        WizardSim* sim = w.plugRemote();
        ASSERT_TRUE(sim);
        UpdateFwManager& m = *w.manager;
        m.selectZo1();
        ASSERT_TRUE(w.reachState(5));
        if (c.rejectedFile) {
            // The extension suits the ZO1 target but the name belongs to ZO2, so the choice is
            // rejected by name and leads to page 6.
            const auto other = w.dir.path() / "zo2_slave-app-v1.gbc";
            lwtest::writeFile(other, "AAAA");
            w.dialogs->queueAnswer(other);
            m.selectFile();
            ASSERT_EQ(m.state, 6);
            // The prop is still found at this point, yet a frame must not pull the error page back
            // to 5.
            w.frame();
            EXPECT_EQ(m.state, 6);
        }
        if (c.close)
            m.onDialogClosed();
        else
            m.abort();
        EXPECT_EQ(m.state, 0);
        EXPECT_EQ(m.target, -1);
        EXPECT_TRUE(lwtest::waitFor([&] { return w.remoteReleased(sim); }));
        // A released remote is also checked by its effect: a show command must reach the simulator
        // again and not be dropped by a queue that stayed locked.
        EXPECT_TRUE(takesShowCommands(w, sim));
    }
}

TEST(WizardRadioProp, BootloaderRoundThenTheApplication)
{
    // Both rounds reach page 9 in the same way and must end with the application in the prop. They
    // differ only in how the user goes on from there.
    for (bool closeOnPageNine : {false, true}) {
        SCOPED_TRACE(closeOnPageNine ? "closed on page 9, updated again" : "Update on page 9");
        Wizard w;
        // Different sizes and seeds make the two images distinct, so the dump tells which one was
        // sent last.
        const std::string bootloader = firmwareBytes(200, 2), app = firmwareBytes(300, 3);
        w.addLibraryFile("zo1_slave-bouper-oldboot-v1.bin", bootloader);
        w.addLibraryFile("zo1_slave-app-v2.bin", app);
        const auto dump = w.dir.path() / "image.bin";
        WizardSim* sim = w.plugRemote({"--fw-dump", dump.string(), "--fw-cpu", "410CC200", "--fw-cpu-after", "11000001"});
        ASSERT_TRUE(sim);
        UpdateFwManager& m = *w.manager;
        m.selectZo1();
        ASSERT_TRUE(w.reachState(5));
        m.updateFromLibrary();
        // Both files are in the library from the start. The first update sends only the bootloader
        // file and stops on page 9, not on the success page.
        ASSERT_TRUE(w.reachState(9));
        EXPECT_EQ(m.resultText, UpdateFwManager::bootloaderText(2));
        EXPECT_EQ(lwtest::readFile(dump), bootloader);
        // Page 9 waits for the user, whatever the frames find.
        for (int i = 0; i < 20; ++i)
            w.frame();
        EXPECT_EQ(m.state, 9);

        if (closeOnPageNine) {
            // Closing here resets the page and target, unlike closing during a running update on
            // page 7. The remote must come free although the application has not been sent yet.
            m.onDialogClosed();
            EXPECT_EQ(m.state, 0);
            EXPECT_EQ(m.target, -1);
            ASSERT_TRUE(lwtest::waitFor([&] { return w.remoteReleased(sim); }));
            EXPECT_TRUE(takesShowCommands(w, sim));
            // Later, from the menu: the prop is found again and takes its application.
            m.onDialogShown();
            m.selectZoMenu();
            m.selectZo1();
            ASSERT_TRUE(w.reachState(5));
            m.updateFromLibrary();
        } else {
            // This path goes straight to page 7, without a new selection or another pass through
            // pages 4 and 5.
            m.updateAfterBootloader();
            EXPECT_EQ(m.state, 7);
        }
        ASSERT_TRUE(w.reachState(10));
        EXPECT_EQ(m.resultText, gm::utils::updateSuccessText(appDone, turnOff));
        // The dump now equals the application alone, so the second transfer replaced the
        // bootloader image and was not appended to it.
        EXPECT_EQ(lwtest::readFile(dump), app);
        EXPECT_TRUE(lwtest::waitFor([&] { return w.remoteReleased(sim); }));
        m.done();
        EXPECT_EQ(m.state, 3);
    }
}

TEST(WizardRadioProp, AFailedUpdateIsRepeatedWithTheSameProp)
{
    Wizard w;
    w.addLibraryFile("zo2_slave-app-v20210205.bin", firmwareBytes(100, 4));
    // The simulator answers with this result in both runs, so the repeated update fails as well
    // and the test can compare the two attempts.
    WizardSim* sim = w.plugRemote({"--fw-result", "0x91"});
    ASSERT_TRUE(sim);
    UpdateFwManager& m = *w.manager;
    m.selectZo2();
    ASSERT_TRUE(w.reachState(5));
    m.updateFromLibrary();
    ASSERT_TRUE(w.reachState(8));
    EXPECT_EQ(m.buildText().paragraphs.at(2).text, m.resultText.paragraphs.at(0).text);
    ASSERT_TRUE(lwtest::waitFor([&] { return w.remoteReleased(sim); }));
    // The count is taken after the release, when the first attempt is over, so the difference
    // measured later belongs to the retry alone.
    const size_t connects = countOf(*sim, "ufwcmd 1,");

    // With a ready remote and a library update, Retry starts again at page 7 without asking for
    // the device. The KPOI chip's Retry goes back to page 4 instead.
    m.retry();
    EXPECT_EQ(m.state, 7);
    ASSERT_TRUE(w.reachState(8));
    EXPECT_EQ(countOf(*sim, "ufwcmd 1,"), connects + 1);
    // The remote was released after the first failure, so the second attempt has to switch it into
    // update mode again: one ufwon for each attempt.
    EXPECT_EQ(countOf(*sim, "ufwon "), 2u);
    // Cancel on the failure page leaves the wizard with the remote free.
    m.abort();
    EXPECT_EQ(m.state, 0);
    EXPECT_TRUE(lwtest::waitFor([&] { return w.remoteReleased(sim); }));
}

TEST(WizardRadioProp, AChosenFileGoesToTheProp)
{
    Wizard w;
    const std::string image = firmwareBytes(250, 5);
    // The target's name part may stand anywhere in the file name, so the my- prefix does not
    // hinder it. The library gets no file here, so the image can only come from this choice.
    const auto file = w.dir.path() / "my-zo2_slave-app-v9.gbc";
    lwtest::writeFile(file, image);
    const auto dump = w.dir.path() / "image.bin";
    WizardSim* sim = w.plugRemote({"--fw-dump", dump.string()});
    ASSERT_TRUE(sim);
    UpdateFwManager& m = *w.manager;
    m.fromFile = true;
    m.selectZo2();
    ASSERT_TRUE(w.reachState(5));
    // The answer must be queued before selectFile, which uses it within the call: the page is
    // already 7 when it returns.
    w.dialogs->queueAnswer(file);
    m.selectFile();
    EXPECT_EQ(m.state, 7);
    ASSERT_TRUE(w.reachState(10));
    EXPECT_EQ(lwtest::readFile(dump), image);
    EXPECT_TRUE(lwtest::waitFor([&] { return w.remoteReleased(sim); }));
}

TEST(WizardRadioProp, AFileAboveTheLibrarysCapIsRefused)
{
    Wizard w;
    const auto file = w.dir.path() / "zo2_slave-app-huge.gbc";
    lwtest::writeFile(file, "");
    // Growing an empty file gives the size without writing the content from memory. It is one byte
    // above the limit, the smallest size that must be refused, and its name fits the target, so
    // only the size can be the reason.
    std::filesystem::resize_file(file, gm::FirmwareConfig::maxFileSize + 1);
    WizardSim* sim = w.plugRemote();
    ASSERT_TRUE(sim);
    UpdateFwManager& m = *w.manager;
    m.selectZo2();
    ASSERT_TRUE(w.reachState(5));
    w.dialogs->queueAnswer(file);
    m.selectFile();
    EXPECT_EQ(m.state, 6);
    // The file is refused before any update starts, so the simulator has seen no connect command.
    EXPECT_EQ(countOf(*sim, "ufwcmd 1,"), 0u);
    m.abort();
    EXPECT_TRUE(lwtest::waitFor([&] { return w.remoteReleased(sim); }));
}

TEST(WizardRadioProp, TheRemoteUnpluggedSendsThePageBackToFour)
{
    Wizard w;
    WizardSim* sim = w.plugRemote();
    ASSERT_TRUE(sim);
    UpdateFwManager& m = *w.manager;
    m.selectZo2();
    ASSERT_TRUE(w.reachState(5));
    // No button is pressed after this: the frames alone must notice that the remote is gone and
    // leave page 5.
    w.unplug(sim);
    ASSERT_TRUE(w.reachState(4));
    EXPECT_EQ(m.buildText().paragraphs.at(2).text, "Connect ZO remote to your computer\nwith a USB cable.");
}

TEST(WizardRadioProp, PropLostDuringTheUpdateGoesBackToPageFour)
{
    Wizard w;
    const std::string image = firmwareBytes(385, 2);
    w.addLibraryFile("zo2_slave-app-v20210205.bin", image);
    const auto dump = w.dir.path() / "image.bin";
    // The path is only named here. The prop counts as out of range while a file exists there, so
    // writing the file takes the prop away and removing it brings the prop back.
    const auto away = w.dir.path() / "away";
    WizardSim* sim = w.plugRemote({"--fw-dump", dump.string(), "--fw-away", away.string()});
    ASSERT_TRUE(sim);
    UpdateFwManager& m = *w.manager;
    m.selectZoMenu();
    m.selectZo2();
    ASSERT_TRUE(w.reachState(5));
    // The remote is kept so that its updater can still be examined after the page has changed.
    const auto remote = w.readyRemote();
    ASSERT_TRUE(remote);

    // The prop leaves the radio's range; the search that the update starts with finds nothing.
    lwtest::writeFile(away, "");
    m.updateFromLibrary();
    EXPECT_EQ(m.state, 7);
    ASSERT_TRUE(w.frameUntil([&] { return m.state != 7; }));
    // A prop that cannot be found leads back to waiting, not to the failure page 8, so there is no
    // result to confirm and the target stays chosen.
    EXPECT_EQ(m.state, 4);
    EXPECT_EQ(m.getProgress(), -1);
    // The uid of the lost prop must be cleared, so that page 5 returns only after the search has
    // had a new answer.
    EXPECT_TRUE(remote->remoteUpdater->getUid().empty());
    // The search goes on; nothing new is switched into update mode.
    for (int i = 0; i < 5; ++i)
        w.frame();
    EXPECT_EQ(m.state, 4);
    // The remote stays in update mode while the search goes on, so the one ufwon from the first
    // search is still the only one.
    EXPECT_EQ(countOf(*sim, "ufwon "), 1u);

    // Back in range, the prop is found again: page 5 says it had stopped answering, and Update
    // runs the update to its end.
    std::filesystem::remove(away);
    ASSERT_TRUE(w.reachState(5));
    m.newRender();
    // Only the start of the paragraph is compared, as the usual instructions may follow the
    // notice. On a mismatch the whole text is printed.
    EXPECT_EQ(m.text.paragraphs.at(2).text.rfind("The ZO2 device not responding.\n\n", 0), 0u) << m.text.paragraphs.at(2).text;
    m.updateFromLibrary();
    // Page 8 ends the wait as well, so a failed update is reported at once with its result text
    // and not as a timeout.
    ASSERT_TRUE(w.frameUntil([&] { return m.state == 10 || m.state == 8; }));
    EXPECT_EQ(m.state, 10) << m.resultText.paragraphs.at(0).text;
    EXPECT_EQ(lwtest::readFile(dump), image);
    EXPECT_TRUE(lwtest::waitFor([&] { return w.remoteReleased(sim); }));
}
