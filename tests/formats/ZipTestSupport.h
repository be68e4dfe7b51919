#pragma once
// Helpers of the zip tests: outside tools that check our archives and make theirs.
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace ziptest {

// Runs a python3 script with the given arguments; fails the test when it does not exit 0.
inline std::string runPython(const lwtest::TempDir& dir, const std::string& script, const std::string& args) {
    std::filesystem::path file = dir / "script.py";
    lwtest::writeFile(file, script);
    // The system interpreter starts far faster than a version-manager shim in front of it.
    const char* python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    std::string output;
    int status = lwtest::runCommand(std::string(python) + " '" + file.string() + "' " + args, &output);
    EXPECT_EQ(status, 0) << output;
    return output;
}

// Bytes that do not compress, so that sizes on disk are predictable.
inline std::string randomBytes(size_t count, unsigned seed = 7) {
    std::mt19937 gen(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(gen() & 0xff);
    return bytes;
}

} // namespace ziptest
