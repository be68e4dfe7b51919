/*
 * Drives KpoiDevice's firmware update against a simulated USB device and checks the page texts
 * that the update shows. The usual path is setUpdateFw with a small firmware text, a wait for the
 * R55 command, then takeBootloaderPort with the port the simulator lists in place of the device.
 * Outcomes arrive through a callback that stores them in a shared, locked record, while the
 * simulator's transcript shows which bytes really went out. The tests also check that ports are no
 * longer busy once an update has ended.
 */
#include "comm/KpoiDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>

#include "UsbSimSupport.h"
#include "core/UpdateTexts.h"
#include "platform/LogCaptureSink.h"

using namespace gm;
using lwtest::UsbSim;
using lwtest::waitFor;

namespace {

// What the wizard's callback received.
struct Reports {
    void add(const FormatedText& page, bool failed)
    {
        // Both vectors grow under one lock, so index i in pages and in flags always belongs to the
        // same report, even if the callback runs on another thread than the test.
        std::lock_guard<std::mutex> lock(mutex);
        pages.push_back(page);
        flags.push_back(failed);
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return pages.size();
    }
    std::string firstLine(size_t i)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // at() throws on a missing report or an empty page, so tests establish count() before they
        // read an index.
        return pages.at(i).paragraphs.at(0).text;
    }
    bool failed(size_t i)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return flags.at(i);
    }

    std::mutex mutex;
    std::vector<FormatedText> pages;
    std::vector<bool> flags;
};

// device stays null when the simulator fails to start, so a test must assert started before using
// it. sim is declared first and therefore destroyed last, after the fixture has released its hold
// on the device.
struct FirmwareFixture {
    explicit FirmwareFixture(std::vector<std::string> args) : sim(lwtest::kpoiSimProgram())
    {
        started = sim.start(args);
        if (started)
            device = std::make_shared<KpoiDevice>(sim.port, "KPOI5_160_v0.44_A\r\n", sim.firmwareConfig);
    }

    KpoiDevice::UpdateCallback callback()
    {
        // The lambda holds its own shared_ptr to the reports and not the fixture, so a callback
        // that comes late still writes to a live object.
        return [reports = reports](FormatedText page, bool failed) { reports->add(page, failed); };
    }

    // The bootloader's port once the simulator listed it in place of the device.
    std::shared_ptr<AbstractSerial> bootloaderPort()
    {
        const std::string boot = sim.link().string() + ".boot";
        // rfind with position 0 is a starts-with test: the list must begin with the boot path. The
        // tab closes the path, so a longer name with the same beginning does not match. A timeout
        // gives null, which callers assert on.
        if (!waitFor([&] { return lwtest::readFile(sim.extraPorts()).rfind(boot + "\t", 0) == 0; }))
            return nullptr;
        return AbstractSerial::makePort(boot);
    }

    UsbSim sim;
    bool started = false;
    std::shared_ptr<KpoiDevice> device;
    std::shared_ptr<Reports> reports = std::make_shared<Reports>();
};

// Four records, with blank lines after the first and the third. The tests expect the records to go
// out as they stand, without their line feeds and without the blank lines.
const std::string firmware = ":10000000AA\r\n\r\n:10001000BB\r\n:10002000CC\r\n\r\n:00000001FF\r\n";

} // namespace

