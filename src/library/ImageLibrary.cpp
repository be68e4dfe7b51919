#include "library/ImageLibrary.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <set>
#include <system_error>

#include "core/Actions.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/FileUtils.h"
#include "core/GeometryUtils.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "formats/ZipArchiveReader.h"
#include "library/ImgPicture.h"
#include "library/ImgThumbnail.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/ImageIo.h"
#include "platform/Log.h"
#include "project/ProjectArchive.h"
#include "project/Settings.h"

namespace gm {

namespace fs = std::filesystem;

namespace {

const std::string continuation = " \n|       | ";

std::string failureDetails(const std::exception& e) {
    return continuation + ", exception type: " + platform::typeName(e) + ", what: " + e.what();
}

} // namespace

ImageLibrary::ImageLibrary(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<TrackList> trackList,
                           std::shared_ptr<Settings> settings)
    : Library(contentRect, windowRect, std::move(trackList)), settings(std::move(settings)) {
    ImgThumbnail::installReplaceHook();
    loadImageLibrary(libraryDir);
}

ImageLibrary::~ImageLibrary() {
    stopLoading();
    settings.reset();
    std::lock_guard<std::mutex> lock(tileMutex);
    pendingTiles.clear();
}

// ---- per frame ----

void ImageLibrary::update() {
    if (consumeEvent(EventCode::openLibrary)) {
        const fs::path folder = platform::Dialogs::getFolderPath(libraryDir);
        loadImageLibrary(folder);
        resize();
    }
    if (consumeEvent(EventCode::openDefaultLibrary)) {
        loadImageLibrary(defaultLibraryPath);
        resize();
    }
    if (consumeEvent(EventCode::importFolder)) importFolder(platform::Dialogs::getFolderPath(libraryDir));
    if (consumeEvent(EventCode::importImage)) {
        const fs::path file =
            platform::Dialogs::getOpenFilePath(importImgDir, platform::readableImageExtensions(), "Image files");
        LW_LOG_I("Import image to library: " << continuation << file.string());
        importImageToLibrary(file);
        resize();
    }
    if (consumeEvent(EventCode::reloadLibrary)) {
        loadImageLibrary(libraryDir);
        resize();
    }
    if (consumeEvent(EventCode::refreshLibrary)) {
        removeMissingImages();
        resize();
    }
    takePendingTiles();
    if (visible)
        for (const ThumbnailRef& tile : tiles) tile->update();
}

void ImageLibrary::takePendingTiles() {
    std::lock_guard<std::mutex> lock(tileMutex);
    if (pendingTiles.size() <= tiles.size()) return;
    tiles = pendingTiles;
    arrange();
}

void ImageLibrary::resize() {
    if (visible) arrange();
}

void ImageLibrary::arrange() {
    const bool pending = redraw;
    const Rectf window = *parentRect;
    const glm::vec2 origin = layoutRect->getUpperLeft();
    arrangeTiles();
    // Drawing the panel again costs a frame on a software renderer; tiles that arrive below the
    // view change nothing in it, and a large folder would otherwise redraw it per picture.
    // Tiles that arrive in view are drawn in their rows alone, over the rest of the picture.
    const bool sameGrid = window == arrangedWindow && origin == arrangedOrigin && tiles.size() >= arrangedCount;
    redraw = pending || !sameGrid;
    if (sameGrid) {
        for (size_t i = arrangedCount; i < tiles.size(); ++i) {
            if (!inView(*tiles[i])) continue;
            const float top = tiles[i]->getPosition().y - Library::tileTop;
            const Rectf row(window.x1, top, window.x2, top + Library::rowHeight);
            newTilesPart = newTilesShown ? Rectf(std::min(newTilesPart.x1, row.x1), std::min(newTilesPart.y1, row.y1),
                                                 std::max(newTilesPart.x2, row.x2), std::max(newTilesPart.y2, row.y2))
                                         : row;
            newTilesShown = true;
        }
    }
    arrangedWindow = window;
    arrangedOrigin = origin;
    arrangedCount = tiles.size();
}

bool ImageLibrary::inView(const Thumbnail& tile) const {
    const glm::vec2& p = tile.getPosition();
    const Rectf& view = *parentRect;
    return p.x <= view.x2 && view.x1 <= p.x + Thumbnail::tileSize && p.y <= view.y2 &&
           view.y1 <= p.y + Library::rowHeight;
}

// ---- opening a folder ----

void ImageLibrary::loadImageLibrary(const fs::path& folder) {
    checkDefaultLib(folder);
    std::error_code ec;
    if (folder.empty() || !fs::exists(folder, ec)) {
        LW_LOG_I("The library does not exist: " << continuation << folder.string());
        return;
    }
    LW_LOG_I("Load library: " << continuation << folder.string());
    if (!fs::is_directory(folder, ec)) {
        LW_LOG_I("Path isn't directory");
        redraw = true;
        return;
    }
    LW_LOG_I("Path is directory");
    int fileCount = 0;
    std::vector<fs::path> pictures;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        ++fileCount;
        if (utils::isImageFile(it->path())) pictures.push_back(it->path());
    }
    LW_LOG_I("Number of files:  " << fileCount << ", images: " << pictures.size());
    utils::sortPaths(pictures);

