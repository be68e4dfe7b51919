#pragma once
// The radio remote's line protocol: the parsed reply to one command (RemoteCmdList) with its
// body lines (RemoteCmdLine), the queued command record (RemoteCmd) and a remote's command
// queue (RemoteCmdQueue).
//
// A reply is the echo of the command, body lines "PREFIX>key:value;key:value", and a prompt
// "CMD>OK", "CMD>" + error, "CFG>..." or "HFT>...". This is the only place the framing is
// interpreted; nothing here throws on malformed input. A reply whose last line is no prompt
// was cut off and is not valid.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gm {

class AbstractSerial;
class FirmwareConfig;
class ZoFirmware;

class RemoteCmdLine {
public:
    RemoteCmdLine() = default;
    explicit RemoteCmdLine(const std::string& line);

    // The first value of the key; empty when there is none.
    std::string getValue(const std::string& key) const;
    // Decimal, leading blanks and a sign accepted, trailing text ignored.
    int getIntValue(const std::string& key, int defaultValue) const;
    float getFloatValue(const std::string& key) const;
    // Hexadecimal, without "0x".
    unsigned long getUlongValue(const std::string& key) const;
    void print() const;

    std::string mPrefix;
    std::string mRest;
    std::string mLine;
    std::vector<std::pair<std::string, std::string>> mValues;
    // The unparsed rest of a "CFG" line.
    std::string mConfig;
};

class RemoteCmdList {
public:
    RemoteCmdList() = default;
    // noEcho: the remote does not echo this command.
    RemoteCmdList(const std::string& command, const std::string& reply, bool noEcho);

    RemoteCmdLine getFirstLine() const;
    RemoteCmdLine getLine(const std::string& prefix) const;
    std::vector<RemoteCmdLine> getLines(const std::string& prefix) const;
    // The lines whose "R" value is "slave" or "s".
    std::vector<RemoteCmdLine> getSlaveLines() const;
    // True for an empty text.
    bool commandContains(const std::string& text) const;

    std::string mError;
    std::string mReply;
    std::string mCommand;
    bool mValid = false;
    std::vector<RemoteCmdLine> mLines;
    bool mOk = false;
    bool mNoReply = false;
};

class RemoteCmd {
public:
    explicit RemoteCmd(std::string command) : mCommand(std::move(command)) {}

    void setUniqueMode(int mode) { mUniqueMode = mode; }
    std::string getCommandWord() const;

    void setCallback(std::function<void(RemoteCmdList)> callback);
    // The same callback slot, run also when the remote did not answer.
    void setCallbackAlways(std::function<void(RemoteCmdList)> callback);
    void setProgressCallback(std::function<void(int)> callback, int value);
    void setDoneCallback(std::function<void()> callback);
    void setReplyTextCallback(std::function<void(RemoteCmdList, int, std::string)> callback, int index,
                              std::string text);
    void setReplyIndexCallback(std::function<void(RemoteCmdList, int)> callback, int index);
    // In the fixed order: reply, progress, done, reply text, reply index, then the reply
    // callback once more when it is to run always.
    void runCallbacks(const RemoteCmdList& reply) const;

    bool mCallbackAlways = false;
    bool mRetryOnError1 = false;
    bool mReleaseBusy = false;
    std::string mFollowUp;
    bool mNoReply = false;
    std::string mCommand;
    int mWaitPolls = 100;
    bool mNoEcho = false;
    int64_t mPauseAfterWrite = 0;
    int64_t mPauseAfterReply = 0;
    bool mHasCallback = false;
    std::function<void(RemoteCmdList)> mCallback;
    int mProgressValue = -1;
    bool mHasProgressCallback = false;
    std::function<void(int)> mProgressCallback;
    bool mHasDoneCallback = false;
    std::function<void()> mDoneCallback;
    int mReplyIndex = 0;
    std::string mReplyText;
    bool mHasReplyTextCallback = false;
    std::function<void(RemoteCmdList, int, std::string)> mReplyTextCallback;
    std::function<void(RemoteCmdList, int)> mReplyIndexCallback;
    bool mHasReplyIndexCallback = false;
    // 0 always queued; 1 not when a queued record has the same command; 2 not when one has
    // the same first word.
    int mUniqueMode = 0;
    // How often the serial loop put this record back after an "Error 1" answer.
    int mError1Retries = 0;
    // Survives a clear-and-add: a write the user asked for (a rename, a settings write), not
    // a poll that a show command makes stale.
    bool mKeepOnClear = false;
};

// Many producers, one consumer (the remote's serial thread). While mLocked is set, add and
// the variants built on it drop their record silently; append, addAll and addFirst still
// queue, so that an upload or a firmware update that holds the lock sends its own commands.
class RemoteCmdQueue {
public:
    RemoteCmdQueue(std::shared_ptr<AbstractSerial> serial, std::shared_ptr<FirmwareConfig> firmwareConfig,
                   std::shared_ptr<ZoFirmware> firmware);

    void add(const RemoteCmd& cmd);
    void append(const RemoteCmd& cmd);
    void addAll(const std::vector<RemoteCmd>& cmds);
    void addFirst(const RemoteCmd& cmd);
    // Empties the queue and queues cmd, holding the lock meanwhile; dropped when the lock is
    // already held. Records marked mKeepOnClear stay, behind cmd; every dropped record is
    // logged.
    void clearAndAdd(const RemoteCmd& cmd);
    // The first record, taken out; empty when the queue is (another thread may have cleared it
    // since the caller last looked). A record taken out is in hand until finish is called.
    std::optional<RemoteCmd> pop();
    // The serial thread is done with the record it popped: reply read, callbacks run, their
    // records queued.
    void finish();
    // Nothing queued and nothing in hand: a reply chain (an answer whose handler queues the
    // next question) has run to its end, which an empty queue alone does not tell.
    bool isSettled();
    void dropFirst();
    size_t size();
    bool isEmpty();
    void clear();
    void disableListenLines();

    void addCommand(const std::string& command);
    void addWithoutReply(const std::string& command);
    void addWithPause(const std::string& command, int64_t pauseMs);
    void addWithCallback(const std::string& command, std::function<void(RemoteCmdList)> callback);
    void addUnique(const std::string& command, int mode);
    void addUniqueWithCallback(const std::string& command, std::function<void(RemoteCmdList)> callback, int mode);
    void addWithFollowUp(const std::string& command, const std::string& followUp);
    void addWithCallbackAlways(const std::string& command, std::function<void(RemoteCmdList)> callback,
                               int waitPolls);
    void addWithPauseCallbackAlways(const std::string& command, int64_t pauseMs,
                                    std::function<void(RemoteCmdList)> callback);
    void addUniqueWithCallbackAlways(const std::string& command, std::function<void(RemoteCmdList)> callback,
                                     int mode);
    void clearAndAddCommand(const std::string& command);
    void clearAndAddWithPause(const std::string& command, int64_t pauseMs);

    std::shared_ptr<ZoFirmware> mFirmware;
    std::shared_ptr<AbstractSerial> mSerial;
    // Sees every line the serial thread reads, before the reply is assembled.
    std::function<void(const std::string&)> callbackListenLines;
    std::shared_ptr<FirmwareConfig> mFirmwareConfig;
    std::atomic<bool> mLocked{false};

private:
    std::mutex mMutex;
    std::vector<RemoteCmd> mCommands;
    int mInHand = 0;
};

} // namespace gm
