#include "formats/ZipArchiveReader.h"

#include <unzip.h>

#include "core/TextUtils.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>

namespace gm {

namespace {

constexpr size_t READ_BLOCK = 64 * 1024;
constexpr std::uint64_t LOCAL_HEADER_SIZE = 30;

constexpr std::uint32_t LOCAL_HEADER_SIGNATURE = 0x04034b50;
constexpr std::uint32_t DIRECTORY_RECORD_SIGNATURE = 0x02014b50;
constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
constexpr std::uint32_t ZIP64_END_SIGNATURE = 0x06064b50;
constexpr std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr std::uint64_t DIRECTORY_RECORD_SIZE = 46;
constexpr std::uint64_t END_RECORD_SIZE = 22;
constexpr std::uint64_t ZIP64_LOCATOR_SIZE = 20;
constexpr std::uint64_t ZIP64_END_RECORD_SIZE = 56;
// The end record may be followed by a comment of up to 64 KiB.
constexpr std::uint64_t END_SEARCH_SIZE = END_RECORD_SIZE + 0xffff;
// Local headers are read through blocks this large, so that the headers of many small
// entries cost one read together.
constexpr std::uint64_t HEADER_BLOCK = 1 << 20;

std::uint16_t read16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t read32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint64_t read64(const unsigned char* p) { return std::uint64_t(read32(p)) | std::uint64_t(read32(p + 4)) << 32; }

bool readAt(std::ifstream& file, std::uint64_t offset, unsigned char* out, std::uint64_t size) {
    file.clear();
    file.seekg(std::streamoff(offset));
    file.read(reinterpret_cast<char*>(out), std::streamsize(size));
    return file && std::uint64_t(file.gcount()) == size;
}

struct Span {
    std::uint64_t begin, end;
};

// One record of the central directory, as far as listing needs it.
struct DirectoryRecord {
    std::string name;
    std::uint64_t recordOffset = 0; // from the start of the directory
    std::uint64_t compressedSize = 0;
    std::uint64_t localHeader = 0; // as the archive states it
};

// Where the directory lies, from the end record (or its zip64 form).
struct DirectoryLocation {
    std::uint64_t entries = 0;
    std::uint64_t size = 0;
    std::uint64_t statedOffset = 0; // as the archive states it
    std::uint64_t start = 0;        // in the file: data before the archive moves it
};

bool locateDirectory(std::ifstream& file, std::uint64_t fileSize, DirectoryLocation& where) {
    if (fileSize < END_RECORD_SIZE)
        return false;
    const std::uint64_t tailSize = std::min(fileSize, END_SEARCH_SIZE + ZIP64_LOCATOR_SIZE);
    const std::uint64_t tailStart = fileSize - tailSize;
    std::vector<unsigned char> tail(tailSize);
    if (!readAt(file, tailStart, tail.data(), tailSize))
        return false;
    // The last end record wins, as it does for minizip.
    std::uint64_t end = tailSize - END_RECORD_SIZE + 1;
    do {
        --end;
        if (read32(&tail[end]) == END_SIGNATURE)
            break;
    } while (end > 0 && tailSize - end < END_SEARCH_SIZE);
    if (read32(&tail[end]) != END_SIGNATURE)
        return false;
    const unsigned char* record = &tail[end];
    where.entries = read16(record + 10);
    where.size = read32(record + 12);
    where.statedOffset = read32(record + 16);
    std::uint64_t directoryEnd = tailStart + end; // where the record after the directory begins
    if (end >= ZIP64_LOCATOR_SIZE && read32(&tail[end - ZIP64_LOCATOR_SIZE]) == ZIP64_LOCATOR_SIGNATURE) {
        const std::uint64_t zip64End = read64(&tail[end - ZIP64_LOCATOR_SIZE + 8]);
        unsigned char big[ZIP64_END_RECORD_SIZE];
        if (zip64End > fileSize - ZIP64_END_RECORD_SIZE || !readAt(file, zip64End, big, sizeof big) ||
            read32(big) != ZIP64_END_SIGNATURE)
            return false;
        where.entries = read64(big + 32);
        where.size = read64(big + 40);
        where.statedOffset = read64(big + 48);
        directoryEnd = zip64End;
    }
    if (where.size > directoryEnd || where.statedOffset > directoryEnd - where.size)
        return false;
    where.start = directoryEnd - where.size;
    return true;
}

// The records in directory order, up to the first that cannot be read.
std::vector<DirectoryRecord> parseDirectory(const std::vector<unsigned char>& block, std::uint64_t entries) {
    std::vector<DirectoryRecord> records;
    records.reserve(size_t(entries));
    std::uint64_t at = 0;
    while (records.size() < entries && block.size() - at >= DIRECTORY_RECORD_SIZE) {
        const unsigned char* p = &block[at];
        if (read32(p) != DIRECTORY_RECORD_SIGNATURE)
            break;
        const std::uint64_t nameLength = read16(p + 28);
        const std::uint64_t extraLength = read16(p + 30);
        const std::uint64_t commentLength = read16(p + 32);
        const std::uint64_t length = DIRECTORY_RECORD_SIZE + nameLength + extraLength + commentLength;
        if (length > block.size() - at)
            break;
        DirectoryRecord record;
        record.recordOffset = at;
        record.name.assign(reinterpret_cast<const char*>(p + DIRECTORY_RECORD_SIZE), nameLength);
        record.compressedSize = read32(p + 20);
        record.localHeader = read32(p + 42);
        // The zip64 field holds, in this order, only the values too large for their place.
        const bool largeUncompressed = read32(p + 24) == 0xffffffffu;
        const bool largeCompressed = record.compressedSize == 0xffffffffu;
        const bool largeOffset = record.localHeader == 0xffffffffu;
        const unsigned char* extra = p + DIRECTORY_RECORD_SIZE + nameLength;
        for (std::uint64_t e = 0; e + 4 <= extraLength;) {
            const std::uint16_t id = read16(extra + e);
            const std::uint64_t size = read16(extra + e + 2);
            if (size > extraLength - e - 4)
                break;
            if (id == 0x0001) {
                const unsigned char* field = extra + e + 4;
                std::uint64_t left = size;
                auto take = [&](bool wanted, std::uint64_t& value) {
                    if (!wanted || left < 8)
                        return;
                    value = read64(field);
                    field += 8;
                    left -= 8;
                };
                std::uint64_t uncompressed = 0;
                take(largeUncompressed, uncompressed);
                take(largeCompressed, record.compressedSize);
                take(largeOffset, record.localHeader);
                break;
            }
            e += 4 + size;
        }
        records.push_back(std::move(record));
        at += length;
    }
    return records;
}

// Reads the local headers in file order through a block, so that neighbours share a read.
class HeaderReader {
public:
    HeaderReader(std::ifstream& file, std::uint64_t fileSize) : mFile(file), mFileSize(fileSize) {}
    // The 30 bytes of the local header at offset, or null when the file ends before them.
    const unsigned char* at(std::uint64_t offset) {
        if (offset > mFileSize || mFileSize - offset < LOCAL_HEADER_SIZE)
            return nullptr;
        if (offset < mStart || offset + LOCAL_HEADER_SIZE > mStart + mBlock.size()) {
            mStart = offset;
            mBlock.resize(size_t(std::min(HEADER_BLOCK, mFileSize - offset)));
            if (!readAt(mFile, mStart, mBlock.data(), mBlock.size())) {
                mBlock.clear();
                return nullptr;
            }
        }
        return &mBlock[size_t(offset - mStart)];
    }

private:
    std::ifstream& mFile;
    std::uint64_t mFileSize;
    std::uint64_t mStart = 0;
    std::vector<unsigned char> mBlock;
};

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
    mPath = path;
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
    if (global.number_entry > MAX_ENTRIES) {
        mError = "the archive holds more than " + std::to_string(MAX_ENTRIES) + " entries";
        return;
    }
    // minizip would seek and read several times for every entry; the directory is read here
    // in one block instead, and minizip only asked where it starts.
    unz64_file_pos first;
    if (unzGoToFirstFile(mArchive) != UNZ_OK || unzGetFilePos64(mArchive, &first) != UNZ_OK)
        return;
    std::ifstream file(mPath, std::ios::binary);
    std::error_code ec;
    const std::uint64_t fileSize = std::filesystem::file_size(mPath, ec);
    DirectoryLocation where;
    if (!file || ec || !locateDirectory(file, fileSize, where) || where.statedOffset != first.pos_in_zip_directory ||
        where.entries != global.number_entry) {
        mError = "damaged archive: the directory cannot be read";
        return;
    }
    if (where.size > MAX_DIRECTORY_SIZE) {
        mError = "the archive's directory is larger than " + std::to_string(MAX_DIRECTORY_SIZE >> 20) + " MiB";
        return;
    }
    std::vector<unsigned char> block(size_t(where.size));
    if (!readAt(file, where.start, block.data(), block.size())) {
        mError = "damaged archive: the directory cannot be read";
        return;
    }
    const std::vector<DirectoryRecord> records = parseDirectory(block, where.entries);
    block = {};
    // Data before the archive (a program it was appended to) moves every stated offset.
    const std::uint64_t shift = where.start - where.statedOffset;
    struct Header {
        std::uint64_t offset;
        size_t record;
    };
    std::vector<Header> headers;
    headers.reserve(records.size());
    mIndex.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const DirectoryRecord& record = records[i];
        // Two entries of one name would let the archive show one reader a different file
        // than another.
        if (!mIndex.emplace(record.name, Position{first.pos_in_zip_directory + record.recordOffset, i}).second) {
            mError = "damaged archive: the entry name " + utils::escapeControlChars(record.name) + " appears twice";
            return;
        }
        const std::string& name = record.name;
        if (!name.empty() && (name.back() == '/' || name.back() == '\\'))
            mDirectories.push_back(name);
        else
            mFiles.push_back(name);
        if (record.localHeader <= std::numeric_limits<std::uint64_t>::max() - shift)
            headers.push_back({record.localHeader + shift, i});
    }
    // Entries sharing bytes are how one small compressed block unpacks to many huge files.
    // An entry whose local header cannot be read has no span: reading it fails anyway.
    std::sort(headers.begin(), headers.end(), [](const Header& a, const Header& b) { return a.offset < b.offset; });
    HeaderReader reader(file, fileSize);
    std::vector<Span> spans;
    spans.reserve(headers.size());
    for (const Header& header : headers) {
        const unsigned char* local = reader.at(header.offset);
        const DirectoryRecord& record = records[header.record];
        if (!local || read32(local) != LOCAL_HEADER_SIGNATURE || read16(local + 26) != record.name.size())
            continue;
        const std::uint64_t data = header.offset + LOCAL_HEADER_SIZE + read16(local + 26) + read16(local + 28);
        if (record.compressedSize > std::numeric_limits<std::uint64_t>::max() - data)
            continue;
        spans.push_back({header.offset, data + record.compressedSize});
    }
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
    mPath.clear();
}

