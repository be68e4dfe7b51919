/*
 * Reads and writes a device's factory settings over its serial port, taking a loaded answer as
 * valid only when its last line is OK. The list commands set a flag that decides whether
 * parameters are asked for at all. Loading, applying and writing the date run on detached threads
 * that hold the shared worker mutex and call the matching Now method. Applying remembers the
 * wanted values first, then writes, saves and reloads them, and the load that follows compares
 * what came back with what was remembered.
 */
#include "comm/UsbFactorySettings.h"

#include <thread>

#include "comm/AbstractSerial.h"
#include "core/ConfigMessageQueue.h"
#include "core/TextUtils.h"
#include "platform/Log.h"

namespace gm {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

bool endsWithOk(const std::vector<std::string>& lines)
{
    return !lines.empty() && lines.back() == "OK";
}

// Exactly one value line, then "OK".
bool isValueReply(const std::vector<std::string>& lines)
{
    return lines.size() == 2 && lines[1] == "OK";
}

} // namespace

UsbFactorySettings::UsbFactorySettings(std::shared_ptr<AbstractSerial> port,
                                       std::shared_ptr<ZoMainVariables> mainVariables,
                                       std::shared_ptr<std::mutex> workerMutex)
    : ZoFactorySettings(std::move(mainVariables)), port(std::move(port)), mWorkerMutex(std::move(workerMutex))
{
    // Without a mutex from the caller a private one is made, so startWorker can lock without a
    // null check; the workers then queue only behind each other.
    if (!mWorkerMutex)
        mWorkerMutex = std::make_shared<std::mutex>();
}

std::vector<std::string> UsbFactorySettings::command(const std::string& text)
{
    // The empty list reads as no answer: both endsWithOk and isValueReply reject it.
    if (!port)
        return {};
    return utils::split(port->sendCommand(text), "\r\n");
}

// The detached thread keeps what as a bare pointer, so it must be a string literal or outlive the
// worker.
void UsbFactorySettings::startWorker(const char* what, std::function<void(UsbFactorySettings&)> body)
{
    // The thread's copy keeps the settings alive until the body ends. shared_from_this throws if
    // no shared_ptr owns the object.
    std::shared_ptr<UsbFactorySettings> self = shared_from_this();
    std::thread([self, what, body = std::move(body)] {
        // An exception that left the thread's function would end the whole program, so it stops
        // here in the log; unwinding releases the mutex.
        try {
            std::lock_guard<std::mutex> workerLock(*self->mWorkerMutex);
            body(*self);
        } catch (...) {
            LW_LOG_CURRENT_EXC(utils::threadLogPrefix() + "USB settings " + what + " failed");
        }
    }).detach();
}

void UsbFactorySettings::loadParamList()
{
    std::vector<std::string> lines = command(loadListCommand);
    // Silence ends the attempt. The default list is asked for only after an answer that did not
    // end in OK.
    if (lines.empty()) {
        configLoadedInDevice = false;
        return;
    }
    if (!endsWithOk(lines))
        lines = command(loadListDefaultCommand);
    configLoadedInDevice = endsWithOk(lines);
}

void UsbFactorySettings::loadParam(std::string name)
{
    // The flag comes from loadParamList, so after a failed list this sends nothing.
    if (!configLoadedInDevice)
        return;
    const std::vector<std::string> lines = command(readCommand(name));
    if (isValueReply(lines))
        setLoadedParam(name, lines[0]);
}

void UsbFactorySettings::readRunTime()
{
    const std::vector<std::string> lines = command(runTimeCommand);
    if (isValueReply(lines))
        parseRunTime(lines[0]);
}

void UsbFactorySettings::readProductDate()
{
    const std::vector<std::string> lines = command(productDateCommand);
    if (isValueReply(lines))
        parseProductDate(lines[0]);
}

void UsbFactorySettings::loadConfiguration(std::function<void()> finished)
{
    startWorker("load", [finished = std::move(finished)](UsbFactorySettings& settings) {
        settings.loadConfigurationNow(finished);
    });
}

