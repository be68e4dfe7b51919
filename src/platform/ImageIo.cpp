#include "platform/ImageIo.h"

#include "platform/Files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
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

bool startsWith(const stbi_uc* bytes, size_t size, const char* magic, size_t length) {
    return size >= length && std::memcmp(bytes, magic, length) == 0;
}

// The fewest bytes a file of this format can hold a w x h picture in. stb does not stop at
// the end of the data: it decodes the missing pixels (and header bytes) as zeros, so a header
// of a few bytes would otherwise fill hundreds of megabytes. Stored pixels (BMP, TGA) must all
// be there; for compressed formats the bound is the best ratio the format can reach, with room
// to spare: deflate 1032:1 (PNG), one bit per 8 x 8 block (JPEG), a 12-bit code for at most
// 4096 pixels (GIF), 128 pixels per run (TGA).
double leastDataSize(const stbi_uc* b, size_t size, int w, int h) {
    // Bytes past the end read as zeros, as stb reads them.
    const auto at = [b, size](size_t i) -> unsigned { return i < size ? b[i] : 0u; };
    const auto le16 = [&at](size_t i) { return at(i) | at(i + 1) << 8; };
    const auto le32 = [&le16](size_t i) { return le16(i) | le16(i + 2) << 16; };
    const double pixels = double(w) * double(h);
    if (startsWith(b, size, "\xFF\xD8", 2)) return pixels / 1024.0;
    if (startsWith(b, size, "\x89PNG\r\n\x1A\n", 8)) {
        const unsigned depth = std::max(1u, at(24));
        const unsigned type = at(25);
        const unsigned channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
        const double rowBytes = 1.0 + std::ceil(double(w) * channels * depth / 8.0);
        return rowBytes * h / 1032.0;
    }
    if (startsWith(b, size, "GIF8", 4)) return pixels / 8192.0;
    if (startsWith(b, size, "BM", 2)) {
        const unsigned headerSize = le32(14);
        const unsigned bits = std::max(1u, headerSize == 12 ? le16(24) : le16(28));
        const double offset = std::max(double(le32(10)), 14.0 + headerSize);
        const double rowBytes = std::floor((double(w) * bits + 31.0) / 32.0) * 4.0;
        return offset + rowBytes * (h - 1) + std::ceil(double(w) * bits / 8.0);
    }
    // Anything else stb took for a picture is a TGA.
    const unsigned type = at(2);
    const double palette = at(1) ? double(le16(5)) * std::ceil(at(7) / 8.0) : 0.0;
    const double header = 18.0 + at(0) + palette;
    const double pixelBytes = std::max(1.0, std::ceil(at(16) / 8.0));
    if (type >= 9) return header + std::ceil(pixels / 128.0) * (1.0 + pixelBytes);
    return header + pixels * pixelBytes;
}

// stb grows its PNG data buffer to each chunk's claimed length (doubling, up to gigabytes)
// before it reads the chunk, so a chunk longer than the data left is refused first.
bool pngChunksFit(const stbi_uc* b, size_t size) {
    if (!startsWith(b, size, "\x89PNG\r\n\x1A\n", 8)) return true;
    size_t offset = 8;
    while (size - offset >= 8) {
        const size_t length = size_t(b[offset]) << 24 | size_t(b[offset + 1]) << 16 | size_t(b[offset + 2]) << 8 |
                              size_t(b[offset + 3]);
        if (length > size - offset - 8) return false;
        if (std::memcmp(b + offset + 4, "IEND", 4) == 0) return true;
        offset += 8 + length;
        if (size - offset < 4) return true; // the data ends within the checksum
        offset += 4;
    }
    return true;
}

// Reads and checks the header; returns stb's channel count of the file.
int checkHeader(const void* data, size_t size, const std::string& name, long long maxPixels, int& w, int& h) {
    if (size == 0) throw ImageIoException("Cannot read image " + name + ": the data is empty");
    if (size > size_t(INT32_MAX)) throw ImageIoException("Cannot read image " + name + ": the data is too large");
    const auto* bytes = static_cast<const stbi_uc*>(data);
    int fileChannels = 0;
    if (!stbi_info_from_memory(bytes, int(size), &w, &h, &fileChannels))
        throw ImageIoException("Cannot read image " + name + ": " + failureReason());
    const std::string dimensions = std::to_string(w) + " x " + std::to_string(h) + " pixels";
    if (w <= 0 || h <= 0 || (long long)w * h > std::min(maxPixels, maxImagePixels))
        throw ImageIoException("Cannot read image " + name + ": " + dimensions + " is too large");
    if (double(size) < leastDataSize(bytes, size, w, h))
        throw ImageIoException("Cannot read image " + name + ": the data is too short for " + dimensions);
    if (!pngChunksFit(bytes, size))
        throw ImageIoException("Cannot read image " + name + ": a chunk claims more data than the file holds");
    return fileChannels;
}

} // namespace

ImageSize readImageSize(const void* data, size_t size, const std::string& name, long long maxPixels) {
    ImageSize result;
    checkHeader(data, size, name, maxPixels, result.width, result.height);
    return result;
}

Surface8u loadImageFromMemory(const void* data, size_t size, ImageChannels channels, const std::string& name,
                              long long maxPixels) {
    int w = 0, h = 0;
    int fileChannels = checkHeader(data, size, name, maxPixels, w, h);
    const auto* bytes = static_cast<const stbi_uc*>(data);

    bool alpha = channels == ImageChannels::Rgba;
    if (channels == ImageChannels::AsFile) alpha = fileChannels == 2 || fileChannels == 4;
    const int wanted = alpha ? 4 : 3;
    // Grey pictures are decoded as grey and widened here: stb would widen them into a buffer
    // of its own first, three or four times the size of the grey one, before the copy below.
    const bool grey = fileChannels == 1 || fileChannels == 2;
    const int decoded = grey ? fileChannels : wanted;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(bytes, int(size), &w, &h, &fileChannels, decoded), stbi_image_free);
    if (!pixels) throw ImageIoException("Cannot read image " + name + ": " + failureReason());

    Surface8u surface(w, h, alpha);
    const size_t count = size_t(w) * size_t(h);
    if (!grey) {
        std::memcpy(surface.getData(), pixels.get(), count * size_t(wanted));
        return surface;
    }
    const stbi_uc* in = pixels.get();
    uint8_t* out = surface.getData();
    for (size_t i = 0; i < count; ++i, in += decoded, out += wanted) {
        out[0] = out[1] = out[2] = in[0];
        if (wanted == 4) out[3] = decoded == 2 ? in[1] : 255;
    }
    return surface;
}

Surface8u loadImageFromMemory(const std::string& bytes, ImageChannels channels, const std::string& name,
                              long long maxPixels) {
    return loadImageFromMemory(bytes.data(), bytes.size(), channels, name, maxPixels);
}

std::string readImageFile(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) throw ImageIoException("Image file not found: " + path.string());
    if (fs::is_directory(path, ec)) throw ImageIoException("Cannot read image " + path.string() + ": it is a folder");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ImageIoException("Cannot open image file " + path.string() + ": " + std::strerror(errno));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) throw ImageIoException("Cannot read image file " + path.string());
    return bytes.str();
}

Surface8u loadImage(const fs::path& path, ImageChannels channels, long long maxPixels) {
    return loadImageFromMemory(readImageFile(path), channels, path.string(), maxPixels);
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
