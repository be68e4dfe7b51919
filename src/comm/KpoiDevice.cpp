#include "comm/KpoiDevice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>

#include "comm/DeviceText.h"
#include "comm/FirmwareConfig.h"
#include "comm/ShowNames.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "core/TextUtils.h"
#include "model/DataCache.h"
#include "model/DeviceConfig.h"
#include "platform/App.h"
#include "platform/Log.h"

namespace gm {

namespace {

using Clock = std::chrono::steady_clock;

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The device answers its header within 500 ms, and confirms a show within 200 ms once its
// payload stopped.
constexpr int headerAnswerMs = 500;
// But a device may stop to write its memory: before it answers the header, while it takes the
// show and before it confirms it. Common serial flash takes up to 2 s to erase a 64 KiB block;
// 3 s covers one such erase and a busy computer. The confirmation's wait starts when the show
// has crossed the line, so it also covers the 200 ms.
constexpr std::chrono::milliseconds memoryWriteLimit{3000};
// After an upload cut short: how long the device's late answer is awaited, and the quiet after
// it in which a device drops a header that no show followed.
constexpr std::chrono::seconds settleAnswerLimit{10};
constexpr std::chrono::milliseconds settleQuiet{3000};
const std::string sendStalledReason = "the port sent nothing for 3 s";

// 115200 baud, 10 bits a byte: no byte leaves faster.
Clock::duration lineTime(size_t bytes)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(bytes) / 11520.0));
}

// "no answer within 3 s": a device that said nothing, told apart from one that refused.
std::string noAnswerWithin(std::chrono::milliseconds wait)
{
    return "no answer within " + utils::toString(double(wait.count()) / 1000.0) + " s";
}
// The rest of a line that has begun: the device sends it without a break, but the USB link
// and a busy computer can hold it up. A line cut short would be read as a wrong answer and
// its rest taken into the next one.
constexpr auto lineRestWait = std::chrono::milliseconds(250);
// The first line that comes by deadline, awaited for its rest once begun; empty when the line
// stayed quiet or the port failed.
std::string readLineBy(AbstractSerial& serial, Clock::time_point deadline)
{
    const auto until = [](Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::max(t - Clock::now(), Clock::duration(0)));
    };
    if (serial.available() == 0 && !serial.waitReadable(until(deadline)))
        return {};
    std::string line = serial.readLine();
    const Clock::time_point restBy = Clock::now() + lineRestWait;
    while (!line.empty() && line.back() != '\n' && line.size() < AbstractSerial::maxLineBytes) {
        if (serial.available() == 0 && (Clock::now() >= restBy || !serial.waitReadable(until(restBy))))
            break;
        const std::string more = serial.readLine();
        if (more.empty())
            break;
        line += more;
    }
    return line;
}
// Every answer of the device is a few lines (the bank list the longest, four names).
constexpr size_t replyLimit = AbstractSerial::maxLineBytes;
constexpr auto replyTimeLimit = std::chrono::seconds(1);
// How much longer the name question waits when its 10 ms window heard nothing.
constexpr std::chrono::milliseconds lateNameWait{600};
constexpr int nameAsks = 3;

// Pages of 256 bytes in KiB, rounded up: the device reports its memory in KiB.
int pagesToKiB(int pages)
{
    return int((static_cast<long long>(pages) * 256 + 1023) / 1024);
}

double hundredths(double seconds)
{
    return std::round(seconds * 100.0) / 100.0;
}

const std::string memoryPrefix = "MEM[kB]: ";

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The bank list is lines that each begin with their bank's digit; nothing else answers "d".
bool isBanksAnswer(const std::string& reply)
{
    for (const std::string& line : utils::split(reply, "\r\n"))
        if (line[0] < '1' || line[0] > '4')
            return false;
    return true;
}

// "i" is answered by one whole line: the name, or the refusal of a device without one. The
// memory figures, the identity line, a bank line or an upload's confirmation are answers to
// other questions. The first whole name line of the text, without its line end; empty when none.
std::string findNameLine(const std::string& text)
{
    size_t from = 0;
    for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line == "OK" || line == "ERR" || startsWith(line, memoryPrefix) || startsWith(line, "KPOI"))
            continue;
        if (line.size() >= 2 && line[0] >= '1' && line[0] <= '4' && line[1] == ':')
            continue;
        return line;
    }
    return {};
}

bool hasNameLine(const std::string& text)
{
    return !findNameLine(text).empty();
}

} // namespace

