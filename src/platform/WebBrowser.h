#pragma once
// Opens a web address in the user's default browser; the launcher of Browser.h does the work.
#include <string>

namespace platform {

// False when the address is no https address or the launcher could not start.
bool launchWebBrowser(const std::string& url);

} // namespace platform
