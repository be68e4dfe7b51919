#include "formats/ZipArchiveReader.h"

#include <unzip.h>

#include "core/TextUtils.h"

#include <algorithm>
#include <limits>
#include <ostream>

namespace gm {

namespace {

constexpr size_t READ_BLOCK = 64 * 1024;
constexpr std::uint64_t LOCAL_HEADER_SIZE = 30;

bool currentEntryName(unzFile archive, std::string& name, unz_file_info64& info) {
    if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    std::vector<char> buffer(info.size_filename + 1, '\0');
    if (unzGetCurrentFileInfo64(archive, &info, buffer.data(), buffer.size(), nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    name.assign(buffer.data(), info.size_filename);
    return true;
}

struct Span {
    std::uint64_t begin, end;
};

// Where the current entry lies in the file, from its local header to the end of its data.
// False when the entry cannot be opened at all: reading it fails later anyway.
bool currentEntrySpan(unzFile archive, const unz_file_info64& info, Span& span) {
    if (unzOpenCurrentFile(archive) != UNZ_OK)
        return false;
    const std::uint64_t data = unzGetCurrentFileZStreamPos64(archive);
    const int extra = unzGetLocalExtrafield(archive, nullptr, 0);
    unzCloseCurrentFile(archive);
    const std::uint64_t header = LOCAL_HEADER_SIZE + info.size_filename + std::uint64_t(std::max(extra, 0));
    if (data < header || info.compressed_size > std::numeric_limits<std::uint64_t>::max() - data)
        return false;
    span = {data - header, data + info.compressed_size};
    return true;
}

} // namespace

ZipArchiveReader::~ZipArchiveReader() {
    close();
}

bool ZipArchiveReader::open(const std::string& path) {
    close();
    mError.clear();
    mArchive = unzOpen64(path.c_str());
    if (!mArchive)
        return false;
    listEntries();
    if (!mError.empty()) {
        const std::string error = mError;
        close();
        mError = error;
        return false;
    }
    return true;
}

void ZipArchiveReader::listEntries() {
    mFiles.clear();
    mDirectories.clear();
    mIndex.clear();
    if (!mArchive)
        return;
    closeEntry();
    unz_global_info64 global;
    if (unzGetGlobalInfo64(mArchive, &global) != UNZ_OK || global.number_entry == 0)
        return;
    if (unzGoToFirstFile(mArchive) != UNZ_OK)
        return;
    std::vector<Span> spans;
    for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
        std::string name;
        unz_file_info64 info;
        unz64_file_pos position;
        if (!currentEntryName(mArchive, name, info) || unzGetFilePos64(mArchive, &position) != UNZ_OK)
            break;
        // Two entries of one name would let the archive show one reader a different file
        // than another.
        if (!mIndex.emplace(name, Position{position.pos_in_zip_directory, position.num_of_file}).second) {
            mError = "damaged archive: the entry name " + utils::escapeControlChars(name) + " appears twice";
            return;
        }
        Span span;
        if (currentEntrySpan(mArchive, info, span))
            spans.push_back(span);
        if (!name.empty() && (name.back() == '/' || name.back() == '\\'))
            mDirectories.push_back(name);
        else
            mFiles.push_back(name);
        if (unzGoToNextFile(mArchive) != UNZ_OK)
            break;
    }
    // Entries sharing bytes are how one small compressed block unpacks to many huge files.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    for (size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].begin < spans[i - 1].end) {
            mError = "damaged archive: entries overlap";
            return;
        }
    }
}

void ZipArchiveReader::close() {
    if (!mArchive)
        return;
    mFiles.clear();
    mDirectories.clear();
    mIndex.clear();
    closeEntry();
    unzClose(mArchive);
    mArchive = nullptr;
}

bool ZipArchiveReader::selectEntry(const std::string& name) {
    if (!mArchive)
        return false;
    closeEntry();
    if (name.size() > MAX_NAME_LENGTH)
        return false;
    const auto found = mIndex.find(name);
    if (found == mIndex.end())
        return false;
    unz64_file_pos position;
    position.pos_in_zip_directory = found->second.directoryOffset;
    position.num_of_file = found->second.fileNumber;
    if (unzGoToFilePos64(mArchive, &position) != UNZ_OK)
        return false;
    mEntryOpen = unzOpenCurrentFile(mArchive) == UNZ_OK;
    return mEntryOpen;
}

std::uint64_t ZipArchiveReader::getDeclaredSize() const {
    if (!mEntryOpen)
        return 0;
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(mArchive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return 0;
    return info.uncompressed_size;
}

std::uint32_t ZipArchiveReader::getEntrySize() const {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(getDeclaredSize(), std::numeric_limits<std::uint32_t>::max()));
}

bool ZipArchiveReader::closeEntry() {
    if (!mEntryOpen)
        return true;
    mEntryOpen = false;
    // minizip compares the checksum here once the whole entry has been read.
    return unzCloseCurrentFile(mArchive) == UNZ_OK;
}

ZipArchiveReader::ExtractResult ZipArchiveReader::extract(std::ostream& out, std::uint64_t limit,
                                                          const std::function<bool()>& cancelled,
                                                          std::uint64_t* written) {
    std::uint64_t count = 0;
    if (written)
        *written = 0;
    if (!mEntryOpen)
        return ExtractResult::noEntry;
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(mArchive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        closeEntry();
        return ExtractResult::damaged;
    }
    // The declared size is only a claim of the file: more data than it says is damage.
    const std::uint64_t declared = info.uncompressed_size;
    if (declared > mMaxEntrySize || declared > limit) {
        closeEntry();
        return ExtractResult::tooLarge;
    }
    std::vector<char> block(READ_BLOCK);
    ExtractResult result = ExtractResult::done;
    for (;;) {
        if (cancelled && cancelled()) {
            result = ExtractResult::cancelled;
            break;
        }
        const int n = unzReadCurrentFile(mArchive, block.data(), static_cast<unsigned>(block.size()));
        if (n < 0 || std::uint64_t(n) > declared - count) {
            result = ExtractResult::damaged;
            break;
        }
        if (n == 0)
            break;
        out.write(block.data(), n);
        if (!out) {
            result = ExtractResult::notWritten;
            break;
        }
        count += std::uint64_t(n);
        if (written)
            *written = count;
    }
    // A short entry is never checksummed by minizip, so its length is checked here.
    if (result == ExtractResult::done && count != declared)
        result = ExtractResult::damaged;
    const bool checked = closeEntry();
    if (result == ExtractResult::done && !checked)
        result = ExtractResult::damaged;
    if (result == ExtractResult::done) {
        out.flush();
        if (!out)
            result = ExtractResult::notWritten;
    }
    return result;
}

bool ZipArchiveReader::extractTo(std::ostream& out) {
    return extract(out) == ExtractResult::done;
}

} // namespace gm
