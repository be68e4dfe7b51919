#include "model/ImageBuffer.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/FileUtils.h"
#include "core/GeometryUtils.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "platform/Files.h"
#include "platform/GlTexture.h"
#include "platform/ImageIo.h"
#include "platform/Log.h"

namespace gm {

namespace fs = std::filesystem;

namespace {

void premultiply(platform::Surface8u& surface) {
    if (!surface.hasAlpha())
        return;
    uint8_t* p = surface.getData();
    const size_t count = size_t(surface.getWidth()) * size_t(surface.getHeight());
    for (size_t i = 0; i < count; ++i, p += 4) {
        const unsigned a = p[3];
        for (int c = 0; c < 3; ++c)
            p[c] = uint8_t((p[c] * a + 127) / 255);
    }
}

// Decoded once and shared by every entry that stands in for a picture: a project may name
// thousands of missing ones.
std::shared_ptr<platform::Surface8u> placeholder() {
    static const std::shared_ptr<platform::Surface8u> picture = [] {
        auto surface = std::make_shared<platform::Surface8u>(platform::loadImage(platform::assetDir() / "nope.png"));
        premultiply(*surface);
        return surface;
    }();
    return picture;
}

std::string fileNamePart(const std::string& path) {
    return fs::path(path).filename().string();
}

long long pixelCount(const platform::Surface8u& surface) {
    return (long long)surface.getWidth() * surface.getHeight();
}

// A file name from outside data as it may be shown: ASCII, control characters escaped.
std::string printableName(const fs::path& path) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : utils::pathToAscii(path.filename(), '_')) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            out += std::string("\\x") + digits[u >> 4] + digits[u & 15];
        else
            out += c;
    }
    return out;
}

// Whether a file the store does not list may stand for the picture: it is the source itself
// (a project open extracted it there) or decodes to the same picture. A leftover of an
// earlier project under the same name must not: saves write the file, not the pixels.
bool holdsPicture(const fs::path& file, const std::string& sourcePath, const ImageFingerprint& fingerprint) {
    std::error_code ec;
    if (fs::equivalent(file, sourcePath, ec))
        return true;
    try {
        platform::Surface8u onDisk = platform::loadImage(file);
        premultiply(onDisk);
        return computeImageFingerprint(onDisk) == fingerprint;
    } catch (const std::exception&) {
        return false;
    }
}

// Two files hold the same bytes (or are one file).
bool sameFileBytes(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (!fs::is_regular_file(a, ec) || !fs::is_regular_file(b, ec))
        return false;
    if (fs::equivalent(a, b, ec))
        return true;
    const std::uintmax_t size = fs::file_size(a, ec);
    if (ec || fs::file_size(b, ec) != size || ec)
        return false;
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    std::vector<char> blockA(1 << 16), blockB(1 << 16);
    while (first && second) {
        first.read(blockA.data(), std::streamsize(blockA.size()));
        second.read(blockB.data(), std::streamsize(blockB.size()));
        if (first.gcount() != second.gcount() ||
            !std::equal(blockA.begin(), blockA.begin() + first.gcount(), blockB.begin()))
            return false;
    }
    return first.eof() && second.eof();
}

// Whether stored is the picture being added (from sourcePath). Every placeholder has the same
// pixels, so two placeholders are one picture only when their original bytes are known to be
// the same: otherwise the second would vanish into the first at the next save.
bool samePicture(const BufferedImage& stored, const BufferedImage& candidate, const std::string& sourcePath) {
    if (!(stored.fingerprint == candidate.fingerprint) || stored.placeholder != candidate.placeholder)
        return false;
    if (!candidate.placeholder)
        return true;
    if (stored.origin || candidate.origin)
        return stored.origin && candidate.origin && stored.origin->sameBytesAs(*candidate.origin);
    return sameFileBytes(stored.name, sourcePath);
}

} // namespace

