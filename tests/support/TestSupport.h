#pragma once
// Shared fixtures of the test programs: temporary folders and a private HOME.
#include <filesystem>
#include <string>

#include <sys/types.h>

namespace lwtest {

// The bound of a test's wait for what it checks only ends a hang: on a machine whose cores are
// all busy several times over, what takes a second can take minutes, and a passing test never
// comes near it.
constexpr int hangSeconds = 300;

// A fresh folder under the system temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return mPath; }
    std::filesystem::path operator/(const std::string& name) const { return mPath / name; }

private:
    std::filesystem::path mPath;
};

// Points HOME and XDG_DATA_HOME at a temporary folder for the lifetime of the object,
// so nothing a test does touches the real user's files.
class ScopedHome {
public:
    ScopedHome();
    ~ScopedHome();
    const std::filesystem::path& home() const { return mDir.path(); }

private:
    TempDir mDir;
    std::string mOldHome, mOldXdg;
    bool mHadHome = false, mHadXdg = false;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// Runs a shell command of the test's own making; returns its exit status and output.
int runCommand(const std::string& command, std::string* output = nullptr);

// Starts an Xvfb of its own with one screen of the given size ("1280x1024x24"), on the first
// free display number. Returns the display's name (":N") and sets *pid, or returns "" and
// sets *pid to -1. The caller ends it with SIGTERM and waitpid.
std::string startPrivateXvfb(const std::string& screen, pid_t* pid);

} // namespace lwtest
