#pragma once
// The media reader's failure. For a failure reported by FFmpeg the text carries its code:
// message + "; Error code: " + code + " (" + FFmpeg's description + ")".
#include <string>

#include "platform/Exception.h"

class AudioLoadingException : public platform::Exception {
public:
    explicit AudioLoadingException(const std::string& message);
    AudioLoadingException(const std::string& message, int errorCode);

    // 0 when the failure carries no FFmpeg code.
    int getErrorCode() const { return mErrorCode; }

private:
    int mErrorCode = 0;
};
