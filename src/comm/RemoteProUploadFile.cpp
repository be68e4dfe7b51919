/*
 * Loads a file whole, gives it a name the remote's commands can carry, and cuts it into numbered
 * blocks with checksums. Name and block count are set only once data has been read, so empty data
 * tells a caller that there is nothing to send.
 */
#include "comm/RemoteProUploadFile.h"

#include <zlib.h>

#include <fstream>
#include <iterator>

#include "comm/RemoteProFileSystem.h"
#include "core/TextUtils.h"
#include "formats/ByteUtils.h"
#include "platform/Log.h"

namespace gm {

namespace {

// An extension longer than this is part of the name when a long name is cut.
constexpr size_t keptExtension = 16;

} // namespace

RemoteProUploadFile::RemoteProUploadFile(const std::filesystem::path& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (!error && size > maxFileSize) {
        LW_LOG_E("ERROR LOAD FILE, larger than " << maxFileSize << " bytes: " << size);
        tooLarge = true;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (error || !in) {
        LW_LOG_E("ERROR LOAD FILE");
        return;
    }
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The file may have grown since its size was asked.
    if (data.size() > maxFileSize) {
        LW_LOG_E("ERROR LOAD FILE, larger than " << maxFileSize << " bytes");
        data.clear();
        tooLarge = true;
        return;
    }
    if (data.empty())
        return;
    name = storedName(path);
    // Rounded up so that a partial last block counts: 1345 bytes give 2016 / 672 = 3 blocks, while
    // 1344 give exactly 2.
    blockCount = (data.size() + blockSize - 1) / blockSize;
}

std::string RemoteProUploadFile::storedName(const std::filesystem::path& path)
{
    std::string text = utils::pathToAscii(path.filename(), '_');
    for (char& c : text)
        if (c == ' ' || c == ',' || c == ';' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '_';
    const size_t cap = RemoteProFileSystem::maxNameLength;
    if (text.size() > cap) {
        const size_t dot = text.rfind('.');
        const std::string extension =
            dot != std::string::npos && dot > 0 && text.size() - dot <= keptExtension ? text.substr(dot) : "";
        // A 70-character name ending in ".mp3" keeps its first 60 characters plus the 4 of the
        // extension, 64 in total.
        text = text.substr(0, cap - extension.size()) + extension;
    }
    return text;
}

std::string RemoteProUploadFile::getWriteCommand(uint64_t block) const
{
    // The last block may be shorter, as substr stops at the end of data. The checksum covers these
    // raw bytes, not their base64 text.
    const std::string bytes = data.substr(size_t(block * blockSize), size_t(blockSize));
    const unsigned long crc =
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()));
    return "pfwr " + name + "," + std::to_string(block) + "," + std::to_string(blockCount) + "," +
           std::to_string(crc) + "," + utils::base64Encode(bytes, true);
}

} // namespace gm
