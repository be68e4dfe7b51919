#pragma once
// Dialogs through the zenity program, started without a shell (argument vector, output
// read from a pipe). A missing or failing zenity answers like a cancelled dialog.
#include "platform/Dialogs.h"

namespace platform {

class ZenityDialogs : public Dialogs {
public:
    // program: looked up on PATH unless it contains a '/'.
    explicit ZenityDialogs(std::string program = "zenity");

    std::filesystem::path openFile(const std::filesystem::path& startPath,
                                   const std::vector<std::string>& extensions,
                                   const std::string& filterName = {}) override;
    std::filesystem::path saveFile(const std::filesystem::path& startPath,
                                   const std::vector<std::string>& extensions) override;
    std::filesystem::path chooseFolder(const std::filesystem::path& startPath) override;

    // The argument vector for one dialog, program name first.
    static std::vector<std::string> buildArguments(const std::string& program, Kind kind,
                                                   const std::filesystem::path& startPath,
                                                   const std::vector<std::string>& extensions,
                                                   const std::string& filterName = {});
    // Starts argv without a shell, stdin and stderr on /dev/null, and collects its standard
    // output. Returns the exit status, or -1 when it could not run or ended by a signal.
    static int run(const std::vector<std::string>& argv, std::string& output);

private:
    std::filesystem::path ask(Kind kind, const std::filesystem::path& startPath,
                              const std::vector<std::string>& extensions, const std::string& filterName = {});

    std::string mProgram;
};

} // namespace platform
