#pragma once
// Plays a fuzz input as a remote's replies: each record (split at NUL bytes) answers the
// command queued last, or, when none is queued, the command its first byte picks from
// `commands`, handed to `unqueued`. A picked command's reply comes without its echo when that
// byte's high bit is set, a queued one's as the command asks. `check` runs after each reply.
#include "comm/RemoteCmdLine.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fuzz {

inline void playReplies(const std::string& input, gm::RemoteCmdQueue& queue, const std::vector<std::string>& commands,
                        const std::function<void(const gm::RemoteCmdList&)>& unqueued,
                        const std::function<void()>& check) {
    for (size_t from = 0; from < input.size();) {
        size_t end = input.find('\0', from);
        if (end == std::string::npos)
            end = input.size();
        const std::string record = input.substr(from, end - from);
        from = end + 1;
        const unsigned char pick = record.empty() ? 0 : static_cast<unsigned char>(record[0]);
        const std::string body = record.empty() ? record : record.substr(1);
        std::optional<gm::RemoteCmd> queued;
        while (auto cmd = queue.pop())
            queued = cmd;
        const std::string command = queued ? queued->mCommand : commands[pick % commands.size()];
        const bool noEcho = queued ? queued->mNoEcho : (pick & 0x80) != 0;
        const gm::RemoteCmdList reply(command, noEcho ? body : command + "\r\n" + body, noEcho);
        if (queued)
            queued->runCallbacks(reply);
        else
            unqueued(reply);
        check();
    }
}

} // namespace fuzz
