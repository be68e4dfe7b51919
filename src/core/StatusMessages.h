#pragma once
// Messages waiting for the message overlay. Any thread may post; the overlay drains the list
// on the main thread under statusMessagesMutex.
#include <mutex>
#include <string>
#include <vector>

namespace gm {

struct StatusMessage {
    std::string text;
    bool replacePending = false;
};

extern std::mutex statusMessagesMutex;
extern std::vector<StatusMessage> statusMessages;

// With replacePending every message still waiting is dropped first, so a stream of progress
// texts shows only the newest one.
void postStatusMessage(const std::string& text, bool replacePending);

// The overlay's one-shot progress label and percentage (-1 none); guarded by statusMessagesMutex
// because the data generators set them from their worker threads.
extern std::string statusProgressText;
extern int statusProgressPercent;

void setStatusProgressText(const std::string& text);
// Returns the waiting label and leaves it empty.
std::string takeStatusProgressText();

} // namespace gm
