#include "comm/AbstractSerial.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <filesystem>
#include <set>
#include <thread>

#include "core/Developer.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "platform/Log.h"
#include "platform/SerialPort.h"

namespace gm {

namespace {

using Clock = std::chrono::steady_clock;

// What 1,000 single-byte reads with 10 us pauses stood for: the longest a readLine waits.
constexpr auto readLineBound = std::chrono::milliseconds(10);
constexpr auto lineGatherPause = std::chrono::milliseconds(1);
constexpr auto writeRetryPause = std::chrono::milliseconds(5);
// 115200 baud, 10 bits a byte.
constexpr size_t lineBytesPerSecond = 11520;
constexpr int idlePollBudget = 100;
constexpr auto idlePoll = std::chrono::milliseconds(10);
static_assert(idlePoll * idlePollBudget == AbstractSerial::replyIdleLimit);
// A device that keeps sending ends every loop over the bytes waiting after this long more than
// its budget, far beyond any real reply.
constexpr auto talkingLimit = std::chrono::seconds(10);
// Bytes still coming this long after a reply's time was up mean the device is still talking.
constexpr auto lateTalkPause = std::chrono::milliseconds(5);
// The longest pause within the rest of a line that a leftover stopped in.
constexpr auto leftoverLineRest = std::chrono::milliseconds(100);

void sleepFor(std::chrono::milliseconds ms)
{
    std::this_thread::sleep_for(ms);
}

// Ports found held by another program, so that the discovery's next tries log nothing more
// until the port opens.
std::mutex busyPortsMutex;
std::set<std::string> busyPorts;

} // namespace

std::shared_ptr<platform::SerialPort> AbstractSerial::openPortObject(const std::string& portName)
{
    LW_LOG_I("Opening port" << portName);
    try {
        auto serial = std::make_shared<platform::SerialPort>();
        serial->setPortName(portName);
        serial->close();
        serial->setBaudRate(115200);
        sleepFor(std::chrono::milliseconds(10));
        serial->open();
        LW_LOG_I(portName << " is open, baud rate:" << serial->getBaudRate());
        std::lock_guard<std::mutex> lock(busyPortsMutex);
        busyPorts.erase(portName);
        return serial;
    } catch (const platform::SerialPortBusyError& e) {
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(busyPortsMutex);
            first = busyPorts.insert(portName).second;
        }
        if (first)
            LW_LOG_E("Port " << portName << " is not available, another program holds it: " << e.what());
    } catch (const std::exception& e) {
        LW_LOG_EXC("Failed opening port", e);
        sleepFor(std::chrono::milliseconds(10));
    } catch (...) {
        LW_LOG_E("Failed opening port");
    }
    return nullptr;
}

bool AbstractSerial::isHeldElsewhere(const std::string& portName)
{
    std::lock_guard<std::mutex> lock(busyPortsMutex);
    return busyPorts.count(portName) != 0;
}

std::shared_ptr<AbstractSerial> AbstractSerial::makePort(const std::string& portName)
{
    std::shared_ptr<platform::SerialPort> serial = openPortObject(portName);
    if (!serial)
        return nullptr;
    return std::make_shared<AbstractSerial>(serial, portName);
}

AbstractSerial::AbstractSerial(std::shared_ptr<platform::SerialPort> serial, std::string portName)
    : mPortName(std::move(portName)), mSerial(std::move(serial))
{
    if (Developer::serialSniffer)
        openSniffer();
}

AbstractSerial::~AbstractSerial()
{
    if (mSerial) {
        try {
            mSerial->close();
        } catch (...) {
        }
    }
    if (mSniffer) {
        std::fputs("close sniffer\n", mSniffer);
        std::fclose(mSniffer);
    }
}

