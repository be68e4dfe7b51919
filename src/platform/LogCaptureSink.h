#pragma once
// Keeps log lines in memory so tests can check what was logged.
//   platform::LogCaptureSink::Scope capture;   // attached until the end of the scope
//   ... EXPECT_TRUE(capture->contains("Failed to load project."));
#include "platform/Log.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class LogCaptureSink : public LogSink {
public:
    void write(const LogEntry& entry, const std::string& line) override;

    std::vector<LogEntry> entries() const;
    // The formatted lines, each with its "\n".
    std::vector<std::string> lines() const;
    // Every line joined: the text a log file would hold.
    std::string text() const;
    // Whether any entry's text contains the fragment.
    bool contains(const std::string& fragment) const;
    // How many entries' texts contain the fragment.
    std::size_t count(const std::string& fragment) const;
    void clear();

    // Attaches a fresh capture sink to the logger for the lifetime of the scope.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        LogCaptureSink& operator*() const { return *mSink; }
        LogCaptureSink* operator->() const { return mSink.get(); }

    private:
        std::shared_ptr<LogCaptureSink> mSink;
    };

private:
    mutable std::mutex mMutex;
    std::vector<LogEntry> mEntries;
    std::vector<std::string> mLines;
};

} // namespace platform
