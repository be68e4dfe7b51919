/*
 * Keeps a remote's stored files and bank links in memory and answers the commands that list, link
 * and format them. Uploaded blocks gather in mPending under their file's name, and takeBlock moves
 * them to mFiles once the last one closes the set. Changes to files or links end in dump(), which
 * mirrors the whole store to the dump directory when one is set. The two block faults are queries:
 * they tell the caller what to do with a block, and the caller must ask before it hands the block
 * to takeBlock.
 */
#include "RemoteProStore.h"

#include <cstdio>
#include <cstdlib>

#include "SimPort.h"

namespace lwsim {

namespace {

// A slash would lead the path built from the name into another directory, so forget() and dump()
// touch the disk only for names that pass here.
bool plainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

const char* RemoteProStore::usage()
{
    return "Remote Pro file store (--kind pro):\n"
           "  --store-file NAME=SIZE  a stored file of SIZE bytes, in the order given; the name may\n"
           "                          hold blanks, ',', ';' or any letters (\\xHH escapes)\n"
           "  --store-link BANK=NAME  the file linked to show bank BANK (1-4)\n"
           "  --store-dir DIR         write the store out there after every change\n"
           "  --store-duplicate-lines every listing line twice\n"
           "  --store-refuse-block N  refuse the first \"pfwr\" of block N (CMD>Error 5)\n"
           "  --store-unplug-block N  unplug when the first \"pfwr\" of block N arrives\n"
           "  (a refused link: --prompt psset=CMD>Error 5; silence: --mute pflist)\n";
}

// Returns true when the option was taken, with i left on the last argument used: the flag itself,
// or the value after it. On false i is unchanged.
bool RemoteProStore::parseOption(const std::vector<std::string>& args, size_t& i)
{
    const std::string& arg = args[i];
    if (arg == "--store-duplicate-lines") {
        mDuplicateLines = true;
        return true;
    }
    if (i + 1 >= args.size())
        return false;
    const std::string& value = args[i + 1];
    // The last '=' splits a file from its size, so "a=b=3" is the file "a=b" with 3 bytes. A link
    // splits at the first one, since the bank comes before the name: "2=a=b" links bank 2 to
    // "a=b".
    const size_t eq = value.rfind('=');
    if (arg == "--store-file" && eq != std::string::npos)
        mFiles.emplace_back(unescape(value.substr(0, eq)), std::string(size_t(std::atol(value.c_str() + eq + 1)), 'a'));
    else if (arg == "--store-link" && eq != std::string::npos)
        mLinks[std::atoi(value.c_str())] = unescape(value.substr(value.find('=') + 1));
    else if (arg == "--store-dir")
        mDumpDir = value;
    else if (arg == "--store-refuse-block")
        mRefuseBlock = std::atol(value.c_str());
    else if (arg == "--store-unplug-block")
        mUnplugBlock = std::atol(value.c_str());
    else
        return false;
    ++i;
    return true;
}

bool RemoteProStore::answer(const std::string& word, const std::string& rest,
                            const std::function<void(const std::string&)>& sendLine, std::string& prompt)
{
    auto list = [&](const std::string& line) {
        sendLine(line);
        if (mDuplicateLines)
            sendLine(line);
    };
    // The handlers below change the prompt only on an error; true means the command was handled,
    // even when it ends in an error.
    prompt = "CMD>OK";
    if (word == "pflist") {
        for (const auto& file : mFiles)
            list("LST>F:" + file.first + ";S:" + std::to_string(file.second.size()));
        return true;
    }
    if (word == "pslist") {
        // Lines come in file order, then by bank: a file linked to banks 1 and 3 gives two lines
        // in a row.
        for (const auto& file : mFiles)
            for (const auto& link : mLinks)
                if (link.second == file.first)
                    list("LST>F:" + file.first + ";ID:" + std::to_string(link.first));
        return true;
    }
    if (word == "pfmt") {
        // dump() writes only files still in the list, so the old copies must be deleted while
        // their names are known.
        for (const auto& file : mFiles)
            forget(file.first);
        mFiles.clear();
        mLinks.clear();
        dump();
        return true;
    }
    if (word == "psset") {
        // Without a comma the whole rest is read as the bank, and the link of that bank is
        // dropped. Text that is no number reads as 0 and gets Error 4.
        const size_t comma = rest.find(',');
        const int bank = std::atoi(rest.substr(0, comma).c_str());
        if (bank < 1 || bank > 4) {
            prompt = "CMD>Error 4";
            return true;
        }
        if (comma == std::string::npos) {
            mLinks.erase(bank);
        } else {
            const std::string name = rest.substr(comma + 1);
            // fileBytes() returns nothing for an unknown name and for a file of size 0 alike, so
            // both are refused.
            if (fileBytes(name).empty()) {
                prompt = "CMD>Error 4";
                return true;
            }
            mLinks[bank] = name;
        }
        dump();
        return true;
    }
    return false;
}

void RemoteProStore::takeBlock(const std::string& name, unsigned long index, unsigned long count,
                               const std::string& block)
{
    std::map<unsigned long, std::string>& blocks = mPending[name];
    // Block 0 starts the upload over, dropping what an interrupted attempt left behind.
    if (index == 0)
        blocks.clear();
    blocks[index] = block;
    // Only the arrival of the last index can complete a file, and only with all the others
    // present. With count 3, blocks 0, 1, 2 store it; 0, 2 leave it pending until the gap is
    // filled and block 2 comes again.
    if (index + 1 != count || blocks.size() != count)
        return;
    std::string bytes;
    // The map runs in index order, whatever order the blocks came in. The copy must be finished
    // before the erase below, which ends the life of blocks.
    for (const auto& piece : blocks)
        bytes += piece.second;
    mPending.erase(name);
    // A known name gets new bytes but keeps its place in the listing and its bank links; a new one
    // goes to the end.
    for (auto& file : mFiles)
        if (file.first == name) {
            file.second = bytes;
            dump();
            return;
        }
    mFiles.emplace_back(name, bytes);
    dump();
}

bool RemoteProStore::remove(const std::string& name)
{
    for (auto it = mFiles.begin(); it != mFiles.end(); ++it)
        if (it->first == name) {
            forget(name);
            // The erase invalidates it, so the loop is left by the return below and never steps
            // on.
            mFiles.erase(it);
            for (auto link = mLinks.begin(); link != mLinks.end();)
                link = link->second == name ? mLinks.erase(link) : std::next(link);
            dump();
            return true;
        }
    return false;
}

bool RemoteProStore::refusesBlock(unsigned long index)
{
    // The fault fires once: it is set back to -1, which means off, so a second try of the same
    // block goes through.
    if (mRefuseBlock < 0 || index != (unsigned long)mRefuseBlock)
        return false;
    mRefuseBlock = -1;
    return true;
}

bool RemoteProStore::unplugsAtBlock(unsigned long index)
{
    if (mUnplugBlock < 0 || index != (unsigned long)mUnplugBlock)
        return false;
    mUnplugBlock = -1;
    return true;
}

std::string RemoteProStore::fileBytes(const std::string& name) const
{
    for (const auto& file : mFiles)
        if (file.first == name)
            return file.second;
    return {};
}

void RemoteProStore::forget(const std::string& name) const
{
    if (!mDumpDir.empty() && plainFileName(name))
        std::remove((mDumpDir + "/file-" + name).c_str());
}

void RemoteProStore::dump() const
{
    if (mDumpDir.empty())
        return;
    // Writes under a ".part" name and renames at the end, so the final name does not show a file
    // still being filled. A file that can't be opened is skipped.
    auto write = [&](const std::string& name, const std::string& bytes) {
        const std::string path = mDumpDir + "/" + name;
        const std::string temporary = path + ".part";
        if (std::FILE* out = std::fopen(temporary.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
            std::rename(temporary.c_str(), path.c_str());
        }
    };
    std::string index, links;
    for (const auto& file : mFiles) {
        index += file.first + "\t" + std::to_string(file.second.size()) + "\n";
        if (plainFileName(file.first))
            write("file-" + file.first, file.second);
    }
    for (const auto& link : mLinks)
        links += std::to_string(link.first) + " " + link.second + "\n";
    // The index goes last: by the time it names a new file, the writes of that file and of the
    // links have been tried.
    write("links.txt", links);
    write("index.txt", index);
}

} // namespace lwsim
