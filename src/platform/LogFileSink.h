#pragma once
// The rotating per-run log file. A file is opened at the first line written, named by the
// pattern's strftime fields at that moment's local time, and appended to when a file of
// that name exists; the first line after the local date has changed opens a new file.
// The folder is created when a file is opened. Old files are left alone (pruning is the
// application's job). When no file can be opened the line is lost and the next line tries again.
//
// A file never grows past its size limit, whatever a sender or a device makes us log: when a
// line would pass it, the file keeps its first lines (the start of the run, up to keptHeadBytes)
// and its newest ones (up to half the limit), with one warning line between saying how much was
// left out, and goes on from there.
#include "platform/Log.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

namespace platform {

class LogFileSink : public LogSink {
public:
    static constexpr std::uintmax_t defaultMaxFileBytes = std::uintmax_t(16) << 20;
    static constexpr std::uintmax_t keptHeadBytes = std::uintmax_t(1) << 20;

    // maxFileBytes below 4 KB is taken as 4 KB.
    explicit LogFileSink(std::filesystem::path folder,
                         std::string namePattern = "Lumaweave.%Y.%m.%d-%H.%M-%S.log",
                         std::uintmax_t maxFileBytes = defaultMaxFileBytes);
    ~LogFileSink() override;
    LogFileSink(const LogFileSink&) = delete;
    LogFileSink& operator=(const LogFileSink&) = delete;

    // Uses the entry's time to name files and to notice a new day.
    void write(const LogEntry& entry, const std::string& line) override;

    // The file being written; empty before the first line.
    std::filesystem::path currentPath() const;
    const std::filesystem::path& folder() const { return mFolder; }
    std::uintmax_t maxFileBytes() const { return mMaxBytes; }
    // How often the current file was cut back to its limit.
    int trimCount() const;

private:
    void openFor(const std::tm& local);
    // Cuts the current file back to its head and newest lines; false when that failed.
    bool trim(const LogEntry& entry);

    const std::filesystem::path mFolder;
    const std::string mPattern;
    const std::uintmax_t mMaxBytes;
    mutable std::mutex mMutex;
    std::FILE* mFile = nullptr;
    std::filesystem::path mPath;
    int mOpenYear = -1, mOpenDay = -1;
    std::uintmax_t mSize = 0;
    // Where the kept head of the current file ends; unknown (-1) until the first trim.
    std::intmax_t mHeadEnd = -1;
    std::uintmax_t mLeftOut = 0;
    int mTrims = 0;
};

} // namespace platform
