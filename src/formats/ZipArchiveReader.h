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

    std::string mPath;
    void* mArchive = nullptr;
    bool mEntryOpen = false;
    std::vector<std::string> mFiles;
    std::vector<std::string> mDirectories;
    std::unordered_map<std::string, Position> mIndex;
    std::string mError;
    std::uint64_t mMaxEntrySize = DEFAULT_MAX_ENTRY_SIZE;
};

} // namespace gm