void UsbFactorySettings::loadConfigurationNow(const std::function<void()>& finished)
{
    readRunTime();
    readProductDate();
    messageQueue->push("Loading configuration from device", false, ConfigMessageQueue::info);
    loadParamList();
    clearParams();
    if (!configLoadedInDevice) {
        // A device that answered neither list command, or only refused them, shows no
        // parameters: the log says so rather than ending at its first line.
        messageQueue->push("Loading configuration failed", false, ConfigMessageQueue::error);
    } else {
        const std::vector<std::string> lines = command(paramsCommand);
        if (!endsWithOk(lines))
            messageQueue->push("Loading configuration failed", false, ConfigMessageQueue::error);
        if (lines.size() >= 2 && endsWithOk(lines)) {
            std::vector<std::pair<std::string, std::string>> params;
            // The last line is the OK, so the loop stops one short: "a:1", "b:2", "OK" gives two
            // pairs.
            for (size_t i = 0; i + 1 < lines.size(); ++i) {
                const std::vector<std::string> pieces = utils::split(lines[i], ":");
                // A line without a value says nothing about the parameter.
                if (pieces.size() >= 2)
                    params.emplace_back(pieces[0], pieces[1]);
            }
            if (params.empty()) {
                messageQueue->push("Loading configuration failed", false, ConfigMessageQueue::error);
            } else {
                messageQueue->push("Configuration loaded", false, ConfigMessageQueue::info);
                setParams(params);
                Lock lock(mParamsMutex);
                // Empty after a plain load, so nothing is compared. After a failed load the
                // remembered values stay and are checked against the next one that succeeds.
                if (!appliedParams.empty()) {
                    if (appliedParams == currentParams)
                        messageQueue->push("Config is correctly uploaded", false, ConfigMessageQueue::success);
                    else
                        messageQueue->push("Error, upload failed", false, ConfigMessageQueue::error);
                    appliedParams.clear();
                }
            }
        }
    }
    // Called after a failed load as well, so the caller learns that the attempt ended, not that it
    // succeeded.
    if (finished)
        finished();
}

void UsbFactorySettings::applyChanges(std::function<void()> finished)
{
    if (getChanges().empty()) {
        messageQueue->push("No changes to apply", false, ConfigMessageQueue::info);
        return;
    }
    {
        Lock lock(mParamsMutex);
        // Copied before the worker starts, so the wanted values are still known when the closing
        // load has called setParams.
        appliedParams = currentParams;
    }
    messageQueue->push("Applying 0 %", false, ConfigMessageQueue::info);
    startWorker("apply", [finished = std::move(finished)](UsbFactorySettings& settings) {
        settings.applyChangesNow(finished);
    });
}

void UsbFactorySettings::applyChangesNow(const std::function<void()>& finished)
{
    const ParamMap changes = getChanges();
    // With 4 changes the step is 25 and the texts run 25, 50, 75, 100. The changes are read again
    // on the worker and may be gone by then, hence the guard against dividing by zero.
    const float step = changes.empty() ? 0.0f : 100.0f / float(changes.size());
    int i = 0;
    for (const auto& [name, value] : changes) {
        ++i;
        messageQueue->push("Applying " + utils::toString(int(float(i) * step)) + " %", true,
                           ConfigMessageQueue::info);
        command(writeCommand(name, value));
    }
    command(saveCommand);
    command(reloadCommand);
    // Called directly because this thread already holds the worker mutex; loadConfiguration would
    // only start another worker waiting behind this one.
    loadConfigurationNow(finished);
}

void UsbFactorySettings::writeProductDate(int year, int month, int day)
{
    startWorker("product date", [year, month, day](UsbFactorySettings& settings) {
        settings.writeProductDateNow(year, month, day);
    });
}

void UsbFactorySettings::writeProductDateNow(int year, int month, int day)
{
    command(productDateUnlockCommand);
    command(parseProductDateCommand(year, month, day));
    // The date is asked for again instead of being taken from the arguments, so the text shows
    // what the device reports.
    readProductDate();
    readRunTime();
}

} // namespace gm
