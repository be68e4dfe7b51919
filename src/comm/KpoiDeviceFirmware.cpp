// The firmware update of a Kpoi poi on USB: the device restarts into its bootloader on "R55",
// and the bootloader, a new port, takes the firmware line by line, each acknowledged by 'O'.
#include "comm/KpoiDevice.h"

#include <chrono>

#include "core/TextUtils.h"
#include "core/UpdateTexts.h"
#include "platform/Log.h"

namespace gm {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double firmwareAnswerSeconds = 1.0;
constexpr int bootloaderWaitMs = 5000;

// The result page's message, without its status line.
std::string firstLine(const FormatedText& page)
{
    for (const FormatedText::Paragraph& paragraph : page.paragraphs)
        if (!paragraph.text.empty())
            return paragraph.text.substr(0, paragraph.text.find('\n'));
    return {};
}

// What is waiting, at most a few kilobytes: the rest of a stream that does not stop is left for
// the next pass, whose wait is bounded.
std::string readSome(AbstractSerial& serial)
{
    std::string text;
    while (text.size() < AbstractSerial::maxLineBytes && serial.available() > 0) {
        const std::string byte = serial.read();
        if (byte.empty())
            break;
        text += byte;
    }
    return text;
}

} // namespace

void KpoiDevice::reportFirmware(const FormatedText& page, bool failed)
{
    UpdateCallback callback;
    {
        std::lock_guard<std::mutex> lock(dataMutex);
        callback = updateCallback;
    }
    firmwareReported = true;
    if (failed)
        LW_LOG_W(utils::threadLogPrefix() << "Kpoi firmware update failed: " << firstLine(page));
    if (callback)
        callback(page, failed);
}

void KpoiDevice::setUpdateFw(const std::string& firmware, const std::string& fileName, UpdateCallback callback)
{
    LW_LOG_I("Set update Kpoi FW");
    {
        std::lock_guard<std::mutex> lock(dataMutex);
        updateCallback = std::move(callback);
        firmwareFileName = fileName;
    }
    std::shared_ptr<AbstractSerial> serial = port();
    if (!serial || serial->mBusy.load()) {
        reportFirmware(utils::updateFailedText("Error, device is busy", ""), true);
        return;
    }
    std::vector<std::string> lines = utils::split(firmware, "\r\n");
    if (lines.empty()) {
        reportFirmware(utils::updateFailedText("Error, firmware file is empty", ""), true);
        return;
    }
    firmwareProgress = 0;
    firmwareReported = false;
    {
        std::lock_guard<std::mutex> lock(dataMutex);
        firmwareLines = std::move(lines);
        firmwareOldPort = serial;
        bootloaderDeadline = Clock::now() + bootloaderPortWait;
    }
    serial->mBusy = true;
    waitingForBootloader = true;
    if (serial->write("R55\n") != 4) {
        waitingForBootloader = false;
        serial->mBusy = false;
        reportFirmware(utils::updateFailedText("Error, cannot write data", ""), true);
    }
}

bool KpoiDevice::takeBootloaderPort(std::shared_ptr<AbstractSerial> bootPort)
{
    if (!bootPort || !waitingForBootloader.load())
        return false;
    std::string line;
    {
        auto portLock = bootPort->lockExchange();
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(bootloaderWaitMs);
        while (bootPort->available() == 0) {
            // The port went before saying anything (its hang-up is logged once by the port):
            // the update ends now rather than spinning on a port that wakes every wait.
            if (bootPort->isGone()) {
                abandonFirmware("Error, device is disconnected");
                return true;
            }
            const Clock::time_point now = Clock::now();
            if (now >= end)
                return false;
            bootPort->waitReadable(std::chrono::duration_cast<std::chrono::microseconds>(end - now));
        }
        // The first line arrives at the line rate; readLine waits only briefly for each part.
        const Clock::time_point lineEnd = Clock::now() + std::chrono::seconds(1);
        while ((line.empty() || line.back() != '\n') && Clock::now() < lineEnd && bootPort->isOpen())
            line += bootPort->readLine();
    }
    if (line.find("BOOT01") != std::string::npos) {
        if (waitingForBootloader.load())
            updateFw(bootPort);
        return true;
    }
    LW_LOG_W("Kpoi bootloader not recognised: " << utils::markLineEnds(line));
    abandonFirmware("Error, bootloader not recognised");
    return true;
}

