#pragma once
// The platform layer's general failure: one message, returned by what(). Libraries that build
// on the layer derive their own failures from it where callers need to tell them apart.
#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

} // namespace platform
