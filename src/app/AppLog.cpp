/*
 * Attaches a log file to the logger, then deletes the oldest log files in the same folder. Pruning
 * comes after the sink is attached, so the open file's path can be passed as the one to spare and
 * the removal messages have a log to go to. Failing to set up the file yields null, while failing
 * to prune still returns the working sink.
 */
#include "app/AppLog.h"

#include <algorithm>
#include <vector>

#include "core/FileUtils.h"
#include "core/Globals.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace fs = std::filesystem;

namespace gm {

std::shared_ptr<platform::LogFileSink> makeLog(const fs::path& logFolder) {
    std::shared_ptr<platform::LogFileSink> sink;
    try {
        // The application data folder may not exist yet on a first start.
        fs::create_directories(logFolder);
        sink = std::make_shared<platform::LogFileSink>(logFolder, logFilePattern);
        platform::Log::addSink(sink);
    } catch (...) {
        return nullptr;
    }
    LW_LOG_I("Logging begin");
    try {
        pruneLogFiles(logFolder, logFilesKept, sink->currentPath());
    } catch (...) {
        // Old files staying behind must not keep the program from running.
    }
    return sink;
}

std::shared_ptr<platform::LogFileSink> makeLog() {
    const fs::path dataDir = appDataDir.empty() ? platform::appDataDir() : appDataDir;
    return makeLog(dataDir / "logs");
}

bool isLogFileName(const std::string& name) {
    // "Lumaweave." then "dddd.dd.dd-dd.dd-dd" then ".log".
    static const std::string prefix = "Lumaweave.", suffix = ".log", stamp = "9999.99.99-99.99-99";
    // The exact length, 10 + 19 + 4 = 33, keeps every index below in range.
    if (name.size() != prefix.size() + stamp.size() + suffix.size())
        return false;
    if (name.compare(0, prefix.size(), prefix) != 0 || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        const char c = name[prefix.size() + i];
        // A '9' in the stamp accepts any digit and other characters must match exactly. Only the
        // shape is tested, so month 99 passes.
        if (stamp[i] == '9' ? (c < '0' || c > '9') : c != stamp[i])
            return false;
    }
    return true;
}

void pruneLogFiles(const fs::path& folder, std::size_t keep, const fs::path& current) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return;
    std::vector<fs::path> files;
    bool currentSeen = false;
    // Unlike the check above, this iteration can throw; makeLog catches it.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::error_code typeError;
        // is_regular_file follows links, so a link to a file needs its own test to be skipped.
        if (!entry.is_regular_file(typeError) || entry.is_symlink(typeError))
            continue;
        // Compares paths as spelled, so current must be written with the same folder prefix as
        // folder.
        if (!current.empty() && entry.path() == current) {
            currentSeen = true;
            continue;
        }
        if (isLogFileName(entry.path().filename().string()))
            files.push_back(entry.path());
    }
    // The current file uses one place: keep 10 leaves 9 for the others. Testing for zero prevents
    // an unsigned wrap.
    if (currentSeen && keep > 0)
        --keep;
    utils::sortPaths(files);
    // From the newest backwards: the first `keep` stay.
    for (std::size_t seen = 0; seen < files.size(); ++seen) {
        if (seen < keep)
            continue;
        // With 12 files and keep 9, seen runs from 9 to 11 and removes indexes 2, 1 and 0.
        const fs::path& file = files[files.size() - 1 - seen];
        std::error_code removeError;
        if (fs::remove(file, removeError))
            LW_LOG_I(file.string() << " removed");
    }
}

} // namespace gm