    stopLoading();
    {
        std::lock_guard<std::mutex> lock(tileMutex);
        tiles.clear();
        pendingTiles.clear();
    }
    // Every tile of the new folder is new to the panel, also where the old folder had as many.
    arrangedCount = 0;
    requestScrollReset();
    loading.store(true);
    loadingThread = std::make_shared<std::thread>(&ImageLibrary::tLoadImageLibrary, this, std::move(pictures));

    libraryDir = folder;
    if (settings) settings->addRecentLibrary(folder);
    libraryTabAction.invoke(0);
    postStatusMessage("Image library opened", false);
    LW_LOG_I("Loading library async.");
    redraw = true;
}

void ImageLibrary::stopLoading() {
    interrupt.store(true);
    if (loadingThread && loadingThread->joinable()) loadingThread->join();
    interrupt.store(false);
}

void ImageLibrary::waitForLoading() {
    if (loadingThread && loadingThread->joinable()) loadingThread->join();
}

size_t ImageLibrary::getPendingCount() {
    std::lock_guard<std::mutex> lock(tileMutex);
    return pendingTiles.size();
}

void ImageLibrary::tLoadImageLibrary(std::vector<fs::path> files) {
    try {
        int loaded = 0;
        for (const fs::path& file : files) {
            if (interrupt.load()) {
                LW_LOG_I("Library loading thread interrupted after " << loaded << " images have been loaded.");
                return;
            }
            if (loadImageToLibrary(file)) ++loaded;
            afterPicture.pass(interrupt);
        }
        loading.store(false);
        LW_LOG_I("Library loading thread fnished. " << loaded << " images loaded.");
    } catch (const std::exception& e) {
        loading.store(false);
        LW_LOG_EXC("Library loading thread failed", e);
    }
}

bool ImageLibrary::loadImageToLibrary(const fs::path& file) {
    if (!utils::isImageFile(file)) return false;
    try {
        auto tile = std::make_shared<ImgThumbnail>(parentRect, file, loadLibraryPicture(file));
        std::lock_guard<std::mutex> lock(tileMutex);
        pendingTiles.push_back(tile);
        return true;
    } catch (const std::exception& e) {
        LW_LOG_E("Failed to load image:" << continuation << file.string() << failureDetails(e));
        return false;
    }
}

void ImageLibrary::removeMissingImages() {
    std::lock_guard<std::mutex> lock(tileMutex);
    for (auto it = tiles.begin(); it != tiles.end();) {
        const auto* image = dynamic_cast<const ImgThumbnail*>(it->get());
        std::error_code ec;
        if (image && !fs::exists(image->getPath(), ec))
            it = tiles.erase(it);
        else
            ++it;
    }
    pendingTiles.clear();
    redraw = true;
}

