/*
 * Stores each log entry and its formatted line side by side under one mutex. Readers get copies
 * taken under the same lock, so a result stays valid while other threads go on logging. A Scope
 * registers its own sink with the logger and removes it when it ends.
 */
#include "platform/LogCaptureSink.h"

namespace platform {

void LogCaptureSink::write(const LogEntry& entry, const std::string& line) {
    std::lock_guard<std::mutex> lock(mMutex);
    mEntries.push_back(entry);
    mLines.push_back(line);
}

std::vector<LogEntry> LogCaptureSink::entries() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mEntries;
}

std::vector<std::string> LogCaptureSink::lines() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLines;
}

std::string LogCaptureSink::text() const {
    std::lock_guard<std::mutex> lock(mMutex);
    std::string all;
    for (const std::string& line : mLines)
        all += line;
    return all;
}

bool LogCaptureSink::contains(const std::string& fragment) const {
    // Takes no lock here: count locks mMutex itself, and a std::mutex must not be locked twice by
    // one thread.
    return count(fragment) > 0;
}

std::size_t LogCaptureSink::count(const std::string& fragment) const {
    std::lock_guard<std::mutex> lock(mMutex);
    // An entry counts once however often the fragment occurs in it; an empty fragment matches
    // every entry.
    std::size_t n = 0;
    for (const LogEntry& entry : mEntries)
        if (entry.text.find(fragment) != std::string::npos)
            ++n;
    return n;
}

void LogCaptureSink::clear() {
    std::lock_guard<std::mutex> lock(mMutex);
    mEntries.clear();
    mLines.clear();
}

LogCaptureSink::Scope::Scope() : mSink(std::make_shared<LogCaptureSink>()) {
    Log::addSink(mSink);
}

LogCaptureSink::Scope::~Scope() {
    Log::removeSink(mSink);
}

} // namespace platform
