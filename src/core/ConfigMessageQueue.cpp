/*
 * Guards the list and its changed flag with one mutex, held for the whole of each call, so a size
 * read earlier may be outdated by the next call.
 */
#include "core/ConfigMessageQueue.h"

namespace gm {

void ConfigMessageQueue::push(const std::string& text, bool replaceLast, int kind)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (replaceLast && !messages.empty())
        messages.back() = {text, kind};
    else
        messages.push_back({text, kind});
    changed = true;
}

size_t ConfigMessageQueue::size()
{
    std::lock_guard<std::mutex> lock(mutex);
    return messages.size();
}

std::vector<ConfigMessageQueue::Message> ConfigMessageQueue::copyMessages()
{
    std::lock_guard<std::mutex> lock(mutex);
    // The copy is made before the lock is released, so the caller can read it while producers
    // push.
    return messages;
}

void ConfigMessageQueue::removeOldest()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!messages.empty())
        messages.erase(messages.begin());
    changed = true;
}

bool ConfigMessageQueue::takeChanged()
{
    std::lock_guard<std::mutex> lock(mutex);
    const bool was = changed;
    changed = false;
    return was;
}

} // namespace gm
