#pragma once
// Dialogs that answer from a queue instead of asking anyone: for tests and scripted runs.
// Each dialog takes the next queued answer (an empty path is a cancel); with none queued
// it answers like a cancelled dialog. Every request is recorded.
#include "platform/Dialogs.h"

#include <deque>
#include <mutex>

namespace platform {

class ScriptedDialogs : public Dialogs {
public:
    struct Request {
        Kind kind;
        std::filesystem::path startPath;
        std::vector<std::string> extensions;
        std::string filterName;
    };

    void queueAnswer(const std::filesystem::path& answer);
    std::size_t pendingAnswers() const;
    std::vector<Request> requests() const;

    std::filesystem::path openFile(const std::filesystem::path& startPath,
                                   const std::vector<std::string>& extensions,
                                   const std::string& filterName = {}) override;
    std::filesystem::path saveFile(const std::filesystem::path& startPath,
                                   const std::vector<std::string>& extensions) override;
    std::filesystem::path chooseFolder(const std::filesystem::path& startPath) override;

private:
    std::filesystem::path answer(Kind kind, const std::filesystem::path& startPath,
                                 const std::vector<std::string>& extensions, const std::string& filterName = {});

    mutable std::mutex mMutex;
    std::deque<std::filesystem::path> mAnswers;
    std::vector<Request> mRequests;
};

} // namespace platform
