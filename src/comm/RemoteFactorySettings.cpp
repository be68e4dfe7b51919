/*
 * Loads a device's parameters over a command queue, writes changed ones back and checks that they
 * arrived. Each reply comes back to processReply, which recognises the command it answers and
 * queues the next step, so the sequence lives in the replies and not in a loop. A load asks for
 * run time, then product date, has the device load its list, and reads the parameters twice,
 * accepting them when both dumps agree. A write sends the changes one at a time, saves, reloads,
 * and then runs a whole load again to compare the result with the values wanted. The retry
 * counter, the collected dumps and the wanted values are shared by these steps, so a load and a
 * write must not be started over each other.
 */
#include "comm/RemoteFactorySettings.h"

#include <cmath>

#include "core/ConfigMessageQueue.h"
#include "core/TextUtils.h"
#include "formats/ByteUtils.h"
#include "platform/Log.h"

namespace gm {

std::shared_ptr<RemoteFactorySettings> RemoteFactorySettings::make(std::shared_ptr<RemoteCmdQueue> cmdQueue,
                                                                   std::shared_ptr<ZoMainVariables> mainVariables,
                                                                   std::function<std::string()> commandTarget)
{
    auto settings =
        std::make_shared<RemoteFactorySettings>(std::move(cmdQueue), std::move(mainVariables), std::move(commandTarget));
    // Bound here and not in the constructor: weak_from_this gives an empty pointer until a
    // shared_ptr owns the object, and the callback would then do nothing. An object built without
    // make has no handler for its steps.
    settings->callbackCommandControl = settings->weakly(&RemoteFactorySettings::processReply);
    return settings;
}

RemoteFactorySettings::RemoteFactorySettings(std::shared_ptr<RemoteCmdQueue> queue,
                                             std::shared_ptr<ZoMainVariables> mainVariables,
                                             std::function<std::string()> commandTarget)
    : ZoFactorySettings(std::move(mainVariables)), cmdQueue(std::move(queue)),
      callbackCommandTarget(std::move(commandTarget))
{
    messageQueue = std::make_shared<ConfigMessageQueue>();
}

std::function<void(RemoteCmdList)> RemoteFactorySettings::weakly(void (RemoteFactorySettings::*handler)(RemoteCmdList))
{
    // Queued commands may outlive the settings. Holding a weak pointer keeps them from prolonging
    // its life, and a reply that comes after its end is dropped.
    std::weak_ptr<RemoteFactorySettings> weak = weak_from_this();
    return [weak, handler](RemoteCmdList reply) {
        if (auto self = weak.lock())
            ((*self).*handler)(std::move(reply));
    };
}

std::string RemoteFactorySettings::wrapCommand(const std::string& command) const
{
    // The target is asked for on every call, also when processReply compares a reply. If it
    // changes between queuing and reply, the texts differ and the sequence stops there.
    return "dcmd " + callbackCommandTarget() + "," + command;
}

// Checks only that the three entries are present, not what they hold.
bool RemoteFactorySettings::hasRequiredParams()
{
    std::lock_guard<std::recursive_mutex> lock(mParamsMutex);
    return loadedParams.count("ls0-vmn.0") && loadedParams.count("ls0-vmf.0") && loadedParams.count("ls0-vmt.0");
}

bool RemoteFactorySettings::isExpectedParamCount(int count) const
{
    // Until a device has reported its line count, -1 stands for unknown and either of two sizes
    // passes. After a report of 55, a dump of 161 lines is refused.
    if (expectedParamCount == -1)
        return count == 55 || count == 161;
    return count == expectedParamCount;
}

void RemoteFactorySettings::queueAlways(const std::string& command, int uniqueMode, int waitPolls)
{
    RemoteCmd cmd(wrapCommand(command));
    cmd.setCallbackAlways(callbackCommandControl);
    cmd.setUniqueMode(uniqueMode);
    cmd.mWaitPolls = waitPolls;
    // Each step queues the next one from its reply: a step lost to a show command's clearing
    // of stale polls would leave the sequence waiting for ever (a load never finished, a write
    // never verified).
    cmd.mKeepOnClear = true;
    cmdQueue->add(cmd);
}

// For a command whose reply nobody needs: it gets no callback, and whatever depends on it is
// simply queued behind it.
void RemoteFactorySettings::queueKept(const std::string& command)
{
    RemoteCmd cmd(wrapCommand(command));
    cmd.setUniqueMode(1);
    cmd.mKeepOnClear = true;
    cmdQueue->add(cmd);
}

void RemoteFactorySettings::loadConfiguration(std::function<void()> finished)
{
    messageQueue->push("Loading configuration from device", false, ConfigMessageQueue::info);
    callbackFinished = std::move(finished);
    // Without this flag handleConfigLoaded stops once the device has its list, and no dump is
    // requested.
    loadingConfig = true;
    // Dumps are compared by position, first against second, so one left from an earlier load would
    // be taken for the first of this one.
    paramDumps.clear();
    tries = 0;
    queueAlways(runTimeCommand, 1, 100);
}

void RemoteFactorySettings::loadParamList()
{
    configLoadedInDevice = false;
    queueKept(formatConfigCommand);
    queueAlways(loadListCommand, 1, 100);
}

void RemoteFactorySettings::loadParam(std::string name)
{
    // A single parameter can be read only after the device has confirmed loading its list.
    if (!configLoadedInDevice)
        return;
    RemoteCmd cmd(wrapCommand(readCommand(name)));
    cmd.setCallbackAlways(weakly(&RemoteFactorySettings::handleParamReply));
    cmd.setUniqueMode(1);
    cmdQueue->add(cmd);
}

void RemoteFactorySettings::handleParamReply(RemoteCmdList reply)
{
    if (!reply.mOk)
        return;
    // The parameter's name is recovered from the echoed command: the part after the comma, less
    // its first three characters. Any other shape is ignored.
    std::vector<std::string> pieces = utils::split(reply.mCommand, ",\r\n");
    if (pieces.size() != 2 || pieces[1].size() <= 3)
        return;
    setLoadedParam(pieces[1].substr(3), reply.getLine("DCR").mRest);
}

// Sends the command as given, without the target wrapping the other requests use.
void RemoteFactorySettings::legacyLoadParam(const std::string& command)
{
    RemoteCmd cmd(command);
    cmd.setCallback(weakly(&RemoteFactorySettings::handleLegacyReply));
    cmd.setUniqueMode(1);
    cmdQueue->add(cmd);
}

void RemoteFactorySettings::handleLegacyReply(RemoteCmdList reply)
{
    parseLegacyRecords(reply.getLine("CFG").mConfig);
}

void RemoteFactorySettings::parseLegacyRecords(const std::string& text)
{
    const std::vector<uint8_t> bytes = utils::base64Decode(text);
    struct Record {
        int id;
        uint8_t data[4];
    };
    std::vector<Record> records;
    // Each record takes six bytes: a big-endian id, then four data bytes. An incomplete tail is
    // ignored, so 20 bytes give three records.
    for (size_t at = 0; at + 6 <= bytes.size(); at += 6)
        records.push_back({bytes[at] * 256 + bytes[at + 1], {bytes[at + 2], bytes[at + 3], bytes[at + 4], bytes[at + 5]}});
    if (records.empty())
        return;
    if (records[0].id == 17 && records.size() == 8) {
        std::string text8;
        for (const Record& record : records)
            for (uint8_t b : record.data) {
                // The text runs across record borders and is stored when its first zero byte is
                // reached.
                if (b == 0) {
                    setLoadedParam("ustr", text8);
                    return;
                }
                text8 += char(b);
            }
    } else if (records[0].id == 11 && records.size() == 3) {
        auto word = [](const Record& r) {
            return uint32_t(r.data[0]) << 24 | uint32_t(r.data[1]) << 16 | uint32_t(r.data[2]) << 8 | r.data[3];
        };
        // The words are 16.16 fixed point: bytes 0, 3, 128, 0 make 229376, and divided by 65536
        // that is 3.5.
        const float vmin = float(word(records[0])) * std::ldexp(1.0f, -16);
        const float vmax = float(word(records[1])) * std::ldexp(1.0f, -16);
        setLoadedParam("vmin", formatFloatText(std::to_string(vmin)));
        setLoadedParam("vmax", formatFloatText(std::to_string(vmax)));
    }
}

// Dispatches on the echoed command. The run time and date steps go on even after a failed reply,
// while the list, dump and write steps look at mOk.
void RemoteFactorySettings::processReply(RemoteCmdList reply)
{
    auto is = [&](const std::string& word) { return reply.commandContains(wrapCommand(word)); };
    if (is(runTimeCommand)) {
        parseRunTime(reply.getLine("DCR").mRest);
        queueAlways(productDateCommand, 0, 100);
    }
    if (is(productDateCommand)) {
        parseProductDate(reply.getLine("DCR").mRest);
        // The flag is used up by one reply: after a date write the sequence ends here instead of
        // going on to load the list.
        if (writingProductDate)
            writingProductDate = false;
        else
            loadParamList();
    }
    if (is("tsp"))
        queueAlways(runTimeCommand, 0, 100);
    if (is(loadListCommand)) {
        if (reply.mOk)
            handleConfigLoaded(reply);
        else
            queueAlways(loadListDefaultCommand, 1, 100);
    }
    if (is(loadListDefaultCommand)) {
        if (reply.mOk)
            handleConfigLoaded(reply);
        else
            failLoad();
    }
    if (is(paramsCommand))
        handleParamDump(reply);
    if (is("cw ")) {
        if (reply.mOk) {
            // Tries count per change, so an accepted write gives the next one a full set of
            // attempts.
            tries = 0;
            ++changeIndex;
            if (changeIndex == int(pendingChanges.size()))
                queueAlways(saveCommand, 0, 100);
            else
                applyNextChange();
        } else if (++tries == maxTries) {
            // Gives up on this change and reads the device again. appliedParams is still set, so
            // parseParamDump will find the difference and may start another round.
            loadConfiguration(callbackFinished);
        } else {
            applyNextChange();
        }
    }
    if (is(saveCommand))
        queueAlways(reloadCommand, 0, 100);
    if (is(reloadCommand)) {
        messageQueue->push("Applying 100 %", false, ConfigMessageQueue::info);
        loadConfiguration(callbackFinished);
    }
}

void RemoteFactorySettings::handleConfigLoaded(const RemoteCmdList& reply)
{
    configLoadedInDevice = true;
    if (!loadingConfig)
        return;
    const int n = reply.getLine("DCR").getIntValue("*ln", 0);
    // A missing or zero count leaves the earlier expectation in force.
    if (n > 0)
        expectedParamCount = n;
    messageQueue->push("Config loaded in device, lines: " + (n > 0 ? std::to_string(n) : std::string("N/A")), false,
                       ConfigMessageQueue::info);
    queueAlways(paramsCommand, 0, 200);
}

void RemoteFactorySettings::handleParamDump(const RemoteCmdList& reply)
{
    if (!reply.mOk) {
        retryParamDump();
        return;
    }
    std::vector<std::string> lines;
    for (const RemoteCmdLine& line : reply.getLines("DCR"))
        lines.push_back(line.mRest);
    if (!isExpectedParamCount(int(lines.size()))) {
        messageQueue->push("Bad number of params  #" + std::to_string(tries + 1), false, ConfigMessageQueue::info);
        retryParamDump();
        return;
    }
    paramDumps.push_back(lines);
    if (paramDumps.size() == 1) {
        messageQueue->push("Loading parameters ", false, ConfigMessageQueue::info);
        queueAlways(paramsCommand, 0, 200);
        return;
    }
    // Two equal dumps in a row are the check against lines garbled in transfer. If they differ,
    // both are discarded, since either may be the wrong one.
    if (paramDumps[0] == paramDumps[1]) {
        messageQueue->push("Configuration loaded", false, ConfigMessageQueue::info);
        parseParamDump(reply);
        loadingConfig = false;
    } else {
        messageQueue->push("Parameters do not match", false, ConfigMessageQueue::info);
        paramDumps.clear();
        retryParamDump();
    }
}

void RemoteFactorySettings::retryParamDump()
{
    // Bad replies, wrong counts and unequal dumps all draw on the same tries, which a good first
    // dump does not reset.
    if (++tries >= maxTries)
        failLoad();
    else
        queueAlways(paramsCommand, 0, 200);
}

void RemoteFactorySettings::failLoad()
{
    messageQueue->push("Loading configuration failed", false, ConfigMessageQueue::error);
    configLoadedInDevice = false;
    loadingConfig = false;
    tries = 0;
    clearParams();
    paramDumps.clear();
    appliedParams.clear();
    applyRetries = 0;
    // The callback runs after a failure too, with the parameters already cleared, so being called
    // does not mean the load succeeded.
    if (callbackFinished)
        callbackFinished();
}

void RemoteFactorySettings::parseParamDump(const RemoteCmdList& reply)
{
    clearParams();
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const RemoteCmdLine& line : reply.getLines("DCR")) {
        const std::vector<std::string> pieces = utils::split(line.mRest, ":");
        // A line without a colon is a parameter with value 0.
        if (pieces.size() == 1)
            pairs.emplace_back(pieces[0], "0");
        else if (pieces.size() == 2)
            pairs.emplace_back(pieces[0], pieces[1]);
    }
    if (!pairs.empty()) {
        setParams(pairs);
        // Wanted values remain here only while a write awaits its check; a plain load skips this
        // block.
        if (!appliedParams.empty()) {
            ParamMap current;
            {
                std::lock_guard<std::recursive_mutex> lock(mParamsMutex);
                current = currentParams;
            }
            if (appliedParams == current) {
                applyRetries = 0;
                appliedParams.clear();
                messageQueue->push("Config is correctly uploaded", false, ConfigMessageQueue::success);
            } else if (applyRetries < maxApplyRetries) {
                ++applyRetries;
                {
                    std::lock_guard<std::recursive_mutex> lock(mParamsMutex);
                    // The current values now come from the device. The wanted ones are put back
                    // first so that applyChanges, which collects the changes and takes its new
                    // copy from here, works towards them again.
                    currentParams = appliedParams;
                }
                messageQueue->push("Parameters do not match, applying again", false, ConfigMessageQueue::info);
                applyChanges(callbackFinished);
            } else {
                applyRetries = 0;
                appliedParams.clear();
                messageQueue->push("Error, upload failed", false, ConfigMessageQueue::error);
            }
        }
    }
    if (callbackFinished)
        callbackFinished();
}

