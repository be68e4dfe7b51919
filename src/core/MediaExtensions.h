#pragma once
// The file extensions of the media files the media reading library (FFmpeg) can open.
#include <string>
#include <vector>

namespace gm {

// Lower case, without the dot, each once; built on first use from FFmpeg's demuxers.
const std::vector<std::string>& getSupportedExtensions();

} // namespace gm
