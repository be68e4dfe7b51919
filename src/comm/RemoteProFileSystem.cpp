/*
 * Keeps a copy of the remote's file store and answers queries about it. A file listing replaces
 * the whole map and then decides which file carries the selection; a bank listing afterwards only
 * fills in the banks of names already there, so it has to follow the file listing. Queries and
 * updates take the same mutex, which is not recursive, so none of the locking methods may call
 * another.
 */
#include "comm/RemoteProFileSystem.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "comm/RemoteCmdLine.h"
#include "core/TextUtils.h"
#include "platform/Log.h"

namespace gm {

using Lock = std::lock_guard<std::mutex>;

std::vector<std::string> RemoteProFileSystem::getFileNames() const
{
    Lock lock(mMutex);
    std::vector<std::string> names;
    for (const auto& entry : mFiles)
        if (!audioOnly || entry.second.extension == "mp3")
            names.push_back(entry.first);
    return names;
}

RemoteProFile RemoteProFileSystem::getFile(const std::string& name) const
{
    Lock lock(mMutex);
    auto found = mFiles.find(name);
    return found == mFiles.end() ? RemoteProFile() : found->second;
}

void RemoteProFileSystem::setSelected(const std::string& name, bool selected)
{
    Lock lock(mMutex);
    auto found = mFiles.find(name);
    if (found != mFiles.end())
        found->second.selected = selected;
}

std::string RemoteProFileSystem::getSelectedName() const
{
    Lock lock(mMutex);
    // A file hidden by "Audio only:" may keep its mark; the commands act on what is shown.
    for (const auto& entry : mFiles)
        if (entry.second.selected && (!audioOnly || entry.second.extension == "mp3"))
            return entry.first;
    return {};
}

std::vector<std::string> RemoteProFileSystem::getBankFiles() const
{
    Lock lock(mMutex);
    std::vector<std::string> names(4);
    // Bank numbers start at 1 and the result at 0, so bank 3 lands in names[2]; the break keeps
    // the first file in name order when several claim one bank.
    for (int bank = 1; bank <= 4; ++bank)
        for (const auto& entry : mFiles) {
            const std::vector<int>& banks = entry.second.banks;
            if (std::find(banks.begin(), banks.end(), bank) != banks.end()) {
                names[size_t(bank - 1)] = entry.first;
                break;
            }
        }
    return names;
}

std::map<std::string, RemoteProFile> RemoteProFileSystem::getFiles() const
{
    Lock lock(mMutex);
    return mFiles;
}

std::string RemoteProFileSystem::extensionOf(const std::string& name)
{
    const std::vector<std::string> pieces = utils::split(name, ".");
    return pieces.empty() ? std::string() : pieces.back();
}

bool RemoteProFileSystem::isCommandSafeName(const std::string& name)
{
    if (name.empty() || name.size() > maxNameLength)
        return false;
    for (char c : name) {
        // Compared as unsigned, since a plain char may be negative and bytes from 0x80 up would
        // then count as control characters; here they pass.
        const auto byte = static_cast<unsigned char>(c);
        if (c == ',' || c == ';' || byte < 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

// Rebuilds the map from the "LST" lines, so linked banks are lost until setBankList runs again.
// The old names and the selection are noted first, because the new entries start unselected.
void RemoteProFileSystem::setFileList(const RemoteCmdList& reply)
{
    Lock lock(mMutex);
    size_t selectedAt = 0;
    std::string selectedName;
    bool hadSelection = false;
    std::set<std::string> known;
    for (const auto& entry : mFiles) {
        if (entry.second.selected && !hadSelection) {
            hadSelection = true;
            selectedName = entry.first;
            // The number of names already passed is the selected file's position in map order.
            selectedAt = known.size();
        }
        known.insert(entry.first);
    }
    mFiles.clear();
    for (const RemoteCmdLine& line : reply.getLines("LST")) {
        const std::string name = line.getValue("F");
        if (name.empty())
            continue;
        RemoteProFile file;
        file.size = line.getIntValue("S", 0);
        file.extension = extensionOf(name);
        // emplace keeps the first entry when a name is listed twice.
        mFiles.emplace(name, file);
    }
    if (mFiles.empty())
        return;
    // A name not seen before is the file just stored; on the first listing, the first file.
    for (auto& entry : mFiles)
        if (!known.count(entry.first)) {
            entry.second.selected = true;
            return;
        }
    if (!hadSelection)
        return;
    auto same = mFiles.find(selectedName);
    // The selected file is gone, so its position decides. With a, b, c and b selected (position
    // 1), a listing of a, c selects c; had c been selected (position 2), the limit of 1 also gives
    // c.
    if (same == mFiles.end())
        same = std::next(mFiles.begin(), std::ptrdiff_t(std::min(selectedAt, mFiles.size() - 1)));
    same->second.selected = true;
}

void RemoteProFileSystem::setBankList(const RemoteCmdList& reply)
{
    Lock lock(mMutex);
    // Cleared first, so that a repeated listing does not add the same bank twice and an unlinked
    // bank disappears.
    for (auto& entry : mFiles)
        entry.second.banks.clear();
    for (const RemoteCmdLine& line : reply.getLines("LST")) {
        auto found = mFiles.find(line.getValue("F"));
        if (found != mFiles.end())
            found->second.banks.push_back(line.getIntValue("ID", 0));
    }
}

void RemoteProFileSystem::print() const
{
    Lock lock(mMutex);
    LW_LOG_I("REMOTE PRO FILESYSTEM");
    for (const auto& entry : mFiles) {
        std::string banks;
        for (int bank : entry.second.banks)
            banks += std::to_string(bank) + ",";
        LW_LOG_I("[" << banks << "]\t[" << utils::escapeControlChars(entry.second.extension) << "]\t\t"
                     << entry.second.size << "\tbytes\t\t\t" << utils::escapeControlChars(entry.first));
    }
    LW_LOG_I("---------------------");
}

} // namespace gm