// ---- imports ----

bool ImageLibrary::importImageToLibrary(const fs::path& file) {
    redraw = true;
    fs::path target = libraryDir / file.filename();
    std::error_code ec;
    if (fs::exists(target, ec)) target = utils::makeUniqueName(target);
    if (file.empty()) return false;
    if (!file.parent_path().empty()) importImgDir = file.parent_path();
    try {
        std::shared_ptr<platform::Surface8u> surface = loadLibraryPicture(file);
        if (surface->getHeight() <= maxStoredHeight) {
            if (!fs::copy_file(file, target, fs::copy_options::none, ec))
                throw fs::filesystem_error("cannot copy the picture into the library", file, target, ec);
        } else {
            surface = std::make_shared<platform::Surface8u>(utils::resizeSurfaceToHeight(surface, maxStoredHeight));
            platform::saveImage(*surface, target, 90);
        }
        auto tile = std::make_shared<ImgThumbnail>(parentRect, target, surface);
        {
            std::lock_guard<std::mutex> lock(tileMutex);
            tiles.push_back(tile);
        }
        arrange();
        postStatusMessage("Image imported.", false);
        return true;
    } catch (const std::exception& e) {
        LW_LOG_E("Failed to import image:" << continuation << file.string() << failureDetails(e));
        return false;
    }
}

int ImageLibrary::importFolder(const fs::path& folder) {
    LW_LOG_I("Import folder to library: " << continuation << folder.string());
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec) || fs::is_empty(folder, ec)) return 0;
    int imported = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && importImageToLibrary(it->path())) ++imported;
    }
    // Saying the folder came in when nothing did would hide every failure.
    postStatusMessage(imported > 0 ? folderImportedText : folderNothingImportedText, false);
    return imported;
}

// ---- the default library ----

void ImageLibrary::checkDefaultLib(const fs::path& folder) {
    if (folder.empty() || folder != defaultLibraryPath) return;
    std::error_code ec;
    const bool existed = fs::exists(folder, ec);
    std::set<std::string> present;
    if (existed) {
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code typeError;
            if (it->is_regular_file(typeError)) present.insert(it->path().filename().string());
        }
    } else {
        try {
            fs::create_directories(folder);
        } catch (const std::exception& e) {
            LW_LOG_E("Failed to create default library dir:" << continuation << folder.string() << failureDetails(e));
            return;
        }
    }

    const fs::path copy = tempDir / "defaultLib.zip";
    try {
        std::ifstream in(platform::assetDir() / "defaultLib.zip", std::ios::binary);
        if (!in) throw std::runtime_error("the asset defaultLib.zip cannot be read");
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fs::create_directories(copy.parent_path());
        std::ofstream out(copy, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();
        if (!out) throw std::runtime_error("cannot write " + copy.string());
    } catch (const std::exception& e) {
        LW_LOG_E("Failed to create defaultLib.zip" << continuation << copy.string() << failureDetails(e));
        return;
    }

    try {
        ZipArchiveReader zip;
        if (!zip.open(copy.string())) return;
        for (const std::string& entry : zip.getFiles()) {
            // Our own archive, but a name that is no plain file name could write outside the folder.
            if (!ProjectArchive::isPlainName(entry)) {
                LW_LOG_W("Skipped library entry that is no plain file name: " << entry);
                continue;
            }
            if (present.count(entry) > 0) continue;
            if (!zip.selectEntry(entry)) continue;
            const fs::path target = folder / entry;
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            if (!zip.extractTo(out)) {
                out.close();
                fs::remove(target, ec);
                throw std::runtime_error("damaged entry " + entry);
            }
            if (existed) LW_LOG_I("Image Library Update: << " << entry);
        }
        zip.close();
    } catch (const std::exception& e) {
        LW_LOG_E("Failed to decompress library" << failureDetails(e));
    }
}

} // namespace gm
