// Parses the input as a radio remote's reply: the first line is the command it answers, the
// first byte of the rest chooses whether an echo is expected. Walks every parsed line.
#include "comm/RemoteCmdLine.h"
#include "platform/Log.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (platform::Log::removeAllSinks(), true);
    (void)quiet;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t end = input.find('\n');
    const std::string command = input.substr(0, end);
    std::string reply = end == std::string::npos ? std::string() : input.substr(end + 1);
    const bool noEcho = !reply.empty() && (reply[0] & 1);
    gm::RemoteCmdList list(command, reply, noEcho);
    const gm::RemoteCmdList copy = list;
    for (const gm::RemoteCmdLine& line : copy.mLines) {
        for (const auto& pair : line.mValues) {
            line.getIntValue(pair.first, -1);
            line.getFloatValue(pair.first);
            line.getUlongValue(pair.first);
        }
        line.print();
        copy.getLines(line.mPrefix);
    }
    copy.getSlaveLines();
    copy.getFirstLine().getValue("R");
    copy.commandContains(reply);
    return 0;
}
