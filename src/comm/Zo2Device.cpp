/*
 * Drives one ZO2 device over its serial port: its identity, bank list and memory figures, and the
 * erasing, playing and uploading of shows. Ordinary commands pass through one method that also
 * tracks whether the device responds. Slow work runs on detached threads; those that change banks
 * or send shows hold the shared worker mutex, while the port's busy flag turns new window requests
 * away. An upload erases the bank, announces the show, sends it in blocks that each need an
 * acknowledgement, and counts as done only when the reloaded bank list names the show. A separate
 * mutex guards the name, banks and memory figures for readers on other threads.
 */
#include "comm/Zo2Device.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "comm/DeviceText.h"
#include "comm/FirmwareConfig.h"
#include "comm/ShowNames.h"
#include "comm/UsbFactorySettings.h"
#include "core/ConfigMessageQueue.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "core/TextUtils.h"
#include "model/DataCache.h"
#include "platform/App.h"
#include "platform/Log.h"

namespace gm {

namespace {

using Clock = std::chrono::steady_clock;

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A block is acknowledged within this (2,000 looks 500 us apart).
constexpr auto blockAnswerLimit = std::chrono::seconds(1);

bool endsWithOk(const std::vector<std::string>& lines)
{
    return !lines.empty() && lines.back() == "OK";
}

// The answer to "v" ("HW:ZO2;PID:...;DT:...") is never a name.
bool isVersionLine(const std::string& line)
{
    return line.compare(0, 3, "HW:") == 0 && line.find(';') != std::string::npos;
}

} // namespace

Zo2Device::Zo2Device(std::shared_ptr<AbstractSerial> port, std::string versionReply,
                     std::shared_ptr<FirmwareConfig> firmwareConfig)
    : SerialDevice(std::move(port), TYPE_ZO2, std::move(firmwareConfig)),
      mainVariables(std::make_shared<ZoMainVariables>()), workerMutex(std::make_shared<std::mutex>())
{
    // The caller has already read this reply, so the firmware is known before the constructor's
    // device sends a command of its own.
    parseVersionReply(versionReply);
    mChanged = true;
    waiting = false;
    // The settings share the main variables and the worker mutex, so a settings worker waits for a
    // running upload and an upload waits for it.
    factorySettings = std::make_shared<UsbFactorySettings>(mPort, mainVariables, workerMutex);
}

std::string Zo2Device::ask(const std::string& text)
{
    if (!mPort)
        return {};
    std::string reply = mPort->sendCommand(text);
    // An answered reply clears the not-responding state. Only complete silence on a port that is
    // still there sets it; a reply that is neither empty nor answered changes nothing. The
    // exchange tells whether the state really turned, so the change flags are raised once per turn
    // and not per command.
    if (AbstractSerial::isAnswered(reply)) {
        answered = true;
        if (notResponding.exchange(false)) {
            mChanged = true;
            mStatusChanged = true;
        }
    } else if (reply.empty() && !mPort->isGone() && !notResponding.exchange(true)) {
        // Shown while answers are missed, not only once every question of a load was.
        LW_LOG_I(utils::threadLogPrefix() << "ZO2 gave no answer to \"" << text << "\"");
        mChanged = true;
        mStatusChanged = true;
    }
    return reply;
}

std::vector<std::string> Zo2Device::command(const std::string& text)
{
    return utils::split(ask(text), "\r\n");
}

void Zo2Device::reportNotAnswered(const std::string& text)
{
    LW_LOG_W(utils::threadLogPrefix() << text);
    // The device's message last: whoever sees it sees the state, the status bar and the log.
    if (!notResponding.exchange(true)) {
        mChanged = true;
        mStatusChanged = true;
    }
    postStatusMessage(text, false);
    factorySettings->messageQueue->push(text, false, ConfigMessageQueue::error);
    setMessage(text);
}

std::string Zo2Device::getName()
{
    std::lock_guard<std::mutex> lock(dataMutex);
    return mainVariables->name;
}

// The bank counts from 0. An index out of range gives an empty name, so callers need no check of
// their own.
std::string Zo2Device::getBankName(int bank)
{
    std::lock_guard<std::mutex> lock(dataMutex);
    return bank >= 0 && bank < int(mainVariables->banks.size()) ? mainVariables->banks[size_t(bank)].name
                                                                : std::string();
}

// Returned by value under the lock, so the caller's list stays whole while loadBanks replaces the
// device's own.
std::vector<ZoBank> Zo2Device::getBanks()
{
    std::lock_guard<std::mutex> lock(dataMutex);
    return mainVariables->banks;
}

ZoMainVariables Zo2Device::getMainVariables()
{
    std::lock_guard<std::mutex> lock(dataMutex);
    return *mainVariables;
}

int Zo2Device::getFirmwareVersion()
{
    return mainVariables->firmwareVersion;
}

// Takes neither the worker mutex nor the busy flag: a body that needs them sees to it itself, or
// goes through startPortWorker. The thread keeps what as a bare pointer, so pass a string literal.
void Zo2Device::startWorker(const char* what, std::function<void(Zo2Device&)> body)
{
    // This copy keeps the device alive while the detached thread runs, even if its last other
    // owner lets go. The device must itself be owned by a shared_ptr.
    std::shared_ptr<Zo2Device> self = shared_from_this();
    std::thread([self, what, body = std::move(body)] {
        try {
            body(*self);
        } catch (...) {
            LW_LOG_CURRENT_EXC(utils::threadLogPrefix() + "ZO2 " + what + " failed");
        }
    }).detach();
}

void Zo2Device::startPortWorker(const char* what, std::function<void(Zo2Device&)> body)
{
    startWorker(what, [body = std::move(body)](Zo2Device& device) {
        std::lock_guard<std::mutex> workerLock(*device.workerMutex);
        // Raised only once the mutex is held, and cleared before the mutex is released, so one
        // worker's end cannot clear the flag of the next. mChanged comes after the clearing, so
        // whoever reacts to it finds the port free.
        device.mPort->mBusy = true;
        body(device);
        device.mPort->mBusy = false;
        device.mChanged = true;
    });
}

// ---- identity and loaders ----

void Zo2Device::parseVersionReply(const std::string& reply)
{
    // "HW:ZO2;PID:7;DT:12345678-9" splits into HW, ZO2, PID, 7, DT and 12345678-9, so the text
    // wanted is at index 5. A shorter reply leaves the firmware fields as they were.
    const std::vector<std::string> pieces = utils::split(reply, ":;\r\n");
    if (pieces.size() < 6)
        return;
    std::string text = pieces[5];
    if (text.size() > 8) {
        // From "12345678-9" the text kept is "12345678" and the version is the number 12345678.
        text = text.substr(0, 8);
        mainVariables->firmwareVersion = utils::safeStoi(text, -1, nullptr, 10);
    }
    mainVariables->firmwareText = text;
}

bool Zo2Device::isFirmwareOutdated()
{
    const int version = mainVariables->firmwareVersion;
    // A version of 0 or below is unknown and does not count as outdated; nor does anything when
    // there is no configuration to compare with.
    return mFirmwareConfig && version > 0 && version < mFirmwareConfig->zo2firmware;
}

void Zo2Device::initialize()
{
    // Cleared so that only answers to this load count, not those of an earlier one.
    answered = false;
    // The factory settings ask through the port themselves: their answers count too.
    const unsigned answeredBefore = mPort ? mPort->answeredCount() : 0;
    // Taken before the first question, so a lastHeardAt older than this means that nothing has
    // arrived since it was asked.
    const auto askedAt = std::chrono::steady_clock::now();
    loadName();
    // A device that sent nothing at all in the first question's window is not answering: the
    // rest of the load would only hold up the scan, and every device plugged after this one.
    if (!answered.load() && mPort && mPort->lastHeardAt() < askedAt) {
        LW_LOG_I(utils::threadLogPrefix() << "ZO2 sent nothing in its first question's window; its load stops");
    } else {
        loadConfigData();
        loadBanks();
    }
    // ask does not see the answers the factory settings receive; the port's own counter does, so a
    // rise in it also proves the device responds.
    if (mPort && mPort->answeredCount() != answeredBefore) {
        answered = true;
        if (notResponding.exchange(false))
            mStatusChanged = true;
    }
    // Every question had its window; a device that closed none of them with its end line
    // gave no usable answer.
    if (!answered.load() && !notResponding.exchange(true)) {
        LW_LOG_I(utils::threadLogPrefix() << "ZO2 gave no usable answer");
        mStatusChanged = true;
    }
    mChanged = true;
    // Set after a failed load too: it says that the attempt ended, not that the device answered.
    initialized = true;
}

void Zo2Device::loadName()
{
    const std::vector<std::string> lines = command("trn");
    if (lines.size() >= 2 && endsWithOk(lines)) {
        const std::string& line = lines[lines.size() - 2];
        // One name line before "OK"; anything else answered another question.
        if (lines.size() != 2 || isVersionLine(line)) {
            LW_LOG_I(utils::threadLogPrefix() << "Not a name: taken as no answer to \"trn\": "
                                              << AbstractSerial::excerpt(line));
            // The name known so far stays.
            return;
        }
        std::lock_guard<std::mutex> lock(dataMutex);
        mainVariables->name = utils::replaceNonAscii(deviceText::name(line), '?');
    }
}

void Zo2Device::loadConfigData()
{
    // The list comes first because loadParam sends nothing until the list has been answered.
    factorySettings->loadParamList();
    factorySettings->loadParam("buf-sz");
    factorySettings->loadParam("ustr");
    factorySettings->loadParam("pid");
    const std::string productId = factorySettings->getParamBytes("pid", false);
    {
        std::lock_guard<std::mutex> lock(dataMutex);
        mainVariables->productId = productId;
    }
    LW_LOG_I("PID = " << AbstractSerial::excerpt(productId));
}

// Reads a line such as "2:ab12 3400 x[Demo]" into banks[1]: key ab12, size 3400, name from Demo.
// The third word must be there but is not stored. A line of another shape returns false and leaves
// the banks untouched, and the digit check keeps the index within 0 to 3.
bool Zo2Device::parseBankLine(const std::string& line, std::vector<ZoBank>& banks)
{
    const std::vector<std::string> halves = utils::split(line, ":");
    if (halves.size() != 2 || banks.size() != 4)
        return false;
    const char digit = halves[0][0];
    if (digit < '1' || digit > '4')
        return false;
    const std::vector<std::string> parts = utils::split(halves[1], "[]");
    if (parts.size() < 2)
        return false;
    const std::vector<std::string> words = utils::split(parts[0], " ");
    if (words.size() != 3)
        return false;
    ZoBank& bank = banks[size_t(digit - '1')];
    bank.name = utils::replaceNonAscii(deviceText::bankName(parts[1]), '?');
    bank.key = words[0];
    bank.size = utils::safeStoi(words[1], 0, nullptr, 10);
    return true;
}

std::vector<ZoBank> Zo2Device::parseBanksReply(const std::string& reply)
{
    // The result has four entries whatever the reply. Banks that no line mentions, and all four
    // when the reply lacks its OK, keep their default values.
    std::vector<ZoBank> banks(4);
    const std::vector<std::string> lines = utils::split(reply, "\r\n");
    if (endsWithOk(lines))
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            parseBankLine(lines[i], banks);
    return banks;
}

// On false the value is left alone, which lets loadBanks keep its earlier figures. A well-formed
// reply whose line is no number gives the default instead.
bool Zo2Device::parseNumberReply(const std::string& reply, int defaultValue, int& value)
{
    const std::vector<std::string> lines = utils::split(reply, "\r\n");
    if (lines.size() != 2 || lines[1] != "OK")
        return false;
    value = utils::safeStoi(lines[0], defaultValue, nullptr, 10);
    return true;
}

void Zo2Device::loadBanks()
{
    // The questions are asked without dataMutex, so readers on other threads do not wait for the
    // port; the lock is taken only to copy figures in and out.
    const std::vector<ZoBank> banks = parseBanksReply(ask("sd"));
    int total = -1;
    int free = -1;
    {
        std::lock_guard<std::mutex> lock(dataMutex);
        total = mainVariables->memoryTotal;
        free = mainVariables->memoryFree;
    }
    parseNumberReply(ask("fsem"), -1, total);
    // A total of -1 means the memory size is unknown, and the free space is then not asked for.
    if (total >= 0)
        parseNumberReply(ask("fse"), 0, free);
    std::string sizes;
    {
        std::lock_guard<std::mutex> lock(dataMutex);
        // The list is replaced even after a failed reply, whereas the memory figures fall back to
        // the stored ones.
        mainVariables->banks = banks;
        mainVariables->memoryTotal = total;
        mainVariables->memoryFree = free;
    }
    for (const ZoBank& bank : banks)
        sizes += utils::toString(bank.size) + " ";
    LW_LOG_I("Bank sizes: " << sizes);
    mChanged = true;
}

// ---- window operations ----

void Zo2Device::doEraseBank(int bank)
{
    // Runs on the calling thread and takes no worker mutex, so the caller must hold it. The upload
    // methods use it as their first step.
    setMessage("");
    std::string key;
    {
        std::lock_guard<std::mutex> lock(dataMutex);
        if (mainVariables->banks.size() != 4 || bank < 0 || bank > 3)
            return;
        key = mainVariables->banks[size_t(bank)].key;
    }
    // Without a key there is no stored show to name in the delete command.
    if (key.empty())
        return;
    // Banks count from 1 on the wire: index 2 with key ab12 sends "sm 3 0" and then "fd ab12". The
    // key was copied out beforehand, so dataMutex is free during these exchanges and loadBanks can
    // take it.
    command("sm " + utils::toString(bank + 1) + " 0");
    command("fd " + key);
    loadBanks();
}

void Zo2Device::eraseBank(int bank)
{
    // The busy test only turns a request away early; the mutex in startPortWorker does the actual
    // excluding.
    if (!mPort || mPort->mBusy.load() || bank < 0 || bank > 3)
        return;
    startPortWorker("erase", [bank](Zo2Device& device) { device.doEraseBank(bank); });
}

void Zo2Device::doFormatMemory()
{
    setMessage("");
    // The outcome is kept and reported after the reload, because an answered question in loadBanks
    // would clear the not-responding state that reportNotAnswered sets.
    const bool done = AbstractSerial::isAnswered(ask("fDe"));
    loadBanks();
    if (!done)
        reportNotAnswered(eraseNotAnsweredText);
}

void Zo2Device::formatMemory()
{
    if (!mPort || mPort->mBusy.load())
        return;
    startPortWorker("format", [](Zo2Device& device) { device.doFormatMemory(); });
}

void Zo2Device::identify()
{
    if (!mPort || mPort->mBusy.load())
        return;
    startWorker("identify", [](Zo2Device& device) { device.command("p"); });
}

void Zo2Device::setName(std::string newName)
{
    // Control characters go first, since a line break inside the name would split the command; the
    // length limit then counts only what is sent.
    newName = utils::cutUtf8(utils::removeControlChars(newName), maxNameLength);
    if (!mPort)
        return;
    // A busy device takes no new name; the user is told rather than left with the old one.
    if (mPort->mBusy.load()) {
        LW_LOG_I("ZO2 rename refused: the device is busy");
        setMessage(renameRefusedText);
        return;
    }
    startPortWorker("rename", [newName](Zo2Device& device) {
        device.command("tsn " + newName);
        // The name is read back instead of being copied from newName, so the window shows what the
        // device stored.
        device.loadName();
    });
}

void Zo2Device::setWaiting()
{
    LW_LOG_I("ZO2 set waiting");
    waiting = true;
    mChanged = true;
}

void Zo2Device::sendCommandDebug(const std::string& text)
{
    if (!mPort)
        return;
    LW_LOG_I(AbstractSerial::excerpt(mPort->sendCommand(text)));
    mChanged = true;
}

void Zo2Device::playShow()
{
    const int wireBank = currentBank + 1;
    // The start command of the OSC interface may name bank 5, which the device does not have.
    if (!mPort || mPort->mBusy.load() || wireBank < 1 || wireBank > 4)
        return;
    // The position is relative to the start mark: cursor 5000 and mark 2000 give 3000. The values
    // are copied here, so moving the cursor later does not alter a play command still waiting for
    // the mutex.
    const int offset = timeCursor - startMark;
    const int brightness = brightnessLevel;
    startWorker("play", [wireBank, offset, brightness](Zo2Device& device) {
        device.tPlayShow(wireBank, offset, brightness);
    });
}

void Zo2Device::stopShow()
{
    if (!mPort || mPort->mBusy.load())
        return;
    startWorker("stop", [](Zo2Device& device) { device.tStopShow(); });
}

// Holds the mutex but does not set the busy flag, so a stop request is not turned away while a
// play command is under way.
void Zo2Device::tPlayShow(int wireBank, int offsetMs, int brightness)
{
    std::lock_guard<std::mutex> workerLock(*workerMutex);
    // Bank 2, offset 3000 and brightness 80 give "s2 o3000 b80".
    command("s" + utils::toString(wireBank) + " o" + utils::toString(offsetMs) + " b" + utils::toString(brightness));
}

void Zo2Device::tStopShow()
{
    std::lock_guard<std::mutex> workerLock(*workerMutex);
    command("s0");
}

// ---- upload ----

std::string Zo2Device::stampText(const std::string& image)
{
    // A shorter image (never made by the compiler) reads as zero bytes beyond its end.
    std::string text;
    char digits[3];
    // The first four bytes are written from the last to the first, as a little-endian number
    // reads: 78 56 34 12 becomes "12345678". digits has room for two characters and the
    // terminating zero.
    for (int i = 3; i >= 0; --i) {
        const unsigned byte = size_t(i) < image.size() ? static_cast<unsigned char>(image[size_t(i)]) : 0u;
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
    }
    return text;
}

std::string Zo2Device::makeBinaryBlock(const std::string& data)
{
    // Two running sums modulo 256, the second adding up the first, so swapped bytes change the
    // result as well as altered ones. For data 01 02, s1 goes 1, 3 and s2 goes 1, 4.
    uint8_t s1 = 0, s2 = 0;
    for (char c : data) {
        s1 = uint8_t(s1 + static_cast<unsigned char>(c));
        s2 = uint8_t(s2 + s1);
    }
    std::string block = "fW ";
    block += char(0x7F);
    // The length takes two bytes, high byte first, so a block can hold at most 65535 data bytes.
    // For data 01 02 the frame is "fW ", 7F, 00 02, 01 02, 04 03 and a newline: s2 goes out before
    // s1.
    block += char((data.size() >> 8) & 0xFF);
    block += char(data.size() & 0xFF);
    block += data;
    block += char(s2);
    block += char(s1);
    block += '\n';
    return block;
}

std::vector<std::string> Zo2Device::makeBinaryBlocks(const std::string& image)
{
    std::vector<std::string> blocks;
    // substr cuts the last block short, and its length field says by how much. An empty image
    // gives no blocks.
    for (size_t at = 0; at < image.size(); at += binaryBlockData)
        blocks.push_back(makeBinaryBlock(image.substr(at, binaryBlockData)));
    return blocks;
}

std::string Zo2Device::toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // Made unsigned first because a negative char would index outside the table. A5 gives
        // "a5".
        const unsigned char u = static_cast<unsigned char>(c);
        hex += digits[u >> 4];
        hex += digits[u & 0x0F];
    }
    return hex;
}

