/*
 * Appends formatted lines to a dated log file and keeps that file under a byte limit. Each write
 * takes the mutex, opens a file if none is open or the entry's local date differs, shortens an
 * overlong line, and trims the file first if the line would not fit. The tracked size, not the
 * disk, decides when to trim, so opening and trimming both set it anew. The private steps take no
 * lock and rely on the one write holds.
 */
#include "platform/LogFileSink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <system_error>

namespace platform {

namespace {

constexpr std::uintmax_t smallestMaxFileBytes = 4096;

// Loops because pread may deliver less than asked. Reaching the end of the file is no failure: out
// shrinks to the bytes read. Only a read error gives false.
bool readAt(int fd, std::string& out, std::uintmax_t from, std::uintmax_t count) {
    out.resize(size_t(count));
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd, &out[done], out.size() - done, off_t(from + done));
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += size_t(n);
    }
    out.resize(done);
    return true;
}

bool writeAt(int fd, const std::string& bytes, std::uintmax_t at) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(at + done));
        // Zero counts as failure too, otherwise a write without progress would loop forever.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

LogFileSink::LogFileSink(std::filesystem::path folder, std::string namePattern, std::uintmax_t maxFileBytes)
    : mFolder(std::move(folder)), mPattern(std::move(namePattern)),
      mMaxBytes(std::max(maxFileBytes, smallestMaxFileBytes)) {}

LogFileSink::~LogFileSink() {
    if (mFile)
        std::fclose(mFile);
}

std::filesystem::path LogFileSink::currentPath() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPath;
}

int LogFileSink::trimCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mTrims;
}

void LogFileSink::openFor(const std::tm& local) {
    if (mFile) {
        std::fclose(mFile);
        mFile = nullptr;
    }
    char name[256];
    // strftime gives 0 when the name does not fit the buffer or comes out empty. mFile is null by
    // now, so write drops this line and the next one tries again.
    if (std::strftime(name, sizeof name, mPattern.c_str(), &local) == 0)
        return;
    std::error_code ec;
    std::filesystem::create_directories(mFolder, ec);
    std::filesystem::path path = mFolder / name;
    // "e": the file must not leak into programs we start (dialogs, browsers).
    mFile = std::fopen(path.c_str(), "ae");
    if (!mFile)
        return;
    struct stat info {};
    // An existing file is appended to, so its present bytes count towards the limit.
    mSize = ::fstat(fileno(mFile), &info) == 0 ? std::uintmax_t(info.st_size) : 0;
    // Reopening the same path, as with a pattern that has no date fields, keeps the head position
    // and the counts, since they still describe that file.
    if (path != mPath) {
        mHeadEnd = -1;
        mLeftOut = 0;
        mTrims = 0;
    }
    mPath = path;
    mOpenYear = local.tm_year;
    mOpenDay = local.tm_yday;
}

bool LogFileSink::trim(const LogEntry& entry) {
    std::fflush(mFile);
    // A descriptor of its own: writes through the append-mode stream would all land at the end.
    const int fd = ::open(mPath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return false;
    }
    const std::uintmax_t size = std::uintmax_t(info.st_size);
    std::string bytes;
    // Looked up once per file: later trims leave the head untouched, so its end stays valid. With
    // a limit of 4096 the share is 1024 bytes; without a newline in it no head is kept.
    if (mHeadEnd < 0) {
        // The head ends with the last whole line within its share.
        const std::uintmax_t headShare = std::min(keptHeadBytes, mMaxBytes / 4);
        if (!readAt(fd, bytes, 0, std::min(headShare, size))) {
            ::close(fd);
            return false;
        }
        const size_t lastEnd = bytes.rfind('\n');
        mHeadEnd = lastEnd == std::string::npos ? 0 : std::intmax_t(lastEnd + 1);
    }
    const std::uintmax_t headEnd = std::min(std::uintmax_t(mHeadEnd), size);
    // The newest lines, from the first line start within the last half of the limit.
    std::uintmax_t tailStart = std::max(headEnd, size > mMaxBytes / 2 ? size - mMaxBytes / 2 : 0);
    if (!readAt(fd, bytes, tailStart, size - tailStart)) {
        ::close(fd);
        return false;
    }
    // The tail usually starts inside a line, so everything through its first newline goes; with no
    // newline the whole tail goes. For 4000 bytes and a limit of 4096 the search starts at 4000 -
    // 2048 = 1952.
    if (tailStart > headEnd) {
        const size_t firstEnd = bytes.find('\n');
        const size_t cut = firstEnd == std::string::npos ? bytes.size() : firstEnd + 1;
        bytes.erase(0, cut);
        tailStart += cut;
    }
    // Added up over all trims of the file, because the earlier warning line sits right after the
    // head and is cut away with the old lines.
    mLeftOut += tailStart - headEnd;
    LogEntry note;
    note.level = LogLevel::Warning;
    note.function = "platform::LogFileSink::write";
    note.line = __LINE__;
    note.time = entry.time;
    note.text = "The log file reached its limit of " + std::to_string(mMaxBytes) + " bytes: " +
                std::to_string(mLeftOut) + " bytes of older lines were left out here";
    const std::string marker = Log::formatLine(note);
    // Cuts at the head's end, then puts the warning and the tail there. mFile stays open: in
    // append mode its next write lands at the new end.
    bool ok = ::ftruncate(fd, off_t(headEnd)) == 0 && writeAt(fd, marker + bytes, headEnd);
    ::close(fd);
    mSize = headEnd + marker.size() + bytes.size();
    ++mTrims;
    return ok;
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
    // One line may take an eighth of the file at most, so that a trimmed file always has room for it.
    const std::uintmax_t lineShare = mMaxBytes / 8;
    std::string cutLine;
    const std::string* text = &line;
    if (line.size() > lineShare) {
        // The four bytes taken off make room for the dots and the newline: with a limit of 4096
        // the share is 512, so 508 + 4 bytes.
        cutLine = line.substr(0, size_t(lineShare) - 4) + "...\n";
        text = &cutLine;
    }
    if (mSize + text->size() > mMaxBytes && !trim(entry))
        return; // rather lose the line than pass the limit
    std::fwrite(text->data(), 1, text->size(), mFile);
    std::fflush(mFile);
    mSize += text->size();
}

} // namespace platform
