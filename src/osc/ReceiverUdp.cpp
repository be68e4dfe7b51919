/*
 * Drains a UDP socket into the inherited dispatch; listen starts it, and close or an unaccepted
 * socket error stops it.
 */
#include "osc/ReceiverUdp.h"

namespace gm {

void ReceiverUdp::listen(OnSocketErrorFn onError)
{
    onSocketError = std::move(onError);
    // Without an earlier bind this stays false and poll returns 0.
    listening = socket.isBound();
}

size_t ReceiverUdp::poll()
{
    size_t taken = 0;
    platform::OscDatagram datagram;
    while (listening && taken < maxDatagramsPerFrame) {
        try {
            if (!socket.receive(datagram))
                break;
        } catch (const platform::OscSocketError& e) {
            const std::string endpoint = "0.0.0.0:" + std::to_string(socket.port());
            // With no callback, the first error ends reception; the loop condition then stops this
            // poll.
            if (!onSocketError || !onSocketError(e, endpoint))
                listening = false;
            ++taken; // a failure that repeats must not hold the frame
            continue;
        }
        ++taken;
        dispatchMethods(datagram.bytes.data(), datagram.bytes.size(), datagram.senderAddress,
                        datagram.senderPort);
    }
    return taken;
}

void ReceiverUdp::close()
{
    listening = false;
    socket.close();
}

} // namespace gm
