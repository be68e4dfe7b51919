#include "ExtraPorts.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace lwsim {

namespace {

// Held while one simulator rewrites the file: a Kpoi and its bootloader change it at the same
// moment, and a line written by one must not be lost to the other's rewrite. The file itself is
// replaced at every change, so the lock is taken on its folder.
class FolderLock {
public:
    explicit FolderLock(const std::string& file)
    {
        std::filesystem::path folder = std::filesystem::path(file).parent_path();
        if (folder.empty())
            folder = ".";
        mFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (mFd >= 0)
            ::flock(mFd, LOCK_EX);
    }
    ~FolderLock()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int mFd = -1;
};

void rewrite(const std::string& file, const std::string& path, const std::string& added)
{
    if (file.empty() || path.empty())
        return;
    FolderLock lock(file);
    std::string kept;
    bool dropped = false;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.substr(0, line.find('\t')) == path)
            dropped = true;
        else if (!line.empty())
            kept += line + "\n";
    }
    in.close();
    if (!dropped && added.empty())
        return;
    const std::string temporary = file + ".sim" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << kept << added;
    }
    std::rename(temporary.c_str(), file.c_str());
}

} // namespace

std::string extraPortLine(const std::string& path, const std::string& description, const std::string& hardwareId)
{
    return path + "\t" + description + "\t" + hardwareId + "\n";
}

void listExtraPort(const std::string& file, const std::string& path, const std::string& description,
                   const std::string& hardwareId)
{
    rewrite(file, path, extraPortLine(path, description, hardwareId));
}

void unlistExtraPort(const std::string& file, const std::string& path)
{
    rewrite(file, path, std::string());
}

} // namespace lwsim
