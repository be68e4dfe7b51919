#pragma once
// The remote Pro's file store, for the remote simulator: files kept in the remote's own
// order with their bytes, one file per show bank at most, the listings "pflist"
// ("LST>F:<name>;S:<size>") and "pslist" ("LST>F:<name>;ID:<bank>", a line per link), "pfmt",
// "psset <bank>,<name>" and "psset <bank>", and the files that "pfwr" blocks complete.
// With --store-dir the store is written out after every change: each file as "file-" and its
// name (names that are no plain file name only in the index), "index.txt" (name, tab, size)
// and "links.txt" (bank, blank, name).
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lwsim {

class RemoteProStore {
public:
    bool parseOption(const std::vector<std::string>& args, size_t& i);
    static const char* usage();
    // Writes out the store it starts with.
    void start() const { dump(); }

    // A listing, format or link command (body lines through sendLine, the prompt in prompt);
    // false for any other.
    bool answer(const std::string& word, const std::string& rest,
                const std::function<void(const std::string&)>& sendLine, std::string& prompt);
    // A checked block of a "pfwr"; the file is stored once its last block came.
    void takeBlock(const std::string& name, unsigned long index, unsigned long count, const std::string& block);
    // "pfrem": false when no such file is stored.
    bool remove(const std::string& name);
    // The block fault modes: refuse this block, or leave the port with it.
    bool refusesBlock(unsigned long index);
    bool unplugsAtBlock(unsigned long index);
    std::string fileBytes(const std::string& name) const;

private:
    void dump() const;
    void forget(const std::string& name) const;

    std::vector<std::pair<std::string, std::string>> mFiles;
    std::map<int, std::string> mLinks;
    std::map<std::string, std::map<unsigned long, std::string>> mPending;
    std::string mDumpDir;
    bool mDuplicateLines = false;
    long mRefuseBlock = -1;
    long mUnplugBlock = -1;
};

} // namespace lwsim