std::vector<std::string> Zo2Device::makeHexBlocks(const std::string& hex)
{
    std::vector<std::string> blocks;
    // The step counts hex digits, so a block carries half as many image bytes.
    for (size_t at = 0; at < hex.size(); at += hexBlockChars)
        blocks.push_back("fw " + hex.substr(at, hexBlockChars) + "\n");
    return blocks;
}

std::vector<std::string> Zo2Device::makeTextBlocks(const std::string& script)
{
    std::vector<std::string> blocks;
    std::string current;
    size_t from = 0;
    for (size_t end; (end = script.find('\n', from)) != std::string::npos; from = end + 1) {
        const std::string line = script.substr(from, end + 1 - from);
        // A block is closed before the line that would overflow it, so no script line is cut in
        // two. With a limit of 100, lines of 60, 30 and 20 characters give blocks of 90 and 20.
        if (current.size() + line.size() > textBlockSize) {
            blocks.push_back(current);
            current.clear();
        }
        current += line;
    }
    blocks.push_back(current);
    return blocks;
}

// Checks the request on the caller's thread and leaves the transfer to a worker. The bank counts
// from 0 here and from 1 in the import methods.
void Zo2Device::uploadSequence(int bank, std::string showName, std::shared_ptr<DataCache> data)
{
    setMessage("");
    if (!data || bank < 0 || bank > 3)
        return;
    const int size = data->getBinarySize();
    bool fits = false;
    {
        // The space check reads the bank sizes and memory figures that loadBanks replaces under
        // the same lock.
        std::lock_guard<std::mutex> lock(dataMutex);
        fits = mainVariables->isSpaceAvailable(size, bank);
    }
    if (!fits) {
        setMessage("Sequence is too large for upload to Bank " + utils::toString(bank + 1));
        waiting = false;
        return;
    }
    uploadSize = size;
    uploadBank = bank;
    if (!mPort || mPort->mBusy.load())
        return;
    waiting = false;
    if (data->isEmpty())
        return;
    progress = 0;
    uploadStartTime = platform::App::getElapsedSeconds();
    // Converted once, here: finishUpload compares the device's bank name with this same text, so
    // both must have the same form.
    showName = zo2ShowName(showName);
    const int wireBank = bank + 1;
    // Picks one of three forms: the text script when binary upload is off, framed binary from
    // firmware binaryUploadFirmware on, and hex text for older or unknown firmware. Each worker
    // owns its copy of the data and does not need the DataCache afterwards.
    if (!binaryUpload) {
        startWorker("upload", [wireBank, showName, script = data->getKpoiScript()](Zo2Device& device) {
            device.tImportKpoiSequence(wireBank, showName, script);
        });
    } else if (mainVariables->firmwareVersion >= binaryUploadFirmware) {
        startWorker("upload", [wireBank, showName, image = data->getBinary()](Zo2Device& device) {
            device.tImportKpoiSequenceBin(wireBank, showName, image);
        });
    } else {
        startWorker("upload", [wireBank, showName, image = data->getBinary()](Zo2Device& device) {
            device.tImportKpoiSequenceBinHex(wireBank, showName, image);
        });
    }
}

