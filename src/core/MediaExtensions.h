#pragma once
// The file extensions of the media files the media reading library (FFmpeg) can open.
#include <string>
#include <vector>

namespace gm {

// Lower case, without the dot, each once, sorted; built on first use from FFmpeg's demuxers
// (their extensions and names) and the usual media extensions, less "txt", "srt" and "gif".
const std::vector<std::string>& getSupportedExtensions();

} // namespace gm
