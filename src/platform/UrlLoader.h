#pragma once
// Loading a document over HTTPS with libcurl: certificates and host names verified, https
// only (redirects included), a time-out, a cap on the reply size and an abort flag that a
// waiting owner may set from another thread. Any thread may call it.
#include "platform/Exception.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>

namespace platform {

struct UrlLoadOptions {
    // The whole transfer, connection included.
    double timeoutSeconds = 30.0;
    // A longer reply is refused, however it is announced or compressed.
    std::size_t maxBytes = std::size_t(1) << 20;
    // Certificates to trust instead of the system's; empty uses the system store.
    std::filesystem::path caFile;
    // When set by anyone, the transfer ends soon with an UrlLoadError.
    const std::atomic<bool>* abort = nullptr;
};

class UrlLoadError : public Exception {
public:
    using Exception::Exception;
};

// "https://" (any letter case) followed by a host, and no blank or control character.
bool isHttpsUrl(const std::string& url);
// The host (with its port, if any) of an absolute URL; empty when there is none.
std::string urlHost(const std::string& url);

// The reply body of a GET of url. Throws UrlLoadError for a URL that is not https, a
// failed connection or certificate check, an HTTP error status, the time-out, a reply
// beyond maxBytes or an abort.
std::string loadUrl(const std::string& url, const UrlLoadOptions& options = {});

} // namespace platform