void AbstractSerial::openSniffer()
{
    std::error_code error;
    const std::filesystem::path folder = appDataDir / "serialSniffer";
    if (!std::filesystem::is_directory(folder, error) && !std::filesystem::create_directory(folder, error))
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%F %T", &local);
    std::string name = stamp;
    for (char& c : name)
        if (c == ':')
            c = '.';
    // "x": only the first port opened within a second gets the file, even when two threads
    // open ports at once.
    mSniffer = std::fopen((folder / (name + ".log")).c_str(), "wx");
    if (mSniffer) {
        std::fputs("create sniffer\n", mSniffer);
        std::fflush(mSniffer);
    }
}

void AbstractSerial::traceWrite(const std::string& text)
{
    if (!mSniffer)
        return;
    mSnifferReading = false;
    if (!mSnifferWriting) {
        mSnifferWriting = true;
        std::fputs("\nwrite>>>\n ", mSniffer);
    }
    std::fwrite(text.data(), 1, text.size(), mSniffer);
    std::fflush(mSniffer);
}

void AbstractSerial::traceRead(const char* data, size_t size)
{
    if (!mSniffer)
        return;
    mSnifferWriting = false;
    if (!mSnifferReading) {
        mSnifferReading = true;
        std::fputs("\n<<<read\n ", mSniffer);
    }
    std::fwrite(data, 1, size, mSniffer);
    std::fflush(mSniffer);
}

std::unique_lock<std::recursive_mutex> AbstractSerial::lockExchange()
{
    return std::unique_lock<std::recursive_mutex>(mExchangeMutex);
}

void AbstractSerial::open(const std::string& portName)
{
    std::shared_ptr<platform::SerialPort> serial = openPortObject(portName);
    if (!serial)
        return;
    auto lock = lockExchange();
    std::lock_guard<std::mutex> state(mStateMutex);
    mSerial = serial;
    mPortName = portName;
    mInput.clear();
    mGone = false;
}

void AbstractSerial::close()
{
    closeSerial(true);
}

void AbstractSerial::release()
{
    markGone("left the device list");
    closeSerial(false);
}

void AbstractSerial::closeSerial(bool forget)
{
    {
        std::lock_guard<std::mutex> state(mStateMutex);
        if (!mSerial)
            return;
        // An exchange in progress ends at once instead of at its wait's end.
        mSerial->interrupt();
    }
    auto lock = lockExchange();
    std::lock_guard<std::mutex> state(mStateMutex);
    if (!mSerial)
        return;
    try {
        mSerial->close();
        LW_LOG_I("CLOSE PORT");
    } catch (...) {
        LW_LOG_E(" ERROR CLOSE PORT");
    }
    mSerial.reset();
    mInput.clear();
    if (forget) {
        mPortName.clear();
        mGone = false;
    }
}

bool AbstractSerial::isOpen()
{
    std::lock_guard<std::mutex> state(mStateMutex);
    return mSerial && mSerial->isOpen() && !mGone.load();
}

std::string AbstractSerial::getPortName()
{
    std::lock_guard<std::mutex> state(mStateMutex);
    return mPortName;
}

bool AbstractSerial::isGone()
{
    if (mGone.load())
        return true;
    bool hungUp = false;
    {
        // Under the state lock: close() cannot close the descriptor meanwhile.
        std::lock_guard<std::mutex> state(mStateMutex);
        hungUp = mSerial && mSerial->isHungUp();
    }
    if (hungUp)
        markGone("hung up");
    return mGone.load();
}

void AbstractSerial::shutDown()
{
    markGone("shut down");
    std::lock_guard<std::mutex> state(mStateMutex);
    if (mSerial)
        mSerial->interrupt();
}

void AbstractSerial::markGone(const std::string& reason)
{
    if (mGone.exchange(true))
        return;
    LW_LOG_W("Port " << getPortName() << " is gone (" << reason << "); not used any more");
}

size_t AbstractSerial::available()
{
    auto lock = lockExchange();
    if (!mSerial)
        return 0;
    if (mGone.load())
        return mInput.size();
    try {
        return mInput.size() + mSerial->available();
    } catch (...) {
        LW_LOG_E("Port is not available");
        markGone("not available");
        // Bytes already taken can still be read.
        return mInput.size();
    }
}

