/*
 * Queues status messages and hands a progress label from one thread to another, all under one
 * mutex. The functions lock it themselves and it is not recursive, so a caller already holding it
 * must not call them.
 */
#include "core/StatusMessages.h"

#include "core/TextUtils.h"
#include "platform/Log.h"

namespace gm {

std::mutex statusMessagesMutex;
std::vector<StatusMessage> statusMessages;
std::string statusProgressText;
int statusProgressPercent = -1;

void postStatusMessage(const std::string& text, bool replacePending) {
    // The whole text stays in the log, whatever the status line has room for.
    LW_LOG_I("Status: " << utils::escapeControlChars(text));
    std::lock_guard<std::mutex> lock(statusMessagesMutex);
    if (replacePending)
        statusMessages.clear();
    statusMessages.push_back({text, replacePending});
}

void setStatusProgressText(const std::string& text) {
    std::lock_guard<std::mutex> lock(statusMessagesMutex);
    statusProgressText = text;
}

std::string takeStatusProgressText() {
    std::lock_guard<std::mutex> lock(statusMessagesMutex);
    std::string text;
    // Reading and clearing share one lock, so a label set by another thread in between cannot be
    // lost.
    text.swap(statusProgressText);
    return text;
}

} // namespace gm
