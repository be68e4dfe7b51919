#pragma once
// Sound files made at run time with ffmpeg, so every test reads a real file of known content.
// Header only; link lw_test_support.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace lwtest {

// Runs ffmpeg with the given inputs and options, writing dir/name; fails the test and returns
// the path anyway when ffmpeg does not succeed.
inline std::filesystem::path makeMedia(const TempDir& dir, const std::string& name, const std::string& arguments) {
    const std::filesystem::path path = dir / name;
    std::string output;
    const int status =
        runCommand("ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " '" + path.string() + "'", &output);
    EXPECT_EQ(status, 0) << "ffmpeg " << arguments << "\n" << output;
    return path;
}

// A sine tone: ffmpeg's lavfi source, then the output options (codec, channels ...).
inline std::filesystem::path makeTone(const TempDir& dir, const std::string& name, int frequency, int sampleRate,
                                      double seconds, const std::string& outputOptions = "") {
    return makeMedia(dir, name,
                     "-f lavfi -i sine=frequency=" + std::to_string(frequency) +
                         ":sample_rate=" + std::to_string(sampleRate) + ":duration=" + std::to_string(seconds) +
                         " " + outputOptions);
}

// Keeps the first `bytes` bytes of the file.
inline void truncateFile(const std::filesystem::path& path, uintmax_t bytes) {
    std::filesystem::resize_file(path, bytes);
}

} // namespace lwtest
