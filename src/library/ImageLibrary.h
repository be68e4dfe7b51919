#pragma once
// The image library: the pictures of one folder (the current library folder, libraryDir) as
// tiles. A loading thread decodes the folder's pictures and hands finished tiles over in a
// list the main thread copies once a frame, so the panel fills while the user works. It
// imports single pictures and whole folders into the current folder (pictures above 1000 px
// are stored 1000 px high), keeps the default library folder supplied from the asset
// "defaultLib.zip", and takes the library event codes of the menu, the keys and the tiles.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/HoldPoint.h"
#include "library/Library.h"

namespace gm {

class Settings;

class ImageLibrary : public Library {
public:
    static constexpr int maxStoredHeight = 1000;
    static constexpr const char* folderImportedText = "Images from folder imported.";
    static constexpr const char* folderNothingImportedText = "No image could be imported from the folder.";

    // Opens the current library folder.
    ImageLibrary(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<TrackList> trackList,
                 std::shared_ptr<Settings> settings);
    ~ImageLibrary() override;

    // Takes the library codes, hands the loaded tiles to the panel, updates the tiles.
    void update() override;
    void resize() override;

    void loadImageLibrary(const std::filesystem::path& folder);
    // False when nothing was imported (empty path, unreadable picture, unwritable target).
    bool importImageToLibrary(const std::filesystem::path& file);
    // Returns how many pictures came in.
    int importFolder(const std::filesystem::path& folder);
    void removeMissingImages();
    // Creates or completes the default library folder from the asset archive when folder is it.
    static void checkDefaultLib(const std::filesystem::path& folder);

    // Waits for the loading thread (tests and benchmarks).
    void waitForLoading();
    size_t getPendingCount();
    // The loading thread passes here after each picture, where a test can hold a load under way;
    // the stop a hold watches is the interruption by the next folder.
    static inline HoldPoint afterPicture;

private:
    bool loadImageToLibrary(const std::filesystem::path& file);
    void tLoadImageLibrary(std::vector<std::filesystem::path> files);
    void stopLoading();
    void takePendingTiles();
    // Lays the tiles out; asks for a redraw only when the visible part changed.
    void arrange();
    // The tile's cell meets the visible area.
    bool inView(const Thumbnail& tile) const;

    std::mutex tileMutex;
    std::shared_ptr<std::thread> loadingThread;
    std::atomic<bool> interrupt{false};
    std::vector<ThumbnailRef> pendingTiles;
    std::shared_ptr<Settings> settings;
    Rectf arrangedWindow;
    glm::vec2 arrangedOrigin{0.0f, 0.0f};
    size_t arrangedCount = 0;
};

} // namespace gm
