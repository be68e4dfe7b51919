#include "project/ProjectArchive.h"

#include <fstream>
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

// An unreadable source fails the save rather than leaving a hole in the archive.
bool addFileEntry(ZipArchiveWriter& zip, const std::string& entryName, const fs::path& source, std::string& reason) {
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        reason = "can't read " + source.string();
        return false;
    }
    if (!zip.addEntry(entryName) || !zip.writeFrom(in) || in.bad() || !zip.closeEntry()) {
        reason = "can't archive " + source.string();
        return false;
    }
    return true;
}

bool isInside(const fs::path& path, const fs::path& folder) {
    const fs::path p = path.lexically_normal();
    const fs::path f = folder.lexically_normal();
    return !f.empty() && p.parent_path() == f;
}

} // namespace

bool ProjectArchive::write(const fs::path& target, const ProjectData& data, const platform::JsonTree& document,
                           std::string* error) {
    return write(target, data, document.serialize(), error);
}

bool ProjectArchive::write(const fs::path& target, const ProjectData& data, const std::string& documentText,
                           std::string* error) {
    return write(
        target, data, [&documentText](const std::function<bool(const std::string&)>& sink) { return sink(documentText); },
        error);
}

bool ProjectArchive::write(const fs::path& target, const ProjectData& data, const DocumentWriter& document,
                           std::string* error) {
    std::string reason;
    try {
        if (writeArchive(target, data, document, reason))
            return true;
    } catch (const std::exception& e) {
        LW_LOG_EXC("File not saved: " + target.string(), e);
        if (error)
            *error = e.what();
        return false;
    }
    LW_LOG_E("File not saved: " << target.string() << ": " << reason);
    if (error)
        *error = reason;
    return false;
}

bool ProjectArchive::writeArchive(const fs::path& target, const ProjectData& data, const DocumentWriter& document,
                                  std::string& reason) {
    platform::AtomicFile file(target);
    ZipArchiveWriter zip;
    bool ok = zip.open(file.tempPath().string(), false);
    if (ok) {
        // Each save packs the document of its own snapshot straight from memory.
        ok = zip.addEntry(projectJsonName) &&
             document([&zip](const std::string& piece) { return zip.write(piece.data(), piece.size()); }) &&
             zip.closeEntry();
        if (!ok)
            reason = "can't archive the project document";
    } else {
        reason = "can't create " + file.tempPath().string();
    }
    const std::string musicName = doc::safeFileName(data.musicName);
    if (ok && !data.musicPath.empty() && !musicName.empty())
        ok = addFileEntry(zip, musicName, data.musicPath, reason);
    const std::vector<std::string> names = ProjectDocument::imageEntryNames(data.images);
    for (size_t i = 0; ok && i < data.images.size(); ++i) {
        const BufferedImage& image = data.images[i];
        const fs::path source(image.name);
        std::error_code ec;
        if (!fs::exists(source, ec) && image.surface && isInside(source, tempDir / "images")) {
            try {
                platform::saveImage(*image.surface, source);
            } catch (const std::exception& e) {
                LW_LOG_EXC("Can't write image " + source.string(), e);
            }
        }
        ok = addFileEntry(zip, "images/" + names[i], source, reason);
    }
    const bool closed = zip.close();
    if (!ok)
        return false;
    if (!closed) {
        reason = "the archive could not be written";
        return false;
    }
    return file.commit(&reason);
}

namespace {

// A name that stays one file inside the folder it is joined to, on this system and on any
// other the archive may be unpacked on.
bool isPlainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7f)
            return false;
    }
    return true;
}

} // namespace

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

bool ProjectArchive::extractEntry(ZipArchiveReader& zip, const std::string& entryName, const fs::path& target,
                                  std::string* error) {
    if (!zip.selectEntry(entryName)) {
        if (error)
            *error = "the entry " + entryName + " is damaged or too large";
        return false;
    }
    // The reader checks the whole entry before it writes a byte, so it can go straight to the file.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    const bool sound = out && zip.extractTo(out);
    out.close();
    if (sound && out)
        return true;
    zip.closeEntry();
    std::error_code ec;
    fs::remove(target, ec);
    if (error)
        *error = out ? "the entry " + entryName + " is damaged or too large" : "can't write " + target.string();
    return false;
}

bool ProjectArchive::extract(const fs::path& archive, const fs::path& folder,
                             const std::function<bool(const std::string&)>& take, std::string* error) {
    ZipArchiveReader zip;
    if (!zip.open(archive.string())) {
        if (error)
            *error = "not a readable project archive";
        return false;
    }
    const bool ok = extract(zip, folder, take, error);
    zip.close();
    return ok;
}

bool ProjectArchive::extract(ZipArchiveReader& zip, const fs::path& folder,
                             const std::function<bool(const std::string&)>& take, std::string* error) {
    std::error_code ec;
    fs::create_directories(folder / "images", ec);
    bool ok = true;
    for (const std::string& entry : zip.getFiles()) {
        if (take && !take(entry))
            continue;
        const fs::path path = entryTarget(folder, entry);
        if (path.empty()) {
            LW_LOG_W("Archive entry left out: " << entry);
            continue;
        }
        LW_LOG_I("Extracting: " << entry);
        std::string reason;
        if (!extractEntry(zip, entry, path, &reason)) {
            LW_LOG_E("Can't extract " << entry << " to " << path.string() << ": " << reason);
            if (ok && error)
                *error = reason;
            ok = false;
        }
    }
    return ok;
}

} // namespace gm