KpoiDevice::KpoiDevice(std::shared_ptr<AbstractSerial> port, std::string versionReply,
                       std::shared_ptr<FirmwareConfig> firmwareConfig)
    : SerialDevice(std::move(port), TYPE_KPOI, std::move(firmwareConfig)), banks(4)
{
    parseHardwareInfo(versionReply);
    mChanged = true;
}

std::shared_ptr<AbstractSerial> KpoiDevice::port()
{
    std::lock_guard<std::mutex> lock(dataMutex);
    return mPort;
}

void KpoiDevice::setPort(std::shared_ptr<AbstractSerial> newPort)
{
    std::lock_guard<std::mutex> lock(dataMutex);
    // Stored atomically as well: the handle and the device list load it without this lock.
    std::atomic_store(&mPort, std::move(newPort));
}

std::vector<KpoiBank> KpoiDevice::getBanks()
{
    std::lock_guard<std::mutex> lock(dataMutex);
    return banks;
}

std::string KpoiDevice::getBankName(int bank)
{
    std::lock_guard<std::mutex> lock(dataMutex);
    return bank >= 0 && bank < int(banks.size()) ? banks[size_t(bank)].name : std::string();
}

bool KpoiDevice::claimPort(AbstractSerial& serial)
{
    bool idle = false;
    return serial.mBusy.compare_exchange_strong(idle, true);
}

void KpoiDevice::startWorker(const char* what, std::function<void(KpoiDevice&)> body)
{
    std::shared_ptr<KpoiDevice> self = shared_from_this();
    std::thread([self, what, body = std::move(body)] {
        try {
            body(*self);
        } catch (...) {
            LW_LOG_CURRENT_EXC(utils::threadLogPrefix() + "Kpoi " + what + " failed");
        }
    }).detach();
}

std::string KpoiDevice::readAvailable(AbstractSerial& serial)
{
    // A line that has begun is still coming in at the line rate: its rest belongs to the
    // reply, not to the next one. A device still sending past the bounds is dropped.
    return serial.readWaiting(replyLimit, replyTimeLimit, lineRestWait);
}

// ---- identity ----

void KpoiDevice::parseHardwareInfo(const std::string& reply)
{
    if (reply.size() < 5 || reply.compare(0, 4, "KPOI") != 0)
        return;
    generation = utils::safeStoi(reply.substr(4, 1), -1, nullptr, 10);
    const std::vector<std::string> pieces = utils::split(reply, "_ \r\n");
    if (pieces.size() == 4) {
        ledCount = utils::safeStoi(pieces[1], -1, nullptr, 10);
        firmwareVersion = pieces[2].size() > 1 ? utils::safeStof(pieces[2].substr(1), 0.0f) : 0.0f;
        mChanged = true;
    }
    LW_LOG_I("kpoi generation : " << generation << " leds : " << ledCount << " firmware " << firmwareVersion);
}

std::string KpoiDevice::wholeIdentityLine(const std::string& answer)
{
    size_t from = 0;
    for (size_t end; (end = answer.find('\n', from)) != std::string::npos; from = end + 1) {
        const std::string line = answer.substr(from, end + 1 - from);
        if (startsWith(line, "KPOI") && line.size() >= 5 && utils::split(line, "_ \r\n").size() == 4)
            return line;
    }
    return {};
}

int KpoiDevice::getModelCode() const
{
    struct Model {
        int generation, leds, code;
    };
    static const Model models[] = {{5, 80, 501}, {5, 160, 502}, {5, 240, 503}, {4, 72, 72},
                                   {4, 136, 136}, {4, 200, 200}, {3, 48, 48},   {3, 80, 80}};
    for (const Model& m : models)
        if (m.generation == generation && m.leds == ledCount)
            return m.code;
    return -1;
}

DeviceSegment KpoiDevice::getDeviceConfig() const
{
    return DeviceConfig::getDeviceSegment(getModelCode());
}

std::string KpoiDevice::getFirmwareVersionText() const
{
    std::ostringstream text;
    text << "v" << firmwareVersion;
    return text.str();
}

std::string KpoiDevice::getName()
{
    {
        std::lock_guard<std::mutex> lock(dataMutex);
        if (!name.empty())
            return name;
    }
    const int code = getModelCode();
    if (code != -1)
        return DeviceConfig::getTypeName(code);
    return "not init";
}

bool KpoiDevice::isFirmwareOutdated()
{
    if (!mFirmwareConfig || firmwareVersion <= 0.0f)
        return false;
    if (generation == 4)
        return mFirmwareConfig->kpoiFirmware > firmwareVersion;
    if (generation == 5)
        return mFirmwareConfig->kpoi5Firmware > firmwareVersion;
    return false;
}

