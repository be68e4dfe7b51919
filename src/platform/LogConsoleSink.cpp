/*
 * Writes each formatted line unchanged to stderr and flushes it at once.
 */
#include "platform/LogConsoleSink.h"

#include <cstdio>

namespace platform {

void LogConsoleSink::write(const LogEntry&, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace platform
