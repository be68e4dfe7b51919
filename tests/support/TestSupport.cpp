#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace lwtest {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lwtest-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    mPath = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(mPath, ec);
}

ScopedHome::ScopedHome() {
    if (const char* h = getenv("HOME")) { mHadHome = true; mOldHome = h; }
    if (const char* x = getenv("XDG_DATA_HOME")) { mHadXdg = true; mOldXdg = x; }
    setenv("HOME", mDir.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (mDir.path() / ".local" / "share").c_str(), 1);
}

ScopedHome::~ScopedHome() {
    if (mHadHome) setenv("HOME", mOldHome.c_str(), 1); else unsetenv("HOME");
    if (mHadXdg) setenv("XDG_DATA_HOME", mOldXdg.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

int runCommand(const std::string& command, std::string* output) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
    int status = pclose(pipe);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace lwtest