bool KpoiDevice::canPlayShows() const
{
    return generation == 5 || (generation == 4 && firmwareVersion >= 0.44f);
}

// ---- loaders ----

void KpoiDevice::initialize()
{
    std::shared_ptr<AbstractSerial> serial = port();
    if (!serial || !serial->isOpen())
        return;
    auto portLock = serial->lockExchange();
    sleepMs(10);
    const bool banksAnswered = loadBanks();
    const bool nameAnswered = loadName();
    // Every question had its turn; a device that answered none of them usably says so.
    const bool silent = !banksAnswered && !nameAnswered;
    if (silent != notResponding.exchange(silent)) {
        LW_LOG_I(utils::threadLogPrefix() << "Kpoi " << (silent ? "gave no usable answer" : "answers again"));
        mChanged = true;
        mStatusChanged = true;
    }
    initialized = true;
}

void KpoiDevice::markAnswered()
{
    if (notResponding.exchange(false)) {
        mChanged = true;
        mStatusChanged = true;
    }
}

bool KpoiDevice::loadBanks()
{
    return loadBanks(std::chrono::milliseconds(0), nullptr);
}

bool KpoiDevice::loadBanks(std::chrono::milliseconds lateWait, bool* confirmedLate)
{
    if (ledCount <= 0)
        return false;
    std::shared_ptr<AbstractSerial> serial = port();
    if (!serial)
        return false;
    std::string reply;
    {
        auto portLock = serial->lockExchange();
        serial->dropLeftovers("d");
        serial->write("d\n");
        sleepMs(50);
        // A confirmation the device sent late comes ahead of its list.
        const auto takeConfirmation = [&] {
            while (confirmedLate && startsWith(reply, "OK\r\n")) {
                *confirmedLate = true;
                reply.erase(0, 4);
            }
        };
        const Clock::time_point lateUntil = Clock::now() + lateWait;
        reply = readAvailable(*serial);
        takeConfirmation();
        // The list can follow the confirmation only after a read took that alone.
        while (reply.empty() && serial->isOpen() && Clock::now() < lateUntil &&
               serial->waitReadable(std::chrono::duration_cast<std::chrono::microseconds>(lateUntil - Clock::now()))) {
            reply = readAvailable(*serial);
            takeConfirmation();
        }
    }
    LW_LOG_I(utils::threadLogPrefix() << "banks: " << AbstractSerial::excerpt(reply));
    bool answered = !reply.empty() && isBanksAnswer(reply);
    if (!reply.empty() && !answered) {
        LW_LOG_I(utils::threadLogPrefix() << "Not a bank list: taken as no answer to \"d\"");
        reply.clear();
    }
    parseBanksReply(reply);
    if (generation == 5 || firmwareVersion >= 0.36f) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (loadMemory()) {
                answered = true;
                break;
            }
            if (attempt < 3)
                LW_LOG_I(utils::threadLogPrefix() << "try load memory: " << attempt);
        }
    }
    if (answered)
        markAnswered();
    return answered;
}

void KpoiDevice::parseBanksReply(const std::string& reply)
{
    std::lock_guard<std::mutex> lock(dataMutex);
    for (KpoiBank& bank : banks)
        bank = KpoiBank();
    for (const std::string& piece : utils::split(reply, "\r\n")) {
        const char digit = piece[0];
        if (digit < '1' || digit > '4')
            continue;
        // A digit alone names its bank with an empty name.
        banks[size_t(digit - '1')].name = piece.size() > 2 ? deviceText::bankName(piece.substr(2)) : std::string();
    }
}

bool KpoiDevice::loadMemory()
{
    std::shared_ptr<AbstractSerial> serial = port();
    if (!serial)
        return false;
    std::string reply;
    {
        auto portLock = serial->lockExchange();
        sleepMs(10);
        serial->dropLeftovers("n");
        serial->write("n\n");
        sleepMs(10);
        reply = readAvailable(*serial);
    }
    LW_LOG_I(utils::threadLogPrefix() << "capacity: " << AbstractSerial::excerpt(reply));
    return parseMemoryReply(reply);
}

