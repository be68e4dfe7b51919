#pragma once
// Where the original bytes of a picture still are when the open or import could not unpack it
// (no room, a damaged or oversized entry): the archive entries that hold them unchanged, newest
// first. The store keeps the placeholder's pixels only, so a save copies the entry from the
// first archive that still holds those very bytes, and then adds its own archive.
//
// Shared by every copy of the picture (undo steps, save snapshots), so that what one save
// learns reaches them all; used from the main thread and the save threads.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace gm {

class PictureOrigin {
public:
    struct Location {
        std::filesystem::path archive;
        std::string entry;
        bool operator==(const Location& other) const { return archive == other.archive && entry == other.entry; }
    };
    // The entry as stored: an archive entry showing these still holds the same bytes.
    struct Bytes {
        std::uint32_t crc = 0;
        std::uint64_t compressedSize = 0;
        std::uint64_t size = 0;
        int method = 0;
        bool operator==(const Bytes& other) const {
            return crc == other.crc && compressedSize == other.compressedSize && size == other.size &&
                   method == other.method;
        }
    };

    // Archives that held a copy once; older ones are forgotten (each later copy holds them too).
    static constexpr size_t maxLocations = 16;

    PictureOrigin(Location first, const Bytes& bytes);

    const Bytes& getBytes() const { return bytes; }
    std::vector<Location> getLocations() const;
    // A save wrote a copy there; it becomes the first place to look.
    void addLocation(Location location);
    // Holds the same bytes as other: the same stored facts, found in the same archive entry.
    bool sameBytesAs(const PictureOrigin& other) const;

    // The user agreed that saves write the placeholder in place of the original, which no
    // archive holds any more.
    void release();
    bool isReleased() const;

private:
    const Bytes bytes;
    mutable std::mutex mutex;
    std::vector<Location> locations; // newest first
    bool released = false;
};

} // namespace gm