void RemoteFactorySettings::applyChanges(std::function<void()> finished)
{
    callbackFinished = std::move(finished);
    pendingChanges.clear();
    for (const auto& change : getChanges())
        pendingChanges.push_back(change);
    tries = 0;
    changeIndex = 0;
    // With nothing to write, the finished callback is stored but not called, and appliedParams
    // keeps its content.
    if (pendingChanges.empty()) {
        messageQueue->push("No changes to apply", false, ConfigMessageQueue::info);
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(mParamsMutex);
        appliedParams = currentParams;
    }
    messageQueue->push("Applying 0 %", false, ConfigMessageQueue::info);
    applyNextChange();
}

void RemoteFactorySettings::applyNextChange()
{
    const float step = 100.0f / float(pendingChanges.size());
    // The share already written, rounded down: with 8 changes and index 3, 3 * 12.5 = 37.5 shows
    // as 37. The list must not be empty, which applyChanges ensures.
    const int percent = int(float(changeIndex) * step);
    messageQueue->push("Applying " + std::to_string(percent) + " %", true, ConfigMessageQueue::info);
    const auto& change = pendingChanges[size_t(changeIndex)];
    queueAlways(writeCommand(change.first, change.second), 0, 100);
}

void RemoteFactorySettings::writeProductDate(int year, int month, int day)
{
    // Set before queuing, as the reply arrives on the serial thread and must find it. The unlock
    // has to go out ahead of the date.
    writingProductDate = true;
    queueKept(productDateUnlockCommand);
    queueAlways(parseProductDateCommand(year, month, day), 1, 100);
}

} // namespace gm
