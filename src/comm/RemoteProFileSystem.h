#pragma once
// The remote Pro's file store as its listings report it: the files by name with their sizes
// and linked banks, and which one the audio file manager has selected.
//
// The listings are rebuilt on the remote's serial thread while the main thread reads them
// every frame: every access holds mMutex, and the queries return copies.
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "comm/RemoteProFile.h"

namespace gm {

class RemoteCmdList;

class RemoteProFileSystem {
public:
    // The longest name the program sends in a command; longer stored names are cut to it.
    static constexpr size_t maxNameLength = 64;

    // Names in map order; with audioOnly only those whose extension is exactly "mp3".
    std::vector<std::string> getFileNames() const;
    // A copy of the entry; an empty one for a name not in the list.
    RemoteProFile getFile(const std::string& name) const;
    void setSelected(const std::string& name, bool selected);
    // The first selected name in map order among those getFileNames lists; empty when none.
    std::string getSelectedName() const;
    // For banks 1-4, the first file in name order linked to it, or "".
    std::vector<std::string> getBankFiles() const;
    std::map<std::string, RemoteProFile> getFiles() const;

    // Serial thread: the "pflist" and "pslist" answers.
    void setFileList(const RemoteCmdList& reply);
    void setBankList(const RemoteCmdList& reply);
    void print() const;

    // A name read from the device that may go into "pfrem" or "psset": not empty, within
    // maxNameLength, without ',', ';' or control characters that would shift the command's
    // fields or end its line.
    static bool isCommandSafeName(const std::string& name);
    static std::string extensionOf(const std::string& name);

    // Main thread only: the "Audio only:" check box writes it directly.
    bool audioOnly = true;

private:
    mutable std::mutex mMutex;
    std::map<std::string, RemoteProFile> mFiles;
};

} // namespace gm
