#pragma once
// Finds out once per start, without blocking the interface, whether a newer version has been
// published. A worker thread loads the version document ("version.json" in the application
// data folder when present, else the update server over https) into data and sets ready; the
// main thread then calls processResult, which offers the newest fitting version by filling
// the four strings and posting EventCode::showUpdateDialog. The destructor aborts a running
// fetch and joins the thread, so the checker may go at any time.
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/JsonTree.h"

namespace gm {

class UpdateChecker {
public:
    struct Options {
        std::string url = defaultUrl();
        // Empty: "version.json" in the application data folder.
        std::filesystem::path localPath;
        double timeoutSeconds = 30.0;
        // The version document is a few kilobytes; anything far beyond is not one.
        std::size_t maxBytes = std::size_t(256) << 10;
        // Certificates to trust instead of the system's (tests).
        std::filesystem::path caFile;
        // The running program's version text.
        std::string ownVersion;
    };

    static std::string defaultUrl();
    // Whole days since 1 January 1970, UTC, by the system clock.
    static int today();

    // Starts the check at once.
    UpdateChecker();
    explicit UpdateChecker(Options options);
    ~UpdateChecker();
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    // Main thread, once ready was seen set.
    void processResult();
    // The same on a given day number.
    void processResult(int day);

    // The worker thread has ended, with or without a result.
    bool isFinished() const { return finished.load(); }

    std::atomic<bool> ready{false};
    platform::JsonTree data;
    // Filled together when an update is offered.
    std::string version;
    std::string changelog;
    std::string downloadUrl;
    std::string releaseDate;

private:
    void loadDataFromWeb();
    std::string loadDocument();

    Options options;
    std::atomic<bool> abortRequested{false};
    std::atomic<bool> finished{false};
    std::thread worker;
};

} // namespace gm
