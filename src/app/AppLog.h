#pragma once
// The rotating log file of the application in the "logs" folder of the application data
// folder, and the pruning that keeps only the newest log files there.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/LogFileSink.h"

namespace gm {

// How many of the application's log files stay in the logs folder, the current one included.
inline constexpr std::size_t logFilesKept = 10;
inline constexpr const char* logFilePattern = "Lumaweave.%Y.%m.%d-%H.%M-%S.log";

// Adds the log file in logFolder to the logger, logs "Logging begin" and removes all but the
// newest log files. Returns the sink (already attached), or null when it could not be set up:
// the program then runs without a log file.
std::shared_ptr<platform::LogFileSink> makeLog(const std::filesystem::path& logFolder);
// The same for appDataDir / "logs".
std::shared_ptr<platform::LogFileSink> makeLog();

// Whether a file name is one the log file pattern produces ("Lumaweave.2024.05.01-13.45-10.log").
bool isLogFileName(const std::string& name);

// Removes the application's log files in the folder beyond the `keep` newest (by name, which
// begins with the date and time), logging each as its path and " removed". Files of any other
// name are left alone, and so is `current`, which counts among those kept.
void pruneLogFiles(const std::filesystem::path& folder, std::size_t keep,
                   const std::filesystem::path& current = {});

} // namespace gm
