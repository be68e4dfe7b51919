// liblo binds the port and decodes messages; the socket is read here with recvfrom, so that
// the size limit, the sender and the errors stay in our hands.
#include "platform/OscSocket.h"

#include "platform/Log.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <lo/lo.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform {

namespace {

// liblo reports through a plain function; the bind runs on one thread at a time per socket,
// so the thread's last report is the one of its bind.
thread_local int loErrorNumber = 0;
thread_local std::string loErrorText;

void captureLoError(int number, const char* message, const char* where)
{
    loErrorNumber = number;
    loErrorText = message ? message : "";
    if (where && *where)
        loErrorText += std::string(" (") + where + ")";
}

uint32_t readBigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool decodeMessage(const uint8_t* data, size_t size, std::vector<OscMessage>& out)
{
    // liblo may keep pointers into the buffer it is given; hand it its own copy.
    std::vector<uint8_t> copy(data, data + size);
    int result = 0;
    lo_message message = lo_message_deserialise(copy.data(), copy.size(), &result);
    if (!message)
        return false;
    OscMessage decoded;
    const char* text = reinterpret_cast<const char*>(data);
    decoded.address.assign(text, strnlen(text, size));
    const char* types = lo_message_get_types(message);
    lo_arg** argv = lo_message_get_argv(message);
    const int argc = lo_message_get_argc(message);
    for (int n = 0; n < argc; ++n) {
        OscArgument arg;
        arg.type = static_cast<OscArgType>(types[n]);
        // The values sit packed in the message, not aligned for lo_arg: copy them out.
        const auto* raw = reinterpret_cast<const char*>(argv[n]);
        switch (types[n]) {
        case LO_INT32: std::memcpy(&arg.i, raw, sizeof(arg.i)); break;
        case LO_FLOAT: std::memcpy(&arg.f, raw, sizeof(arg.f)); break;
        case LO_DOUBLE: std::memcpy(&arg.d, raw, sizeof(arg.d)); break;
        case LO_INT64: std::memcpy(&arg.h, raw, sizeof(arg.h)); break;
        case LO_STRING:
        case LO_SYMBOL: arg.s = raw; break;
        case LO_CHAR: {
            int32_t value = 0;
            std::memcpy(&value, raw, sizeof(value));
            arg.c = char(value);
            break;
        }
        case LO_TRUE: arg.b = true; break;
        default: break;
        }
        decoded.args.push_back(std::move(arg));
    }
    lo_message_free(message);
    out.push_back(std::move(decoded));
    return true;
}

bool decodePacket(const uint8_t* data, size_t size, int depth, std::vector<OscMessage>& out)
{
    static const char bundleTag[] = "#bundle"; // with its terminating zero: 8 bytes
    if (size >= 16 && std::memcmp(data, bundleTag, 8) == 0) {
        if (depth >= 4)
            return false;
        size_t at = 16; // tag and time tag; the time tag is not honoured
        while (at < size) {
            if (size - at < 4)
                return false;
            const uint32_t length = readBigEndian32(data + at);
            at += 4;
            if (length == 0 || length % 4 != 0 || length > size - at)
                return false;
            if (!decodePacket(data + at, length, depth + 1, out))
                return false;
            at += length;
        }
        return true;
    }
    if (size == 0 || data[0] != '/')
        return false;
    return decodeMessage(data, size, out);
}

} // namespace

std::vector<OscMessage> decodeOscPacket(const uint8_t* data, size_t size)
{
    std::vector<OscMessage> out;
    if (!data || !decodePacket(data, size, 0, out))
        out.clear();
    return out;
}

OscSocket::~OscSocket()
{
    close();
}

void OscSocket::bind()
{
    close();
    loErrorNumber = 0;
    loErrorText.clear();
    const std::string port = std::to_string(mPort);
    errno = 0;
    lo_server server = lo_server_new_with_proto(port.c_str(), LO_UDP, captureLoError);
    const int systemNumber = errno;
    if (!server) {
        const int number = systemNumber ? systemNumber : loErrorNumber;
        // The system's words name the cause ("Address already in use"); liblo's only its step.
        const std::string text = systemNumber || loErrorText.empty() ? std::strerror(number) : loErrorText;
        throw OscBindError(text, number);
    }
    mServer = server;
    mBuffer.assign(maxDatagramSize + 1, 0);
}

bool OscSocket::receive(OscDatagram& out)
{
    if (!mServer)
        return false;
    const int fd = lo_server_get_socket_fd(static_cast<lo_server>(mServer));
    for (;;) {
        sockaddr_storage from {};
        socklen_t fromLength = sizeof(from);
        const ssize_t n = ::recvfrom(fd, mBuffer.data(), mBuffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
            const int number = errno;
            if (number == EAGAIN || number == EWOULDBLOCK)
                return false;
            // A refused earlier send or an interrupted call concerns no datagram of ours.
            if (number == EINTR || number == ECONNREFUSED)
                continue;
            throw OscSocketError(std::strerror(number), number);
        }
        std::string senderAddress;
        int senderPort = 0;
        if (from.ss_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(&from);
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text));
            senderAddress = text;
            senderPort = ntohs(in->sin_port);
        } else if (from.ss_family == AF_INET6) {
            const auto* in = reinterpret_cast<const sockaddr_in6*>(&from);
            char text[INET6_ADDRSTRLEN] = {};
            inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof(text));
            senderAddress = text;
            senderPort = ntohs(in->sin6_port);
        }
        if (size_t(n) > maxDatagramSize) {
            LW_LOG_W("OSC datagram of " << n << " bytes from " << senderAddress << ":" << senderPort
                                        << " dropped; the limit is " << maxDatagramSize);
            continue;
        }
        out.bytes.assign(mBuffer.begin(), mBuffer.begin() + n);
        out.senderAddress = std::move(senderAddress);
        out.senderPort = senderPort;
        return true;
    }
}

void OscSocket::close()
{
    if (mServer) {
        lo_server_free(static_cast<lo_server>(mServer));
        mServer = nullptr;
    }
}

int OscSocket::nativeHandle() const
{
    return mServer ? lo_server_get_socket_fd(static_cast<lo_server>(mServer)) : -1;
}

} // namespace platform
