/*
 * Packs a project into a zip archive and unpacks one again. The write overloads all end in
 * writeArchive, which puts the document, the music and the pictures into a temporary file and
 * swaps it for the target as the last step; failures come back as a reason or an exception, and
 * write logs them and returns false. Pictures whose original still sits in an archive are copied
 * from there, the others from their files. Unpacking maps each entry name to a path in the folder
 * with entryTarget and writes it with extractEntry, with one ExtractControl carrying the size
 * budget and cancelling across entries.
 */
#include "project/ProjectArchive.h"

#include <algorithm>
#include <fstream>
#include <cerrno>
#include <map>
#include <memory>
#include <sstream>
#include <system_error>

#include "core/Constants.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "formats/ZipArchiveReader.h"
#include "formats/ZipArchiveWriter.h"
#include "platform/Files.h"
#include "platform/ImageIo.h"
#include "platform/Log.h"
#include "project/DocumentFields.h"
#include "project/ProjectDocument.h"

namespace fs = std::filesystem;

namespace gm {

namespace {

// ": " and the system's reason the archive could not be written, when it gave one.
std::string withCause(const ZipArchiveWriter& zip) {
    const std::string cause = zip.getError();
    return cause.empty() ? std::string() : ": " + cause;
}

// An unreadable source fails the save rather than leaving a hole in the archive.
bool addFileEntry(ZipArchiveWriter& zip, const std::string& entryName, const fs::path& source, std::string& reason,
                  ProjectArchive::WriteProgress* progress,
                  ZipArchiveWriter::Method method = ZipArchiveWriter::Method::deflate) {
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        reason = "can't read " + source.string();
        return false;
    }
    std::function<void(std::size_t)> count;
    if (progress)
        count = [progress](std::size_t bytes) { progress->bytesDone += bytes; };
    // The chain stops at the first failing step. in.bad() is asked separately because a read error
    // in the middle of the file ends the input just as its normal end does, and would otherwise
    // store a shortened entry.
    if (!zip.addEntry(entryName, method) || !zip.writeFrom(in, count) || in.bad() || !zip.closeEntry()) {
        reason = "can't archive " + source.string() + withCause(zip);
        return false;
    }
    return true;
}

// 0 for what is not a regular file: a progress total only.
std::uint64_t fileSize(const fs::path& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : std::uint64_t(size);
}

// Compares paths as text, without following links, and accepts direct children only:
// /t/images/a.png is inside /t/images, but /t/images/x/a.png and /t/images/../a.png are not. The
// folder must come without a trailing separator, or nothing matches.
bool isInside(const fs::path& path, const fs::path& folder) {
    const fs::path p = path.lexically_normal();
    const fs::path f = folder.lexically_normal();
    return !f.empty() && p.parent_path() == f;
}

// The picture is copied from an archive, not from its file.
bool fromArchive(const BufferedImage& image) { return image.origin && !image.origin->isReleased(); }

// The archives that originals are looked up in, each opened once for a whole save.
class OriginalArchives {
public:
    // Null when the file is gone or no readable archive.
    ZipArchiveReader* get(const fs::path& archive) {
        // A failed open stays in the map as a null reader, so a missing archive is tried once and
        // not again for each picture. The map owns the readers; the returned pointer is good for
        // as long as this object lives.
        auto [at, added] = readers.try_emplace(archive);
        if (added) {
            at->second = std::make_unique<ZipArchiveReader>();
            if (!at->second->open(archive.string()))
                at->second.reset();
        }
        return at->second.get();
    }
    // The first place that still holds the origin's entry unchanged.
    bool find(const PictureOrigin& origin, PictureOrigin::Location& found) {
        for (const PictureOrigin::Location& location : origin.getLocations()) {
            ZipArchiveReader* zip = get(location.archive);
            ZipArchiveReader::StoredEntry stored;
            // An entry of the same name may have been rewritten since, so checksum, both sizes and
            // method must all match. found is set only on success.
            if (zip && zip->getStoredEntry(location.entry, stored) && !stored.encrypted &&
                PictureOrigin::Bytes{stored.crc, stored.compressedSize, stored.size, stored.method} ==
                    origin.getBytes()) {
                found = location;
                return true;
            }
        }
        return false;
    }

private:
    std::map<fs::path, std::unique_ptr<ZipArchiveReader>> readers;
};

// Copies a picture's original entry from where OriginalArchives found it. False, with the
// reason, when the copy failed: the archive being written is spoilt then.
bool addOriginalEntry(ZipArchiveWriter& zip, const std::string& entryName, ZipArchiveReader& source,
                      const PictureOrigin::Location& location, std::string& reason,
                      ProjectArchive::WriteProgress* progress) {
    std::function<void(std::size_t)> count;
    if (progress)
        count = [progress](std::size_t bytes) { progress->bytesDone += bytes; };
    // An unreadable source is told apart from a failed write, because only the latter has a cause
    // to report from the archive being written.
    switch (zip.copyEntry(source, location.entry, entryName, count)) {
    case ZipArchiveWriter::CopyResult::copied:
        return true;
    case ZipArchiveWriter::CopyResult::unreadable:
        reason = "can't read " + location.entry + " of " + location.archive.string();
        return false;
    default:
        reason = "can't archive " + location.entry + " of " + location.archive.string() + withCause(zip);
        return false;
    }
}

} // namespace

