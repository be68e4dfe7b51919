#pragma once
// Firmware packages dropped on the window or given on the command line, imported one after the
// other: each is unpacked and checked on a worker while the window goes on, then put in place and
// shown on the main thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "comm/FirmwareConfig.h"

namespace gm {

class FirmwareImporter {
public:
    using ShowFn = std::function<void(const FirmwareConfig::ImportResult&)>;

    // How long the end of the application waits for a package still being unpacked; past it the
    // worker is left to the process's end and the library stays as it is.
    static constexpr std::chrono::seconds shutdownWait {5};

    FirmwareImporter(std::shared_ptr<FirmwareConfig> config, ShowFn show);
    ~FirmwareImporter();
    FirmwareImporter(const FirmwareImporter&) = delete;
    FirmwareImporter& operator=(const FirmwareImporter&) = delete;

    // Main thread; returns at once.
    void request(const std::filesystem::path& package);
    // Main thread, every frame: finishes an unpacked package, shows how it ended and starts the
    // next one.
    void update();
    // A package is being unpacked or waits its turn.
    bool isBusy() const { return running != nullptr || !waiting.empty(); }

private:
    struct Job {
        std::mutex mutex;
        std::condition_variable doneChanged;
        bool done = false;
        FirmwareConfig::PreparedImport prepared;
    };

    void startNext();

    std::shared_ptr<FirmwareConfig> config;
    ShowFn show;
    std::deque<std::filesystem::path> waiting;
    std::shared_ptr<Job> running;
    std::thread worker;
};

} // namespace gm
