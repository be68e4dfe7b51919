/*
 * Checks on the real disk which folders a Filesystem object makes, empties and removes. The
 * fixture points TMPDIR at an empty folder, so listing that folder shows what was made there. The
 * tests follow the object's life: construction sets the data path, setDefaults makes the data
 * folder, setDirectories makes a temporary folder of its own, reset empties that folder and
 * destruction removes it. Results are also read from shared values such as tempDir, which other
 * code can change, so several tests check that only the object's own folder is touched.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/Filesystem.h"
#include "core/Globals.h"
#include "platform/Files.h"
#include "platform/LogCaptureSink.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace gm;

namespace {

// HOME, XDG_DATA_HOME and TMPDIR of the test's own, so every folder made can be inspected.
class FilesystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A null result means the variable was not set at all; hadTmp keeps that apart from an
        // empty value, so that TearDown can unset it again instead of leaving it empty.
        if (const char* t = getenv("TMPDIR")) {
            hadTmp = true;
            // Copied into a string before setenv below, which may make the pointer from getenv
            // invalid.
            oldTmp = t;
        }
        fs::create_directory(tmp);
        setenv("TMPDIR", tmp.c_str(), 1);
    }
    // Runs before the members are destroyed, so TMPDIR stops naming the folder under home before
    // home goes. Of the shared paths only these two are cleared; the others keep what setDefaults
    // gave them, so a test has to call setDefaults before it reads them.
    void TearDown() override {
        if (hadTmp)
            setenv("TMPDIR", oldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        tempDir.clear();
        appDataDir.clear();
    }

    // Lists the top level only, in no promised order. The tests therefore compare the result with
    // a list of one entry, or compare just its size.
    std::vector<fs::path> tmpEntries() const {
        std::vector<fs::path> entries;
        for (const auto& e : fs::directory_iterator(tmp))
            entries.push_back(e.path());
        return entries;
    }

    // Has to stay above tmp: members are initialised in the order of declaration, and tmp is built
    // from home.
    lwtest::ScopedHome home;
    const fs::path tmp = home.home() / "tmp";
    bool hadTmp = false;
    std::string oldTmp;
};

} // namespace

TEST_F(FilesystemTest, DefaultsPointAtTheDataFolderAndTheHomeFolder) {
    Filesystem files;
    const fs::path data = home.home() / ".local" / "share" / "Lumaweave3";
    EXPECT_EQ(appDataDir, data);
    EXPECT_FALSE(fs::exists(data)) << "the constructor creates nothing";

    files.setDefaults();
    EXPECT_TRUE(fs::is_directory(data));
    const struct {
        const char* name;
        // A reference to the shared variable, next to the expected path held by value.
        const fs::path& value;
        fs::path expected;
    } cases[] = {
        {"defaultLibraryPath", defaultLibraryPath, data / "defaultLib"},
        {"libraryDir", libraryDir, data / "defaultLib"},
        {"openProjectDir", openProjectDir, home.home()},
        {"saveProjectDir", saveProjectDir, home.home()},
        {"importProjectDir", importProjectDir, home.home()},
        {"importImgDir", importImgDir, home.home()},
        {"musicDir", musicDir, home.home()},
        {"exportQsfDir", exportQsfDir, home.home()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value, c.expected) << c.name;
}

TEST_F(FilesystemTest, TheTemporaryFolderIsANewPrivateFolderOfItsOwn) {
    Filesystem files;
    files.setDefaults();
    files.setDirectories();
    const fs::path own = files.getTempDir();
    EXPECT_EQ(tempDir, own);
    EXPECT_EQ(tmpEntries(), std::vector<fs::path>{own});
    const std::string name = own.filename().string();
    // rfind with position 0 can match only at the very start, so this is a prefix test; any other
    // name gives npos.
    EXPECT_EQ(name.rfind("VUZ", 0), 0u) << name;
    // The three letters of the prefix and ten more characters.
    EXPECT_EQ(name.size(), 13u) << name;
    struct stat st {};
    // lstat does not follow links, so a symbolic link in the folder's place would fail the
    // directory check below.
    ASSERT_EQ(lstat(own.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits; 0700 leaves access to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_TRUE(fs::is_directory(own / "images"));
    EXPECT_EQ(currentProjectPath, platform::executableDir() / "newProject.gmp");
}

TEST_F(FilesystemTest, SeparateProcessesGetSeparateFoldersAndKeepThem) {
    // Two instances started from the same state, as two starts of the program are: each
    // child makes its folders, leaves a file in its temporary folder and ends without cleanup.
    std::vector<std::string> made;
    for (int i = 0; i < 2; ++i) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // Both children start from a copy of the same memory, and the parent makes no Filesystem
        // before them. A folder name drawn only from state inside the process would come out the
        // same twice.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            auto* files = new Filesystem; // never destroyed: the run is still going
            files->setDefaults();
            files->setDirectories();
            lwtest::writeFile(files->getTempDir() / "images" / "project.png", "picture");
            const std::string path = files->getTempDir().string();
            const bool written = write(fds[1], path.data(), path.size()) == ssize_t(path.size());
            // _exit skips destructors and exit handlers. A normal return would run the fixture's
            // cleanup in the child and take away the home folder the parent still uses.
            _exit(written ? 0 : 1);
        }
        // The parent's copy of the write end must be closed before reading: while it is open, read
        // would not report the end and the loop below would hang.
        close(fds[1]);
        std::string path;
        char buf[512];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
            path.append(buf, size_t(n));
        close(fds[0]);
        int status = 0;
        // Waited for after the pipe is drained, so the second child starts only when the first has
        // ended.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        made.push_back(path);
    }
    ASSERT_EQ(made.size(), 2u);
    EXPECT_NE(made[0], made[1]);

    // A third instance starts, resets for a new project and quits while the two still run.
    {
        Filesystem files;
        files.setDefaults();
        files.setDirectories();
        files.reset();
    }
    for (const std::string& path : made)
        EXPECT_EQ(lwtest::readFile(fs::path(path) / "images" / "project.png"), "picture") << path;
    // Three folders were made; the third instance removed its own on leaving the block, which
    // leaves the two of the children.
    EXPECT_EQ(tmpEntries().size(), 2u);
}

TEST_F(FilesystemTest, ResetEmptiesOnlyTheOwnFolder) {
    Filesystem files;
    files.setDefaults();
    files.setDirectories();
    const fs::path own = files.getTempDir();
    lwtest::writeFile(own / "project.gm3", "{}");
    fs::create_directories(own / "images" / "deep");
    lwtest::writeFile(own / "images" / "deep" / "a.png", "a");

    // Somebody else's folder, also reachable through a link inside ours.
    lwtest::TempDir foreign;
    lwtest::writeFile(foreign / "keep.txt", "keep");
    // Emptying the folder must remove the link itself, not what lies behind it; keep.txt is read
    // at the end to prove that.
    fs::create_directory_symlink(foreign.path(), own / "link");

    platform::LogCaptureSink::Scope log;
    files.reset();
    EXPECT_TRUE(log->contains("reset filesystem, , remove_all(globTmpDir), setDirectories()"));
    EXPECT_TRUE(log->contains("Remove tmp "));
    EXPECT_EQ(files.getTempDir(), own) << "the exclusive folder is kept for the whole run";
    EXPECT_EQ(tempDir, own);
    std::vector<fs::path> left;
    for (const auto& e : fs::recursive_directory_iterator(own))
        left.push_back(e.path());
    // Only an empty images folder may be left: project.gm3, deep with its file, and the link are
    // gone. The iterator would list the link but does not walk through it.
    EXPECT_EQ(left, std::vector<fs::path>{own / "images"});
    EXPECT_EQ(lwtest::readFile(foreign / "keep.txt"), "keep");
}

TEST_F(FilesystemTest, AFolderRemovedFromOutsideIsMadeAfresh) {
    Filesystem files;
    files.setDefaults();
    files.setDirectories();
    const fs::path first = files.getTempDir();
    fs::remove_all(first);
    files.reset();
    EXPECT_TRUE(fs::is_directory(files.getTempDir() / "images"));
    // Compared with each other and not with first, since the new folder may have another name.
    EXPECT_EQ(tempDir, files.getTempDir());
}

TEST_F(FilesystemTest, QuitRemovesTheOwnFolderAndNothingElse) {
    lwtest::TempDir foreign;
    lwtest::writeFile(foreign / "keep.txt", "keep");
    fs::path own;
    // Opened outside the block below, so that it also catches what the destructor logs.
    platform::LogCaptureSink::Scope log;
    {
        Filesystem files;
        files.setDefaults();
        files.setDirectories();
        own = files.getTempDir();
        lwtest::writeFile(own / "images" / "a.png", "a");
        // Another part pointing the shared value elsewhere does not make that folder ours.
        tempDir = foreign.path();
        files.reset();
        EXPECT_EQ(lwtest::readFile(foreign / "keep.txt"), "keep");
        // Set again so that the destructor meets the foreign path too, whatever reset left in the
        // shared value.
        tempDir = foreign.path();
    }
    EXPECT_FALSE(fs::exists(own));
    // The foreign folder was made after SetUp changed TMPDIR, so it lies in the listed folder and
    // is the one entry expected to remain.
    EXPECT_EQ(tmpEntries(), std::vector<fs::path>{foreign.path()});
    EXPECT_EQ(lwtest::readFile(foreign / "keep.txt"), "keep");
    EXPECT_TRUE(log->contains("Delete temporary files..."));
    EXPECT_TRUE(log->contains("The application was terminated correctly"));
}

// No folder was made, so the destructor has none of its own to remove. It must not take tempDir's
// word for it, which here names a folder of somebody else.
TEST_F(FilesystemTest, WithoutSetupQuitRemovesNothing) {
    lwtest::TempDir foreign;
    tempDir = foreign.path();
    { Filesystem files; }
    EXPECT_TRUE(fs::is_directory(foreign.path()));
}