// Only reports. Resetting the progress and the busy and uploading flags is left to the import
// method, which goes on after this returns.
void Zo2Device::failUpload(int wireBank, const std::string& reason)
{
    const std::string text = "Upload to Bank " + utils::toString(wireBank) + " failed: " + reason;
    LW_LOG_W(utils::threadLogPrefix() << text);
    setMessage(text);
    postStatusMessage(text, false);
}

// Sends one block at a time and goes on only after its OK, stopping at the first that fails.
// blockAtFault then holds that block's number, counted from 1, for the text in finishUpload; it
// stays 0 when no particular block was refused or left unanswered.
Zo2Device::BlockResult Zo2Device::writeBlocksOfData(const std::vector<std::string>& blocks)
{
    progress = 0;
    blockAtFault = 0;
    lastAcknowledgedAt = platform::App::getElapsedSeconds();
    const float step = 100.0f / float(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        // The block and its answer are one exchange: nothing else may land inside a frame.
        auto portLock = mPort->lockExchange();
        if (mPort->macWrite(blocks[i], 100) != blocks[i].size())
            return BlockResult::disconnected;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        // With 8 blocks the step is 12.5, so the third block shows 25. The value 100 appears only
        // after the last acknowledgement.
        progress = int(float(i) * step);
        // Each block has the full limit anew, so the length of a show does not matter.
        const Clock::time_point end = Clock::now() + blockAnswerLimit;
        std::string line;
        bool acknowledged = false;
        while (!acknowledged) {
            // Taken before the look: an answer there by then is read, never counted late on a
            // computer slow to wake this thread.
            const Clock::time_point now = Clock::now();
            if (mPort->available() > 0) {
                // A read may bring only part of a line, so the pieces are joined until a newline
                // ends them.
                line += mPort->readLine();
                // A device that keeps sending what is no answer is given the same wait as a
                // silent one, and its line without end is not kept.
                const bool late = Clock::now() >= end;
                // An unfinished line waits for its rest while there is time. Once late it falls
                // through and is judged as it stands, so a line without end cannot hold the loop
                // past the limit.
                if (line.empty() || line.back() != '\n') {
                    if (line.size() > AbstractSerial::maxLineBytes)
                        line.clear();
                    if (!late)
                        continue;
                }
                if (line == "OK\r\n")
                    acknowledged = true;
                else if (AbstractSerial::parseErrorReply(line) != 0) {
                    LW_LOG_W(utils::threadLogPrefix() << "Block " << i + 1 << " refused: " << AbstractSerial::excerpt(line));
                    blockAtFault = i + 1;
                    return BlockResult::refused;
                }
                // A complete line that is neither OK nor an error is dropped, and the wait goes on
                // under the same deadline.
                line.clear();
                if (!acknowledged && late) {
                    LW_LOG_I(utils::threadLogPrefix() << "End of limit for read OK, micross: " << 1000000
                                                      << " block: " << i + 1);
                    blockAtFault = i + 1;
                    return BlockResult::unanswered;
                }
                continue;
            }
            // Looked at only when there is nothing to read, so an answer that arrived before the
            // port closed still counts.
            if (!mPort->isOpen())
                return BlockResult::disconnected;
            if (now >= end) {
                LW_LOG_I(utils::threadLogPrefix() << "End of limit for read OK, micross: " << 1000000
                                                  << " block: " << i + 1);
                blockAtFault = i + 1;
                return BlockResult::unanswered;
            }
            // Woken with nothing to read: the port failed, the device is gone.
            if (mPort->waitReadable(std::chrono::duration_cast<std::chrono::microseconds>(end - now)) &&
                mPort->available() == 0)
                return BlockResult::disconnected;
        }
    }
    // The transfer's end: the waits and the bank reload after it are not part of its time.
    lastAcknowledgedAt = platform::App::getElapsedSeconds();
    progress = 100;
    return BlockResult::acknowledged;
}

