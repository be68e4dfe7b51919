#pragma once
// Opens a web address in the user's default browser through xdg-open, started without a shell
// so that the address is never interpreted. Returns at once; false when it could not start.
#include <string>

namespace platform {

bool launchWebBrowser(const std::string& url);

} // namespace platform