size_t AbstractSerial::write(const std::string& text, std::chrono::milliseconds stallLimit)
{
    auto lock = lockExchange();
    if (!mSerial || mGone.load())
        return 0;
    traceWrite(text);
    return macWrite(text, 0, stallLimit);
}

size_t AbstractSerial::macWrite(const std::string& text, int delayMs, std::chrono::milliseconds stallLimit)
{
    auto lock = lockExchange();
    if (!mSerial || text.empty() || mGone.load())
        return 0;
    size_t sent = 0;
    Clock::time_point lastProgress = Clock::now();
    for (;;) {
        size_t n = 0;
        try {
            n = mSerial->write(text.data() + sent, text.size() - sent);
        } catch (...) {
            LW_LOG_E("Failed write data");
            markGone("write failed");
            return 0;
        }
        if (n > 0) {
            // A partial write goes on from where it stopped: every byte once, in order.
            sent += n;
            if (sent == text.size())
                return sent;
            lastProgress = Clock::now();
            continue;
        }
        const auto stalled = Clock::now() - lastProgress;
        if (stalled >= stallLimit) {
            LW_LOG_E("Failed write data - the port took no byte for " << utils::toString(stallLimit.count() / 1000.0)
                                                                      << " s");
            return 0;
        }
        if (mGone.load())
            return 0;
        if (delayMs > 0)
            sleepFor(std::chrono::milliseconds(delayMs));
        // A pseudo-terminal wakes a blocked writer only once its reader has taken nearly all it
        // held, while room comes back long before: looking again every few milliseconds keeps
        // the line from idling, which a device takes for the end of a show.
        mSerial->waitWritable(std::min(std::chrono::duration_cast<std::chrono::microseconds>(stallLimit - stalled),
                                       std::chrono::microseconds(writeRetryPause)));
    }
}

AbstractSerial::SendState AbstractSerial::waitSent(size_t stillQueued, std::chrono::milliseconds stallLimit)
{
    auto lock = lockExchange();
    if (!mSerial || mGone.load())
        return SendState::Failed;
    try {
        size_t last = mSerial->outputQueued();
        Clock::time_point lastProgress = Clock::now();
        while (last > stillQueued) {
            const auto stalled = Clock::now() - lastProgress;
            if (stalled >= stallLimit)
                return SendState::Stalled;
            // Looks again once the line may have carried the surplus, at least every 20 ms.
            const auto lineTime = std::chrono::microseconds((last - stillQueued) * 1000000 / lineBytesPerSecond);
            const auto nap = std::clamp<std::chrono::microseconds>(lineTime, std::chrono::milliseconds(1),
                                                                   std::chrono::milliseconds(20));
            if (!mSerial->nap(std::min(nap, std::chrono::duration_cast<std::chrono::microseconds>(stallLimit - stalled))) ||
                mGone.load()) {
                markGone("hung up while sending");
                return SendState::Failed;
            }
            const size_t queued = mSerial->outputQueued();
            if (queued < last)
                lastProgress = Clock::now();
            last = queued;
        }
        // What the driver no longer holds is the adapter's few bytes, which the caller allows
        // for by the line's time.
        return SendState::Sent;
    } catch (...) {
        LW_LOG_E("Failed to send data");
        markGone("send failed");
        return SendState::Failed;
    }
}

bool AbstractSerial::fillInput()
{
    if (mGone.load())
        return false;
    char buffer[4096];
    try {
        // A device that sends as fast as it is read would keep this loop for ever.
        for (size_t taken = 0; taken < AbstractSerial::maxReplyBytes;) {
            const size_t n = mSerial->read(buffer, sizeof buffer);
            if (n > 0)
                mLastHeard = Clock::now();
            traceRead(buffer, n);
            mInput.append(buffer, n);
            taken += n;
            if (n < sizeof buffer)
                return true;
        }
        return true;
    } catch (...) {
        LW_LOG_E("Failed read data");
        markGone("read failed");
        return false;
    }
}

