#include "platform/ImageIo.h"

#include "platform/Files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#define STBI_NO_STDIO
#define STBI_WRITE_NO_STDIO
#include <stb_image.h>
#include <stb_image_write.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

// A hostile header can claim a picture far bigger than its file; stb would allocate it
// before finding out. 2^27 pixels (e.g. 16384 x 8192) is more than any picture we show.
constexpr long long kMaxPixels = 1LL << 27;

std::string lowerExtension(const fs::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

std::string failureReason() {
    const char* reason = stbi_failure_reason();
    return reason ? reason : "unknown reason";
}

void appendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

} // namespace

Surface8u loadImageFromMemory(const void* data, size_t size, ImageChannels channels, const std::string& name) {
    if (size == 0) throw ImageIoException("Cannot read image " + name + ": the data is empty");
    if (size > size_t(INT32_MAX)) throw ImageIoException("Cannot read image " + name + ": the data is too large");
    const auto* bytes = static_cast<const stbi_uc*>(data);
    const int len = int(size);

    int w = 0, h = 0, fileChannels = 0;
    if (!stbi_info_from_memory(bytes, len, &w, &h, &fileChannels))
        throw ImageIoException("Cannot read image " + name + ": " + failureReason());
    if (w <= 0 || h <= 0 || (long long)w * h > kMaxPixels)
        throw ImageIoException("Cannot read image " + name + ": " + std::to_string(w) + " x " + std::to_string(h) +
                               " pixels is too large");

    bool alpha = channels == ImageChannels::Rgba;
    if (channels == ImageChannels::AsFile) alpha = fileChannels == 2 || fileChannels == 4;
    const int wanted = alpha ? 4 : 3;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_memory(bytes, len, &w, &h, &fileChannels, wanted),
                                                     stbi_image_free);
    if (!pixels) throw ImageIoException("Cannot read image " + name + ": " + failureReason());

    Surface8u surface(w, h, alpha);
    std::memcpy(surface.getData(), pixels.get(), size_t(w) * size_t(h) * size_t(wanted));
    return surface;
}

Surface8u loadImageFromMemory(const std::string& bytes, ImageChannels channels, const std::string& name) {
    return loadImageFromMemory(bytes.data(), bytes.size(), channels, name);
}

Surface8u loadImage(const fs::path& path, ImageChannels channels) {
    std::error_code ec;
    if (!fs::exists(path, ec)) throw ImageIoException("Image file not found: " + path.string());
    if (fs::is_directory(path, ec)) throw ImageIoException("Cannot read image " + path.string() + ": it is a folder");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ImageIoException("Cannot open image file " + path.string() + ": " + std::strerror(errno));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) throw ImageIoException("Cannot read image file " + path.string());
    return loadImageFromMemory(bytes.str(), channels, path.string());
}

void saveImage(const Surface8u& surface, const fs::path& path, int jpegQuality) {
    if (surface.empty()) throw ImageIoException("Cannot save an empty image to " + path.string());
    const std::string ext = lowerExtension(path);
    const int w = surface.getWidth(), h = surface.getHeight(), ch = surface.getChannels();
    const void* data = surface.getData();

    std::string encoded;
    int ok = 0;
    if (ext == "png")
        ok = stbi_write_png_to_func(appendBytes, &encoded, w, h, ch, data, int(surface.getRowBytes()));
    else if (ext == "jpg" || ext == "jpeg")
        ok = stbi_write_jpg_to_func(appendBytes, &encoded, w, h, ch, data, std::clamp(jpegQuality, 1, 100));
    else if (ext == "bmp")
        ok = stbi_write_bmp_to_func(appendBytes, &encoded, w, h, ch, data);
    else if (ext == "tga")
        ok = stbi_write_tga_to_func(appendBytes, &encoded, w, h, ch, data);
    else
        throw ImageIoException("Cannot save image " + path.string() + ": unsupported file type \"" + ext + "\"");
    if (!ok) throw ImageIoException("Cannot encode image " + path.string());

    std::string error;
    if (!replaceFile(path, encoded, &error))
        throw ImageIoException("Cannot write image file " + path.string() + ": " + error);
}

const std::vector<std::string>& readableImageExtensions() {
    static const std::vector<std::string> extensions{"png", "jpg", "jpeg", "bmp", "tga", "gif"};
    return extensions;
}

} // namespace platform
