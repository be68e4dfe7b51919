/*
 * Asks the user for a path by running zenity as a child process and reading what it prints. The
 * three public calls differ in the kind of dialog they pass to ask, which has buildArguments make
 * the argument vector and run start the program. The calling thread waits in run until the program
 * ends. A cancelled or failed dialog comes back as an empty path.
 */
#include "platform/ZenityDialogs.h"

#include "platform/Log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace fs = std::filesystem;

ZenityDialogs::ZenityDialogs(std::string program) : mProgram(std::move(program)) {}

fs::path ZenityDialogs::openFile(const fs::path& startPath, const std::vector<std::string>& extensions,
                                 const std::string& filterName) {
    return ask(Kind::OpenFile, startPath, extensions, filterName);
}

fs::path ZenityDialogs::saveFile(const fs::path& startPath, const std::vector<std::string>& extensions) {
    return ask(Kind::SaveFile, startPath, extensions);
}

fs::path ZenityDialogs::chooseFolder(const fs::path& startPath) {
    return ask(Kind::ChooseFolder, startPath, {});
}

// For the existing folder /home/a and the extensions wav and mp3, OpenFile without a filter name
// gives --filename=/home/a/ and --file-filter=wav mp3 | *.wav *.mp3.
std::vector<std::string> ZenityDialogs::buildArguments(const std::string& program, Kind kind,
                                                       const fs::path& startPath,
                                                       const std::vector<std::string>& extensions,
                                                       const std::string& filterName) {
    std::vector<std::string> args {program, "--file-selection"};
    if (kind == Kind::SaveFile) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
    } else if (kind == Kind::ChooseFolder) {
        args.push_back("--directory");
    }
    if (!startPath.empty()) {
        // With an error code, a path that cannot be examined counts as no folder instead of
        // throwing.
        std::error_code ec;
        std::string start = startPath.string();
        // A trailing slash makes the dialog open inside the folder instead of selecting it.
        if (fs::is_directory(startPath, ec) && start.back() != '/')
            start += '/';
        args.push_back("--filename=" + start);
    }
    if (kind != Kind::ChooseFolder) {
        // zenity's filter form is "name | pattern pattern ..."; blanks and bars would split it.
        std::string names, patterns;
        for (const std::string& ext : extensions) {
            if (ext.empty() || ext.find_first_of(" |/\t\n") != std::string::npos)
                continue;
            names += (names.empty() ? "" : " ") + ext;
            patterns += (patterns.empty() ? "*." : " *.") + ext;
        }
        // The name is shown as it is: hundreds of extensions would make one enormous name.
        const bool usableName = !filterName.empty() && filterName.find('|') == std::string::npos;
        // If no extension was usable, the filter argument is left out altogether.
        if (!patterns.empty())
            args.push_back("--file-filter=" + (usableName ? filterName : names) + " | " + patterns);
    }
    return args;
}

int ZenityDialogs::run(const std::vector<std::string>& argv, std::string& output) {
    output.clear();
    if (argv.empty())
        return -1;
    int fds[2];
    // Close-on-exec keeps both original pipe ends out of the started program; the copy that dup2
    // puts on its standard output does not inherit the flag.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must close before reading, otherwise read would not report the end of
    // the output after the program exits and the loop would hang.
    close(fds[1]);
    // posix_spawnp returns the error number itself instead of setting errno.
    if (err != 0) {
        close(fds[0]);
        LW_LOG_W("Failed to start " << argv[0] << ": " << std::strerror(err));
        return -1;
    }
    char buf[4096];
    for (;;) {
        // An interrupted read is tried again; 0 means the writers are gone, and another error ends
        // the loop with what has arrived.
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0)
            output.append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(fds[0]);
    int status = 0;
    // Reaps the child, which would otherwise stay behind as a zombie.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

fs::path ZenityDialogs::ask(Kind kind, const fs::path& startPath, const std::vector<std::string>& extensions,
                            const std::string& filterName) {
    std::string output;
    int status = run(buildArguments(mProgram, kind, startPath, extensions, filterName), output);
    // 1 is a cancelled dialog; anything else but 0 is a failure, answered the same way.
    if (status != 0)
        return {};
    // One newline is removed from the end, so a file name that itself ends in one keeps it.
    if (!output.empty() && output.back() == '\n')
        output.pop_back();
    return fs::path(output);
}

} // namespace platform