bool ZipArchiveReader::goToEntry(const std::string& name) {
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
    return unzGoToFilePos64(mArchive, &position) == UNZ_OK;
}

bool ZipArchiveReader::selectEntry(const std::string& name) {
    if (!goToEntry(name))
        return false;
    mEntryOpen = unzOpenCurrentFile(mArchive) == UNZ_OK;
    return mEntryOpen;
}

bool ZipArchiveReader::readStoredInfo(StoredEntry& out) {
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(mArchive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    out.crc = std::uint32_t(info.crc);
    out.compressedSize = info.compressed_size;
    out.size = info.uncompressed_size;
    out.method = int(info.compression_method);
    out.dosDate = std::uint32_t(info.dosDate);
    out.encrypted = (info.flag & 1) != 0;
    // The level as minizip reads it from the flags, and as its writer sets them again.
    switch (info.flag & 6) {
    case 2: out.level = 9; break;
    case 4: out.level = 2; break;
    case 6: out.level = 1; break;
    default: out.level = 6; break;
    }
    return true;
}

bool ZipArchiveReader::getStoredEntry(const std::string& name, StoredEntry& out) {
    return goToEntry(name) && readStoredInfo(out);
}

bool ZipArchiveReader::selectStoredEntry(const std::string& name, StoredEntry& out) {
    if (!goToEntry(name) || !readStoredInfo(out))
        return false;
    int method = 0;
    int level = 0;
    mEntryOpen = unzOpenCurrentFile2(mArchive, &method, &level, 1) == UNZ_OK;
    mEntryStored = mEntryOpen;
    return mEntryOpen;
}

long ZipArchiveReader::readStored(char* buffer, unsigned size) {
    if (!mEntryOpen || !mEntryStored)
        return -1;
    const int n = unzReadCurrentFile(mArchive, buffer, size);
    return n < 0 ? -1 : long(n);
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
    mEntryStored = false;
    // minizip compares the checksum here once the whole entry has been read.
    return unzCloseCurrentFile(mArchive) == UNZ_OK;
}

ZipArchiveReader::ExtractResult ZipArchiveReader::extract(std::ostream& out, std::uint64_t limit,
                                                          const std::function<bool()>& cancelled,
                                                          std::uint64_t* written) {
    std::uint64_t count = 0;
    if (written)
        *written = 0;
    if (!mEntryOpen || mEntryStored)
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
