#pragma once
// Decoding a library picture the way the image store keeps pictures: 8-bit, with the colour
// premultiplied by alpha when the file has alpha. Safe on any thread.
#include <filesystem>
#include <memory>

#include "platform/Surface.h"

namespace gm {

// Throws platform::ImageIoException when the file is not a readable picture.
std::shared_ptr<platform::Surface8u> loadLibraryPicture(const std::filesystem::path& path);
void premultiplyAlpha(platform::Surface8u& surface);

} // namespace gm