bool KpoiDevice::parseMemoryReply(const std::string& reply)
{
    const std::string& prefix = memoryPrefix;
    if (reply.size() <= prefix.size())
        return false;
    if (reply.compare(0, prefix.size(), prefix) != 0) {
        LW_LOG_W("Incorrect memory info data: " << AbstractSerial::excerpt(reply));
        return false;
    }
    LW_LOG_I(utils::threadLogPrefix() << "Correct memory info data: " << AbstractSerial::excerpt(reply));
    const std::vector<std::string> pieces = utils::split(reply.substr(prefix.size()), ",\r\n");
    auto number = [](const std::string& text) {
        try {
            return std::stoi(text);
        } catch (const std::exception& e) {
            LW_LOG_EXC("Incorrect memory data ", e);
            return -1;
        }
    };
    std::lock_guard<std::mutex> lock(dataMutex);
    for (size_t i = 0; i < pieces.size() && i < 5; ++i) {
        if (i == 0)
            totalMemory = number(pieces[0]);
        else
            banks[i - 1].used = number(pieces[i]);
    }
    return true;
}

bool KpoiDevice::loadName()
{
    std::shared_ptr<AbstractSerial> serial = port();
    if (!serial)
        return false;
    std::string nameLine, heard;
    {
        auto portLock = serial->lockExchange();
        serial->dropLeftovers("i");
        // A late answer to an earlier "i" is as good as the answer to the next; lines that
        // answer other questions are no name. A device that stays silent is asked again a few
        // times before its model's name stands for it.
        for (int ask = 1; ask <= nameAsks && nameLine.empty() && serial->isOpen(); ++ask) {
            serial->write("i\n");
            sleepMs(10);
            heard += readAvailable(*serial);
            // The device answers within 10 ms, but a busy computer can hand the answer on later,
            // behind the late answers to other questions.
            const Clock::time_point until = Clock::now() + lateNameWait;
            for (Clock::time_point now; !hasNameLine(heard) && (now = Clock::now()) < until && serial->isOpen();)
                if (serial->waitReadable(std::chrono::duration_cast<std::chrono::microseconds>(until - now)))
                    heard += readAvailable(*serial);
            nameLine = findNameLine(heard);
            if (nameLine.empty())
                LW_LOG_I(utils::threadLogPrefix() << "Kpoi gave no name within " << lateNameWait.count() + 10
                                                  << " ms (ask " << ask << " of " << nameAsks << ")");
        }
    }
    if (nameLine.empty()) {
        if (!heard.empty())
            LW_LOG_I(utils::threadLogPrefix() << "Not a name: taken as no answer to \"i\": "
                                              << AbstractSerial::excerpt(heard));
        return false;
    }
    if (nameLine != "ERR - Bad cmd") {
        std::lock_guard<std::mutex> lock(dataMutex);
        name = deviceText::name(nameLine);
    }
    markAnswered();
    return true;
}

// ---- status ----

bool KpoiDevice::takeChanged()
{
    const bool wasChanged = mChanged.exchange(false);
    const int progress = uploadProgress.load();
    if (progress != lastProgress) {
        lastProgress = progress;
        return true;
    }
    return wasChanged;
}

std::string KpoiDevice::getStatusText()
{
    std::shared_ptr<AbstractSerial> serial = port();
    const bool busy = serial && serial->mBusy.load();
    std::string text = " kpoi device: " + utils::toString(ledCount) + " status: " + (busy ? "busy" : "ready") + "\n";
    text += " firmware: " + utils::toString(firmwareVersion) + "\n";
    text += " progress: " + utils::toString(uploadProgress.load()) + "%\n";
    text += " total memory: " + utils::toString(totalMemory.load()) + " kB\n";
    for (const KpoiBank& bank : getBanks())
        text += bank.name + " - used memory: " + utils::toString(bank.used) + " kB\n";
    return text;
}

// ---- upload ----

bool KpoiDevice::isSpaceAvailable(int showSize, int bank)
{
    const int total = totalMemory.load();
    if (total < 0) {
        LW_LOG_I("Memory info not found");
        return true;
    }
    std::vector<KpoiBank> copy = getBanks();
    int free = total;
    for (const KpoiBank& b : copy)
        if (b.used > 0)
            free -= b.used;
    int available = free;
    if (bank >= 0 && bank < int(copy.size()) && copy[size_t(bank)].used > 0)
        available += copy[size_t(bank)].used;
    LW_LOG_I("Total: " << total << " KiB Available: " << available << " KiB Show size: " << showSize << " KiB");
    return available >= showSize;
}