TEST(UpdateTexts, BuildTheProgressSuccessAndFailurePages)
{
    const FormatedText progress = utils::updateProgressText("Updating KPOI chip...", "kpoi5.hex");
    ASSERT_EQ(progress.paragraphs.size(), 3u);
    EXPECT_EQ(progress.paragraphs[2].text, "Update file:\n\"kpoi5.hex\"");
    EXPECT_EQ(progress.paragraphs[2].alignment, 2);
    // An empty file name drops the file paragraph along with one other, leaving one paragraph
    // instead of three.
    EXPECT_EQ(utils::updateProgressText("Updating", "").paragraphs.size(), 1u);

    const FormatedText failed = utils::updateFailedText("Error, device is busy", "");
    ASSERT_EQ(failed.paragraphs.size(), 3u);
    EXPECT_EQ(failed.paragraphs[0].text, "Error, device is busy\n Status: FAILED.");
    EXPECT_EQ(failed.paragraphs[1].spacing, 85.0f);
    ASSERT_EQ(failed.images.size(), 1u);
    EXPECT_EQ(failed.images[0].pictureId, 3);

    const FormatedText success = utils::updateSuccessText("Done!", "Unplug it.");
    EXPECT_EQ(success.paragraphs[0].text, "Done!\n Status: SUCCESS.");
    EXPECT_EQ(success.paragraphs[2].text, "Unplug it.");
    ASSERT_EQ(success.images.size(), 1u);
    EXPECT_EQ(success.images[0].pictureId, 2);
    EXPECT_EQ(success.images[0].offset.y, 140.0f);
    EXPECT_EQ(success.images[0].size.x, 51.0f);
}

TEST(KpoiFirmware, SendsEveryLineThroughTheBootloaderAndReportsSuccess)
{
    FirmwareFixture f({});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    EXPECT_EQ(f.device->getFirmwareProgressText(), "");
    f.device->setUpdateFw(firmware, "kpoi5.hex", f.callback());
    // An accepted update shows 0% at once, before any bootloader port has appeared; until then the
    // text was empty.
    EXPECT_EQ(f.device->getFirmwareProgressText(), "Uploading FW 0%");
    EXPECT_TRUE(f.device->isUpdatingFirmware());
    EXPECT_EQ(f.device->getUpdatingText().paragraphs.at(0).text, "Updating KPOI chip...");
    ASSERT_TRUE(f.sim.waitForCommand("R55"));

    std::shared_ptr<AbstractSerial> boot = f.bootloaderPort();
    ASSERT_TRUE(boot);
    EXPECT_TRUE(f.device->takeBootloaderPort(boot));
    EXPECT_FALSE(f.device->isUpdatingFirmware());
    // The updating flag must already be down when takeBootloaderPort returns, but the report is
    // polled for, so it may arrive a little later.
    ASSERT_TRUE(waitFor([&] { return f.reports->count() == 1; }));
    EXPECT_FALSE(f.reports->failed(0));
    EXPECT_EQ(f.reports->firstLine(0), "The update of the firmware has been finished!\n Status: SUCCESS.");
    EXPECT_EQ(f.device->getFirmwareProgressText(), "Uploading FW 100%");
    // Only the non-empty lines, each ended by a lone carriage return.
    EXPECT_EQ(lwtest::transcriptBytes(f.sim.transcript().string() + ".boot", '<'),
              ":10000000AA\r:10001000BB\r:10002000CC\r:00000001FF\r");
    // The port may be released after the report is delivered, hence a poll and not a single check.
    ASSERT_TRUE(waitFor([&] { return !boot->mBusy.load(); }));
}

