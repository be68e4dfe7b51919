#include "core/StatusMessages.h"

namespace gm {

std::mutex statusMessagesMutex;
std::vector<StatusMessage> statusMessages;
std::string statusProgressText;
int statusProgressPercent = -1;

void postStatusMessage(const std::string& text, bool replacePending) {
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
    text.swap(statusProgressText);
    return text;
}

} // namespace gm