void KpoiDevice::uploadSequence(int bank, std::string showName, std::shared_ptr<DataCache> data)
{
    setMessage("");
    if (!data)
        return;
    const int showSize = pagesToKiB(isGeneration5() ? data->getSizeInBlockPages() : data->getSizeInPages());
    if (!isSpaceAvailable(showSize, bank)) {
        setMessage("Sequence is too large for upload to Bank " + utils::toString(bank + 1));
        waiting = false;
        return;
    }
    uploadShowSize = showSize;
    uploadBank = bank;
    std::shared_ptr<AbstractSerial> serial = port();
    if (!serial || serial->mBusy.load())
        return;
    waiting = false;
    // Checked before the progress leaves -1, so that a request that starts nothing leaves
    // no percentage behind.
    if (bank < 0 || bank > 3)
        return;
    std::string script = data->getKpoiScript();
    if (script.empty() || !claimPort(*serial))
        return;
    uploadProgress = 0;
    showName = kpoiShowName(showName);
    uploadStartTime = platform::App::getElapsedSeconds();
    startWorker("upload", [wireBank = bank + 1, showName, script = std::move(script)](KpoiDevice& device) {
        device.tUploadSequence(wireBank, showName, script);
    });
}

void KpoiDevice::failUpload(int wireBank, const std::string& reason)
{
    const std::string text = "Upload to Bank " + utils::toString(wireBank) + " failed: " + reason;
    LW_LOG_W(utils::threadLogPrefix() << text);
    setMessage(text);
    postStatusMessage(text, false);
}

