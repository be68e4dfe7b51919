/*
 * Hands each path to the callback for its kind, in two passes. The first looks for a folder, and
 * finding one ends the call before any file is touched. The second tests each file against the
 * kinds in a fixed order, counts what was not taken, and the counts become status messages after
 * the loop.
 */
#include "app/FileDropRouter.h"

#include <string>
#include <system_error>

#include "core/Constants.h"
#include "core/FileUtils.h"
#include "core/StatusMessages.h"

namespace gm {

namespace fs = std::filesystem;

FileDropRouter::FileDropRouter(Targets targets_) : targets(std::move(targets_)) {}

FileDropRouter::Result FileDropRouter::route(const std::vector<fs::path>& paths) const {
    Result result;
    for (const fs::path& path : paths) {
        // With an error_code, a path that cannot be examined counts as no folder instead of
        // throwing.
        std::error_code ec;
        if (!path.empty() && fs::is_directory(path, ec)) {
            if (targets.openDirectory)
                targets.openDirectory(path);
            else
                postStatusMessage(folderNotOpenedText, false);
            result.directory = true;
            return result;
        }
    }

    for (const fs::path& path : paths) {
        // Empty paths and names without an extension are passed over uncounted, so they do not
        // show up in the skipped message.
        if (path.empty() || !path.has_extension()) continue;
        if (utils::hasExtension(path, projectExtension) || utils::hasExtension(path, legacyProjectExtension)) {
            if (targets.openProject)
                targets.openProject(path);
            else
                ++result.skipped;
        } else if (utils::isImageFile(path)) {
            if (targets.importImage) {
                if (targets.importImage(path))
                    ++result.imported;
                else
                    ++result.skipped;
            } else {
                ++result.notImported;
            }
        } else if (utils::isAudioFile(path) && targets.loadMusic && !(targets.isLoadingMusic && targets.isLoadingMusic())) {
            // While another music load runs, the condition fails and the file ends up in the
            // skipped count. An unset isLoadingMusic counts as not loading.
            targets.loadMusic(path);
        } else if (utils::hasExtension(path, firmwareExtension) && targets.importFirmware) {
            targets.importFirmware(path);
        } else {
            ++result.skipped;
        }
    }
    // Two pictures taken, one refused and one file of no known kind give imported 2 and skipped 2,
    // hence two messages.
    if (result.imported > 0) postStatusMessage(std::to_string(result.imported) + " images imported", false);
    if (result.notImported > 0)
        postStatusMessage(std::to_string(result.notImported) + imagesNotImportedText, false);
    if (result.skipped > 0) postStatusMessage(std::to_string(result.skipped) + " files were skipped", false);
    return result;
}

} // namespace gm
