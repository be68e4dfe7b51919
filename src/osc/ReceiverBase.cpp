/*
 * Turns received OSC datagrams into listener calls and lines in the message log. Each decoded
 * message is tried against the exact addresses first, then against the set of addresses already
 * given up on, then against the prefix; what is left is reported and added to that set.
 * Registering listeners and dispatching share one mutex, which also covers the set and its full
 * flag. The text helpers are static and keep no state.
 */
#include "osc/ReceiverBase.h"

#include "core/ConfigMessageQueue.h"
#include "platform/Log.h"

#include <sstream>

namespace gm {

void ReceiverBase::addListener(const std::string& address, Listener listener)
{
    std::lock_guard<std::mutex> lock(listenerMutex);
    listeners.emplace_back(address, std::move(listener));
}

void ReceiverBase::setPrefixListener(const std::string& newPrefix, PrefixListener listener)
{
    std::lock_guard<std::mutex> lock(listenerMutex);
    prefix = newPrefix;
    prefixListener = std::move(listener);
}

void ReceiverBase::setMessageLog(std::shared_ptr<ConfigMessageQueue> log)
{
    messageLog = std::move(log);
}

std::string ReceiverBase::typeName(ArgType type)
{
    switch (type) {
    case ArgType::int32: return "INTEGER_32";
    case ArgType::float32: return "FLOAT";
    case ArgType::float64: return "DOUBLE";
    case ArgType::int64: return "INTEGER_64";
    case ArgType::string: return "STRING";
    case ArgType::character: return "CHAR";
    case ArgType::boolTrue: return "BOOL_T";
    case ArgType::boolFalse: return "BOOL_F";
    case ArgType::timeTag: return "TIME_TAG";
    case ArgType::blob: return "BLOB";
    case ArgType::midi: return "MIDI";
    case ArgType::nil: return "NULL_T";
    case ArgType::impulse: return "IMPULSE";
    default: return "Unknown ArgType";
    }
}

std::string ReceiverBase::cutForLog(const std::string& text)
{
    if (text.size() <= maxLoggedTextLength)
        return text;
    // A text of 200 characters passes whole; one of 201 comes out 203 long, marker included.
    return text.substr(0, maxLoggedTextLength) + "...";
}

// An int32 argument of 5 sent to /a gives ">>> /a args(1)" followed by "INTEGER_32 : 5". Types
// without a case in the inner switch, such as blobs and time tags, show their name alone.
std::string ReceiverBase::messageToText(const OscMessage& message)
{
    std::ostringstream out;
    out << ">>> " << cutForLog(message.address) << " args(" << message.args.size() << ")  ";
    for (const OscArgument& arg : message.args) {
        out << ' ' << typeName(arg.type);
        switch (arg.type) {
        case ArgType::int32: out << " : " << arg.i << ' '; break;
        case ArgType::float32: out << " : " << arg.f << ' '; break;
        case ArgType::float64: out << " : " << arg.d << ' '; break;
        case ArgType::int64: out << " : " << arg.h << ' '; break;
        case ArgType::string: out << " : " << cutForLog(arg.s) << ' '; break;
        case ArgType::character: out << " : " << arg.c << ' '; break;
        case ArgType::boolTrue: out << " : " << 1 << ' '; break;
        case ArgType::boolFalse: out << " : " << 0 << ' '; break;
        default: break;
        }
    }
    return out.str();
}

void ReceiverBase::pushLine(ConfigMessageQueue& log, const std::string& text, int kind)
{
    log.push(text, false, kind);
    // A loop, so a queue that comes in over the limit also shrinks to 1000 lines.
    while (log.size() > maxLogLines)
        log.removeOldest();
}

void ReceiverBase::dispatchMethods(const uint8_t* data, size_t size, const std::string& senderAddress,
                                   int senderPort)
{
    std::vector<OscMessage> messages = platform::decodeOscPacket(data, size);
    if (messages.empty())
        return;
    std::lock_guard<std::mutex> lock(listenerMutex);
    if (messages.size() > maxMessagesPerDatagram) {
        // Reported before the resize, while the count is still the received one: 20 messages give
        // a line naming 20 and 16.
        pushLine(*messageLog,
                 "Datagram from " + senderAddress + ":" + std::to_string(senderPort) + " carries " +
                     std::to_string(messages.size()) + " messages; only the first " +
                     std::to_string(maxMessagesPerDatagram) + " are read.",
                 2);
        messages.resize(maxMessagesPerDatagram);
    }
    for (OscMessage& message : messages) {
        message.senderAddress = senderAddress;
        message.senderPort = senderPort;
        // Kept from before the cut: with 7 arguments, messageToText shows 4 and the note says 7.
        const size_t argumentCount = message.args.size();
        if (argumentCount > maxArgumentsPerMessage)
            message.args.resize(maxArgumentsPerMessage);
        // The message's own line, and a note when it came with more arguments than are read.
        auto logMessage = [&] {
            pushLine(*messageLog, messageToText(message), 0);
            if (argumentCount > maxArgumentsPerMessage)
                pushLine(*messageLog,
                         "Message: " + cutForLog(message.address) + " carries " + std::to_string(argumentCount) +
                             " arguments; only the first " + std::to_string(maxArgumentsPerMessage) + " are read.",
                         2);
        };
        bool matched = false;
        // Our listeners have plain addresses, so a pattern match is equality.
        for (const auto& [address, listener] : listeners) {
            if (address != message.address)
                continue;
            // The loop goes on after a match: every listener registered for the address runs, each
            // with its own log line.
            matched = true;
            logMessage();
            listener(message);
        }
        // Checked after the exact listeners, so one added later still gets an address already
        // disregarded; the prefix listener does not.
        if (matched || disregardedAddresses.count(message.address))
            continue;
        // The word may stand anywhere in the address, not just at its start. An empty one is ruled
        // out first, since find would match it everywhere.
        if (!prefix.empty() && prefixListener && message.address.find(prefix) != std::string::npos) {
            logMessage();
            prefixListener(message.address);
            continue;
        }
        if (disregardedAddresses.size() >= maxDisregardedAddresses) {
            // The set stops growing at 256 entries, and the flag keeps this to one report per
            // receiver.
            if (!disregardedFullReported) {
                disregardedFullReported = true;
                const std::string text = "Too many addresses without a listener; disregarding the rest.";
                pushLine(*messageLog, text, 2);
                LW_LOG_W(text);
            }
            continue;
        }
        logMessage();
        const std::string text =
            "Message: " + cutForLog(message.address) + " doesn't have a listener. Disregarding.";
        pushLine(*messageLog, text, 2);
        // The full address is stored, not the cut text, so long addresses that differ only past
        // character 200 stay distinct.
        disregardedAddresses.insert(message.address);
        LW_LOG_W(text);
    }
}

} // namespace gm
