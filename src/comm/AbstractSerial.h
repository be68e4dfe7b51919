#pragma once
// One open serial port of a connected device at 115200 baud. Every device talks to its
// hardware through it: single lines for the remotes' protocol, and sendCommand, the request
// and reply exchange of the USB devices, whose reply ends with "OK" or "E1".."E12". Every
// failure of the port becomes a log line and a neutral result; nothing here throws, and
// every wait is bounded.
//
// One thread at a time should work on a port, but the USB devices' interface operations and
// their worker threads can reach it together; so every exchange holds the port's exchange
// lock from its first write to its last read, and a caller that needs several exchanges in
// one piece (an upload frame) holds lockExchange() around them. The name, isOpen and the
// hang-up check take only a short state lock, so that the discovery never waits on an
// exchange (a firmware update holds the port for many seconds).
//
// A port that failed once (hang-up, EIO, a failed read or write) is gone for good: the failure
// is logged once, every later call gives its neutral result at once without touching the
// device, and isOpen() is false, so that every loop polling the port ends. Only open() on a
// fresh port brings the object back.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace platform {
class SerialPort;
}

namespace gm {

class AbstractSerial {
public:
    // Opens the port; an empty pointer (after the log lines) when it cannot be opened.
    static std::shared_ptr<AbstractSerial> makePort(const std::string& portName);
    // The last open of the port failed because another program holds it.
    static bool isHeldElsewhere(const std::string& portName);

    AbstractSerial(std::shared_ptr<platform::SerialPort> serial, std::string portName);
    ~AbstractSerial();
    AbstractSerial(const AbstractSerial&) = delete;
    AbstractSerial& operator=(const AbstractSerial&) = delete;

    // Reopens on a (possibly new) name; on failure the object stays as it was.
    void open(const std::string& portName);
    // Wakes any exchange in progress, then closes.
    void close();
    // Closes the port of a device that left: gone for good, under its name, whoever still holds
    // this object. The device node is free again, so that the device comes back under its name.
    void release();
    // Open and not gone.
    bool isOpen();
    std::string getPortName();
    // The port failed or hung up; asks the system without reading, and never waits.
    bool isGone();
    // From any thread: the port counts as gone and every wait on it ends now, so that the
    // thread working on it gives up at once (quitting). Does not wait for that thread.
    void shutDown();

    // When a byte last came from the device: a question asked after it heard nothing at all.
    std::chrono::steady_clock::time_point lastHeardAt() const { return mLastHeard.load(); }

    // Bytes waiting, those already taken from the port included.
    size_t available();
    // A write that moves no byte for this long gives up.
    static constexpr std::chrono::milliseconds writeStallLimit{1000};
    size_t write(const std::string& text, std::chrono::milliseconds stallLimit = writeStallLimit);
    // Writes the whole text, waiting while the port takes nothing; gives up with 0 when no
    // byte went out for stallLimit. delayMs pauses after every turn that wrote nothing.
    size_t macWrite(const std::string& text, int delayMs, std::chrono::milliseconds stallLimit = writeStallLimit);
    // Waits until the system's driver holds at most stillQueued of the bytes written, so that
    // a caller that wrote its next piece first keeps the line busy while the earlier ones
    // leave. A pseudo-terminal reports nothing queued, so there it returns at once. Stalled
    // when the driver's queue did not shrink for stallLimit; Failed when the port failed or
    // was shut down.
    enum class SendState { Sent, Stalled, Failed };
    SendState waitSent(size_t stillQueued, std::chrono::milliseconds stallLimit);
    // At most one byte, without waiting.
    std::string read();
    // Up to and including the next "\n", or what arrived within about 10 ms; at most
    // maxLineBytes, the rest of a longer line comes with the next call.
    std::string readLine();
    // What is waiting, taken in blocks; with lineRest above 0 a line that has begun is awaited
    // for its rest, each part within lineRest. A device that sent more than limit bytes, or
    // still sends once within is over, is dropped as flooding, and the text up to limit is
    // returned. What had arrived before a late look is taken, not held against the device.
    std::string readWaiting(size_t limit, std::chrono::milliseconds within,
                            std::chrono::milliseconds lineRest = std::chrono::milliseconds(0));
    void clearInput();
    // Drops what was written and has not left yet: after a writer gave up, its rest must not
    // reach the device ahead of the next question.
    void clearOutput();
    // Waits at most timeout for a byte to read without spinning; true at once when one is
    // waiting, and on a port error, so that the next read reports it.
    bool waitReadable(std::chrono::microseconds timeout);
    std::string writeAndReadAvailable(const std::string& command);
    // Writes command + "\n" and reads until a reply end; returns all text read, as received.
    // Answers come in the order of their questions: the first whole replies of the window
    // belong to the questions still owed an answer, and are dropped, so that every reply
    // returned is the answer to its own question. Nothing is awaited before the question is
    // written: a silent line costs only the question's own window.
    std::string sendCommand(const std::string& command);
    // A question written on this port heard nothing in its window (here, or before the port was
    // handed over): the next reply end that arrives is its answer, not a later one's.
    void oweAnswer(const std::string& question);
    // Reply ends arrived outside an exchange (a recognition or an upload read them): each pays
    // the oldest question owed.
    void settleOwedAnswers(const std::string& text);
    // For replies that name their question (a remote's echo): whether one is owed, and paying
    // it, with every question owed before it, which will not be answered any more.
    bool isOwed(const std::string& question);
    void payOwedAnswerTo(const std::string& question, const std::string& answer, const std::string& before);
    // A question was answered: every question before it was answered, or never will be.
    void clearOwedAnswers();
    // How many reply ends ("OK" or "E1".."E12" lines) the text holds.
    static size_t countReplyEnds(const std::string& text);
    // The silence after which sendCommand gives up on a reply.
    static constexpr std::chrono::milliseconds replyIdleLimit{1000};
    // Drops the bytes left in the input from an earlier exchange before the question is
    // written; one log line for all of them. The number of bytes dropped. The rest of a line
    // the leftover stopped in is awaited and dropped too; a line past maxLineBytes is a device
    // sending without end: the port is dropped as flooding.
    size_t dropLeftovers(const std::string& question);
    // A reply of sendCommand that holds its end line ("OK" or "E1".."E12").
    static bool isAnswered(const std::string& reply);
    // How many questions of sendCommand got such a reply so far, whoever asked them.
    unsigned answeredCount() const { return mAnswered.load(); }
    // A device's text as logged: control characters escaped, at most its first 200 bytes, and
    // the length of a longer text, so that a device can neither forge log records nor fill the log.
    static std::string excerpt(const std::string& text);

