#pragma once
// What a simulated device received during a firmware update, read back from its transcript:
// the bytes in order, each chunk with the time it arrived.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace lwtest {

struct Received {
    double ms = 0;
    std::string bytes;
};

inline std::vector<Received> receivedChunks(const std::filesystem::path& transcript)
{
    std::vector<Received> out;
    std::istringstream lines(readFile(transcript));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t mark = line.find(' ', line.find_first_not_of(' '));
        if (mark == std::string::npos || line.size() < mark + 3 || line[mark + 1] != '<')
            continue;
        Received chunk;
        chunk.ms = std::stod(line.substr(0, mark));
        const std::string text = line.substr(mark + 3);
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\\' || i + 1 >= text.size()) {
                chunk.bytes += text[i];
                continue;
            }
            const char c = text[++i];
            if (c == 'n')
                chunk.bytes += '\n';
            else if (c == 'r')
                chunk.bytes += '\r';
            else if (c == 'x') {
                chunk.bytes += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else
                chunk.bytes += c;
        }
        out.push_back(chunk);
    }
    return out;
}

inline std::string receivedBytes(const std::filesystem::path& transcript)
{
    std::string bytes;
    for (const Received& chunk : receivedChunks(transcript))
        bytes += chunk.bytes;
    return bytes;
}

// The time the first byte of text arrived at or after from, or -1.
inline double arrivalOf(const std::filesystem::path& transcript, const std::string& text)
{
    std::string bytes;
    std::vector<std::pair<size_t, double>> starts;
    for (const Received& chunk : receivedChunks(transcript)) {
        starts.emplace_back(bytes.size(), chunk.ms);
        bytes += chunk.bytes;
    }
    const size_t at = bytes.find(text);
    if (at == std::string::npos)
        return -1;
    double ms = -1;
    for (const auto& start : starts)
        if (start.first <= at)
            ms = start.second;
    return ms;
}

} // namespace lwtest