void KpoiDevice::tUploadSequence(int wireBank, std::string showName, std::string script)
{
    std::lock_guard<std::mutex> workerLock(mutex);
    LW_LOG_I(utils::threadLogPrefix() << "Upload Kpoi sequence: " << showName);
    std::shared_ptr<AbstractSerial> serial = port();
    uploading = true;
    serial->mBusy = true;
    // A bank that listed this name before cannot show by its list that the upload stored it.
    const bool listedBefore = getBankName(wireBank - 1) == showName;
    if (!serial->isOpen()) {
        failUpload(wireBank, "device disconnected");
    } else {
        // Set by a write the port did not take: the device is gone, nothing more is sent.
        bool portGone = false;
        std::string headerReply;
        bool headerInTime = false;
        {
            auto portLock = serial->lockExchange();
            serial->clearInput();
            sleepMs(10);
            const std::string header = "w" + utils::toString(wireBank) + "," + showName + "\n";
            const Clock::time_point sentAt = Clock::now();
            if (serial->write(header) == header.size()) {
                sleepMs(headerAnswerMs);
                headerInTime = serial->available() > 0;
                // Nothing is sent while a late answer may still come: the device takes whatever
                // follows its "OK" for the show.
                headerReply = readLineBy(*serial, sentAt + memoryWriteLimit);
            } else {
                portGone = true;
            }
        }
        if (!headerReply.empty() && !headerInTime)
            LW_LOG_I(utils::threadLogPrefix() << "The header was answered late: "
                                              << AbstractSerial::excerpt(headerReply));
        sleepMs(10);
        // The device may still take what comes next as a show: it is not asked anything more.
        bool deviceUnsettled = portGone;
        bool showSent = false;
        bool confirmed = false;
        // When the last piece of the show had crossed the line.
        Clock::time_point showEnd{};
        double elapsed = 0.0;
        std::string answer;
        if (portGone) {
            failUpload(wireBank, "device disconnected");
        } else if (headerReply.empty()) {
            failUpload(wireBank, "the header got " + noAnswerWithin(memoryWriteLimit));
            deviceUnsettled = true;
        } else if (headerReply != "OK\r\n") {
            LW_LOG_I(utils::threadLogPrefix() << "Header answered: " << AbstractSerial::excerpt(headerReply));
            failUpload(wireBank, "header refused");
            sleepMs(200);
        } else {
            uploadProgress = 0;
            const size_t count = (script.size() + pieceSize - 1) / pieceSize;
            const float step = 100.0f / float(count);
            // A piece counts once the port reports it sent and the line has had the time to
            // carry it: a pseudo-terminal reports nothing queued while it still holds kilobytes,
            // and a driver knows nothing of its adapter's buffer.
            std::vector<Clock::time_point> crossed(count);
            Clock::time_point lineFree{};
            size_t sent = 0;
            // Shows what has gone; the time at which the next piece will have crossed the line.
            const auto showProgress = [&]() -> Clock::time_point {
                const Clock::time_point now = Clock::now();
                size_t done = 0;
                while (done < sent && crossed[done] <= now)
                    ++done;
                uploadProgress = done == count ? 100 : int(float(done) * step);
                return done < sent ? crossed[done] : Clock::time_point::max();
            };
            bool stalled = false;
            for (size_t i = 0; i < count && !portGone && !stalled; ++i) {
                const std::string piece = script.substr(i * pieceSize, pieceSize);
                const Clock::time_point start = Clock::now();
                if (serial->write(piece, memoryWriteLimit) != piece.size()) {
                    portGone = !serial->isOpen();
                    stalled = !portGone;
                    break;
                }
                lineFree = std::max(lineFree, start) + lineTime(piece.size());
                crossed[i] = lineFree;
                // Waits for the pieces before this one only: it stays queued meanwhile, so
                // the line never idles between pieces, which the device would take for the
                // end of the show.
                const bool last = i + 1 == count;
                switch (serial->waitSent(last ? 0 : piece.size(), memoryWriteLimit)) {
                case AbstractSerial::SendState::Sent:
                    sent = last ? count : i;
                    showProgress();
                    break;
                case AbstractSerial::SendState::Stalled: stalled = true; break;
                case AbstractSerial::SendState::Failed: portGone = true; break;
                }
            }
            if (portGone) {
                failUpload(wireBank, "device disconnected");
                deviceUnsettled = true;
            } else if (stalled) {
                // The rest must not reach the device once it reads again, ahead of the next
                // question; what it has is a cut show, and it may still take more as part of it.
                serial->clearOutput();
                failUpload(wireBank, sendStalledReason);
                deviceUnsettled = true;
            } else {
                showSent = true;
                showEnd = std::max(Clock::now(), lineFree);
                const Clock::time_point end = showEnd + memoryWriteLimit;
                auto portLock = serial->lockExchange();
                while (answer.find("OK\r\n") == std::string::npos) {
                    const Clock::time_point nextPiece = showProgress();
                    if (serial->available() > 0) {
                        // What arrived is read even past the wait: a busy computer can wake this
                        // side after the device answered in time. A device that keeps sending
                        // is ended by the reply's limit.
                        if (answer.size() >= replyLimit)
                            break;
                        answer += serial->readLine();
                        continue;
                    }
                    const Clock::time_point now = Clock::now();
                    if (now >= end)
                        break;
                    // Wakes when the next piece has crossed the line, so that the progress
                    // moves on while the port's hidden buffer empties.
                    const Clock::time_point until = std::min(end, nextPiece);
                    // Woken with nothing to read: the port failed, the device is gone.
                    if (serial->waitReadable(std::chrono::duration_cast<std::chrono::microseconds>(until - now)) &&
                        serial->available() == 0) {
                        portGone = true;
                        break;
                    }
                }
                confirmed = answer.find("OK\r\n") != std::string::npos;
                elapsed = hundredths(platform::App::getElapsedSeconds() - uploadStartTime.load());
                if (portGone) {
                    failUpload(wireBank, "device disconnected");
                    deviceUnsettled = true;
                    showSent = false;
                }
            }
        }
        if (deviceUnsettled && !portGone && !awaitSettled(*serial, wireBank)) {
            // Held until it is unplugged: whatever went out now could become its show.
            uploadProgress = -1;
            uploading = false;
            mChanged = true;
            return;
        }
        if (deviceUnsettled && !portGone) {
            loadBanks();
        } else if (!deviceUnsettled) {
            // The bank list tells what the device stored, and holds the show's late
            // confirmation when it comes now.
            bool confirmedLate = false;
            if (showSent && !confirmed)
                confirmedLate = readAvailable(*serial).find("OK\r\n") != std::string::npos;
            else
                serial->clearInput();
            // A device still writing the show answers nothing, the bank list included, until it
            // confirmed: the list is awaited behind the confirmation, and read again once the
            // line is quiet, as it may have come mixed with it.
            const std::chrono::milliseconds listWait = !showSent ? std::chrono::milliseconds(0)
                                                       : confirmed ? memoryWriteLimit
                                                                   : std::chrono::milliseconds(settleAnswerLimit);
            loadBanks(listWait, &confirmedLate);
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - showEnd);
            if (confirmedLate)
                loadBanks();
            if (showSent)
                reportStored(wireBank, showName, confirmed || confirmedLate, answer, listedBefore, elapsed,
                             std::max(waited, std::chrono::milliseconds(memoryWriteLimit)));
        }
    }
    uploadProgress = -1;
    serial->mBusy = false;
    uploading = false;
    mChanged = true;
}

