#pragma once
// The project archive (".gmp"): the document entry "project.gm3", the music file and the
// pictures under "images/". Writing replaces the target only once the whole archive is on
// disk, so a failed save keeps the previous file. Extracting places every entry inside the
// given folder: entries of any other form are left out.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "formats/ZipArchiveReader.h"
#include "platform/JsonTree.h"
#include "project/ProjectData.h"

namespace gm {

class ProjectArchive {
public:
    // The archive with the document, the music (when data names one) and every picture under
    // its entry name (ProjectDocument::imageEntryNames). A picture the open could not unpack
    // is copied unchanged from an archive that still holds its entry, and the target then
    // counts as one more; when none does, the save fails, unless the user agreed
    // (PictureOrigin::release) or data.lostPicturesAsPlaceholders says to write the placeholder
    // (lostOriginals tells beforehand).
    // Any other picture whose file is gone is first written back from its pixels, but only
    // inside the temporary pictures folder. A music or picture file that cannot be read fails
    // the save: no archive with an empty entry ever replaces the target. Returns false, with
    // the reason in error, when the archive could not be written or put in place; the previous
    // file then stays as it was.
    static bool write(const std::filesystem::path& target, const ProjectData& data,
                      const platform::JsonTree& document, std::string* error = nullptr);
    // The same with the document's text.
    static bool write(const std::filesystem::path& target, const ProjectData& data, const std::string& documentText,
                      std::string* error = nullptr);
    // Hands a sink for the document's text to the writer, which gives it the text piece by
    // piece and returns false when the sink refused a piece.
    using DocumentWriter = std::function<bool(const std::function<bool(const std::string&)>& sink)>;
    // How far a running write is; another thread reads it.
    struct WriteProgress {
        // The bytes of the music and picture files: they are what takes the time.
        std::atomic<std::uint64_t> bytesDone{0};
        std::atomic<std::uint64_t> bytesTotal{0}; // 0 until known
    };
    static bool write(const std::filesystem::path& target, const ProjectData& data, const DocumentWriter& document,
                      std::string* error = nullptr, WriteProgress* progress = nullptr);

    // The pictures that a save copies from an archive (left out at opening, not released)
    // whose original entry no archive holds unchanged any more (same stored checksum, sizes
    // and method): a save would fail on them, or write their placeholders.
    static std::vector<BufferedImage> lostOriginals(const std::vector<BufferedImage>& images);

    // The music entry is stored as it is: audio files are compressed already, and deflating
    // the few that are not (WAV) costs seconds per minute of music for little room.
    static constexpr bool compressMusic = false;

    // Where an entry goes inside folder: a plain top-level file name to folder / name,
    // "images/<plain name>" to folder / "images" / name. Empty for everything else: deeper or
    // absolute names, "." and "..", backslashes, drive letters and control characters.
    static std::filesystem::path entryTarget(const std::filesystem::path& folder, const std::string& entryName);
    // A name that stays one file inside the folder it is joined to, on this system and on any
    // other the archive may be unpacked on.
    static bool isPlainName(const std::string& name);

    // Bounds and stop request of one extraction, shared by all of its entries.
    struct ExtractControl {
        // What one extraction may write in all; an archive that unpacks to more is refused.
        static constexpr std::uint64_t DEFAULT_BYTE_LIMIT = std::uint64_t(4) << 30;
        // Free space an extraction leaves on the target's file system beyond what it writes,
        // so that the system and the next save still have room.
        static constexpr std::uint64_t DEFAULT_KEEP_FREE = std::uint64_t(16) << 20;
        std::uint64_t bytesLeft = DEFAULT_BYTE_LIMIT; // lowered by every entry written
        std::uint64_t keepFree = DEFAULT_KEEP_FREE;
        std::function<bool()> cancelRequested; // asked between blocks
        bool cancelled = false;                // set when an extraction stopped for it
    };

    // Extracts every file entry accepted by take (all when empty) to its entryTarget, creating
    // the "images" folder; entries without a target, or with a name longer than the reader
    // accepts, are logged and left out. False when folder is empty, the archive cannot be
    // opened or is damaged (duplicate names, overlapping entries), or an entry cannot be
    // extracted (damaged, truncated, above the size caps, no room on the disk, not writable,
    // cancelled), with the reason in error; a failed entry leaves no file behind.
    static bool extract(const std::filesystem::path& archive, const std::filesystem::path& folder,
                        const std::function<bool(const std::string& entryName)>& take = {},
                        std::string* error = nullptr, ExtractControl* control = nullptr);
    // The same on an archive already open.
    static bool extract(ZipArchiveReader& zip, const std::filesystem::path& folder,
                        const std::function<bool(const std::string& entryName)>& take = {},
                        std::string* error = nullptr, ExtractControl* control = nullptr);
    // One entry to target, streamed block by block; a failed entry leaves no file at target.
    static bool extractEntry(ZipArchiveReader& zip, const std::string& entryName, const std::filesystem::path& target,
                             std::string* error = nullptr, ExtractControl* control = nullptr);

private:
    static bool writeArchive(const std::filesystem::path& target, const ProjectData& data,
                             const DocumentWriter& document, std::string& reason, WriteProgress* progress);
};

} // namespace gm
