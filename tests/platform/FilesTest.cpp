/*
 * Exercises the platform file helpers on the real file system: where application data lives, how
 * temporary directories are made, and how a file is replaced through a temporary sibling. The
 * tests that write files work in a directory of their own and look at its entries afterwards,
 * which is how a leftover temporary file shows up. A write can end in a commit, a failure or an
 * abandoned object, and each ending is checked for both the target's content and the leftovers.
 */
#include "platform/Files.h"
#include "support/TestSupport.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using lwtest::readFile;

TEST(Files, AppDataDirFollowsXdgThenHome) {
    lwtest::ScopedHome home;
    EXPECT_EQ(platform::appDataDir(), home.home() / ".local/share/Lumaweave3");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(platform::appDataDir(), home.home() / ".local/share/Lumaweave3");
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(platform::appDataDir(), fs::path("/srv/data/Lumaweave3"));
    // A relative XDG value is invalid by the XDG rules and ignored.
    setenv("XDG_DATA_HOME", "relative", 1);
    EXPECT_EQ(platform::appDataDir(), home.home() / ".local/share/Lumaweave3");
}

TEST(Files, TempDirsArePrivateAndNeverReused) {
    fs::path a = platform::makeTempDir("VUZ");
    fs::path b = platform::makeTempDir("VUZ");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.filename().string().rfind("VUZ", 0), 0u);
    // Ten random characters from the 62-character alphabet follow the prefix.
    const std::string tail = a.filename().string().substr(3);
    EXPECT_EQ(tail.size(), 10u);
    EXPECT_EQ(tail.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"), std::string::npos);
    // X belongs to the alphabet, so the check above would let an unfilled mkdtemp-style template
    // through.
    EXPECT_EQ(tail.find("XXXX"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    // The mask drops the file type bits and leaves owner-only read, write and search.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fs::remove_all(a);
    fs::remove_all(b);
}

TEST(Files, ReplaceWritesNewContentAndLeavesNoTemporaryFile) {
    lwtest::TempDir dir;
    fs::path target = dir / "setting.json";
    lwtest::writeFile(target, "old");
    ASSERT_TRUE(platform::replaceFile(target, "new content"));
    EXPECT_EQ(readFile(target), "new content");
    // The iterator distance counts directory entries; one means the target alone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(Files, FailedWriteKeepsThePreviousFile) {
    lwtest::TempDir dir;
    fs::path target = dir / "project.gmp";
    lwtest::writeFile(target, "previous copy");

    // A file-size limit makes the write fail the way a full disk does.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which kills the process by default. Ignored, it
    // lets the write return an error instead.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit drops, so an unprivileged process can raise it again. Sixteen bytes is
    // far below the 1000 written.
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);
    std::string error;
    bool ok = platform::replaceFile(target, std::string(1000, 'x'), &error);
    // Both settings are process-wide, so they go back before any expectation can print or return.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readFile(target), "previous copy");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(Files, UncommittedAtomicFileIsDiscarded) {
    lwtest::TempDir dir;
    fs::path target = dir / "a.txt";
    {
        platform::AtomicFile file(target);
        lwtest::writeFile(file.tempPath(), "half");
    }
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Files, LongTargetNamesAreReplacedAndTheirLeftoversCleared) {
    lwtest::TempDir dir;
    // 253 bytes, a two-byte character across the place where the temporary name is cut.
    const std::string name = std::string(242, 'n') + "\xc3\xa9" + std::string(5, 'm') + ".gmp";
    const fs::path target = dir / name;
    ASSERT_TRUE(platform::replaceFile(target, "first"));
    EXPECT_EQ(readFile(target), "first");
    // A replacement killed before its commit: its temporary file stays behind.
    fs::path stale;
    {
        platform::AtomicFile file(target);
        stale = file.tempPath();
        // The target name takes 242 + 2 + 5 + 4 = 253 bytes, so a temporary name built from it
        // must be cut to fit 255.
        EXPECT_LE(stale.filename().string().size(), 255u);
        lwtest::writeFile(stale, "half");
        // The guard deletes its temporary file at the end of the block; this copy survives and is
        // renamed back below.
        fs::copy_file(stale, dir / "kept");
    }
    fs::rename(dir / "kept", stale);
    lwtest::writeFile(dir / ".other.gmp.tmp-abc123", "not ours");
    platform::AtomicFile::removeStaleTempFiles(target);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(dir / ".other.gmp.tmp-abc123"));
    EXPECT_EQ(readFile(target), "first");
}