bool KpoiDevice::awaitSettled(AbstractSerial& serial, int wireBank)
{
    // The device may answer its header late, or take in what it still holds of a cut show, and
    // then take whatever comes next for its show: the identify blink, a play command, the next
    // upload's header. The port stays held, so that nothing goes out, until it has answered and
    // then stayed quiet for as long as it takes to drop a header that no show followed.
    auto portLock = serial.lockExchange();
    const Clock::time_point answerBy = Clock::now() + settleAnswerLimit;
    std::string heard;
    bool answered = false;
    while (!answered && serial.isOpen() && Clock::now() < answerBy) {
        if (serial.waitReadable(std::chrono::duration_cast<std::chrono::microseconds>(answerBy - Clock::now())))
            heard += readAvailable(serial);
        answered = heard.find('\n') != std::string::npos;
    }
    if (!serial.isOpen())
        return true;
    if (!answered) {
        LW_LOG_W(utils::threadLogPrefix() << "The device gave no answer after the cut upload: held until it is unplugged");
        const std::string text = "Upload to Bank " + utils::toString(wireBank) +
                                 " did not finish and the prop does not answer: unplug and plug the prop, then upload again";
        setMessage(text);
        postStatusMessage(text, false);
        return false;
    }
    LW_LOG_I(utils::threadLogPrefix() << "Late answer after the cut upload: " << AbstractSerial::excerpt(heard));
    for (Clock::time_point quietSince = Clock::now(); serial.isOpen() && Clock::now() - quietSince < settleQuiet;) {
        const auto left = settleQuiet - (Clock::now() - quietSince);
        if (serial.waitReadable(std::chrono::duration_cast<std::chrono::microseconds>(left)) &&
            !readAvailable(serial).empty())
            quietSince = Clock::now();
    }
    const std::string text = "Upload to Bank " + utils::toString(wireBank) + " did not finish: upload again";
    setMessage(text);
    postStatusMessage(text, false);
    return true;
}

void KpoiDevice::reportStored(int wireBank, const std::string& showName, bool confirmed, const std::string& answer,
                              bool listedBefore, double elapsed, std::chrono::milliseconds waited)
{
    const bool listed = getBankName(wireBank - 1) == showName;
    if (confirmed && !listed) {
        failUpload(wireBank, "the device does not list the show");
        return;
    }
    if (!confirmed) {
        if (!answer.empty()) {
            LW_LOG_I(utils::threadLogPrefix() << "Show answered: " << AbstractSerial::excerpt(answer));
            failUpload(wireBank, "show refused");
            return;
        }
        if (!listed || listedBefore) {
            // The time this side really waited, in whole seconds.
            failUpload(wireBank, "the show got " + noAnswerWithin(std::chrono::seconds((waited.count() + 500) / 1000)));
            return;
        }
        LW_LOG_I(utils::threadLogPrefix() << "The show got no answer, but the device lists it");
    }
    postStatusMessage("Upload finished " + utils::toString(elapsed) + " sec", false);
}

// ---- erase, format, identify, play, rename ----

void KpoiDevice::eraseBank(int bank)
{
    setMessage("");
    std::shared_ptr<AbstractSerial> serial = port();
    if (!serial || bank < 0 || bank > 3 || !claimPort(*serial))
        return;
    startWorker("erase", [wireBank = bank + 1](KpoiDevice& device) { device.tEraseBank(wireBank); });
}

void KpoiDevice::tEraseBank(int wireBank)
{
    std::lock_guard<std::mutex> workerLock(mutex);
    std::shared_ptr<AbstractSerial> serial = port();
    serial->mBusy = true;
    {
        auto portLock = serial->lockExchange();
        sleepMs(10);
        LW_LOG_I(utils::threadLogPrefix() << "Erase bank - " << wireBank);
        serial->write("e" + utils::toString(wireBank) + "\n");
        sleepMs(500);
        serial->readLine();
        sleepMs(100);
        loadBanks();
    }
    serial->mBusy = false;
    mChanged = true;
}

void KpoiDevice::formatMemory()
{
    setMessage("");
    std::shared_ptr<AbstractSerial> serial = port();
    if (!serial || !claimPort(*serial))
        return;
    if (isGeneration3() || isGeneration4())
        startWorker("format", [](KpoiDevice& device) { device.tFormatMemory(); });
    else
        startWorker("format", [](KpoiDevice& device) { device.tFormatMemoryKpoi5(); });
}

void KpoiDevice::tFormatMemory()
{
    std::lock_guard<std::mutex> workerLock(mutex);
    std::shared_ptr<AbstractSerial> serial = port();
    formatting = true;
    // Stays set: the device is unusable until it is found again after the format.
    serial->mBusy = true;
    auto portLock = serial->lockExchange();
    sleepMs(10);
    LW_LOG_I(utils::threadLogPrefix() << "Format device memory");
    serial->write("e0\n");
    mChanged = true;
}

