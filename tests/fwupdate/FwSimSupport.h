#pragma once
// What a simulated device received during a firmware update, read back from its transcript:
// the bytes in order, each chunk with the time it arrived.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/FormatedTextPrint.h"
#include "support/TestSupport.h"
#include "Transcript.h"

namespace lwtest {

// The radio address and the UID the simulated devices report.
const std::string address = "M0A1B2";
const std::string uid = "1A2B3C4D";

struct Received {
    double ms = 0;
    std::string bytes;
};

inline std::vector<Received> receivedChunks(const std::filesystem::path& transcript)
{
    std::vector<Received> out;
    for (const lwsim::Transcript::Entry& entry : lwsim::Transcript::read(transcript.string()))
        if (entry.direction == '<')
            out.push_back(Received{entry.ms, entry.bytes});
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