bool KpoiDevice::abandonFirmware(const std::string& reason)
{
    bool waiting = true;
    if (!waitingForBootloader.compare_exchange_strong(waiting, false))
        return false;
    std::shared_ptr<AbstractSerial> oldPort;
    {
        std::lock_guard<std::mutex> lock(dataMutex);
        oldPort.swap(firmwareOldPort);
    }
    if (oldPort)
        oldPort->mBusy = false;
    reportFirmware(utils::updateFailedText(reason, ""), true);
    return true;
}

void KpoiDevice::shutDownFirmwareUpdate()
{
    std::shared_ptr<AbstractSerial> oldPort;
    {
        std::lock_guard<std::mutex> lock(dataMutex);
        oldPort = firmwareOldPort;
    }
    if (oldPort)
        oldPort->shutDown();
    abandonFirmware("Error, device is disconnected");
}

void KpoiDevice::update()
{
    if (!waitingForBootloader.load())
        return;
    Clock::time_point deadline;
    {
        std::lock_guard<std::mutex> lock(dataMutex);
        deadline = bootloaderDeadline;
    }
    if (Clock::now() >= deadline && abandonFirmware("Error, device is disconnected"))
        LW_LOG_W("Kpoi bootloader port did not appear; update given up");
}

void KpoiDevice::updateFw(std::shared_ptr<AbstractSerial> bootPort)
{
    std::shared_ptr<AbstractSerial> oldPort;
    {
        std::lock_guard<std::mutex> lock(dataMutex);
        oldPort.swap(firmwareOldPort);
        // The bootloader's port belongs to the update thread alone: busy before anyone sees it.
        bootPort->mBusy = true;
        std::atomic_store(&mPort, bootPort);
    }
    if (oldPort)
        oldPort->mBusy = false;
    waitingForBootloader = false;
    LW_LOG_I("Update Kpoi FW");
    startWorker("firmware update", [](KpoiDevice& device) { device.tUpdateFw(); });
}

void KpoiDevice::endFirmwareUpdate(AbstractSerial& serial)
{
    serial.mBusy = false;
    mStatusChanged = true;
}

