#pragma once
// The rotating per-run log file. A file is opened at the first line written, named by the
// pattern's strftime fields at that moment's local time, and appended to when a file of
// that name exists; the first line after the local date has changed opens a new file.
// The folder is created when a file is opened. Old files are left alone (pruning is the
// application's job). When no file can be opened the line is lost and the next line tries again.
#include "platform/Log.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

namespace platform {

class LogFileSink : public LogSink {
public:
    explicit LogFileSink(std::filesystem::path folder,
                         std::string namePattern = "Lumaweave.%Y.%m.%d-%H.%M-%S.log");
    ~LogFileSink() override;
    LogFileSink(const LogFileSink&) = delete;
    LogFileSink& operator=(const LogFileSink&) = delete;

    // Uses the entry's time to name files and to notice a new day.
    void write(const LogEntry& entry, const std::string& line) override;

    // The file being written; empty before the first line.
    std::filesystem::path currentPath() const;
    const std::filesystem::path& folder() const { return mFolder; }

private:
    void openFor(const std::tm& local);

    const std::filesystem::path mFolder;
    const std::string mPattern;
    mutable std::mutex mMutex;
    std::FILE* mFile = nullptr;
    std::filesystem::path mPath;
    int mOpenYear = -1, mOpenDay = -1;
};

} // namespace platform
