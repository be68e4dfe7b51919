#pragma once
// Reads zip archives (projects, the image library, firmware packages) through minizip.
// Entry names are data from the file: nothing here turns them into paths, and callers
// that do must check them first.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <unordered_map>
#include <vector>

namespace gm {

class ZipArchiveReader {
public:
    // Entries larger than this are refused unless the caller raises the cap.
    static constexpr std::uint64_t DEFAULT_MAX_ENTRY_SIZE = std::uint64_t(1) << 30;
    // Longer entry names are never found.
    static constexpr size_t MAX_NAME_LENGTH = 255;
    // The most entries an archive may list (what a zip without its 64-bit extension holds),
    // and the most bytes its directory may take; larger archives are refused by open.
    static constexpr std::uint64_t MAX_ENTRIES = 65535;
    static constexpr std::uint64_t MAX_DIRECTORY_SIZE = std::uint64_t(64) << 20;

    enum class ExtractResult { done, noEntry, tooLarge, damaged, cancelled, notWritten };

    // An entry as the archive stores it: what tells whether it still holds the same bytes, and
    // what a copy of it unchanged needs.
    struct StoredEntry {
        std::uint32_t crc = 0; // of the unpacked bytes
        std::uint64_t compressedSize = 0;
        std::uint64_t size = 0;
        int method = 0; // 0 stored, 8 deflated
        int level = 0;  // the deflate level its flags give
        std::uint32_t dosDate = 0;
        bool encrypted = false;
    };

    ZipArchiveReader() = default;
    ~ZipArchiveReader();
    ZipArchiveReader(const ZipArchiveReader&) = delete;
    ZipArchiveReader& operator=(const ZipArchiveReader&) = delete;

    // False, with the reason in getError(), when the file is no zip archive, lists more than
    // MAX_ENTRIES entries or a directory above MAX_DIRECTORY_SIZE, or its directory is
    // damaged: two entries of the same name, or entries whose data overlap (one compressed
    // block unpacked under many names). The directory is read in one block.
    bool open(const std::string& path);
    void listEntries();
    void close();
    bool isOpen() const { return mArchive != nullptr; }
    // Why the last open refused a damaged directory; empty when it succeeded or the file is
    // simply no zip archive.
    const std::string& getError() const { return mError; }

    const std::vector<std::string>& getFiles() const { return mFiles; }
    const std::vector<std::string>& getDirectories() const { return mDirectories; }

    // Opens the entry whose name equals name exactly (looked up in the index made by open).
    bool selectEntry(const std::string& name);
    bool isEntryOpen() const { return mEntryOpen; }
    std::uint32_t getEntrySize() const;
    // The uncompressed size the open entry declares; 0 when none is open.
    std::uint64_t getDeclaredSize() const;
    // False when the entry's checksum did not match the data read from it.
    bool closeEntry();

    // The entry named name as stored, without opening it; false when there is none.
    bool getStoredEntry(const std::string& name, StoredEntry& out);
    // Opens the entry for reading its bytes as stored: compressed and unchecked, so that a
    // damaged entry reads as it is. readStored then gives them; closeEntry ends.
    bool selectStoredEntry(const std::string& name, StoredEntry& out);
    // The next stored bytes of the entry opened by selectStoredEntry, at most size: 0 at its
    // end, -1 when they cannot be read.
    long readStored(char* buffer, unsigned size);

    // Streams the open entry into out block by block and closes it. An entry declaring more
    // than the size cap or than limit is refused before a byte is written; one whose data
    // turns out damaged (bad compressed data, wrong length, checksum mismatch) may have
    // written part of it, so a caller writing a file removes it. cancelled is asked between
    // blocks. written receives the bytes written.
    ExtractResult extract(std::ostream& out, std::uint64_t limit = UINT64_MAX,
                          const std::function<bool()>& cancelled = {}, std::uint64_t* written = nullptr);
    // extract without limit or cancel; true when the whole entry was written soundly.
    bool extractTo(std::ostream& out);

    void setMaxEntrySize(std::uint64_t bytes) { mMaxEntrySize = bytes; }
    std::uint64_t getMaxEntrySize() const { return mMaxEntrySize; }

private:
    struct Position {
        std::uint64_t directoryOffset = 0;
        std::uint64_t fileNumber = 0;
    };
    bool indexEntries();
    // Makes the entry current without opening it.
    bool goToEntry(const std::string& name);
    bool readStoredInfo(StoredEntry& out);

    std::string mPath;
    void* mArchive = nullptr;
    bool mEntryOpen = false;
    bool mEntryStored = false; // opened by selectStoredEntry
    std::vector<std::string> mFiles;
    std::vector<std::string> mDirectories;
    std::unordered_map<std::string, Position> mIndex;
    std::string mError;
    std::uint64_t mMaxEntrySize = DEFAULT_MAX_ENTRY_SIZE;
};

} // namespace gm
