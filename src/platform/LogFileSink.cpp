#include "platform/LogFileSink.h"

#include <ctime>
#include <system_error>

namespace platform {

LogFileSink::LogFileSink(std::filesystem::path folder, std::string namePattern)
    : mFolder(std::move(folder)), mPattern(std::move(namePattern)) {}

LogFileSink::~LogFileSink() {
    if (mFile)
        std::fclose(mFile);
}

std::filesystem::path LogFileSink::currentPath() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPath;
}

void LogFileSink::openFor(const std::tm& local) {
    if (mFile) {
        std::fclose(mFile);
        mFile = nullptr;
    }
    char name[256];
    if (std::strftime(name, sizeof name, mPattern.c_str(), &local) == 0)
        return;
    std::error_code ec;
    std::filesystem::create_directories(mFolder, ec);
    std::filesystem::path path = mFolder / name;
    // "e": the file must not leak into programs we start (dialogs, browsers).
    mFile = std::fopen(path.c_str(), "ae");
    if (!mFile)
        return;
    mPath = path;
    mOpenYear = local.tm_year;
    mOpenDay = local.tm_yday;
}

void LogFileSink::write(const LogEntry& entry, const std::string& line) {
    std::time_t t = std::chrono::system_clock::to_time_t(entry.time);
    std::tm local {};
    localtime_r(&t, &local);
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mFile || local.tm_year != mOpenYear || local.tm_yday != mOpenDay)
        openFor(local);
    if (!mFile)
        return;
    std::fwrite(line.data(), 1, line.size(), mFile);
    std::fflush(mFile);
}

} // namespace platform