int ImageBuffer::loadImg(const fs::path& path, std::string* problem, std::shared_ptr<PictureOrigin> origin) {
    std::shared_ptr<platform::Surface8u> surface;
    std::string failure = "Picture could not be read: " + printableName(path);
    std::error_code ec;
    if (fs::exists(path, ec)) {
        try {
            const std::string bytes = platform::readImageFile(path);
            const platform::ImageSize size = platform::readImageSize(bytes.data(), bytes.size(), path.string());
            long long budget = 0, left = 0;
            {
                std::lock_guard<std::mutex> lock(mutex);
                budget = pixelBudget;
                left = pixelBudget - storedPixels;
            }
            const long long pixels = (long long)size.width * size.height;
            // Checked first: such a picture is refused whatever else the project holds.
            if (pixels > maxPicturePixels) {
                LW_LOG_E("Image left out, " << size.width << " x " << size.height
                                            << " pixels are more than one picture may have (" << maxPicturePixels
                                            << "): " << path.string());
                failure = "Picture left out, its " + std::to_string(size.width) + " x " + std::to_string(size.height) +
                          " pixels are more than one picture may have (" + std::to_string(maxPicturePixels) +
                          "): " + printableName(path);
            } else if (pixels > left) {
                LW_LOG_E("Image left out, the project's pictures would pass " << budget
                                                                               << " pixels: " << path.string());
                failure = "Picture left out, the project's pictures would pass " + std::to_string(budget) +
                          " pixels: " + printableName(path);
            } else {
                surface = std::make_shared<platform::Surface8u>(
                    platform::loadImageFromMemory(bytes, platform::ImageChannels::AsFile, path.string()));
                premultiply(*surface);
                failure.clear();
            }
        } catch (const platform::ImageIoException& e) {
            LW_LOG_EXC("Can't load image: " + path.string(), e);
        }
    } else {
        LW_LOG_E("Image not found: " << path.string());
    }
    if (problem)
        *problem = failure;
    BufferedImage candidate;
    if (!surface) {
        candidate.placeholder = true;
        // Only a picture that is not on the disk is fetched from its archive.
        if (!fs::exists(path, ec))
            candidate.origin = std::move(origin);
        surface = placeholder();
    }
    candidate.fingerprint = computeImageFingerprint(*surface);
    candidate.surface = std::move(surface);
    return add(std::move(candidate), path.string());
}

int ImageBuffer::addImage(const std::string& sourcePath, std::shared_ptr<platform::Surface8u> surface,
                          TextureRef texture, const ImageFingerprint& fingerprint) {
    BufferedImage candidate;
    candidate.surface = std::move(surface);
    candidate.fingerprint = fingerprint;
    candidate.texture = std::move(texture);
    return add(std::move(candidate), sourcePath);
}

int ImageBuffer::add(BufferedImage candidate, const std::string& sourcePath) {
    if (!candidate.surface)
        throw std::invalid_argument("Surface must be provided for the image store.");
    const std::string fileName = utils::pathToAscii(fs::path(sourcePath).filename(), '_');
    if (fileName.empty() || fileName == "." || fileName == "..")
        throw std::invalid_argument("Image path has no file name: " + sourcePath);

    std::lock_guard<std::mutex> lock(mutex);
    if (tempDir.empty())
        throw std::runtime_error("No temporary folder for images.");
    const fs::path folder = tempDir / "images";
    std::error_code ec;
    fs::create_directories(folder, ec);

    fs::path target = folder / fileName;
    // A placeholder with neither a file nor an archive behind it is the same as no picture stored.
    const bool matchesNone = candidate.placeholder && !candidate.origin && !fs::is_regular_file(sourcePath, ec);
    if (matchesNone)
        if (const auto last = lastUnmatchedName.find(fileName); last != lastUnmatchedName.end())
            target = utils::nextCopyPath(last->second);
    for (;;) {
        // A name the store holds is taken even when its file is not there (a picture never
        // unpacked, a copy deleted): a second entry under it would be saved from the wrong file.
        const auto named = positionByName.find(target.filename().string());
        const BufferedImage* stored = named == positionByName.end() ? nullptr : &images[named->second];
        if (stored) {
            if (!matchesNone && samePicture(*stored, candidate, sourcePath))
                return stored->id;
        } else if (!fs::exists(target, ec)) {
            if (fs::is_regular_file(sourcePath, ec)) {
                // Refuses to overwrite: another process may have put a file there since.
                if (!fs::copy_file(sourcePath, target, fs::copy_options::none, ec))
                    throw std::runtime_error("Can't copy image " + sourcePath + " to " + target.string() + ": " +
                                             ec.message());
            }
            candidate.id = smallestFreeId();
            candidate.name = target.string();
            if (matchesNone)
                lastUnmatchedName[fileName] = target;
            append(std::move(candidate));
            return images.back().id;
        } else if (candidate.placeholder ? sameFileBytes(target, sourcePath)
                                         : computeImageFingerprint(*candidate.surface) == candidate.fingerprint &&
                                               holdsPicture(target, sourcePath, candidate.fingerprint)) {
            // A file a project open extracted into the folder: take it over without copying.
            // A placeholder's pixels say nothing about a file, so its own bytes must be there.
            candidate.id = smallestFreeId();
            candidate.name = target.string();
            append(std::move(candidate));
            return images.back().id;
        }
        target = utils::nextCopyPath(target);
    }
}

