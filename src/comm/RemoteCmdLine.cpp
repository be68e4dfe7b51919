/*
 * Turns the text replies of a command protocol into objects and holds the queue of commands
 * waiting to go out. A reply is cut into lines, its echo is checked and removed, its last line is
 * judged as the prompt, and the body becomes lines of a prefix with key and value pairs. A command
 * carries its own callbacks, which are handed the parsed reply. The queue guards its list with one
 * mutex, and a separate flag makes ordinary additions fall away while the queue is being cleared.
 * Whoever pops a command must call finish afterwards, or the queue never counts as settled.
 */
#include "comm/RemoteCmdLine.h"

#include <algorithm>

#include "core/TextUtils.h"
#include "platform/Log.h"

namespace gm {

namespace {

// Keeps callbackListenLines callable after construction and after disableListenLines; calling an
// empty std::function would throw.
const auto ignoreLine = [](const std::string&) {};

} // namespace

// "X>R:slave;V:1f" gives the prefix "X" and the pairs R = "slave" and V = "1f". Pairs are cut at
// their first colon, so a value may contain colons itself.
RemoteCmdLine::RemoteCmdLine(const std::string& line) : mLine(line)
{
    std::tie(mPrefix, mRest) = utils::splitAtFirst(line, '>');
    // A configuration body is kept whole, so its own semicolons and colons survive; getValue finds
    // nothing on such a line.
    if (mPrefix == "CFG") {
        mConfig = mRest;
        return;
    }
    for (const std::string& piece : utils::split(mRest, ";"))
        mValues.push_back(utils::splitAtFirst(piece, ':'));
}

// The first of several equal keys wins. A missing key and a key with an empty value look the same
// to the caller.
std::string RemoteCmdLine::getValue(const std::string& key) const
{
    for (const auto& pair : mValues)
        if (pair.first == key)
            return pair.second;
    return {};
}

int RemoteCmdLine::getIntValue(const std::string& key, int defaultValue) const
{
    return utils::safeStoi(getValue(key), defaultValue);
}

float RemoteCmdLine::getFloatValue(const std::string& key) const
{
    return utils::safeStof(getValue(key), 0.0f);
}

unsigned long RemoteCmdLine::getUlongValue(const std::string& key) const
{
    // The digits are read as hexadecimal: "1f" gives 31, and "10" gives 16.
    return utils::safeStoul(getValue(key), 0, nullptr, 16);
}

void RemoteCmdLine::print() const
{
    std::string text = mPrefix + " - ";
    for (const auto& pair : mValues)
        text += " | " + pair.first + " : " + pair.second;
    LW_LOG_I(text);
}

// With the echo expected, the command "glist" and the reply "glist\r\nX>R:s\r\nCMD>OK" leave one
// body line and set mValid and mOk. mValid says that a known prompt ended the reply, mOk that the
// command succeeded.
RemoteCmdList::RemoteCmdList(const std::string& command, const std::string& reply, bool noEcho)
    : mReply(reply), mCommand(command)
{
    if (reply.empty()) {
        mNoReply = true;
        return;
    }
    std::vector<std::string> pieces = utils::split(reply, "\r\n");
    // An echoed reply needs at least the echo and a prompt, so a lone piece counts as no reply.
    // Without echo one piece is enough, as it may be the prompt itself.
    if (pieces.size() < (noEcho ? 1u : 2u)) {
        if (pieces.size() == 1)
            mNoReply = true;
        return;
    }
    if (!noEcho) {
        // A reply that opens with another command's echo is not taken as the answer to this one:
        // no flag is set and no line is kept.
        if (pieces.front() != mCommand)
            return;
        pieces.erase(pieces.begin());
    }
    // A copy, because pop_back below destroys the element it came from.
    const std::string last = pieces.back();
    const auto [mode, status] = utils::splitAtFirst(last, '>');
    if (mode == "CMD") {
        mValid = true;
        pieces.pop_back();
        for (const std::string& piece : pieces)
            mLines.emplace_back(piece);
        // A refusal is still a valid reply: "CMD>busy" sets mValid, leaves mOk alone and puts
        // "busy" into mError.
        if (status == "OK")
            mOk = true;
        else
            mError = status;
        return;
    }
    // Filled for a CFG ending too, which then counts as success, so judge the outcome by mOk
    // rather than by an empty mError.
    mError = last;
    if (mode == "CFG") {
        mValid = true;
        // The CFG line is payload as well as ending, so it stays among the lines, unlike the CMD
        // prompt.
        for (const std::string& piece : pieces)
            mLines.emplace_back(piece);
        mOk = true;
    } else if (mode == "HFT") {
        mValid = true;
        LW_LOG_I("HSWR NOT RETURN OK");
    }
    // Any other last line is no prompt: the reply was cut off, and a handler given it as an
    // answer would take the missing body lines for an empty list (a "glist" cut short would
    // forget every slave).
}

RemoteCmdLine RemoteCmdList::getFirstLine() const
{
    // An empty line stands in when there is none, so a caller can ask it for values without
    // checking first.
    return mLines.empty() ? RemoteCmdLine() : mLines.front();
}

RemoteCmdLine RemoteCmdList::getLine(const std::string& prefix) const
{
    for (const RemoteCmdLine& line : mLines)
        if (line.mPrefix == prefix)
            return line;
    return {};
}

std::vector<RemoteCmdLine> RemoteCmdList::getLines(const std::string& prefix) const
{
    std::vector<RemoteCmdLine> lines;
    for (const RemoteCmdLine& line : mLines)
        if (line.mPrefix == prefix)
            lines.push_back(line);
    return lines;
}

std::vector<RemoteCmdLine> RemoteCmdList::getSlaveLines() const
{
    std::vector<RemoteCmdLine> lines;
    for (const RemoteCmdLine& line : mLines) {
        const std::string role = line.getValue("R");
        if (role == "slave" || role == "s")
            lines.push_back(line);
    }
    return lines;
}

bool RemoteCmdList::commandContains(const std::string& text) const
{
    return text.empty() || mCommand.find(text) != std::string::npos;
}

std::string RemoteCmd::getCommandWord() const
{
    const std::vector<std::string> words = utils::split(mCommand, " ");
    return words.empty() ? std::string() : words.front();
}

// Shares mCallback with setCallbackAlways, so set only one of them on a command: with both flags
// up, runCallbacks would call the later function twice.
void RemoteCmd::setCallback(std::function<void(RemoteCmdList)> callback)
{
    mCallback = std::move(callback);
    mHasCallback = true;
}

void RemoteCmd::setCallbackAlways(std::function<void(RemoteCmdList)> callback)
{
    mCallback = std::move(callback);
    mCallbackAlways = true;
}

void RemoteCmd::setProgressCallback(std::function<void(int)> callback, int value)
{
    mProgressCallback = std::move(callback);
    mProgressValue = value;
    mHasProgressCallback = true;
}

void RemoteCmd::setDoneCallback(std::function<void()> callback)
{
    mDoneCallback = std::move(callback);
    mHasDoneCallback = true;
}

// The index is shared with setReplyIndexCallback; if both are set, the later index reaches both
// callbacks.
void RemoteCmd::setReplyTextCallback(std::function<void(RemoteCmdList, int, std::string)> callback, int index,
                                     std::string text)
{
    mReplyTextCallback = std::move(callback);
    mReplyIndex = index;
    mReplyText = std::move(text);
    mHasReplyTextCallback = true;
}

void RemoteCmd::setReplyIndexCallback(std::function<void(RemoteCmdList, int)> callback, int index)
{
    mReplyIndexCallback = std::move(callback);
    mReplyIndex = index;
    mHasReplyIndexCallback = true;
}

// Runs the callbacks in this fixed order, whatever order they were set in, on the calling thread.
// It does not look at the reply's flags; that is left to the caller and the callbacks.
void RemoteCmd::runCallbacks(const RemoteCmdList& reply) const
{
    if (mHasCallback)
        mCallback(reply);
    if (mHasProgressCallback)
        mProgressCallback(mProgressValue);
    if (mHasDoneCallback)
        mDoneCallback();
    if (mHasReplyTextCallback)
        mReplyTextCallback(reply, mReplyIndex, mReplyText);
    if (mHasReplyIndexCallback)
        mReplyIndexCallback(reply, mReplyIndex);
    if (mCallbackAlways)
        mCallback(reply);
}

RemoteCmdQueue::RemoteCmdQueue(std::shared_ptr<AbstractSerial> serial, std::shared_ptr<FirmwareConfig> firmwareConfig,
                               std::shared_ptr<ZoFirmware> firmware)
    : mFirmware(std::move(firmware)), mSerial(std::move(serial)), callbackListenLines(ignoreLine),
      mFirmwareConfig(std::move(firmwareConfig))
{
}

void RemoteCmdQueue::add(const RemoteCmd& cmd)
{
    // A command arriving during clearAndAdd is dropped, not postponed, and the caller is not told.
    if (mLocked)
        return;
    append(cmd);
}

// The uniqueness check sees only waiting commands; one already popped does not stop an equal one
// from being queued.
void RemoteCmdQueue::append(const RemoteCmd& cmd)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (cmd.mUniqueMode == 1) {
        for (const RemoteCmd& queued : mCommands)
            if (queued.mCommand == cmd.mCommand)
                return;
    } else if (cmd.mUniqueMode == 2) {
        // Mode 2 compares first words only: with "led 1" waiting, "led 2" is dropped here, while
        // mode 1 would queue it. The older command stays.
        const std::string word = cmd.getCommandWord();
        for (const RemoteCmd& queued : mCommands)
            if (queued.getCommandWord() == word)
                return;
    }
    mCommands.push_back(cmd);
}

