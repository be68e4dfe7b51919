#pragma once
// The project's image store: the pictures that image elements refer to by id. One per show,
// held by the track list. Every operation holds the store's one mutex for its whole length,
// so the project open and import threads may add pictures while the main thread draws.
// Every stored picture has a file copy in the "images" folder of the temporary folder
// (gm::tempDir); the store never deletes those files.
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/TextureRef.h"
#include "model/BufferedImage.h"
#include "platform/Surface.h"

namespace gm {

class ImageBuffer;
using ImageBufferRef = std::shared_ptr<ImageBuffer>;

class ImageBuffer {
public:
    ImageBuffer() = default;
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    // The most pixels loadImg lets the stored pictures add up to, unless changed: 512 MB
    // decoded with alpha, so that a project's pictures and one decode stay within 1 GB.
    static constexpr long long defaultPixelBudget = 1LL << 27;
    // The most pixels one picture may have. A decode holds the decoder's pixels and the
    // surface's at once, so a larger picture would pass the default budget on its own; its
    // header alone refuses it, before anything is decoded.
    static constexpr long long maxPicturePixels = defaultPixelBudget / 2;

    // Decodes the file (without the lock) and adds it. A missing or undecodable file, one whose
    // header claims more than maxPicturePixels, or one that would take the stored pictures past
    // the pixel budget, is stored as the "nope.png" placeholder under the file's name, with an
    // error log line; problem (when given) then receives a message for the user naming the
    // file, else it is cleared.
    // Returns the new id, or the id of the same picture already stored. Placeholders all look
    // alike: one is the same picture as another only when their original bytes are the same
    // (the same file content, or the same archive entry for pictures never unpacked).
    // origin, for a file that is missing because the open or import could not unpack it: where
    // its bytes are, kept with the placeholder so that a save can copy them.
    int loadImg(const std::filesystem::path& path, std::string* problem = nullptr,
                std::shared_ptr<PictureOrigin> origin = nullptr);
    void setPixelBudget(long long pixels);
    long long getPixelBudget();

    // Adds a decoded picture whose source file is sourcePath; fingerprint must be
    // computeImageFingerprint(*surface). Returns the new id or the id of the same picture
    // already stored under that file name. Throws std::runtime_error, leaving the store
    // unchanged, when the file cannot be copied into the images folder, and
    // std::invalid_argument for a missing surface or a path without a file name.
    int addImage(const std::string& sourcePath, std::shared_ptr<platform::Surface8u> surface, TextureRef texture,
                 const ImageFingerprint& fingerprint);

    // The lookups throw std::out_of_range ("vector") for an id no entry has.
    // The preview texture (200 rows, repeating), made on first request. Main thread only.
    TextureRef getTexture(int id);
    // A copy of the entry's pointer: a reference into the list would dangle as soon as a
    // loading thread adds a picture.
    std::shared_ptr<platform::Surface8u> getSurface(int id);
    // The file name of the entry's copy, without its folder.
    std::string getName(int id);
    // Whether the entry shows the placeholder in place of a picture that could not be read.
    bool isPlaceholder(int id);

    // The id of the first entry whose file name equals the path's file name, or -1.
    int findIdByName(const std::filesystem::path& path);

    void clear();
    // Replaces out with a copy of the whole list (surfaces and textures shared).
    void getImages(std::vector<BufferedImage>& out);
    // Replaces the whole list; ids and names are taken as they are.
    void setImages(const std::vector<BufferedImage>& images);
    // Drops every entry whose id is not in usedIds, keeping the order of the others.
    void removeUnused(const std::set<int>& usedIds);

private:
    // addImage for a picture that may be a placeholder; candidate's id and name are set here.
    int add(BufferedImage candidate, const std::string& sourcePath);
    // The lock must be held.
    BufferedImage& find(int id);
    int smallestFreeId();
    void append(BufferedImage image);
    // Rebuilds the lookups after the list changed other than by append.
    void reindex();

    std::mutex mutex;
    std::vector<BufferedImage> images; // in the order of adding; an id is not a position
    // Positions of the first entry of each id and of each file name: opening a project adds
    // thousands of pictures, and a scan of the list per picture made that quadratic.
    std::unordered_map<int, size_t> positionById;
    std::unordered_map<std::string, size_t> positionByName;
    // The last name given to a picture that could match none stored (a missing file with no
    // archive behind it), by the name it came under: the next one starts after it, instead of
    // walking every copy name before it.
    std::unordered_map<std::string, std::filesystem::path> lastUnmatchedName;
    int freeIdHint = 0; // no id below it is free
    long long pixelBudget = defaultPixelBudget;
    long long storedPixels = 0;
};

} // namespace gm