std::string AbstractSerial::read()
{
    auto lock = lockExchange();
    if (!mSerial)
        return {};
    if (mInput.empty() && !fillInput())
        return {};
    if (mInput.empty())
        return {};
    std::string byte(1, mInput[0]);
    mInput.erase(0, 1);
    return byte;
}

std::string AbstractSerial::readLine()
{
    auto lock = lockExchange();
    if (!mSerial)
        return {};
    const Clock::time_point deadline = Clock::now() + readLineBound;
    size_t searched = 0;
    for (;;) {
        const size_t end = mInput.find('\n', searched);
        if (end != std::string::npos && end < maxLineBytes) {
            std::string line = mInput.substr(0, end + 1);
            mInput.erase(0, end + 1);
            return line;
        }
        if (mInput.size() >= maxLineBytes) {
            std::string line = mInput.substr(0, maxLineBytes);
            mInput.erase(0, maxLineBytes);
            return line;
        }
        searched = mInput.size();
        const Clock::time_point now = Clock::now();
        if (now >= deadline || !fillInput()) {
            if (mInput.find('\n', searched) != std::string::npos || mInput.size() >= maxLineBytes)
                continue;
            std::string text;
            text.swap(mInput);
            return text;
        }
        const auto left = deadline - Clock::now();
        if (mInput.size() != searched) {
            // Part of a line came: at the line rate the rest trickles in a byte every 87 us, so
            // a short nap gathers a dozen bytes per wake-up instead of one.
            if (left > lineGatherPause * 2)
                std::this_thread::sleep_for(lineGatherPause);
        } else if (left.count() > 0) {
            mSerial->waitReadable(std::chrono::duration_cast<std::chrono::microseconds>(left));
        }
    }
}

std::string AbstractSerial::readWaiting(size_t limit, std::chrono::milliseconds within,
                                        std::chrono::milliseconds lineRest)
{
    auto lock = lockExchange();
    std::string text;
    if (!mSerial)
        return text;
    const Clock::time_point end = Clock::now() + within;
    // Past the end only what had already come is taken: a reader the scheduler kept waiting
    // finds a whole answer there, which says nothing of how long the device talked.
    bool late = false;
    for (;;) {
        if (mInput.empty() && !fillInput())
            return text;
        const Clock::time_point now = Clock::now();
        if (mInput.empty()) {
            if (late) {
                // The device is still talking once its time is up.
                if (mSerial->waitReadable(lateTalkPause) && fillInput() && !mInput.empty())
                    dropFlooding();
                return text;
            }
            if (lineRest.count() <= 0 || text.empty() || text.back() == '\n' || now >= end)
                return text;
            // The rest of a line that has begun comes at the line rate; a wake-up that brings
            // nothing is a port error, which the next fill reports.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
            if (!mSerial->waitReadable(std::min(lineRest, left + std::chrono::milliseconds(1))))
                return text;
            continue;
        }
        const size_t take = std::min(mInput.size(), limit + 1 - text.size());
        text.append(mInput, 0, take);
        mInput.erase(0, take);
        if (text.size() > limit) {
            text.resize(limit);
            dropFlooding();
            return text;
        }
        late = late || now >= end;
    }
}

void AbstractSerial::dropFlooding()
{
    auto lock = lockExchange();
    mFlooding = true;
    mInput.clear();
    markGone("sends without end");
}

bool AbstractSerial::waitReadable(std::chrono::microseconds timeout)
{
    auto lock = lockExchange();
    if (!mSerial)
        return false;
    if (!mInput.empty() || mGone.load())
        return true;
    try {
        return mSerial->waitReadable(timeout);
    } catch (...) {
        return true;
    }
}