// Skips both the lock flag and the uniqueness check. One hold of the mutex keeps the batch
// together, with no other command in between.
void RemoteCmdQueue::addAll(const std::vector<RemoteCmd>& cmds)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mCommands.insert(mCommands.end(), cmds.begin(), cmds.end());
}

void RemoteCmdQueue::addFirst(const RemoteCmd& cmd)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mCommands.insert(mCommands.begin(), cmd);
}

void RemoteCmdQueue::clearAndAdd(const RemoteCmd& cmd)
{
    // When two threads clear at once, the second gives way and its command is not queued.
    if (mLocked.exchange(true))
        return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The new command goes to the front, and those marked mKeepOnClear follow in their old
        // order.
        std::vector<RemoteCmd> kept{cmd};
        for (RemoteCmd& queued : mCommands) {
            if (queued.mKeepOnClear)
                kept.push_back(std::move(queued));
            else
                LW_LOG_I("Queue cleared for " << cmd.mCommand << ", dropped: " << queued.mCommand);
        }
        mCommands = std::move(kept);
    }
    mLocked = false;
}

std::optional<RemoteCmd> RemoteCmdQueue::pop()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mCommands.empty())
        return std::nullopt;
    RemoteCmd front = std::move(mCommands.front());
    mCommands.erase(mCommands.begin());
    // Counted under the same lock as the removal, so isSettled cannot see the command as neither
    // waiting nor in hand.
    ++mInHand;
    return front;
}

