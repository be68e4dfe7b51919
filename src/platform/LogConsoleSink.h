#pragma once
// Log lines to the standard error stream, as they are formatted.
#include "platform/Log.h"

namespace platform {

class LogConsoleSink : public LogSink {
public:
    void write(const LogEntry& entry, const std::string& line) override;
};

} // namespace platform