void KpoiDevice::tFormatMemoryKpoi5()
{
    std::lock_guard<std::mutex> workerLock(mutex);
    std::shared_ptr<AbstractSerial> serial = port();
    serial->mBusy = true;
    {
        auto portLock = serial->lockExchange();
        sleepMs(10);
        LW_LOG_I(utils::threadLogPrefix() << "Format kpoi5 memory");
        serial->write("e0\n");
        std::string collected;
        for (int counter = 0; counter < 40; ++counter) {
            sleepMs(250);
            collected += readAvailable(*serial);
            if (collected.find("OK") != std::string::npos) {
                LW_LOG_I(utils::threadLogPrefix() << "Format kpoi5 is confirmed OK");
                break;
            }
            LW_LOG_I(utils::threadLogPrefix() << "Confirm counter: " << counter);
        }
        loadBanks();
    }
    serial->mBusy = false;
    mChanged = true;
}

void KpoiDevice::identify()
{
    std::shared_ptr<AbstractSerial> serial = port();
    if (!serial || !claimPort(*serial))
        return;
    startWorker("identify", [](KpoiDevice& device) { device.tIdentify(); });
}

void KpoiDevice::tIdentify()
{
    std::lock_guard<std::mutex> workerLock(mutex);
    std::shared_ptr<AbstractSerial> serial = port();
    serial->mBusy = true;
    {
        auto portLock = serial->lockExchange();
        sleepMs(10);
        serial->write("l0x0f0f0f\n");
        sleepMs(50);
        serial->write("l0x000000\n");
        sleepMs(100);
        serial->write("l0x0f0f0f\n");
        sleepMs(100);
        serial->write("l0x000000\n");
        sleepMs(10);
        serial->clearInput();
    }
    serial->mBusy = false;
}

void KpoiDevice::playShow()
{
    if (!canPlayShows())
        return;
    std::shared_ptr<AbstractSerial> serial = port();
    const int wireBank = currentBank + 1;
    if (!serial || wireBank < 1 || wireBank > 4 || !claimPort(*serial))
        return;
    // The globals belong to the main thread: read here, not on the worker.
    const int offset = timeCursor - startMark;
    const int brightness = (1 << brightnessLevel) * 8 - 1;
    startWorker("play", [wireBank, offset, brightness](KpoiDevice& device) {
        device.tPlayShow(wireBank, offset, brightness);
    });
}

void KpoiDevice::stopShow()
{
    if (!canPlayShows())
        return;
    std::shared_ptr<AbstractSerial> serial = port();
    if (!serial || !claimPort(*serial))
        return;
    startWorker("stop", [](KpoiDevice& device) { device.tPlayShow(0, 0, 0); });
}

void KpoiDevice::tPlayShow(int wireBank, int offsetMs, int brightness)
{
    std::lock_guard<std::mutex> workerLock(mutex);
    std::shared_ptr<AbstractSerial> serial = port();
    serial->mBusy = true;
    if (wireBank != 0)
        serial->write("t" + utils::toString(wireBank) + "," + utils::toString(offsetMs) + "," +
                      utils::toString(brightness) + "\n");
    else
        serial->write("s0\n");
    serial->mBusy = false;
}

void KpoiDevice::setName(std::string newName)
{
    {
        std::lock_guard<std::mutex> lock(dataMutex);
        if (name.empty())
            return;
    }
    newName = utils::cutUtf8(utils::removeControlChars(newName), maxNameLength);
    std::shared_ptr<AbstractSerial> serial = port();
    if (!serial)
        return;
    // A busy device takes no new name; the user is told rather than left with the old one.
    if (!claimPort(*serial)) {
        LW_LOG_I("Kpoi rename refused: the device is busy");
        setMessage(renameRefusedText);
        return;
    }
    startWorker("rename", [newName](KpoiDevice& device) { device.tSetName(newName); });
}

void KpoiDevice::tSetName(std::string newName)
{
    std::lock_guard<std::mutex> workerLock(mutex);
    std::shared_ptr<AbstractSerial> serial = port();
    serial->mBusy = true;
    {
        auto portLock = serial->lockExchange();
        serial->dropLeftovers("j");
        serial->write("j" + newName + "\n");
        sleepMs(10);
        // Read back: an answer that missed its window is asked for again, a few times.
        for (int attempt = 0; attempt < renameReadBacks; ++attempt)
            if (loadName() && getName() == newName)
                break;
    }
    serial->mBusy = false;
    mChanged = true;
}

} // namespace gm
