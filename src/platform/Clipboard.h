#pragma once
// The system clipboard's text.
#include <string>

namespace platform {

class Clipboard {
public:
    static bool hasString();
    // "" when the clipboard holds no text.
    static std::string getString();
    static bool setString(const std::string& text);
};

} // namespace platform
