/*
 * Builds the text of a media failure, adding FFmpeg's code and description when a code is given.
 */
#include "media/AudioLoadingException.h"

#include "platform/Ffmpeg.h"

extern "C" {
#include <libavutil/error.h>
}

namespace {

std::string withErrorCode(const std::string& message, int errorCode) {
    char description[256] = {};
    // Without FFmpeg the zeroed buffer stays an empty string, so the text then ends in "()".
    if (platform::ffmpegAvailable())
        av_strerror(errorCode, description, sizeof(description));
    return message + "; Error code: " + std::to_string(errorCode) + " (" + description + ")";
}

} // namespace

AudioLoadingException::AudioLoadingException(const std::string& message) : platform::Exception(message) {}

AudioLoadingException::AudioLoadingException(const std::string& message, int errorCode)
    : platform::Exception(withErrorCode(message, errorCode)), mErrorCode(errorCode) {}
