/*
 * Checks the file dialogs without showing any. FakeZenity puts a shell script named zenity first
 * on PATH, so the real process launch, argument passing and output reading run against a program
 * whose answer and exit status the test sets. Argument building is also checked by itself, as a
 * table. The last test installs ScriptedDialogs behind the static Dialogs functions, which answers
 * from a queue and records the requests.
 */
#include "platform/Dialogs.h"
#include "platform/ScriptedDialogs.h"
#include "platform/ZenityDialogs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace fs = std::filesystem;
using platform::Dialogs;
using platform::ScriptedDialogs;
using platform::ZenityDialogs;
using Args = std::vector<std::string>;

namespace {

// A stand-in "zenity" first on PATH: records its arguments (NUL-separated) and prints
// $FAKE_ANSWER, exiting with $FAKE_STATUS.
class FakeZenity {
public:
    // The script ends each argument with a NUL, which cannot occur inside one, so spaces, quotes
    // and line breaks survive the recording. The answer goes out with a newline after it, as from
    // a command line tool, and nothing is printed when it is empty.
    FakeZenity() {
        lwtest::writeFile(mDir / "zenity",
                          "#!/bin/sh\n"
                          "printf '%s\\0' \"$@\" > \"$FAKE_ARGS\"\n"
                          "[ -n \"$FAKE_ANSWER\" ] && printf '%s\\n' \"$FAKE_ANSWER\"\n"
                          "exit \"${FAKE_STATUS:-0}\"\n");
        // Without the execute bit the search along PATH would pass over the script.
        chmod((mDir / "zenity").c_str(), 0755);
        const char* path = std::getenv("PATH");
        mOldPath = path ? path : "";
        // Placed in front of the old value: the script is found before an installed zenity, while
        // the rest of PATH still works.
        setenv("PATH", (mDir.path().string() + ":" + mOldPath).c_str(), 1);
        setenv("FAKE_ARGS", (mDir / "args").c_str(), 1);
        answer("", 0);
    }
    ~FakeZenity() {
        setenv("PATH", mOldPath.c_str(), 1);
        unsetenv("FAKE_ARGS");
        unsetenv("FAKE_ANSWER");
        unsetenv("FAKE_STATUS");
    }
    // Takes effect at the next dialog, since the script reads both variables from the environment
    // it inherits when it is started.
    void answer(const std::string& text, int status) {
        setenv("FAKE_ANSWER", text.c_str(), 1);
        setenv("FAKE_STATUS", std::to_string(status).c_str(), 1);
    }
    // The arguments the last run received, without the program name.
    Args arguments() const {
        Args args;
        // The script truncates this file at each run, so it holds the latest call alone.
        std::string all = lwtest::readFile(mDir / "args");
        std::size_t start = 0, end;
        // Each NUL closes one argument, so "a\0b\0" gives a and b, and an empty argument is kept
        // as an empty string.
        while ((end = all.find('\0', start)) != std::string::npos) {
            args.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        return args;
    }

private:
    lwtest::TempDir mDir;
    std::string mOldPath;
};

} // namespace

TEST(ZenityDialogs, ArgumentsPerDialogKind) {
    lwtest::TempDir dir;
    const std::string folder = dir.path().string();
    struct Case {
        Dialogs::Kind kind;
        fs::path start;
        Args extensions;
        Args expected;
        std::string filterName{}; // none: the extensions name the filter
    };
    // A start that is a folder ends in exactly one slash, whether it was given with one or not,
    // while a file path is passed as it is. Extensions that are empty or contain a space or a bar
    // are left out, as they would break up the pattern list.
    const Case cases[] = {
        {Dialogs::Kind::OpenFile, dir.path(), {"gmp", "kpp"},
         {"zenity", "--file-selection", "--filename=" + folder + "/", "--file-filter=gmp kpp | *.gmp *.kpp"}},
        {Dialogs::Kind::SaveFile, dir / "show.gmp", {"gmp"},
         {"zenity", "--file-selection", "--save", "--confirm-overwrite", "--filename=" + folder + "/show.gmp",
          "--file-filter=gmp | *.gmp"}},
        {Dialogs::Kind::ChooseFolder, dir.path().string() + "/", {},
         {"zenity", "--file-selection", "--directory", "--filename=" + folder + "/"}},
        // No start folder and no usable extension: neither option is passed.
        {Dialogs::Kind::OpenFile, fs::path(), {"", "a b", "x|y"}, {"zenity", "--file-selection"}},
        // A named filter shows its name, whatever the number of extensions behind it.
        {Dialogs::Kind::OpenFile, fs::path(), {"mp3", "wav", "ogg"},
         {"zenity", "--file-selection", "--file-filter=Music files | *.mp3 *.wav *.ogg"}, "Music files"},
        // A bar would end the name early: the extensions name the filter instead.
        {Dialogs::Kind::OpenFile, fs::path(), {"mp3"}, {"zenity", "--file-selection", "--file-filter=mp3 | *.mp3"},
         "a | b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZenityDialogs::buildArguments("zenity", c.kind, c.start, c.extensions, c.filterName), c.expected)
            << static_cast<int>(c.kind) << " " << c.start;
}

TEST(ZenityDialogs, PassesArgumentsWithoutAShellAndReadsTheAnswer) {
    FakeZenity fake;
    lwtest::TempDir dir;
    // Quotes, spaces and a command substitution in one name: if a shell ever parsed the arguments,
    // touch would leave a file in the working directory, which is looked for below.
    const fs::path tricky = dir / "it's $(touch lw-dialog-injected) \"x\"";
    // The folder must exist to be taken as a folder, which gives the trailing slash expected in
    // the arguments.
    fs::create_directories(tricky);
    const fs::path chosen = tricky / "my show.gmp";
    fake.answer(chosen.string(), 0);

    ZenityDialogs dialogs;
    // The script prints a newline after the path, so equality also shows that it was stripped.
    EXPECT_EQ(dialogs.openFile(tricky, {"gmp"}), chosen);
    EXPECT_EQ(fake.arguments(),
              (Args {"--file-selection", "--filename=" + tricky.string() + "/", "--file-filter=gmp | *.gmp"}));
    EXPECT_FALSE(fs::exists("lw-dialog-injected"));

    fake.answer(dir.path().string(), 0);
    EXPECT_EQ(dialogs.chooseFolder(dir.path()), dir.path());
    EXPECT_EQ(fake.arguments()[1], "--directory");
}

TEST(ZenityDialogs, CancelFailureAndMissingProgramGiveAnEmptyPath) {
    FakeZenity fake;
    ZenityDialogs dialogs;
    // The script prints a path even here, so the empty result shows that output counts for nothing
    // unless the exit status is 0.
    fake.answer("/ignored", 1); // cancelled
    EXPECT_TRUE(dialogs.saveFile("/tmp/x.gmp", {"gmp"}).empty());
    fake.answer("/ignored", 5); // zenity's own failure
    EXPECT_TRUE(dialogs.openFile("/tmp", {}).empty());
    fake.answer("", 0); // OK without a selection
    EXPECT_TRUE(dialogs.openFile("/tmp", {}).empty());
    EXPECT_TRUE(ZenityDialogs("/nonexistent/zenity").openFile("/tmp", {}).empty());
    std::string out;
    // -1 stands for a program that could not be started, apart from the exit statuses of one that
    // ran.
    EXPECT_EQ(ZenityDialogs::run({"lw-no-such-program-anywhere"}, out), -1);
}

TEST(ZenityDialogs, ReadsOutputLargerThanThePipeBuffer) {
    FakeZenity fake;
    // 100001 bytes exceed the 64 KiB a Linux pipe holds by default, so the script blocks until
    // someone reads. Waiting for its exit before reading would hang. The text still fits the 128
    // KiB Linux allows for one environment string.
    const std::string longAnswer = "/" + std::string(100000, 'p');
    fake.answer(longAnswer, 0);
    EXPECT_EQ(ZenityDialogs().openFile({}, {}).string(), longAnswer);
}

TEST(ScriptedDialogs, AnswersFromTheQueueAndRecordsRequests) {
    auto scripted = std::make_shared<ScriptedDialogs>();
    scripted->queueAnswer("/home/u/show.gmp");
    scripted->queueAnswer(fs::path()); // the user cancels the second dialog
    scripted->queueAnswer("/home/u/export");
    // Replaces the implementation for the whole process, so the test has to put the default back
    // at its end.
    Dialogs::install(scripted);
    EXPECT_EQ(Dialogs::getOpenFilePath("/home/u", {"gmp", "kpp"}), fs::path("/home/u/show.gmp"));
    EXPECT_TRUE(Dialogs::getSaveFilePath("/docs/last.log", {"log"}).empty());
    EXPECT_EQ(Dialogs::getFolderPath("/home/u"), fs::path("/home/u/export"));
    EXPECT_TRUE(Dialogs::getFolderPath("/x").empty()); // nothing queued: cancelled
    // Three answers served four dialogs: the queued empty path was used up like the others, and
    // the last call found the queue empty.
    EXPECT_EQ(scripted->pendingAnswers(), 0u);

    auto requests = scripted->requests();
    // The fourth dialog is recorded too, although no answer was waiting for it.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].kind, Dialogs::Kind::OpenFile);
    EXPECT_EQ(requests[0].extensions, (Args {"gmp", "kpp"}));
    EXPECT_EQ(requests[1].kind, Dialogs::Kind::SaveFile);
    EXPECT_EQ(requests[1].startPath, fs::path("/docs/last.log"));
    EXPECT_EQ(requests[2].kind, Dialogs::Kind::ChooseFolder);

    // Installing null brings back the default, which the cast shows to be ZenityDialogs.
    Dialogs::install(nullptr);
    EXPECT_NE(dynamic_cast<ZenityDialogs*>(Dialogs::instance().get()), nullptr);
}
