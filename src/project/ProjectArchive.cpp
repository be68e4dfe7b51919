#include "project/ProjectArchive.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "core/Constants.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "core/ZipArchiveReader.h"
#include "core/ZipArchiveWriter.h"
#include "platform/Files.h"
#include "platform/ImageIo.h"
#include "platform/Log.h"
#include "project/DocumentFields.h"
#include "project/ProjectDocument.h"

namespace fs = std::filesystem;

namespace gm {

namespace {

bool addFileEntry(ZipArchiveWriter& zip, const std::string& entryName, const fs::path& source) {
    if (!zip.addEntry(entryName))
        return false;
    std::ifstream in(source, std::ios::binary);
    if (!in)
        LW_LOG_E("Can't read " << source.string() << ", its entry stays empty");
    else if (!zip.writeFrom(in))
        return false;
    return zip.closeEntry();
}

bool isInside(const fs::path& path, const fs::path& folder) {
    const fs::path p = path.lexically_normal();
    const fs::path f = folder.lexically_normal();
    return !f.empty() && p.parent_path() == f;
}

} // namespace

bool ProjectArchive::write(const fs::path& target, const ProjectData& data, const platform::JsonTree& document,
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

bool ProjectArchive::writeArchive(const fs::path& target, const ProjectData& data, const platform::JsonTree& document,
                                  std::string& reason) {
    platform::AtomicFile file(target);
    ZipArchiveWriter zip;
    bool ok = zip.open(file.tempPath().string(), false);
    if (ok) {
        // Each save packs the document of its own snapshot straight from memory.
        std::istringstream text(document.serialize());
        ok = zip.addEntry(projectJsonName) && zip.writeFrom(text) && zip.closeEntry();
    }
    const std::string musicName = doc::safeFileName(data.musicName);
    if (ok && !data.musicPath.empty() && !musicName.empty())
        ok = addFileEntry(zip, musicName, data.musicPath);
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
        ok = addFileEntry(zip, "images/" + names[i], source);
    }
    ok = zip.close() && ok;
    if (!ok) {
        reason = "the archive could not be written";
        return false;
    }
    return file.commit(&reason);
}

fs::path ProjectArchive::entryTarget(const fs::path& folder, const std::string& entryName) {
    const std::string imagesPrefix = "images/";
    std::string rest = entryName;
    fs::path base = folder;
    if (rest.compare(0, imagesPrefix.size(), imagesPrefix) == 0) {
        rest = rest.substr(imagesPrefix.size());
        base = folder / "images";
    }
    if (rest.find_first_of("/\\") != std::string::npos)
        return {};
    const std::string name = doc::safeFileName(rest);
    if (name.empty())
        return {};
    return base / name;
}

bool ProjectArchive::extract(const fs::path& archive, const fs::path& folder,
                             const std::function<bool(const std::string&)>& take) {
    ZipArchiveReader zip;
    if (!zip.open(archive.string()))
        return false;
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
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out || !zip.selectEntry(entry) || !zip.extractTo(out)) {
            LW_LOG_E("Can't extract " << entry << " to " << path.string());
            ok = false;
        }
    }
    zip.close();
    return ok;
}

} // namespace gm