void RemoteCmdQueue::finish()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mInHand > 0)
        --mInHand;
}

bool RemoteCmdQueue::isSettled()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCommands.empty() && mInHand == 0;
}

// Discards without counting the command as in hand, so no finish belongs to it.
void RemoteCmdQueue::dropFirst()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mCommands.empty())
        mCommands.erase(mCommands.begin());
}

size_t RemoteCmdQueue::size()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCommands.size();
}

bool RemoteCmdQueue::isEmpty()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCommands.empty();
}

// Also drops commands marked mKeepOnClear. Commands in hand stay counted until their finish.
void RemoteCmdQueue::clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mCommands.clear();
}

void RemoteCmdQueue::disableListenLines()
{
    callbackListenLines = ignoreLine;
}

// This and the other add helpers below go through add, so their commands are lost while the queue
// is locked.
void RemoteCmdQueue::addCommand(const std::string& command)
{
    add(RemoteCmd(command));
}

void RemoteCmdQueue::addWithoutReply(const std::string& command)
{
    RemoteCmd cmd(command);
    cmd.mNoReply = true;
    add(cmd);
}

void RemoteCmdQueue::addWithPause(const std::string& command, int64_t pauseMs)
{
    RemoteCmd cmd(command);
    cmd.mPauseAfterReply = pauseMs;
    add(cmd);
}

void RemoteCmdQueue::addWithCallback(const std::string& command, std::function<void(RemoteCmdList)> callback)
{
    RemoteCmd cmd(command);
    cmd.setCallback(std::move(callback));
    add(cmd);
}

void RemoteCmdQueue::addUnique(const std::string& command, int mode)
{
    RemoteCmd cmd(command);
    cmd.setUniqueMode(mode);
    add(cmd);
}

// When the command is dropped as a duplicate, its callback goes with it and is not attached to the
// one already waiting.
void RemoteCmdQueue::addUniqueWithCallback(const std::string& command, std::function<void(RemoteCmdList)> callback,
                                           int mode)
{
    RemoteCmd cmd(command);
    cmd.setCallback(std::move(callback));
    cmd.setUniqueMode(mode);
    add(cmd);
}

void RemoteCmdQueue::addWithFollowUp(const std::string& command, const std::string& followUp)
{
    RemoteCmd cmd(command);
    cmd.mFollowUp = followUp;
    add(cmd);
}

void RemoteCmdQueue::addWithCallbackAlways(const std::string& command, std::function<void(RemoteCmdList)> callback,
                                           int waitPolls)
{
    RemoteCmd cmd(command);
    cmd.setCallbackAlways(std::move(callback));
    cmd.mWaitPolls = waitPolls;
    add(cmd);
}

void RemoteCmdQueue::addWithPauseCallbackAlways(const std::string& command, int64_t pauseMs,
                                                std::function<void(RemoteCmdList)> callback)
{
    RemoteCmd cmd(command);
    cmd.mPauseAfterReply = pauseMs;
    cmd.setCallbackAlways(std::move(callback));
    add(cmd);
}

void RemoteCmdQueue::addUniqueWithCallbackAlways(const std::string& command,
                                                 std::function<void(RemoteCmdList)> callback, int mode)
{
    RemoteCmd cmd(command);
    cmd.setCallbackAlways(std::move(callback));
    cmd.setUniqueMode(mode);
    add(cmd);
}

void RemoteCmdQueue::clearAndAddCommand(const std::string& command)
{
    clearAndAdd(RemoteCmd(command));
}

void RemoteCmdQueue::clearAndAddWithPause(const std::string& command, int64_t pauseMs)
{
    RemoteCmd cmd(command);
    cmd.mPauseAfterReply = pauseMs;
    clearAndAdd(cmd);
}

} // namespace gm