void KpoiDevice::tUpdateFw()
{
    std::lock_guard<std::mutex> workerLock(mutex);
    LW_LOG_I(utils::threadLogPrefix() << "Update Kpoi FW thread begin");
    std::shared_ptr<AbstractSerial> serial = port();
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(dataMutex);
        lines = firmwareLines;
    }
    auto portLock = serial->lockExchange();
    if (lines.empty()) {
        endFirmwareUpdate(*serial);
        return;
    }
    LW_LOG_I(utils::threadLogPrefix() << "Clear buffer");
    // Bounded, and logged as one escaped excerpt: a bootloader that keeps sending neither holds
    // the update here nor fills the log.
    const std::string left = readSome(*serial);
    if (!left.empty())
        LW_LOG_I(utils::threadLogPrefix() << AbstractSerial::excerpt(left));
    const size_t count = lines.size();
    LW_LOG_I(utils::threadLogPrefix() << "Lines size: " << count);
    int errors = 0;
    const float step = 100.0f / float(count);
    for (size_t i = 0; i < count; ++i) {
        const int lineProgress = int(float(i) * step);
        bool accepted = false;
        for (int attempt = 1; !accepted; ++attempt) {
            if (attempt > maxFirmwareLineAttempts) {
                LW_LOG_W(utils::threadLogPrefix() << "Firmware line " << i + 1 << " refused " << maxFirmwareLineAttempts
                                                  << " times, errors: " << errors);
                reportFirmware(utils::updateFailedText("Error, device refused the firmware", ""), true);
                endFirmwareUpdate(*serial);
                return;
            }
            const std::string text = lines[i] + "\r";
            if (serial->write(text) != text.size()) {
                reportFirmware(utils::updateFailedText(serial->isGone() ? "Error, device is disconnected"
                                                                        : "Error, cannot write data",
                                                       ""),
                               true);
                endFirmwareUpdate(*serial);
                return;
            }
            const Clock::time_point start = Clock::now();
            const Clock::time_point end =
                start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(firmwareAnswerSeconds));
            bool found = false;
            while (!found) {
                // Taken before the read: what arrived by then is read, so an answer that came in
                // time is never counted late on a computer slow to wake this thread.
                const Clock::time_point now = Clock::now();
                const std::string pass = readSome(*serial);
                if (!pass.empty()) {
                    LW_LOG_I(utils::threadLogPrefix() << "upload response << " << AbstractSerial::excerpt(pass));
                    for (char c : pass) {
                        if (c == 'O') {
                            firmwareProgress = lineProgress;
                            LW_LOG_I(utils::threadLogPrefix() << lineProgress << "%");
                            mStatusChanged = true;
                            found = accepted = true;
                        } else if (c == 'E') {
                            LW_LOG_I(utils::threadLogPrefix() << "ERORR");
                            ++errors;
                            found = true;
                        }
                    }
                    if (found)
                        continue;
                }
                // Checked after bytes that are no answer too: a bootloader that keeps sending
                // them must not hold the update past the line's wait. A port shut down (the
                // application quitting) after the hang-up check reads as closed: both are a
                // device gone, never a silent one.
                if (serial->isGone() || !serial->isOpen()) {
                    reportFirmware(utils::updateFailedText("Error, device is disconnected", ""), true);
                    endFirmwareUpdate(*serial);
                    return;
                }
                if (now >= end) {
                    LW_LOG_I(utils::threadLogPrefix() << "End of limit for read OK, errors: " << errors);
                    reportFirmware(utils::updateFailedText("Error, device does not answer", ""), true);
                    endFirmwareUpdate(*serial);
                    return;
                }
                // Sleeps until the bootloader answers: each line goes on as soon as it is
                // acknowledged, without a core spinning meanwhile. Woken with nothing to read,
                // the port failed.
                if (serial->waitReadable(std::chrono::duration_cast<std::chrono::microseconds>(end - now)) &&
                    serial->available() == 0) {
                    reportFirmware(utils::updateFailedText("Error, device is disconnected", ""), true);
                    endFirmwareUpdate(*serial);
                    return;
                }
            }
        }
    }
    firmwareProgress = 100;
    reportFirmware(utils::updateSuccessText("The update of the firmware has been finished!",
                                            "Now you can disconnect your KPOI device."),
                   false);
    LW_LOG_I(utils::threadLogPrefix() << "Upload done, errors: " << errors);
    endFirmwareUpdate(*serial);
}

void KpoiDevice::notifyDisconnected()
{
    const int progress = firmwareProgress.load();
    if (progress >= 1 && progress <= 99 && !firmwareReported.load())
        reportFirmware(utils::updateFailedText("Error, device is disconnected", ""), true);
}

std::string KpoiDevice::getFirmwareProgressText()
{
    const int progress = firmwareProgress.load();
    if (progress < 0)
        return {};
    return "Uploading FW " + utils::toString(progress) + "%";
}

FormatedText KpoiDevice::getUpdatingText()
{
    std::lock_guard<std::mutex> lock(dataMutex);
    return utils::updateProgressText("Updating KPOI chip...", firmwareFileName);
}

} // namespace gm