void Zo2Device::finishUpload(int wireBank, const std::string& showName, BlockResult result)
{
    // A device that is gone cannot be asked for its banks, so neither the waits nor the reload
    // would serve a purpose.
    if (result == BlockResult::disconnected) {
        failUpload(wireBank, "device disconnected");
        return;
    }
    sleepMs(500);
    sleepMs(50);
    // Reloaded after a failed transfer too, because the bank was erased beforehand and the window
    // should show its present state.
    loadBanks();
    if (result == BlockResult::refused) {
        failUpload(wireBank, "block " + utils::toString(blockAtFault) + " refused");
        return;
    }
    if (result == BlockResult::unanswered) {
        failUpload(wireBank, "block " + utils::toString(blockAtFault) + " got no answer within " +
                                 utils::toString(std::chrono::duration<double>(blockAnswerLimit).count()) + " s");
        return;
    }
    // The acknowledgements only prove that the blocks arrived; the name in the bank list shows
    // that the device took them as a show.
    if (getBankName(wireBank - 1) != showName) {
        failUpload(wireBank, "the device does not list the show");
        return;
    }
    // Rounded to hundredths: 12.3456 becomes 1234.56, then 1235, then 12.35.
    const double elapsed = std::round((lastAcknowledgedAt - uploadStartTime.load()) * 100.0) / 100.0;
    postStatusMessage("Upload finished " + utils::toString(elapsed) + " sec", false);
}

