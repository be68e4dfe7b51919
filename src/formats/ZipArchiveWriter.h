#pragma once
// Writes zip archives through minizip: deflated or stored entries stamped with the local time.
// Every step reports its result, and close() also reports any earlier failure of the
// same archive, so a full disk never passes for a saved file.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace gm {

class ZipArchiveReader;

class ZipArchiveWriter {
public:
    ZipArchiveWriter() = default;
    ~ZipArchiveWriter();
    ZipArchiveWriter(const ZipArchiveWriter&) = delete;
    ZipArchiveWriter& operator=(const ZipArchiveWriter&) = delete;

    // Creates the archive at path (replacing a file of that name) or, with append,
    // adds entries after those of an existing archive.
    bool open(const std::string& path, bool append);
    // store: bytes that are compressed already (music) gain nothing from deflate but cost its
    // time, seconds per minute of audio.
    enum class Method { deflate, store };
    // Leading '/' and '\' are dropped from the name.
    bool addEntry(const std::string& name, Method method = Method::deflate);
    // Appends the rest of the stream to the open entry; true when all of it was written.
    // progress, when set, is told the size of every block written.
    bool writeFrom(std::istream& in, const std::function<void(std::size_t)>& progress = {});
    // Appends the bytes to the open entry; true when all of them were written.
    bool write(const void* data, std::size_t size);
    // Writes the entry's size and checksum; false when that failed.
    bool closeEntry();
    // Adds the entry sourceName of source under name exactly as source stores it: the same
    // compressed bytes, checksum, sizes, method and time, damaged data included. unreadable:
    // the source has no such entry, it is encrypted (not copied) or its bytes end early;
    // notWritten: this archive failed. Either way this archive is no longer sound. progress,
    // when set, is told the size of every block written.
    enum class CopyResult { copied, unreadable, notWritten };
    CopyResult copyEntry(ZipArchiveReader& source, const std::string& sourceName, const std::string& name,
                         const std::function<void(std::size_t)>& progress = {});
    // Closes the entry and the archive; false when this or any earlier step failed.
    bool close();

    // The system's reason for the first failed write of the archive opened last
    // ("No space left on device"); empty when none failed or the failure was not the system's.
    std::string getError() const;

    bool isOpen() const { return mArchive != nullptr; }
    bool isEntryOpen() const { return mEntryOpen; }

private:
    void* mArchive = nullptr;
    bool mEntryOpen = false;
    // The open entry is a copy: its size and checksum come from its source.
    bool mEntryCopied = false;
    std::uint64_t mCopiedSize = 0;
    unsigned long mCopiedCrc = 0;
    bool mFailed = false;
    int mErrno = 0;
    // Records the failure; a minizip result of ZIP_ERRNO leaves the system's cause in errno.
    void fail(int result);
};

} // namespace gm
