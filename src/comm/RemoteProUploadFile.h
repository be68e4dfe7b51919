#pragma once
// A file cut into 672-byte blocks for the remote Pro's "pfwr": the Cypress firmware and the
// audio files of the store.
#include <cstdint>
#include <filesystem>
#include <string>

namespace gm {

class RemoteProUploadFile {
public:
    static constexpr uint64_t blockSize = 672;
    // Files above it are not read: the whole file is read at once on the main thread, and at
    // the line rate it would already take about half an hour to send.
    static constexpr uint64_t maxFileSize = uint64_t(16) << 20;

    // Reads the file; data stays empty when it cannot be read or is above maxFileSize.
    explicit RemoteProUploadFile(const std::filesystem::path& path);
    // "pfwr name,i,count,crc,base64" of block i (below blockCount).
    std::string getWriteCommand(uint64_t block) const;
    const std::string& getName() const { return name; }
    // The stored name: non-ASCII characters, blanks, ',', ';' and control characters become
    // "_", so that the name cannot shift the fields of a command or of the store's listing;
    // a longer name than the store's cap is cut before its extension.
    static std::string storedName(const std::filesystem::path& path);

    std::string data;
    std::string name;
    uint64_t blockCount = 0;
    // The file was refused for its size, not read.
    bool tooLarge = false;
};

} // namespace gm