void AbstractSerial::clearOutput()
{
    auto lock = lockExchange();
    if (!mSerial || mGone.load())
        return;
    try {
        mSerial->discardOutput();
    } catch (...) {
        LW_LOG_E("Failed to discard unsent data");
        markGone("discarding unsent data failed");
    }
}

void AbstractSerial::clearInput()
{
    auto lock = lockExchange();
    if (!mSerial)
        return;
    const auto end = std::chrono::steady_clock::now() + talkingLimit;
    size_t cleared = 0;
    while (available() != 0) {
        if (std::chrono::steady_clock::now() >= end || cleared > maxReplyBytes) {
            dropFlooding();
            return;
        }
        cleared += mInput.size();
        mInput.clear();
        if (!fillInput())
            break;
    }
    mInput.clear();
}

std::string AbstractSerial::writeAndReadAvailable(const std::string& command)
{
    auto lock = lockExchange();
    write(command + "\n");
    sleepFor(std::chrono::milliseconds(10));
    std::string text;
    if (!mSerial)
        return text;
    const auto end = std::chrono::steady_clock::now() + talkingLimit;
    while (available() != 0) {
        if (std::chrono::steady_clock::now() >= end || text.size() > maxReplyBytes) {
            dropFlooding();
            text.resize(std::min(text.size(), maxReplyBytes));
            return text;
        }
        text += mInput;
        mInput.clear();
        if (!fillInput())
            break;
    }
    text += mInput;
    mInput.clear();
    return text;
}

size_t AbstractSerial::dropLeftovers(const std::string& question)
{
    auto lock = lockExchange();
    // Nothing read, so nothing traced, while nothing is waiting.
    if (!mSerial || available() == 0)
        return 0;
    fillInput();
    // A late answer that stopped within a line is still coming at the line rate: its rest goes
    // with it, instead of into the answer to the question. A line that runs past maxLineBytes,
    // or more than a reply's worth of text, is the device sending without end, begun after the
    // window of the answer it belonged to (a busy computer, or a device slow to start).
    bool flooding = false;
    const Clock::time_point end = Clock::now() + talkingLimit;
    for (;;) {
        const size_t lastEnd = mInput.rfind('\n');
        const size_t openLine = lastEnd == std::string::npos ? mInput.size() : mInput.size() - lastEnd - 1;
        flooding = openLine > maxLineBytes || mInput.size() > maxReplyBytes || (openLine > 0 && Clock::now() >= end);
        if (flooding || openLine == 0)
            break;
        const size_t before = mInput.size();
        if (!mSerial->waitReadable(leftoverLineRest) || !fillInput() || mInput.size() == before)
            break;
    }
    const size_t dropped = mInput.size();
    // Whole late answers waiting here are those owed to earlier questions.
    const size_t owedBefore = mOwed.size();
    settleOwedAnswers(mInput);
    LW_LOG_I("Dropped " << dropped << " bytes left from an earlier exchange before \"" << question << "\" ("
                        << owedBefore - mOwed.size() << " late answers): " << excerpt(mInput));
    mInput.clear();
    if (flooding)
        dropFlooding();
    return dropped;
}

std::string AbstractSerial::excerpt(const std::string& text)
{
    constexpr size_t shown = 200;
    if (text.size() <= shown)
        return utils::escapeControlChars(text);
    return utils::escapeControlChars(utils::cutUtf8(text, shown)) + "... (" + std::to_string(text.size()) + " bytes)";
}

bool AbstractSerial::isAnswered(const std::string& reply)
{
    size_t from = 0;
    for (size_t end; (end = reply.find('\n', from)) != std::string::npos; from = end + 1)
        if (isReplyEnd(reply.substr(from, end + 1 - from)))
            return true;
    return false;
}

void AbstractSerial::oweAnswer(const std::string& question)
{
    auto lock = lockExchange();
    if (mOwed.size() >= maxOwedAnswers)
        mOwed.pop_front();
    mOwed.push_back(question);
}