// Makes the same lookup as writeArchive but writes nothing, so its answer shows which pictures a
// save would have to replace or fail on. It opens the archives afresh on each call, and the answer
// holds only for that moment.
std::vector<BufferedImage> ProjectArchive::lostOriginals(const std::vector<BufferedImage>& images) {
    OriginalArchives archives;
    std::vector<BufferedImage> lost;
    PictureOrigin::Location location;
    for (const BufferedImage& image : images)
        if (fromArchive(image) && !archives.find(*image.origin, location))
            lost.push_back(image);
    return lost;
}

bool ProjectArchive::write(const fs::path& target, const ProjectData& data, const platform::JsonTree& document,
                           std::string* error) {
    return write(target, data, document.serialize(), error);
}

bool ProjectArchive::write(const fs::path& target, const ProjectData& data, const std::string& documentText,
                           std::string* error) {
    // Hands over the whole text as one piece. Capturing it by reference is fine because the call
    // finishes before this function returns.
    return write(
        target, data, [&documentText](const std::function<bool(const std::string&)>& sink) { return sink(documentText); },
        error);
}

bool ProjectArchive::write(const fs::path& target, const ProjectData& data, const DocumentWriter& document,
                           std::string* error, WriteProgress* progress) {
    std::string reason;
    try {
        if (writeArchive(target, data, document, reason, progress))
            return true;
    } catch (const fs::filesystem_error& e) {
        // The archive is complete; only putting it in place of the target failed.
        LW_LOG_EXC("File not saved, exception during copy.", e);
        if (error)
            *error = e.what();
        return false;
    } catch (const std::exception& e) {
        LW_LOG_EXC("File not saved: " + utils::escapeControlChars(target.string()), e);
        if (error)
            *error = e.what();
        return false;
    }
    // Reached when writeArchive returned false with a reason instead of throwing. error is filled
    // on failures only and stays as it was after a successful save.
    LW_LOG_E("File not saved: " << utils::escapeControlChars(target.string()) << ": "
                                << utils::escapeControlChars(reason));
    if (error)
        *error = reason;
    return false;
}

