#pragma once
// The receiver on one UDP port: binds, and at every poll hands at most a frame's share of the
// waiting datagrams to the dispatch; the rest wait in the socket buffer for the next frame.
#include "osc/ReceiverBase.h"

#include <functional>

namespace gm {

class ReceiverUdp : public ReceiverBase {
public:
    static constexpr size_t maxDatagramsPerFrame = 64;

    // Gets the failure and the endpoint text; returns whether to go on receiving.
    using OnSocketErrorFn = std::function<bool(const platform::OscSocketError&, const std::string&)>;

    explicit ReceiverUdp(uint16_t port) : socket(port) {}

    // Throws platform::OscBindError.
    void bind() { socket.bind(); }
    void listen(OnSocketErrorFn onError);
    // Returns the number of datagrams taken.
    size_t poll();
    void close();
    bool isListening() const { return listening; }
    uint16_t port() const { return socket.port(); }
    int nativeHandle() const { return socket.nativeHandle(); }

private:
    platform::OscSocket socket;
    OnSocketErrorFn onSocketError;
    bool listening = false;
};

} // namespace gm