TEST(KpoiFirmware, ReportsEachFailureAndLeavesNoPortBusy)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
        // How many times the first record goes out. No case gets past that record, so the count
        // describes the whole transcript.
        size_t linesSent;
    };
    const Case cases[] = {
        // Every line refused: the first goes out a bounded number of times.
        {{"--boot-errors"}, "Error, device refused the firmware", size_t(KpoiDevice::maxFirmwareLineAttempts)},
        {{"--boot-mute"}, "Error, device does not answer", 1},
        // A stream of bytes that are no answer does not hold the update past the line's wait.
        {{"--boot-chatter", "--no-pacing"}, "Error, device does not answer", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A new simulator and device for each case, so no port state, report or transcript carries
        // over.
        FirmwareFixture f(c.args);
        ASSERT_TRUE(f.started) << f.sim.sim.error();
        f.device->setUpdateFw(firmware, "kpoi5.hex", f.callback());
        ASSERT_TRUE(f.sim.waitForCommand("R55"));
        std::shared_ptr<AbstractSerial> boot = f.bootloaderPort();
        ASSERT_TRUE(boot);
        EXPECT_TRUE(f.device->takeBootloaderPort(boot));
        ASSERT_TRUE(waitFor([&] { return f.reports->count() == 1; }));
        EXPECT_TRUE(f.reports->failed(0));
        EXPECT_EQ(f.reports->firstLine(0), std::string(c.message) + "\n Status: FAILED.");
        ASSERT_TRUE(waitFor([&] { return !boot->mBusy.load(); }));
        EXPECT_FALSE(f.sim.port->mBusy.load());
        const std::string sent = lwtest::transcriptBytes(f.sim.transcript().string() + ".boot", '<');
        // For the mute bootloader the transcript is ":10000000AA\r", which splits into one entry.
        // A second record in it would mean the update went on without an accepted answer.
        EXPECT_EQ(lwtest::splitAt(sent, '\r'), std::vector<std::string>(c.linesSent, ":10000000AA"));
        // A disconnection after the report adds nothing.
        f.device->notifyDisconnected();
        EXPECT_EQ(f.reports->count(), 1u);
    }
}

