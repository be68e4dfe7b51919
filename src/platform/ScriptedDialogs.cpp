/*
 * Answers file dialogs from a queue without showing anything. The three dialog overrides all go
 * through answer(), which logs the request and takes the oldest queued path. One mutex guards both
 * the queue and the log, so one thread can queue answers while another opens dialogs.
 */
#include "platform/ScriptedDialogs.h"

namespace platform {

namespace fs = std::filesystem;

void ScriptedDialogs::queueAnswer(const fs::path& answer) {
    std::lock_guard<std::mutex> lock(mMutex);
    mAnswers.push_back(answer);
}

std::size_t ScriptedDialogs::pendingAnswers() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mAnswers.size();
}

// Returns a copy, because a reference would be read after the lock is released.
std::vector<ScriptedDialogs::Request> ScriptedDialogs::requests() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests;
}

fs::path ScriptedDialogs::openFile(const fs::path& startPath, const std::vector<std::string>& extensions,
                                   const std::string& filterName) {
    return answer(Kind::OpenFile, startPath, extensions, filterName);
}

fs::path ScriptedDialogs::saveFile(const fs::path& startPath, const std::vector<std::string>& extensions) {
    return answer(Kind::SaveFile, startPath, extensions);
}

fs::path ScriptedDialogs::chooseFolder(const fs::path& startPath) {
    return answer(Kind::ChooseFolder, startPath, {});
}

fs::path ScriptedDialogs::answer(Kind kind, const fs::path& startPath, const std::vector<std::string>& extensions,
                                 const std::string& filterName) {
    std::lock_guard<std::mutex> lock(mMutex);
    // Logged before the queue is checked, so a request that finds no answer is recorded too.
    mRequests.push_back({kind, startPath, extensions, filterName});
    if (mAnswers.empty())
        return {};
    fs::path result = mAnswers.front();
    mAnswers.pop_front();
    return result;
}

} // namespace platform
