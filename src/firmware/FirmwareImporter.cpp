#include "firmware/FirmwareImporter.h"

#include "core/TextUtils.h"
#include "platform/FrameRequest.h"
#include "platform/Log.h"

namespace gm {

namespace {

// A package that throws while unpacked is shown as failed; the library stays as it was.
FirmwareConfig::PreparedImport prepareOrFail(FirmwareConfig& config, const std::filesystem::path& package) {
    try {
        return config.prepareImport(package);
    } catch (...) {
        const std::string shown = utils::escapeControlChars(package.filename().string());
        LW_LOG_CURRENT_EXC("Firmware package " + shown + " not imported");
        FirmwareConfig::PreparedImport failed;
        failed.shownName = shown;
        failed.result.status = FirmwareConfig::ImportResult::Status::failed;
        failed.result.reason = "the package cannot be read";
        return failed;
    }
}

} // namespace

FirmwareImporter::FirmwareImporter(std::shared_ptr<FirmwareConfig> config_, ShowFn show_)
    : config(std::move(config_)), show(std::move(show_)) {}

FirmwareImporter::~FirmwareImporter() {
    if (!worker.joinable())
        return;
    std::unique_lock<std::mutex> lock(running->mutex);
    if (running->doneChanged.wait_for(lock, shutdownWait, [this] { return running->done; })) {
        lock.unlock();
        worker.join();
        // Not put in place: nobody would see it said. The next start drops the unpacked folder.
        return;
    }
    lock.unlock();
    LW_LOG_W("A firmware package was still being unpacked at the end; the library stays as it was");
    // The worker owns what it uses (the job and the library); the process's end takes it.
    worker.detach();
}

void FirmwareImporter::request(const std::filesystem::path& package) {
    waiting.push_back(package);
    if (!running)
        startNext();
}

void FirmwareImporter::startNext() {
    if (waiting.empty())
        return;
    const std::filesystem::path package = waiting.front();
    waiting.pop_front();
    auto job = std::make_shared<Job>();
    running = job;
    worker = std::thread([job, config = config, package] {
        FirmwareConfig::PreparedImport prepared = prepareOrFail(*config, package);
        {
            std::lock_guard<std::mutex> lock(job->mutex);
            job->prepared = std::move(prepared);
            job->done = true;
        }
        job->doneChanged.notify_all();
        platform::requestFrame();
    });
}

void FirmwareImporter::update() {
    if (!running)
        return;
    {
        std::lock_guard<std::mutex> lock(running->mutex);
        if (!running->done)
            return;
    }
    worker.join();
    const std::shared_ptr<Job> finished = std::move(running);
    running.reset();
    const FirmwareConfig::ImportResult result = config->finishImport(std::move(finished->prepared));
    if (show)
        show(result);
    startNext();
}

} // namespace gm
