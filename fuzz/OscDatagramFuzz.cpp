// Hands the input to the OSC receiver's dispatch as one datagram: decoding, the address table
// and the inline addresses. Whatever arrives, the bank, the brightness and the play cursor stay
// in range and the log stays bounded.
#include "core/ConfigMessageQueue.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "osc/OscReceiver.h"
#include "platform/Log.h"

#include <cstdlib>

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (platform::Log::removeAllSinks(), true);
    (void)quiet;
    // One receiver for the run, on a port the system picks.
    static const std::shared_ptr<gm::OscReceiver> osc = [] {
        auto receiver = std::make_shared<gm::OscReceiver>();
        receiver->localPort = 0;
        receiver->setOscOn();
        check(bool(receiver->receiver));
        return receiver;
    }();
    gm::playing = size % 2 == 0;
    osc->receiver->dispatchMethods(data, size, "127.0.0.1", 9000);
    check(gm::currentBank >= 0 && gm::currentBank <= 4);
    check(gm::brightnessLevel >= 0 && gm::brightnessLevel <= 5);
    check(gm::timeCursor >= 0);
    check(osc->messageLog->size() <= gm::ReceiverBase::maxLogLines);
    gm::eventQueue = gm::EventQueue();
    return 0;
}
