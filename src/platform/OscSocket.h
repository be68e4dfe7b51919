#pragma once
// OSC over UDP: a liblo server bound on an IPv4 port whose socket is read without blocking,
// one datagram at a time, and the decoding of a datagram (message or bundle) into plain
// messages with typed arguments. No threads, no scheduling of bundle time tags: every
// message is handed over as soon as its datagram is read.
#include "platform/Exception.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The OSC type tags, by their letters.
enum class OscArgType : char {
    int32 = 'i', float32 = 'f', float64 = 'd', int64 = 'h', string = 's', character = 'c',
    boolTrue = 'T', boolFalse = 'F', timeTag = 't', blob = 'b', midi = 'm', nil = 'N',
    impulse = 'I', symbol = 'S'
};

struct OscArgument {
    OscArgType type = OscArgType::nil;
    int32_t i = 0;
    int64_t h = 0;
    float f = 0.0f;
    double d = 0.0;
    std::string s; // strings and symbols
    char c = 0;
    bool b = false;
};

struct OscMessage {
    std::string address;
    std::vector<OscArgument> args;
    std::string senderAddress; // dotted IPv4
    int senderPort = 0;
};

// Raised when the port cannot be bound; number is the system's error number where there is
// one, else liblo's.
class OscBindError : public Exception {
public:
    OscBindError(const std::string& text, int number) : Exception(text), mNumber(number) {}
    int number() const { return mNumber; }

private:
    int mNumber;
};

// Raised when the socket itself fails; it receives nothing more.
class OscSocketError : public Exception {
public:
    OscSocketError(const std::string& text, int number) : Exception(text), mNumber(number) {}
    int number() const { return mNumber; }

private:
    int mNumber;
};

struct OscDatagram {
    std::vector<uint8_t> bytes;
    std::string senderAddress;
    int senderPort = 0;
};

// The messages of one datagram in their order, bundles unpacked (nested ones too, to a small
// depth). Anything malformed anywhere in the datagram gives an empty list.
std::vector<OscMessage> decodeOscPacket(const uint8_t* data, size_t size);

class OscSocket {
public:
    // Larger datagrams are read, dropped and logged; OSC senders of ours stay far below.
    static constexpr size_t maxDatagramSize = 8192;

    explicit OscSocket(uint16_t port) : mPort(port) {}
    ~OscSocket();
    OscSocket(const OscSocket&) = delete;
    OscSocket& operator=(const OscSocket&) = delete;

    // Binds every local IPv4 address on the port. Throws OscBindError.
    void bind();
    // Takes the next waiting datagram; false when none waits. Oversized datagrams are skipped.
    // Throws OscSocketError when the socket fails.
    bool receive(OscDatagram& out);
    void close();
    bool isBound() const { return mServer != nullptr; }
    uint16_t port() const { return mPort; }
    // For tests that need to break the socket under the receiver.
    int nativeHandle() const;

private:
    uint16_t mPort;
    void* mServer = nullptr; // lo_server
    std::vector<uint8_t> mBuffer;
};

} // namespace platform
