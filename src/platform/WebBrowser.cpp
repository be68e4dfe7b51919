/*
 * Hands the address to openUrl and returns its answer unchanged.
 */
#include "platform/WebBrowser.h"

#include "platform/Browser.h"

namespace platform {

bool launchWebBrowser(const std::string& url) { return openUrl(url); }

} // namespace platform
