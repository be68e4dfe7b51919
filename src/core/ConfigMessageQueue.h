#pragma once
// A short log of user-facing lines from a device-configuration source (and the OSC console):
// producers push from worker and serial threads, a status line on the main thread copies,
// trims and polls it. A progress report overwrites the newest line in place.
#include <mutex>
#include <string>
#include <vector>

namespace gm {

class ConfigMessageQueue {
public:
    enum Kind { info = 0, success = 1, error = 2 };

    struct Message {
        std::string text;
        int kind = info;
    };

    // replaceLast overwrites the newest line, whoever pushed it; on an empty queue it appends.
    void push(const std::string& text, bool replaceLast, int kind);
    size_t size();
    std::vector<Message> copyMessages();
    void removeOldest();
    // Whether anything was pushed, replaced or removed since the last call.
    bool takeChanged();

private:
    bool changed = false;
    std::vector<Message> messages;
    std::mutex mutex;
};

} // namespace gm
