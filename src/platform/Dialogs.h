#pragma once
// File and folder dialogs behind one interface: a start path and bare extensions in, the
// chosen path out, an empty path when the user cancels. The process-wide instance is the
// zenity backend until another one (tests: ScriptedDialogs) is installed.
// Every call blocks the calling thread until the dialog closes.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Dialogs {
public:
    enum class Kind { OpenFile, SaveFile, ChooseFolder };

    virtual ~Dialogs() = default;

    // startPath: the folder to start in, or a file in it to preselect.
    // extensions: without dots ("gmp"); empty offers every file.
    // filterName: what the file type chooser calls the extensions ("Music files"); empty
    // names them by the extensions themselves, which only suits a short list.
    virtual std::filesystem::path openFile(const std::filesystem::path& startPath,
                                           const std::vector<std::string>& extensions,
                                           const std::string& filterName = {}) = 0;
    // startPath: a folder, or a folder joined with the suggested file name. The result is
    // the path the user typed; adding a missing extension is the caller's choice.
    virtual std::filesystem::path saveFile(const std::filesystem::path& startPath,
                                           const std::vector<std::string>& extensions) = 0;
    virtual std::filesystem::path chooseFolder(const std::filesystem::path& startPath) = 0;

    // The installed instance; a ZenityDialogs unless something else was installed.
    static std::shared_ptr<Dialogs> instance();
    // Installs the process-wide instance; nullptr puts the zenity backend back.
    static void install(std::shared_ptr<Dialogs> dialogs);

    // Shorthands through the installed instance.
    static std::filesystem::path getOpenFilePath(const std::filesystem::path& startPath,
                                                 const std::vector<std::string>& extensions = {},
                                                 const std::string& filterName = {});
    static std::filesystem::path getSaveFilePath(const std::filesystem::path& startPath,
                                                 const std::vector<std::string>& extensions = {});
    static std::filesystem::path getFolderPath(const std::filesystem::path& startPath);
};

} // namespace platform
