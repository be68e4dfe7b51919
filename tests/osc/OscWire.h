/*
 * Builds OSC messages and bundles as plain bytes and sends them over loopback. OscOut gathers type
 * tags and argument bytes side by side and joins them behind the address only in bytes(), so
 * chained calls set the argument order. The result can be wrapped by bundle(), which also accepts
 * other bundles, and then goes straight to a decoder or through UdpPeer::send. The padding and
 * big-endian helpers keep every part a multiple of four bytes long, which the parts appended after
 * it rely on.
 */
#pragma once
// OSC datagrams written byte by byte, as an outside sender puts them on the wire, and a plain
// UDP socket on the loopback interface that sends them.
#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace lwtest {

using Bytes = std::vector<uint8_t>;

inline void putPadded(Bytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    // At least one zero is written even when the text already fills its words: "/a" gets two
    // zeros, "/all" gets four. The padding counts from the start of the buffer, so the buffer must
    // be aligned before the call.
    do
        out.push_back(0);
    while (out.size() % 4 != 0);
}

inline void put32(Bytes& out, uint32_t v)
{
    // Most significant byte first, whatever the host's order: 0x01020304 goes out as 1, 2, 3, 4.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

inline void put64(Bytes& out, uint64_t v)
{
    put32(out, uint32_t(v >> 32));
    put32(out, uint32_t(v));
}

// One message; arguments are added with their tag.
class OscOut {
public:
    explicit OscOut(std::string address) : mAddress(std::move(address)) {}
    OscOut& i(int32_t v) { mTags += 'i'; put32(mArgs, uint32_t(v)); return *this; }
    // Copies the bit pattern; a cast to an integer would convert the value and lose the fraction.
    OscOut& f(float v) { uint32_t u; std::memcpy(&u, &v, 4); mTags += 'f'; put32(mArgs, u); return *this; }
    OscOut& d(double v) { uint64_t u; std::memcpy(&u, &v, 8); mTags += 'd'; put64(mArgs, u); return *this; }
    OscOut& h(int64_t v) { mTags += 'h'; put64(mArgs, uint64_t(v)); return *this; }
    OscOut& s(const std::string& v) { mTags += 's'; putPadded(mArgs, v); return *this; }
    // The step through uint8_t keeps a negative char from being sign-extended into the upper three
    // bytes.
    OscOut& c(char v) { mTags += 'c'; put32(mArgs, uint8_t(v)); return *this; }
    OscOut& t(uint64_t v) { mTags += 't'; put64(mArgs, v); return *this; }
    // The size counts the data without padding: {1, 2, 3} becomes 0, 0, 0, 3, 1, 2, 3, 0. Unlike a
    // string, a blob that ends on a word boundary gets no zeros.
    OscOut& b(const Bytes& v) { mTags += 'b'; put32(mArgs, uint32_t(v.size())); mArgs.insert(mArgs.end(), v.begin(), v.end()); while (mArgs.size() % 4) mArgs.push_back(0); return *this; }
    OscOut& m(uint32_t v) { mTags += 'm'; put32(mArgs, v); return *this; }
    OscOut& tag(char bare) { mTags += bare; return *this; } // T, F, N, I: no payload

    Bytes bytes() const
    {
        Bytes out;
        putPadded(out, mAddress);
        putPadded(out, mTags);
        out.insert(out.end(), mArgs.begin(), mArgs.end());
        return out;
    }

private:
    std::string mAddress;
    // The comma is there from the start, so a message without arguments still carries a tag
    // string.
    std::string mTags = ",";
    Bytes mArgs;
};

inline Bytes bundle(const std::vector<Bytes>& elements)
{
    Bytes out;
    putPadded(out, "#bundle");
    put64(out, 1); // immediately
    for (const Bytes& e : elements) {
        put32(out, uint32_t(e.size()));
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}

// A UDP socket bound on the loopback interface.
class UdpPeer {
public:
    UdpPeer(uint16_t port = 0)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        // Nothing is thrown on failure; a failed socket() leaves fd at -1, which makes bind fail
        // too. Callers check bound before they use the peer.
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    }
    ~UdpPeer() { ::close(fd); }
    // A copy would close the same descriptor a second time.
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    uint16_t port() const
    {
        sockaddr_in a {};
        socklen_t n = sizeof(a);
        // Asks the system for the number, since a peer made with port 0 only gets its port in
        // bind.
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        return ntohs(a.sin_port);
    }

    bool send(uint16_t toPort, const Bytes& bytes) const
    {
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(toPort);
        return ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof(a)) ==
               ssize_t(bytes.size());
    }

    int fd = -1;
    bool bound = false;
};

// A port nobody holds at the moment of asking.
inline uint16_t freeUdpPort()
{
    // The probe closes on return, which frees the port for the caller but does not reserve it.
    UdpPeer probe;
    return probe.port();
}

} // namespace lwtest