bool ProjectArchive::writeArchive(const fs::path& target, const ProjectData& data, const DocumentWriter& document,
                                  std::string& reason, WriteProgress* progress) {
    const std::string musicName = doc::safeFileName(data.musicName);
    const bool withMusic = !data.musicPath.empty() && !musicName.empty();
    // The total counts source bytes: the music file, the compressed size of pictures copied from
    // archives and the file size of the others. Music of 4,000,000 bytes, a copied picture of
    // 300,000 and a picture file of 200,000 give 4,500,000. The document is not counted, and a
    // picture file that does not exist yet adds 0, so this is an estimate.
    if (progress) {
        std::uint64_t total = 0;
        if (withMusic)
            total += fileSize(data.musicPath);
        for (const BufferedImage& image : data.images)
            total += fromArchive(image) ? image.origin->getBytes().compressedSize : fileSize(fs::path(image.name));
        progress->bytesTotal = total;
    }
    // Saves of one target never overlap, so leftovers of a killed save are nobody's.
    platform::AtomicFile::removeStaleTempFiles(target);
    // Everything is written to the temporary path; until commit, a failure on the way leaves the
    // previous target as it was.
    platform::AtomicFile file(target);
    ZipArchiveWriter zip;
    bool ok = zip.open(file.tempPath().string(), false);
    if (ok) {
        // Each save packs the document of its own snapshot straight from memory.
        ok = zip.addEntry(projectJsonName) &&
             document([&zip](const std::string& piece) { return zip.write(piece.data(), piece.size()); }) &&
             zip.closeEntry();
        if (!ok)
            reason = "can't archive the project document" + withCause(zip);
    } else {
        reason = "can't create " + file.tempPath().string() + withCause(zip);
    }
    if (ok && withMusic)
        ok = addFileEntry(zip, musicName, data.musicPath, reason, progress,
                          compressMusic ? ZipArchiveWriter::Method::deflate : ZipArchiveWriter::Method::store);
    // names runs parallel to data.images, and names[i] belongs to picture i.
    const std::vector<std::string> names = ProjectDocument::imageEntryNames(data.images);
    OriginalArchives originals;
    // The pictures copied from archives, with their entries: the target holds them too.
    std::vector<std::pair<std::shared_ptr<PictureOrigin>, std::string>> copied;
    // ok in the condition ends the loop at the first failure, so the continue statements below
    // leave the loop once ok is false.
    for (size_t i = 0; ok && i < data.images.size(); ++i) {
        const BufferedImage& image = data.images[i];
        const std::string entryName = "images/" + names[i];
        if (fromArchive(image)) {
            PictureOrigin::Location location;
            if (originals.find(*image.origin, location)) {
                // get cannot return null here: find has just read from that same archive, and its
                // reader stays cached in originals.
                ok = addOriginalEntry(zip, entryName, *originals.get(location.archive), location, reason, progress);
                if (ok)
                    copied.emplace_back(image.origin, entryName);
                continue;
            }
            const std::string lost = "the original of the picture " + entryName + " can no longer be read from " +
                                     image.origin->getLocations().front().archive.string();
            // With placeholders allowed, control falls through to the file branch below and the
            // picture is packed from image.name like one without an origin.
            if (!data.lostPicturesAsPlaceholders) {
                reason = lost;
                ok = false;
                continue;
            }
            LW_LOG_W(utils::escapeControlChars(lost) << "; its placeholder is saved");
        }
        const fs::path source(image.name);
        std::error_code ec;
        // A picture that exists only in memory is first written out, but only directly in the
        // temporary images folder, so a save does not create files elsewhere. If that fails,
        // addFileEntry finds no source and fails the save.
        if (!fs::exists(source, ec) && image.surface && isInside(source, tempDir / "images")) {
            try {
                platform::saveImage(*image.surface, source);
            } catch (const std::exception& e) {
                LW_LOG_EXC("Can't write image " + utils::escapeControlChars(source.string()), e);
            }
        }
        ok = addFileEntry(zip, entryName, source, reason, progress);
    }
    // Closed on failure too, and before the commit, so that the temporary file is finished before
    // it takes the target's place. When an earlier step failed, its reason is kept rather than the
    // one from closing.
    const bool closed = zip.close();
    if (!ok)
        return false;
    if (!closed) {
        reason = "the archive could not be written" + withCause(zip);
        return false;
    }
    if (!file.commit(&reason)) {
        // errno is taken right after the failed commit, before building the message can overwrite
        // it.
        const std::error_code code(errno, std::generic_category());
        throw fs::filesystem_error("cannot replace " + utils::escapeControlChars(target.string()), code);
    }
    // Only now does the target hold these entries. Recording it as a further location lets later
    // saves find the originals there even if the archive they came from is gone.
    for (const auto& [origin, entryName] : copied)
        origin->addLocation({target, entryName});
    return true;
}

bool ProjectArchive::isPlainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name) {
        // char may be signed, and bytes from 0x80 up would then be negative and count as control
        // characters; the cast keeps names in UTF-8 acceptable.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7f)
            return false;
    }
    return true;
}

// An empty path means the entry is not to be unpacked. "images/a.png" goes into the images
// subfolder and "song.mp3" into the folder itself, while "images/x/a.png" and "../a.png" give an
// empty path.
fs::path ProjectArchive::entryTarget(const fs::path& folder, const std::string& entryName) {
    const std::string imagesPrefix = "images/";
    if (entryName.compare(0, imagesPrefix.size(), imagesPrefix) == 0) {
        const std::string rest = entryName.substr(imagesPrefix.size());
        return isPlainName(rest) ? folder / "images" / rest : fs::path();
    }
    // "images" itself is the pictures folder, not a file.
    if (!isPlainName(entryName) || entryName == "images")
        return {};
    return folder / entryName;
}

