#pragma once
// Reads zip archives (projects, the image library, firmware packages) through minizip.
// Entry names are data from the file: nothing here turns them into paths, and callers
// that do must check them first.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace gm {

class ZipArchiveReader {
public:
    // Entries larger than this are refused unless the caller raises the cap.
    static constexpr std::uint64_t DEFAULT_MAX_ENTRY_SIZE = std::uint64_t(1) << 30;

    ZipArchiveReader() = default;
    ~ZipArchiveReader();
    ZipArchiveReader(const ZipArchiveReader&) = delete;
    ZipArchiveReader& operator=(const ZipArchiveReader&) = delete;

    bool open(const std::string& path);
    void listEntries();
    void close();
    bool isOpen() const { return mArchive != nullptr; }

    const std::vector<std::string>& getFiles() const { return mFiles; }
    const std::vector<std::string>& getDirectories() const { return mDirectories; }

    // Finds the entry whose name equals name ignoring the case of ASCII letters and opens it.
    bool selectEntry(const std::string& name);
    bool isEntryOpen() const { return mEntryOpen; }
    std::uint32_t getEntrySize() const;
    // False when the entry's checksum did not match the data read from it.
    bool closeEntry();

    // Copies the whole open entry into out and closes it. A damaged entry (bad compressed
    // data, wrong length, checksum mismatch) or one above the size cap writes nothing and
    // returns false.
    bool extractTo(std::ostream& out);

    void setMaxEntrySize(std::uint64_t bytes) { mMaxEntrySize = bytes; }
    std::uint64_t getMaxEntrySize() const { return mMaxEntrySize; }

private:
    void* mArchive = nullptr;
    bool mEntryOpen = false;
    std::vector<std::string> mFiles;
    std::vector<std::string> mDirectories;
    std::uint64_t mMaxEntrySize = DEFAULT_MAX_ENTRY_SIZE;
};

} // namespace gm