// An announcement is refused by an error line; one that got nothing is told apart.
std::string Zo2Device::announcementFailure(const std::string& answer)
{
    // The port is looked at first, since a disconnected device may leave an empty answer too and
    // would be reported as merely silent.
    if (!mPort->isOpen())
        return "device disconnected";
    if (answer.empty())
        return "the announcement got no answer within " +
               utils::toString(std::chrono::duration<double>(AbstractSerial::replyIdleLimit).count()) + " s";
    return "announcement refused";
}

void Zo2Device::tImportKpoiSequenceBin(int wireBank, std::string showName, std::string image)
{
    LW_LOG_I(utils::threadLogPrefix() << "TRUE BIN UPLOAD");
    // Held to the end of the method, including the bank reload, so no settings command gets
    // between the erase, the announcement and the blocks.
    std::lock_guard<std::mutex> workerLock(*workerMutex);
    doEraseBank(wireBank - 1);
    sleepMs(100);
    uploading = true;
    mPort->mBusy = true;
    LW_LOG_I(utils::threadLogPrefix() << "Data.zov size: " << image.size());
    // An image of 1000 bytes starting 78 56 34 12, for bank 2 and named Demo, is announced as "fW
    // e 12345678 b2 1000 Demo".
    const std::string announcement = "fW e " + stampText(image) + " b" + utils::toString(wireBank) + " " +
                                     utils::toString(image.size()) + " " + showName;
    LW_LOG_I(utils::threadLogPrefix() << "Cmd: " << announcement);
    // Answered within the reply budget: a device that confirms a little late is not left
    // with an erased bank and nothing sent.
    const std::string answer = mPort->sendCommand(announcement);
    LW_LOG_I(utils::threadLogPrefix() << "Upload bin show: " << AbstractSerial::excerpt(answer));
    sleepMs(10);
    // No block goes out unless the announcement was answered with OK.
    if (!endsWithOk(utils::split(answer, "\r\n")))
        failUpload(wireBank, announcementFailure(answer));
    else {
        const std::vector<std::string> blocks = makeBinaryBlocks(image);
        LW_LOG_I(utils::threadLogPrefix() << "No.of blocks: " << blocks.size());
        finishUpload(wireBank, showName, writeBlocksOfData(blocks));
    }
    // Reached after success and failure alike, as failUpload and finishUpload only return. The
    // flags are cleared before mChanged is raised, so whoever reacts to it sees the upload ended.
    progress = -1;
    mPort->mBusy = false;
    uploading = false;
    mChanged = true;
}

