#include "formats/ZipArchiveReader.h"

#include <unzip.h>

#include <algorithm>
#include <limits>
#include <ostream>

namespace gm {

namespace {

// Lookup names longer than this are never found.
constexpr size_t MAX_LOOKUP_NAME = 255;
constexpr size_t READ_BLOCK = 64 * 1024;

bool currentEntryName(unzFile archive, std::string& name) {
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    std::vector<char> buffer(info.size_filename + 1, '\0');
    if (unzGetCurrentFileInfo64(archive, &info, buffer.data(), buffer.size(), nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    name.assign(buffer.data(), info.size_filename);
    return true;
}

char foldAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b) {
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return foldAscii(x) == foldAscii(y); });
}

} // namespace

ZipArchiveReader::~ZipArchiveReader() {
    close();
}

bool ZipArchiveReader::open(const std::string& path) {
    close();
    mArchive = unzOpen64(path.c_str());
    if (!mArchive)
        return false;
    listEntries();
    return true;
}

void ZipArchiveReader::listEntries() {
    mFiles.clear();
    mDirectories.clear();
    if (!mArchive)
        return;
    unz_global_info64 global;
    if (unzGetGlobalInfo64(mArchive, &global) != UNZ_OK || global.number_entry == 0)
        return;
    if (unzGoToFirstFile(mArchive) != UNZ_OK)
        return;
    for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
        std::string name;
        if (!currentEntryName(mArchive, name))
            break;
        if (!name.empty() && (name.back() == '/' || name.back() == '\\'))
            mDirectories.push_back(name);
        else
            mFiles.push_back(name);
        if (unzGoToNextFile(mArchive) != UNZ_OK)
            break;
    }
}

void ZipArchiveReader::close() {
    if (!mArchive)
        return;
    mFiles.clear();
    mDirectories.clear();
    closeEntry();
    unzClose(mArchive);
    mArchive = nullptr;
}

bool ZipArchiveReader::selectEntry(const std::string& name) {
    if (!mArchive)
        return false;
    closeEntry();
    if (name.size() > MAX_LOOKUP_NAME)
        return false;
    for (int rc = unzGoToFirstFile(mArchive); rc == UNZ_OK; rc = unzGoToNextFile(mArchive)) {
        std::string stored;
        if (!currentEntryName(mArchive, stored))
            return false;
        if (equalsIgnoringAsciiCase(stored, name)) {
            mEntryOpen = unzOpenCurrentFile(mArchive) == UNZ_OK;
            return mEntryOpen;
        }
    }
    return false;
}

std::uint32_t ZipArchiveReader::getEntrySize() const {
    if (!mEntryOpen)
        return 0;
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(mArchive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return 0;
    return static_cast<std::uint32_t>(
        std::min<ZPOS64_T>(info.uncompressed_size, std::numeric_limits<std::uint32_t>::max()));
}

bool ZipArchiveReader::closeEntry() {
    if (!mEntryOpen)
        return true;
    mEntryOpen = false;
    // minizip compares the checksum here once the whole entry has been read.
    return unzCloseCurrentFile(mArchive) == UNZ_OK;
}

bool ZipArchiveReader::extractTo(std::ostream& out) {
    if (!mEntryOpen)
        return false;
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(mArchive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK
        || info.uncompressed_size > mMaxEntrySize) {
        closeEntry();
        return false;
    }
    // The declared size is only a claim of the file: grow the buffer as data arrives.
    const ZPOS64_T declared = info.uncompressed_size;
    std::string data;
    data.reserve(static_cast<size_t>(std::min<ZPOS64_T>(declared, READ_BLOCK)));
    std::vector<char> block(READ_BLOCK);
    bool sound = true;
    for (;;) {
        int count = unzReadCurrentFile(mArchive, block.data(), static_cast<unsigned>(block.size()));
        if (count < 0) {
            sound = false;
            break;
        }
        if (count == 0)
            break;
        if (data.size() + static_cast<size_t>(count) > declared) {
            sound = false;
            break;
        }
        data.append(block.data(), static_cast<size_t>(count));
    }
    // A short entry is never checksummed by minizip, so its length is checked here.
    sound = sound && data.size() == declared;
    if (!closeEntry() || !sound)
        return false;
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.flush();
    return static_cast<bool>(out);
}

} // namespace gm