TextureRef ImageBuffer::getTexture(int id) {
    std::lock_guard<std::mutex> lock(mutex);
    BufferedImage& image = find(id);
    if (!image.texture) {
        const platform::Surface8u preview = utils::resizeSurfaceToHeight(image.surface, 200);
        image.texture = platform::Texture2d::create(preview, platform::TextureFormat().wrap(GL_REPEAT));
    }
    return image.texture;
}

std::shared_ptr<platform::Surface8u> ImageBuffer::getSurface(int id) {
    std::lock_guard<std::mutex> lock(mutex);
    return find(id).surface;
}

std::string ImageBuffer::getName(int id) {
    std::lock_guard<std::mutex> lock(mutex);
    return fileNamePart(find(id).name);
}

bool ImageBuffer::isPlaceholder(int id) {
    std::lock_guard<std::mutex> lock(mutex);
    return find(id).placeholder;
}

int ImageBuffer::findIdByName(const fs::path& path) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto named = positionByName.find(path.filename().string());
    return named == positionByName.end() ? -1 : images[named->second].id;
}

void ImageBuffer::setPixelBudget(long long pixels) {
    std::lock_guard<std::mutex> lock(mutex);
    pixelBudget = pixels;
}

long long ImageBuffer::getPixelBudget() {
    std::lock_guard<std::mutex> lock(mutex);
    return pixelBudget;
}

void ImageBuffer::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    images.clear();
    reindex();
}

void ImageBuffer::getImages(std::vector<BufferedImage>& out) {
    std::lock_guard<std::mutex> lock(mutex);
    out = images;
}

void ImageBuffer::setImages(const std::vector<BufferedImage>& newImages) {
    std::lock_guard<std::mutex> lock(mutex);
    if (&newImages != &images) {
        images = newImages;
        reindex();
    }
}

void ImageBuffer::removeUnused(const std::set<int>& usedIds) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = images.begin(); it != images.end();) {
        if (usedIds.count(it->id) == 0)
            it = images.erase(it);
        else
            ++it;
    }
    reindex();
}

BufferedImage& ImageBuffer::find(int id) {
    const auto found = positionById.find(id);
    if (found == positionById.end())
        throw std::out_of_range("vector");
    return images[found->second];
}

int ImageBuffer::smallestFreeId() {
    // Ids are only added between reindexes, so the hint never passes a free id.
    while (positionById.count(freeIdHint) != 0)
        ++freeIdHint;
    return freeIdHint;
}

void ImageBuffer::append(BufferedImage image) {
    const size_t position = images.size();
    positionById.emplace(image.id, position);
    positionByName.emplace(fileNamePart(image.name), position);
    if (image.surface)
        storedPixels += pixelCount(*image.surface);
    images.push_back(std::move(image));
}

void ImageBuffer::reindex() {
    positionById.clear();
    positionByName.clear();
    lastUnmatchedName.clear();
    freeIdHint = 0;
    storedPixels = 0;
    std::vector<BufferedImage> all;
    all.swap(images);
    images.reserve(all.size());
    for (BufferedImage& image : all)
        append(std::move(image));
}

} // namespace gm