void Zo2Device::tImportKpoiSequenceBinHex(int wireBank, std::string showName, std::string image)
{
    std::lock_guard<std::mutex> workerLock(*workerMutex);
    doEraseBank(wireBank - 1);
    sleepMs(100);
    uploading = true;
    mPort->mBusy = true;
    LW_LOG_I(utils::threadLogPrefix() << "Data.zov size: " << image.size());
    const std::string hex = toHex(image);
    LW_LOG_I(utils::threadLogPrefix() << "Data.zovHex size: " << hex.size());
    const std::string stamp = stampText(image);
    // The size announced counts hex digits, twice the image's bytes. Unlike the binary form, this
    // announcement names no bank.
    const std::string announcement = "fw e " + stamp + " " + utils::toString(hex.size()) + " " + showName;
    LW_LOG_I(utils::threadLogPrefix() << "Cmd: " << announcement);
    const std::string answer = mPort->sendCommand(announcement);
    LW_LOG_I(utils::threadLogPrefix() << "Upload hexbin show: " << AbstractSerial::excerpt(answer));
    sleepMs(10);
    if (!endsWithOk(utils::split(answer, "\r\n")))
        failUpload(wireBank, announcementFailure(answer));
    else {
        const BlockResult result = writeBlocksOfData(makeHexBlocks(hex));
        // Ties the stamp to the bank, for example "sm 2 12345678", and only once every block was
        // acknowledged. It must come before finishUpload, which looks for the show under this
        // bank.
        if (result == BlockResult::acknowledged)
            command("sm " + utils::toString(wireBank) + " " + stamp);
        finishUpload(wireBank, showName, result);
    }
    progress = -1;
    mPort->mBusy = false;
    uploading = false;
    mChanged = true;
}