size_t AbstractSerial::countReplyEnds(const std::string& text)
{
    size_t ends = 0, from = 0;
    for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        if (isReplyEnd(text.substr(from, end + 1 - from)))
            ++ends;
    return ends;
}

void AbstractSerial::payOwedAnswer(const std::string& answer, const std::string& before)
{
    if (mOwed.empty())
        return;
    LW_LOG_I("Dropped the late answer to \"" << mOwed.front() << "\" before \"" << before << "\": " << excerpt(answer));
    mOwed.pop_front();
}

bool AbstractSerial::isOwed(const std::string& question)
{
    auto lock = lockExchange();
    return std::find(mOwed.begin(), mOwed.end(), question) != mOwed.end();
}

void AbstractSerial::payOwedAnswerTo(const std::string& question, const std::string& answer, const std::string& before)
{
    auto lock = lockExchange();
    const auto it = std::find(mOwed.begin(), mOwed.end(), question);
    if (it == mOwed.end())
        return;
    LW_LOG_I("Dropped the late answer to \"" << question << "\" before \"" << before << "\": " << excerpt(answer));
    mOwed.erase(mOwed.begin(), it + 1);
}

void AbstractSerial::clearOwedAnswers()
{
    auto lock = lockExchange();
    mOwed.clear();
}

void AbstractSerial::settleOwedAnswers(const std::string& text)
{
    auto lock = lockExchange();
    for (size_t n = countReplyEnds(text); n > 0 && !mOwed.empty(); --n)
        mOwed.pop_front();
}

std::string AbstractSerial::sendCommand(const std::string& command)
{
    auto lock = lockExchange();
    dropLeftovers(command);
    write(command + "\n");
    sleepFor(std::chrono::milliseconds(10));
    // The text since the last reply end: the answer being read, an owed one's or this one's.
    std::string reply;
    // A line cut off by readLine's bound is judged together with its continuation.
    std::string line;
    bool answered = false;
    int idle = 0;
    const auto end = std::chrono::steady_clock::now() + idlePoll * idlePollBudget + talkingLimit;
    for (;;) {
        if (std::chrono::steady_clock::now() >= end || reply.size() > maxReplyBytes) {
            // Still talking far past any real reply: the device is left alone from now on.
            if (available() != 0)
                dropFlooding();
            reply.resize(std::min(reply.size(), maxReplyBytes));
            break;
        }
        if (available() == 0) {
            if (answered || idle >= idlePollBudget)
                break;
            // A port that is gone gives nothing more: no use spending the budget on it.
            if (mGone.load())
                break;
            // Wakes early when bytes arrive; the budget counts polls that heard nothing.
            if (mSerial)
                mSerial->waitReadable(idlePoll);
            else
                sleepFor(idlePoll);
            if (available() == 0 && ++idle >= idlePollBudget)
                break;
            continue;
        }
        const std::string piece = readLine();
        reply += piece;
        line += piece;
        if (line.empty() || line.back() != '\n')
            continue;
        const bool replyEnd = isReplyEnd(line);
        line.clear();
        if (!replyEnd || answered)
            continue;
        if (mOwed.empty()) {
            // This question's own answer; lines still waiting right behind it go with it.
            answered = true;
            continue;
        }
        payOwedAnswer(reply, command);
        reply.clear();
    }
    // Only a question that heard nothing is owed: lines without an end line are the device's whole
    // reply (a list it did not close), and waiting for an end that never comes would take the
    // next question's.
    if (answered)
        ++mAnswered;
    else if (reply.empty() && mSerial && !mGone.load())
        oweAnswer(command);
    return reply;
}

int AbstractSerial::parseErrorReply(const std::string& line)
{
    for (int n = 1; n <= 12; ++n)
        if (line == "E" + std::to_string(n) + "\r\n")
            return n;
    return 0;
}

bool AbstractSerial::isReplyEnd(const std::string& line)
{
    return line == "OK\r\n" || parseErrorReply(line) != 0;
}

} // namespace gm
