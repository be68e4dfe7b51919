#pragma once
// The dispatch of received OSC datagrams: exact-address listeners in registration order, one
// catch-all listener for the addresses that carry a prefix word, and a text line in the message
// log for every message handed on. Addresses nobody listens to are reported once, then dropped.
#include "platform/OscSocket.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace gm {

class ConfigMessageQueue;

using OscMessage = platform::OscMessage;
using OscArgument = platform::OscArgument;
using ArgType = platform::OscArgType;

class ReceiverBase {
public:
    using Listener = std::function<void(const OscMessage&)>;
    using PrefixListener = std::function<void(const std::string&)>;

    // The network decides how many addresses arrive; past this many the unknown ones are
    // dropped without a line each.
    static constexpr size_t maxDisregardedAddresses = 256;
    // Addresses and strings longer than this are cut in log lines.
    static constexpr size_t maxLoggedTextLength = 200;
    // The message log keeps this many newest lines, also while nobody shows it.
    static constexpr size_t maxLogLines = 1000;
    // The most arguments an address of ours reads ("/glimra/start": bank, time, delay,
    // brightness). Further ones would be read for nothing but a check and a log line each, so a
    // message is cut to these before it is handed on.
    static constexpr size_t maxArgumentsPerMessage = 4;
    // The most messages of one datagram (a bundle) that are handed on; the rest are dropped.
    static constexpr size_t maxMessagesPerDatagram = 16;

    virtual ~ReceiverBase() = default;

    void addListener(const std::string& address, Listener listener);
    void setPrefixListener(const std::string& prefix, PrefixListener listener);
    // Must be set before anything is dispatched.
    void setMessageLog(std::shared_ptr<ConfigMessageQueue> log);

    static std::string typeName(ArgType type);
    static std::string messageToText(const OscMessage& message);
    // The text cut to maxLoggedTextLength characters, "..." marking the cut.
    static std::string cutForLog(const std::string& text);
    // Pushes a line and drops the oldest ones past maxLogLines.
    static void pushLine(ConfigMessageQueue& log, const std::string& text, int kind);

    // Decodes one datagram and hands its messages on, in order. Listeners run with the listener
    // lock held and must not register listeners.
    void dispatchMethods(const uint8_t* data, size_t size, const std::string& senderAddress,
                         int senderPort);

private:
    std::mutex listenerMutex;
    std::vector<std::pair<std::string, Listener>> listeners;
    std::string prefix;
    PrefixListener prefixListener;
    std::shared_ptr<ConfigMessageQueue> messageLog;
    std::set<std::string> disregardedAddresses;
    bool disregardedFullReported = false;
};

} // namespace gm
