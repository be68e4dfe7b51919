#pragma once
// Reading and writing pictures as 8-bit surfaces, on stb_image and stb_image_write.
// Reads PNG (also 16-bit and grey, reduced to 8-bit RGB/RGBA), JPEG (baseline and
// progressive), BMP, TGA and GIF (first frame only). Writes PNG, JPEG, BMP and TGA.
// All functions are safe to call from several threads at once.
#include "platform/ImageIoException.h"
#include "platform/Surface.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

enum class ImageChannels {
    AsFile, // RGBA when the file carries alpha (grey+alpha, RGBA, and every GIF), else RGB
    Rgb,    // alpha dropped
    Rgba,   // alpha 255 added where the file has none
};

// The most pixels one picture may have (e.g. 16384 x 8192).
constexpr long long maxImagePixels = 1LL << 27;

// The format is recognised by the file's content, not its name. Throws ImageIoException
// when the file is missing, cannot be read, is not a picture in a readable format, claims
// more than maxPixels pixels (never more than maxImagePixels), or is shorter than the pixels
// its header claims can be stored in (checked before anything is decoded). Never returns an
// empty surface.
Surface8u loadImage(const std::filesystem::path& path, ImageChannels channels = ImageChannels::AsFile,
                    long long maxPixels = maxImagePixels);
// The same for a file's bytes already in memory (a zip entry, an asset); `name` only
// appears in error messages.
Surface8u loadImageFromMemory(const void* data, size_t size, ImageChannels channels = ImageChannels::AsFile,
                              const std::string& name = "image data", long long maxPixels = maxImagePixels);
Surface8u loadImageFromMemory(const std::string& bytes, ImageChannels channels = ImageChannels::AsFile,
                              const std::string& name = "image data", long long maxPixels = maxImagePixels);

struct ImageSize {
    int width = 0;
    int height = 0;
};
// Width and height from the header alone, after the checks loadImageFromMemory makes before
// decoding (format, pixel cap, data long enough). Throws ImageIoException like it.
ImageSize readImageSize(const void* data, size_t size, const std::string& name = "image data",
                        long long maxPixels = maxImagePixels);
// A picture file's bytes; throws ImageIoException as loadImage does for a missing, folder
// or unreadable file.
std::string readImageFile(const std::filesystem::path& path);

// The format is chosen by the path's extension, any letter case: png, jpg or jpeg, bmp, tga.
// jpegQuality (1..100, clamped) applies to JPEG only. PNG, TGA and BMP keep the alpha of
// an RGBA surface; JPEG drops it.
// The file is replaced atomically (a temporary file beside it, then renamed), so a failed
// save leaves an existing file as it was. Throws ImageIoException for an empty surface,
// an unsupported extension or a failed write.
void saveImage(const Surface8u& surface, const std::filesystem::path& path, int jpegQuality = 90);

// The file extensions loadImage reads: lower case, without the dot.
const std::vector<std::string>& readableImageExtensions();

} // namespace platform
