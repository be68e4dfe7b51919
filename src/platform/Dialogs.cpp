/*
 * Keeps one process-wide dialog backend behind a mutex and routes the static shorthands through
 * it. The backend is made by the first instance() call that finds the slot empty, so
 * install(nullptr) only clears the slot.
 */
#include "platform/Dialogs.h"

#include "platform/ZenityDialogs.h"

#include <mutex>

namespace platform {

namespace {

std::mutex& installMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<Dialogs>& installed() {
    static std::shared_ptr<Dialogs> dialogs;
    return dialogs;
}

} // namespace

std::shared_ptr<Dialogs> Dialogs::instance() {
    std::lock_guard<std::mutex> lock(installMutex());
    if (!installed())
        installed() = std::make_shared<ZenityDialogs>();
    // The pointer is copied under the lock, so an open dialog keeps its backend alive when another
    // thread installs a different one; the lock is not held while the dialog blocks.
    return installed();
}

void Dialogs::install(std::shared_ptr<Dialogs> dialogs) {
    std::lock_guard<std::mutex> lock(installMutex());
    installed() = std::move(dialogs);
}

std::filesystem::path Dialogs::getOpenFilePath(const std::filesystem::path& startPath,
                                               const std::vector<std::string>& extensions,
                                               const std::string& filterName) {
    return instance()->openFile(startPath, extensions, filterName);
}

std::filesystem::path Dialogs::getSaveFilePath(const std::filesystem::path& startPath,
                                               const std::vector<std::string>& extensions) {
    return instance()->saveFile(startPath, extensions);
}

std::filesystem::path Dialogs::getFolderPath(const std::filesystem::path& startPath) {
    return instance()->chooseFolder(startPath);
}

} // namespace platform