void Zo2Device::tImportKpoiSequence(int wireBank, std::string showName, std::string script)
{
    std::lock_guard<std::mutex> workerLock(*workerMutex);
    doEraseBank(wireBank - 1);
    LW_LOG_I(utils::threadLogPrefix() << "Import Kpoi sequence: " << showName << " Sequence size: " << script.size());
    uploading = true;
    mPort->mBusy = true;
    // Bank and name are joined without a space: bank 2 and Demo give "si e 2Demo".
    const std::string answer = mPort->sendCommand("si e " + utils::toString(wireBank) + showName);
    LW_LOG_I(utils::threadLogPrefix() << "Import kpoi data: " << AbstractSerial::excerpt(answer));
    sleepMs(10);
    if (!endsWithOk(utils::split(answer, "\r\n"))) {
        LW_LOG_I(utils::threadLogPrefix() << "upload failed");
        failUpload(wireBank, announcementFailure(answer));
    } else {
        const BlockResult result = writeBlocksOfData(makeTextBlocks(script));
        sleepMs(500);
        // Lines still arriving after the last block would be read as the answer to the bank
        // question in finishUpload; the pause before lets them come in and be dropped here.
        mPort->clearInput();
        finishUpload(wireBank, showName, result);
    }
    progress = -1;
    mPort->mBusy = false;
    uploading = false;
    mChanged = true;
}

} // namespace gm