    // Far beyond any answer of a device (a few hundred bytes, a remote's list of 32 props a
    // few kilobytes): a device sending more without end is flooding.
    static constexpr size_t maxReplyBytes = 64 * 1024;
    static constexpr size_t maxLineBytes = 4 * 1024;
    // The port is gone for good, with one log line; the device list leaves its name alone
    // until it is unplugged.
    void dropFlooding();
    bool isFlooding() const { return mFlooding.load(); }

    static bool isReplyEnd(const std::string& line);
    // n for exactly "E<n>\r\n" with n from 1 to 12, else 0.
    static int parseErrorReply(const std::string& line);

    std::unique_lock<std::recursive_mutex> lockExchange();

    // Set by the port's owner while a worker holds the port for a long operation; never
    // read or written here.
    std::atomic<bool> mBusy{false};

private:
    static std::shared_ptr<platform::SerialPort> openPortObject(const std::string& portName);
    // Logs the first failure of the port and marks it gone; later calls log nothing.
    void markGone(const std::string& reason);
    // Takes every byte waiting at the port into mInput in one call; false when the port
    // failed (logged).
    bool fillInput();
    // Wakes any exchange in progress, then closes the port object; forget clears the name and
    // the gone state, for a reopen.
    void closeSerial(bool forget);
    void openSniffer();
    void traceWrite(const std::string& text);
    void traceRead(const char* data, size_t size);

    // Pops the oldest owed question for a reply end that arrived; logs the dropped answer.
    void payOwedAnswer(const std::string& answer, const std::string& before);
    // A device owing more answers than this is not answering at all: older ones are forgotten.
    static constexpr size_t maxOwedAnswers = 64;

    std::recursive_mutex mExchangeMutex;
    // Questions that heard nothing in their windows, oldest first.
    std::deque<std::string> mOwed;
    std::atomic<unsigned> mAnswered{0};
    // Guards mPortName and the mSerial pointer; changed only under both locks, so that an
    // exchange may use them with the exchange lock alone.
    std::mutex mStateMutex;
    std::string mPortName;
    std::shared_ptr<platform::SerialPort> mSerial;
    std::atomic<bool> mGone{false};
    std::atomic<bool> mFlooding{false};
    std::atomic<std::chrono::steady_clock::time_point> mLastHeard{};
    // Bytes taken from the port and not yet handed out.
    std::string mInput;
    std::FILE* mSniffer = nullptr;
    bool mSnifferWriting = false;
    bool mSnifferReading = false;
};

using AbstractSerialRef = std::shared_ptr<AbstractSerial>;

} // namespace gm