namespace {

const std::string logIndent = std::string(12, ' ') + " \n|       | ";

// Rounds up, so a need is never shown too small: 1,572,864 bytes show as 2 MB here and as 1 MB in
// megabytesDown.
std::string megabytes(std::uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB"; }
// Free space is never shown as more than there is.
std::string megabytesDown(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

} // namespace

bool ProjectArchive::extractEntry(ZipArchiveReader& zip, const std::string& entryName, const fs::path& target,
                                  std::string* error, ExtractControl* control) {
    ExtractControl single;
    ExtractControl& bounds = control ? *control : single;
    const std::string shown = utils::escapeControlChars(entryName);
    // Every failure leaves through here, so the entry is closed and the reader can go on to
    // another one.
    auto fail = [&](const std::string& reason) {
        zip.closeEntry();
        if (error)
            *error = reason;
        return false;
    };
    if (!zip.selectEntry(entryName))
        return fail("can't read the entry " + shown);
    const std::uint64_t declared = zip.getDeclaredSize();
    if (declared > zip.getMaxEntrySize())
        return fail("the entry " + shown + " is too large");
    if (declared > bounds.bytesLeft)
        return fail("the entry " + shown + " exceeds the room left for unpacking this archive (" +
                    megabytes(bounds.bytesLeft) + ")");
    // The entry cannot grow past its declared size, so this check holds for the whole write.
    std::error_code ec;
    // Of the free space, keepFree stays untouched: with 150 MB available and 100 MB kept free, an
    // entry of 60 MB is refused. available is compared with keepFree first because the subtraction
    // is unsigned and would wrap around to a huge value.
    const fs::space_info space = fs::space(target.parent_path(), ec);
    // A folder whose space cannot be read fails at the write below instead.
    if (!ec && (space.available < bounds.keepFree || space.available - bounds.keepFree < declared))
        return fail("not enough free disk space in " + utils::escapeControlChars(target.parent_path().string()) +
                    " to unpack " + shown + ": " + megabytes(declared + bounds.keepFree) + " needed (" +
                    megabytes(bounds.keepFree) + " of it kept free), " + megabytesDown(space.available) + " free");

    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out)
        return fail("can't write " + utils::escapeControlChars(target.string()));
    std::uint64_t written = 0;
    const ZipArchiveReader::ExtractResult result = zip.extract(out, bounds.bytesLeft, bounds.cancelRequested, &written);
    // Closing flushes what is still buffered, and a disk that fills up only then shows in the
    // state of out, which is why it is tested after this.
    out.close();
    // Bytes written before a failure use up the budget too. The min keeps the unsigned value from
    // wrapping below zero.
    bounds.bytesLeft -= std::min(written, bounds.bytesLeft);
    if (result == ZipArchiveReader::ExtractResult::done && out)
        return true;
    // A partly written file must not be left behind to pass for a complete one.
    fs::remove(target, ec);
    switch (result) {
    case ZipArchiveReader::ExtractResult::cancelled:
        bounds.cancelled = true;
        return fail("cancelled");
    case ZipArchiveReader::ExtractResult::tooLarge:
        return fail("the entry " + shown + " is too large");
    // done arrives here only when the stream failed while writing or closing, so it is reported as
    // a write error.
    case ZipArchiveReader::ExtractResult::done:
    case ZipArchiveReader::ExtractResult::notWritten:
        return fail("can't write " + utils::escapeControlChars(target.string()));
    default:
        return fail("the entry " + shown + " is damaged");
    }
}

bool ProjectArchive::extract(const fs::path& archive, const fs::path& folder,
                             const std::function<bool(const std::string&)>& take, std::string* error,
                             ExtractControl* control) {
    ZipArchiveReader zip;
    if (!zip.open(archive.string())) {
        if (error)
            *error = zip.getError().empty() ? std::string("not a readable project archive") : zip.getError();
        return false;
    }
    const bool ok = extract(zip, folder, take, error, control);
    zip.close();
    return ok;
}

bool ProjectArchive::extract(ZipArchiveReader& zip, const fs::path& folder,
                             const std::function<bool(const std::string&)>& take, std::string* error,
                             ExtractControl* control) {
    // An empty folder would put every entry into the working folder.
    if (folder.empty()) {
        if (error)
            *error = "no folder to extract to";
        return false;
    }
    // One budget serves the whole archive: each entry lowers bytesLeft for those after it, so many
    // small entries cannot together exceed what a single large one may not.
    ExtractControl single;
    ExtractControl& bounds = control ? *control : single;
    std::error_code ec;
    // An error is not examined here; if the folder is missing, the first entry fails to open its
    // target.
    fs::create_directories(folder / "images", ec);
    for (const std::string& entry : zip.getFiles()) {
        // Without a take function every entry is considered; one it refuses is skipped silently.
        if (take && !take(entry))
            continue;
        const fs::path path =
            entry.size() > ZipArchiveReader::MAX_NAME_LENGTH ? fs::path() : entryTarget(folder, entry);
        if (path.empty()) {
            LW_LOG_W("Archive entry left out: " << utils::escapeControlChars(entry));
            continue;
        }
        LW_LOG_I(": " << logIndent << "Extracting: " << utils::escapeControlChars(entry));
        std::string reason;
        if (!extractEntry(zip, entry, path, &reason, &bounds)) {
            // Cancelling is the user's choice and not logged as an error, but the caller still
            // gets false and the reason. Entries unpacked before that stay in the folder.
            if (!bounds.cancelled)
                LW_LOG_E("Can't extract " << utils::escapeControlChars(entry) << " to "
                                          << utils::escapeControlChars(path.string()) << ": "
                                          << utils::escapeControlChars(reason));
            if (error)
                *error = reason;
            // The rest would only be refused or cancelled in the same way.
            return false;
        }
    }
    // Entries left out for their names do not count as a failure, so true does not mean that
    // everything in the archive was unpacked.
    return true;
}

} // namespace gm
