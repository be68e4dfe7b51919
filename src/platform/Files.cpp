/*
 * Finds the application's folders from the environment with fallbacks, tests whether a folder
 * takes files, and replaces files in one step. A replacement runs in a fixed order: the AtomicFile
 * constructor creates a temporary file beside the target, since rename() cannot cross file
 * systems; the caller fills it through tempPath(); commit() flushes it, sets its permissions and
 * renames it. replaceFile() does all of this for bytes in memory. Creation and cleanup both take
 * their names from tempPrefix() and must keep sharing it.
 */
#include "platform/Files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

fs::path homeDir() {
    if (const char* h = getenv("HOME"); h && *h) return h;
    return fs::temp_directory_path();
}

fs::path appDataDir() {
    if (const char* x = getenv("XDG_DATA_HOME"); x && *x && fs::path(x).is_absolute())
        return fs::path(x) / "Lumaweave3";
    return homeDir() / ".local" / "share" / "Lumaweave3";
}

fs::path documentsDir() {
    const fs::path home = homeDir();
    fs::path config = home / ".config";
    if (const char* x = getenv("XDG_CONFIG_HOME"); x && *x && fs::path(x).is_absolute()) config = x;
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        const size_t close = value.rfind('"');
        if (close == std::string::npos) break;
        value.erase(close);
        // With a home of /home/u, the line XDG_DOCUMENTS_DIR="$HOME/Docs" leaves $HOME/Docs here
        // and gives /home/u/Docs. A value that is still relative ends the search, and the
        // fallbacks below apply.
        if (value.compare(0, 5, "$HOME") == 0) value = home.string() + value.substr(5);
        if (fs::path(value).is_absolute()) return value;
        break;
    }
    std::error_code ec;
    if (fs::is_directory(home / "Documents", ec)) return home / "Documents";
    return home;
}

fs::path executableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : exe.parent_path();
}

fs::path assetDir() {
    if (const char* a = getenv("LUMAWEAVE_ASSETS"); a && *a) return a;
    std::error_code ec;
    fs::path beside = executableDir() / "assets";
    if (fs::is_directory(beside, ec)) return beside;
#ifdef LW_ASSET_DIR
    return LW_ASSET_DIR;
#else
    return beside;
#endif
}

fs::path makeTempDir(const std::string& prefix) {
    // mkdtemp draws only the last six characters; four more from a random device make ten.
    static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::random_device device;
    // sizeof counts the closing NUL: 63 - 2 = 61 is the last index of the 62 characters, as the
    // range includes both ends.
    std::uniform_int_distribution<int> pick(0, int(sizeof alphabet) - 2);
    std::string name = prefix;
    for (int i = 0; i < 4; ++i) name += alphabet[pick(device)];
    std::string pattern = (fs::temp_directory_path() / (name + "XXXXXX")).string();
    // mkdtemp creates the folder exclusively with mode 0700.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("Cannot create temporary folder: " + std::string(strerror(errno)));
    return pattern;
}

std::string folderWriteProblem(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return ec.message();
    std::string probe = (folder / ".write-check-XXXXXX").string();
    const int fd = mkstemp(probe.data());
    if (fd < 0)
        return std::strerror(errno);
    std::string problem;
    const std::string block(4096, '\0');
    const ssize_t written = write(fd, block.data(), block.size());
    // Some file systems report a lack of space only when the data is flushed, so fsync is part of
    // the test. A short write sets no errno and is reported as a full disk.
    if (written < 0 || fsync(fd) != 0)
        problem = std::strerror(errno);
    else if (size_t(written) < block.size())
        problem = std::strerror(ENOSPC);
    close(fd);
    unlink(probe.c_str());
    return problem;
}

