#pragma once
// A shared library opened at its first use instead of at program start: libraries that the
// first frame does not need (FFmpeg and all it pulls in) would otherwise be loaded before the
// window opens. Any thread; the first use opens it once for all.
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class LazyLibrary {
public:
    // The files are opened in the given order; a later one may need an earlier one.
    LazyLibrary(std::string name, std::initializer_list<const char*> files);
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // Opens the files on the first call; true when all of them opened.
    bool load();
    // Empty once loaded; otherwise "<name> could not be loaded: " and the loader's reason.
    std::string problem();
    // The symbol from the first file that has it, after load(); nullptr when none has.
    void* symbol(const char* name);
    // For a symbol that callers only reach after load() succeeded: a missing one ends the
    // program with its name on the standard error stream rather than jumping to null.
    void* requireSymbol(const char* name);

private:
    std::string name;
    std::vector<std::string> files;
    std::once_flag once;
    std::vector<void*> handles;
    std::string failure;
};

} // namespace platform
