#include "formats/ZipArchiveWriter.h"

#include <zip.h>

#include "formats/ZipArchiveReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <istream>
#include <vector>

namespace gm {

namespace {
constexpr std::streamsize WRITE_BLOCK = 64 * 1024;
}

ZipArchiveWriter::~ZipArchiveWriter() {
    close();
}

bool ZipArchiveWriter::open(const std::string& path, bool append) {
    close();
    mFailed = false;
    mErrno = 0;
    errno = 0;
    mArchive = zipOpen64(path.c_str(), append ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE);
    if (!mArchive)
        mErrno = errno;
    return mArchive != nullptr;
}

void ZipArchiveWriter::fail(int result) {
    if (result == ZIP_ERRNO && mErrno == 0)
        mErrno = errno;
    mFailed = true;
}

std::string ZipArchiveWriter::getError() const { return mErrno != 0 ? std::strerror(mErrno) : std::string(); }

bool ZipArchiveWriter::addEntry(const std::string& name, Method method) {
    if (!mArchive)
        return mEntryOpen;
    closeEntry();
    std::string stored = name.substr(std::min(name.find_first_not_of("/\\"), name.size()));

    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    zip_fileinfo info {};
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    info.dosDate = 0;
    info.internal_fa = 0;
    info.external_fa = 0;

    int rc = zipOpenNewFileInZip64(mArchive, stored.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   method == Method::store ? 0 : Z_DEFLATED,
                                   method == Method::store ? 0 : Z_DEFAULT_COMPRESSION, 0);
    mEntryOpen = rc == ZIP_OK;
    if (!mEntryOpen)
        fail(rc);
    return mEntryOpen;
}

bool ZipArchiveWriter::write(const void* data, std::size_t size) {
    if (!mEntryOpen)
        return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const unsigned step = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 20));
        if (const int rc = zipWriteInFileInZip(mArchive, bytes, step); rc != ZIP_OK) {
            fail(rc);
            return false;
        }
        bytes += step;
        size -= step;
    }
    return true;
}

bool ZipArchiveWriter::writeFrom(std::istream& in, const std::function<void(std::size_t)>& progress) {
    if (!mEntryOpen)
        return false;
    std::vector<char> buffer(WRITE_BLOCK);
    char* block = buffer.data();
    while (!in.fail() && !in.eof()) {
        in.read(block, WRITE_BLOCK);
        std::streamsize count = in.gcount();
        if (count <= 0)
            break;
        if (const int rc = zipWriteInFileInZip(mArchive, block, static_cast<unsigned>(count)); rc != ZIP_OK) {
            fail(rc);
            return false;
        }
        if (progress)
            progress(static_cast<std::size_t>(count));
    }
    // Only a stream read to its end has been stored whole.
    if (in.bad() || !in.eof()) {
        mFailed = true;
        return false;
    }
    return true;
}

bool ZipArchiveWriter::closeEntry() {
    if (!mEntryOpen)
        return true;
    mEntryOpen = false;
    // Flushes the last compressed block and writes the entry's size and checksum.
    const int rc =
        mEntryCopied ? zipCloseFileInZipRaw64(mArchive, mCopiedSize, mCopiedCrc) : zipCloseFileInZip(mArchive);
    mEntryCopied = false;
    if (rc != ZIP_OK) {
        fail(rc);
        return false;
    }
    return true;
}

ZipArchiveWriter::CopyResult ZipArchiveWriter::copyEntry(ZipArchiveReader& source, const std::string& sourceName,
                                                        const std::string& name,
                                                        const std::function<void(std::size_t)>& progress) {
    if (!mArchive)
        return CopyResult::notWritten;
    closeEntry();
    ZipArchiveReader::StoredEntry stored;
    if (!source.selectStoredEntry(sourceName, stored) || stored.encrypted) {
        source.closeEntry();
        mFailed = true;
        return CopyResult::unreadable;
    }
    const std::string storedName = name.substr(std::min(name.find_first_not_of("/\\"), name.size()));
    zip_fileinfo info {};
    info.dosDate = stored.dosDate;
    const int zip64 = stored.size >= 0xffffffffu || stored.compressedSize >= 0xffffffffu ? 1 : 0;
    int rc = zipOpenNewFileInZip2_64(mArchive, storedName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                     stored.method, stored.level, 1, zip64);
    if (rc != ZIP_OK) {
        source.closeEntry();
        fail(rc);
        return CopyResult::notWritten;
    }
    mEntryOpen = true;
    mEntryCopied = true;
    mCopiedSize = stored.size;
    mCopiedCrc = stored.crc;
    std::vector<char> block(WRITE_BLOCK);
    std::uint64_t copied = 0;
    for (;;) {
        // A read failure shows as a copy shorter than the source says.
        const long n = source.readStored(block.data(), unsigned(block.size()));
        if (n <= 0)
            break;
        if (rc = zipWriteInFileInZip(mArchive, block.data(), unsigned(n)); rc != ZIP_OK) {
            source.closeEntry();
            fail(rc);
            return CopyResult::notWritten;
        }
        copied += std::uint64_t(n);
        if (progress)
            progress(std::size_t(n));
    }
    source.closeEntry();
    if (copied != stored.compressedSize) {
        // The source ended early: what was written is no copy of it.
        mFailed = true;
        return CopyResult::unreadable;
    }
    return closeEntry() ? CopyResult::copied : CopyResult::notWritten;
}

bool ZipArchiveWriter::close() {
    if (!mArchive)
        return true;
    closeEntry();
    if (const int rc = zipClose(mArchive, nullptr); rc != ZIP_OK)
        fail(rc);
    mArchive = nullptr;
    bool ok = !mFailed;
    mFailed = false;
    return ok;
}

} // namespace gm
