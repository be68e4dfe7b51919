/*
 * Opens a group of shared libraries once, on first use, and looks up symbols in them. Every lookup
 * goes through load(), whose outcome is kept in failure: empty means all files opened.
 */
#include "platform/LazyLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace platform {

LazyLibrary::LazyLibrary(std::string name, std::initializer_list<const char*> files)
    : name(std::move(name)), files(files.begin(), files.end()) {}

bool LazyLibrary::load() {
    // A failed attempt returns normally and so counts as done: later calls report the same failure
    // without retrying.
    std::call_once(once, [this] {
        for (const std::string& file : files) {
            void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                // dlerror() clears its message when read, so it is called once and kept.
                const char* reason = dlerror();
                failure = name + " could not be loaded: " + (reason ? reason : file);
                return;
            }
            handles.push_back(handle);
        }
    });
    return failure.empty();
}

std::string LazyLibrary::problem() {
    load();
    return failure;
}

void* LazyLibrary::symbol(const char* symbolName) {
    if (!load()) return nullptr;
    for (void* handle : handles)
        if (void* found = dlsym(handle, symbolName)) return found;
    return nullptr;
}

void* LazyLibrary::requireSymbol(const char* symbolName) {
    if (void* found = symbol(symbolName)) return found;
    // An empty failure means the files opened but none has the symbol.
    const std::string why =
        failure.empty() ? name + " has no " + symbolName : failure + " (needed for " + symbolName + ")";
    std::fprintf(stderr, "%s\n", why.c_str());
    std::abort();
}

} // namespace platform
