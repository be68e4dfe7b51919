#include "model/ImageBuffer.h"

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

platform::Surface8u loadPlaceholder() {
    return platform::loadImage(platform::assetDir() / "nope.png");
}

std::string fileNamePart(const std::string& path) {
    return fs::path(path).filename().string();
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

} // namespace

int ImageBuffer::loadImg(const fs::path& path) {
    auto surface = std::make_shared<platform::Surface8u>();
    std::error_code ec;
    if (fs::exists(path, ec)) {
        try {
            *surface = platform::loadImage(path);
        } catch (const platform::ImageIoException& e) {
            *surface = loadPlaceholder();
            LW_LOG_EXC("Can't load image: " + path.string(), e);
        }
    } else {
        *surface = loadPlaceholder();
        LW_LOG_E("Image not found: " << path.string());
    }
    premultiply(*surface);
    const ImageFingerprint fingerprint = computeImageFingerprint(*surface);
    return addImage(path.string(), surface, nullptr, fingerprint);
}

int ImageBuffer::addImage(const std::string& sourcePath, std::shared_ptr<platform::Surface8u> surface,
                          TextureRef texture, const ImageFingerprint& fingerprint) {
    if (!surface)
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
    for (;;) {
        if (!fs::exists(target, ec)) {
            if (fs::is_regular_file(sourcePath, ec)) {
                // Refuses to overwrite: another process may have put a file there since.
                if (!fs::copy_file(sourcePath, target, fs::copy_options::none, ec))
                    throw std::runtime_error("Can't copy image " + sourcePath + " to " + target.string() + ": " +
                                             ec.message());
            }
            const int id = smallestFreeId();
            images.push_back({id, target.string(), std::move(surface), fingerprint, std::move(texture)});
            return id;
        }

        const std::string targetName = target.filename().string();
        const BufferedImage* stored = nullptr;
        for (const BufferedImage& image : images) {
            if (fileNamePart(image.name) == targetName) {
                stored = &image;
                break;
            }
        }
        if (stored) {
            if (stored->fingerprint == fingerprint)
                return stored->id;
        } else if (computeImageFingerprint(*surface) == fingerprint && holdsPicture(target, sourcePath, fingerprint)) {
            // A file a project open extracted into the folder: take it over without copying.
            const int id = smallestFreeId();
            images.push_back({id, target.string(), std::move(surface), fingerprint, std::move(texture)});
            return id;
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

int ImageBuffer::findIdByName(const fs::path& path) {
    const std::string name = path.filename().string();
    std::lock_guard<std::mutex> lock(mutex);
    for (const BufferedImage& image : images) {
        if (fileNamePart(image.name) == name)
            return image.id;
    }
    return -1;
}

void ImageBuffer::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    images.clear();
}

void ImageBuffer::getImages(std::vector<BufferedImage>& out) {
    std::lock_guard<std::mutex> lock(mutex);
    out = images;
}

void ImageBuffer::setImages(const std::vector<BufferedImage>& newImages) {
    std::lock_guard<std::mutex> lock(mutex);
    if (&newImages != &images)
        images = newImages;
}

void ImageBuffer::removeUnused(const std::set<int>& usedIds) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = images.begin(); it != images.end();) {
        if (usedIds.count(it->id) == 0)
            it = images.erase(it);
        else
            ++it;
    }
}

BufferedImage& ImageBuffer::find(int id) {
    for (BufferedImage& image : images) {
        if (image.id == id)
            return image;
    }
    throw std::out_of_range("vector");
}

int ImageBuffer::smallestFreeId() const {
    int candidate = 0;
    bool taken = true;
    while (taken) {
        taken = false;
        for (const BufferedImage& image : images) {
            if (image.id == candidate) {
                ++candidate;
                taken = true;
                break;
            }
        }
    }
    return candidate;
}

} // namespace gm
