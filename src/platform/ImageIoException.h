#pragma once
// Raised by image loading and saving: a missing, unreadable or unsupported file.
// what() is a message fit for the log, naming the file and the reason.
#include <stdexcept>
#include <string>

namespace platform {

class ImageIoException : public std::runtime_error {
public:
    explicit ImageIoException(const std::string& message) : std::runtime_error(message) {}
};

} // namespace platform