namespace {

// ".<name>.tmp-" and the six letters or digits mkstemp puts in place of XXXXXX.
bool isTempNameOf(const std::string& candidate, const std::string& prefix) {
    if (candidate.size() != prefix.size() + 6 || candidate.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < candidate.size(); ++i) {
        const char c = candidate[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

// ".<name>.tmp-" before the six random characters, with the name cut so that the whole
// stays within the 255 bytes a file name may have.
std::string tempPrefix(const fs::path& target) {
    // The fixed parts take 12 bytes, which leaves 243 for the name.
    constexpr size_t maxName = 255 - std::char_traits<char>::length("..tmp-XXXXXX");
    std::string name = target.filename().string();
    if (name.size() > maxName) {
        size_t cut = maxName;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. If one character occupies bytes
        // 242 and 243, the cut moves from 243 to 242 and drops it whole.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return "." + name + ".tmp-";
}

} // namespace

void AtomicFile::removeStaleTempFiles(const fs::path& target) {
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string prefix = tempPrefix(target);
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        // symlink_status does not follow links, so a link with a matching name stays. Errors of a
        // single entry go into their own codes; in ec they would end the walk.
        if (isTempNameOf(name, prefix) && it->symlink_status(typeError).type() == fs::file_type::regular) {
            std::error_code removeError;
            fs::remove(it->path(), removeError);
        }
    }
}

AtomicFile::AtomicFile(const fs::path& target) : mTarget(target) {
    fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string pattern = (dir / (tempPrefix(target) + "XXXXXX")).string();
    int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("Cannot create " + pattern + ": " + strerror(errno));
    close(fd);
    mTemp = pattern;
}

AtomicFile::~AtomicFile() {
    if (!mDone) {
        std::error_code ec;
        fs::remove(mTemp, ec);
    }
}

static bool fail(std::string* error, const std::string& what) {
    // Reads errno, so a caller must let no other call change it between the failure and this one.
    if (error) *error = what + ": " + strerror(errno);
    return false;
}

bool AtomicFile::commit(std::string* error) {
    if (mDone) return true;
    // fsync flushes the file's data whichever descriptor wrote it, so a fresh read-only one is
    // enough. Data still held in a writer's stream buffer is not covered: flush or close the
    // stream before commit().
    int fd = open(mTemp.c_str(), O_RDONLY);
    if (fd < 0) return fail(error, "Cannot open " + mTemp.string());
    bool synced = fsync(fd) == 0;
    int savedErrno = errno;
    close(fd);
    errno = savedErrno;
    if (!synced) return fail(error, "Cannot flush " + mTemp.string());

    // Keep the permissions of the file being replaced; mkstemp made the new one 0600.
    struct stat old {};
    // The mask drops the file type: 0100640 becomes 0640. A target that did not exist gets 0644.
    if (stat(mTarget.c_str(), &old) == 0)
        chmod(mTemp.c_str(), old.st_mode & 07777);
    else
        chmod(mTemp.c_str(), 0644);

    if (rename(mTemp.c_str(), mTarget.c_str()) != 0)
        return fail(error, "Cannot replace " + mTarget.string());
    mDone = true;
    fs::path dir = mTarget.parent_path().empty() ? fs::path(".") : mTarget.parent_path();
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        // Flushing the folder helps the rename itself outlast a power cut. The new file is already
        // in place, so a failure here does not make commit() fail.
        fsync(dfd);
        close(dfd);
    }
    return true;
}

bool replaceFile(const fs::path& target, const std::string& bytes, std::string* error) {
    try {
        AtomicFile file(target);
        int fd = open(file.tempPath().c_str(), O_WRONLY | O_TRUNC);
        if (fd < 0) return fail(error, "Cannot open " + file.tempPath().string());
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                int e = errno;
                close(fd);
                errno = e;
                return fail(error, "Cannot write " + target.string());
            }
            done += size_t(n);
        }
        // Some file systems report a failed write only at close, so its result decides whether
        // commit() runs. On each early return the AtomicFile destructor removes the temporary
        // file.
        if (close(fd) != 0) return fail(error, "Cannot write " + target.string());
        return file.commit(error);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

} // namespace platform