TEST(KpoiFirmware, AbandonsABootloaderWithoutItsMarkWithAReport)
{
    FirmwareFixture f({"--boot-line", "HELLO"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    f.device->setUpdateFw(firmware, "kpoi5.hex", f.callback());
    ASSERT_TRUE(f.sim.waitForCommand("R55"));
    // The device's old port stays busy after the restart command and is released only when the
    // update ends, as checked below.
    EXPECT_TRUE(f.sim.port->mBusy.load());
    std::shared_ptr<AbstractSerial> boot = f.bootloaderPort();
    ASSERT_TRUE(boot);
    // True means the device dealt with this port, not that the update succeeded: here the same
    // call ends in a failure report, already present on return.
    EXPECT_TRUE(f.device->takeBootloaderPort(boot));
    ASSERT_EQ(f.reports->count(), 1u);
    EXPECT_TRUE(f.reports->failed(0));
    EXPECT_EQ(f.reports->firstLine(0), "Error, bootloader not recognised\n Status: FAILED.");
    EXPECT_FALSE(f.device->isUpdatingFirmware());
    EXPECT_FALSE(f.sim.port->mBusy.load());
    // The mark is checked before anything is written, so an unknown bootloader receives no bytes
    // at all.
    EXPECT_EQ(lwtest::transcriptBytes(f.sim.transcript().string() + ".boot", '<'), "");
}

// A device that restarted and never came back as a bootloader: the wait ends with a report and
// the old port freed, so the wizard does not stay on its progress page.
TEST(KpoiFirmware, GivesUpWhenTheBootloaderPortNeverAppears)
{
    FirmwareFixture f({});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    // Shortened before the update starts, so that the wait runs out quickly in the test.
    f.device->bootloaderPortWait = std::chrono::milliseconds(200);
    f.device->setUpdateFw(firmware, "kpoi5.hex", f.callback());
    ASSERT_TRUE(f.sim.waitForCommand("R55"));
    ASSERT_TRUE(waitFor([&] {
        // Each poll also calls update(), giving the device the chance to notice that its 200 ms
        // have passed.
        f.device->update();
        return f.reports->count() == 1;
    }));
    EXPECT_TRUE(f.reports->failed(0));
    EXPECT_EQ(f.reports->firstLine(0), "Error, device is disconnected\n Status: FAILED.");
    EXPECT_FALSE(f.device->isUpdatingFirmware());
    EXPECT_FALSE(f.sim.port->mBusy.load());
    // A bootloader port that turns up afterwards is not taken.
    std::shared_ptr<AbstractSerial> boot = f.bootloaderPort();
    ASSERT_TRUE(boot);
    // With the update already given up, the port is declined, and the further update() call must
    // not produce a second report.
    EXPECT_FALSE(f.device->takeBootloaderPort(boot));
    f.device->update();
    EXPECT_EQ(f.reports->count(), 1u);
}

TEST(KpoiFirmware, RefusesABusyDeviceOrAnEmptyFile)
{
    FirmwareFixture f({});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    // Only blank lines, which are skipped, so there is nothing to send and the update is refused.
    f.device->setUpdateFw("\r\n\r\n", "empty.hex", f.callback());
    // Raised by hand to stand for another user of the port, and lowered again after the call. Both
    // refusals are reported before setUpdateFw returns, so no wait is needed.
    f.sim.port->mBusy = true;
    f.device->setUpdateFw(firmware, "kpoi5.hex", f.callback());
    f.sim.port->mBusy = false;
    ASSERT_EQ(f.reports->count(), 2u);
    EXPECT_EQ(f.reports->firstLine(0), "Error, firmware file is empty\n Status: FAILED.");
    EXPECT_EQ(f.reports->firstLine(1), "Error, device is busy\n Status: FAILED.");
    EXPECT_TRUE(f.reports->failed(0) && f.reports->failed(1));
    EXPECT_FALSE(f.device->isUpdatingFirmware());
    EXPECT_EQ(f.device->getFirmwareProgressText(), "");
    // Nothing was sent, so a silent port stays silent.
    EXPECT_TRUE(f.sim.commands().empty());
}

TEST(KpoiFirmware, LeavesAQuietNewPortToTheUsualIdentification)
{
    FirmwareFixture f({"--boot-silent"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    f.device->setUpdateFw(firmware, "kpoi5.hex", f.callback());
    ASSERT_TRUE(f.sim.waitForCommand("R55"));
    std::shared_ptr<AbstractSerial> boot = f.bootloaderPort();
    ASSERT_TRUE(boot);
    // Silence is treated differently from a wrong mark: the port is declined, the update stays
    // pending and nothing is reported.
    EXPECT_FALSE(f.device->takeBootloaderPort(boot));
    EXPECT_TRUE(f.device->isUpdatingFirmware());
    EXPECT_EQ(f.reports->count(), 0u);
}

// A boot loader port that goes while the update waits for its first line ends the wait at once
// with the update's failure, logged once, instead of spinning on a port that wakes every wait.
TEST(KpoiFirmware, ABootLoaderPortGoneDuringTheWaitEndsTheUpdate)
{
    FirmwareFixture f({"--boot-vanish"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    f.device->setUpdateFw(firmware, "kpoi5.hex", f.callback());
    ASSERT_TRUE(f.sim.waitForCommand("R55"));
    std::shared_ptr<AbstractSerial> boot = f.bootloaderPort();
    ASSERT_TRUE(boot);
    // Opened before the port goes away, so that the messages counted below are all captured.
    platform::LogCaptureSink::Scope log;
    // The nudge that unplugs the boot loader; the wait below sees it go.
    EXPECT_EQ(boot->write("x"), 1u);
    EXPECT_TRUE(f.device->takeBootloaderPort(boot));
    ASSERT_EQ(f.reports->count(), 1u);
    EXPECT_TRUE(f.reports->failed(0));
    EXPECT_EQ(f.reports->firstLine(0), "Error, device is disconnected\n Status: FAILED.");
    EXPECT_FALSE(f.device->isUpdatingFirmware());
    EXPECT_FALSE(f.sim.port->mBusy.load());
    EXPECT_EQ(log->count(" is gone ("), 1u);
    // These two messages may be missing, but a repeat would show that the wait kept retrying a
    // dead port.
    EXPECT_LE(log->count("Port is not available"), 1u);
    EXPECT_LE(log->count("Failed read data"), 1u);
    EXPECT_EQ(log->count("Kpoi firmware update failed: Error, device is disconnected"), 1u);
}
