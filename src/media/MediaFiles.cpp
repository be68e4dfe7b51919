/*
 * Lists FFmpeg's demuxers once, keeps the list, and writes it and the accepted extensions to the
 * log as text.
 */
#include "media/MediaFiles.h"

#include <sstream>

#include "platform/Ffmpeg.h"
#include "platform/Log.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace gm {

namespace {

std::vector<MediaFormatInfo> collectFormats() {
    std::vector<MediaFormatInfo> formats;
    if (!platform::ffmpegAvailable()) {
        LW_LOG_E(platform::ffmpegProblem());
        return formats;
    }
    void* opaque = nullptr;
    // opaque holds the iteration's position and has to start null; a null format ends the list.
    while (const AVInputFormat* format = av_demuxer_iterate(&opaque)) {
        if (!format->name)
            continue;
        // FFmpeg may leave the long name or the extensions null, and a std::string cannot be built
        // from null.
        formats.push_back({format->name, format->long_name ? format->long_name : "",
                           format->extensions ? format->extensions : ""});
    }
    return formats;
}

} // namespace

const std::vector<MediaFormatInfo>& getSupportedFormats() {
    // Initialised once even when threads race here. If FFmpeg is unavailable at that first call,
    // the empty list is what stays.
    static const std::vector<MediaFormatInfo> formats = collectFormats();
    return formats;
}

void logSupportedFormats() {
    std::ostringstream text;
    text << "Supported media containers: \n";
    for (const MediaFormatInfo& format : getSupportedFormats())
        text << format.name << " (ext: " << format.extensions << ") - " << format.longName << "\n";
    LW_LOG_I(text.str());
}

void logSupportedExtensions() {
    std::string joined;
    for (const std::string& extension : getSupportedExtensions())
        joined += (joined.empty() ? "" : ",") + extension;
    LW_LOG_I("Supported media file extensions: " << joined);
}

} // namespace gm
