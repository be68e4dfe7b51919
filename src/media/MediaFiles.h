#pragma once
// The container formats FFmpeg can read, and the logging of them and of the accepted music
// file extensions (the list itself is core/MediaExtensions). Safe from any thread.
#include <string>
#include <vector>

#include "core/MediaExtensions.h"

namespace gm {

struct MediaFormatInfo {
    std::string name;     // may hold several names separated by commas
    std::string longName;
    std::string extensions; // separated by commas
};

// In FFmpeg's own order; built on first use and kept.
const std::vector<MediaFormatInfo>& getSupportedFormats();

// "Supported media containers: \n" and one line per format.
void logSupportedFormats();
// "Supported media file extensions: " and the extensions joined with ",".
void logSupportedExtensions();

} // namespace gm
