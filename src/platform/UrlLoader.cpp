/*
 * Loads an https address into a string, blocking the caller until the transfer ends. loadUrl
 * checks the address, gets the shared libcurl function table from curl(), and gives an easy handle
 * of its own a Transfer that both callbacks work on. writeBody collects the reply up to the size
 * limit and progress watches the abort flag; either can stop curl, and loadUrl then turns the
 * result into an UrlLoadError.
 */
#include "platform/UrlLoader.h"

#include <curl/curl.h>

#include "platform/LazyLibrary.h"

#include <cctype>
#include <memory>
#include <mutex>

namespace platform {

namespace {

// Lives on loadUrl's stack for one transfer and reaches both callbacks as their user pointer. The
// abort flag is borrowed and may be null, which means the transfer cannot be cancelled.
struct Transfer {
    std::string body;
    std::size_t maxBytes = 0;
    bool tooLarge = false;
    const std::atomic<bool>* abort = nullptr;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Each append passes this test, so body never outgrows maxBytes and the subtraction cannot
    // wrap. With a limit of 100 and 90 bytes held, 10 more fit and 11 are refused.
    if (n > t->maxBytes - t->body.size()) {
        t->tooLarge = true;
        return 0; // curl ends the transfer with a write error
    }
    t->body.append(data, n);
    return n;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    // A nonzero return makes curl stop with CURLE_ABORTED_BY_CALLBACK.
    return t->abort && t->abort->load() ? 1 : 0;
}

// libcurl and its two dozen libraries are opened at the first transfer, not before the window.
struct Curl {
    CURLcode (*globalInit)(long) = nullptr;
    CURL* (*easyInit)() = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyPerform)(CURL*) = nullptr;
    const char* (*easyStrerror)(CURLcode) = nullptr;
    std::string problem;
};

template <typename F>
void resolve(LazyLibrary& library, F& function, const char* name) {
    // F is deduced from the table's member, so the cast always yields the type declared there.
    function = reinterpret_cast<F>(library.requireSymbol(name));
}

// Opened and set up once for all threads; throws when libcurl is not there.
const Curl& curl() {
    // Initialising a local static is thread-safe: threads arriving meanwhile wait for it. A
    // library problem is stored rather than thrown here, so the initialiser completes and later
    // calls report the same text without another attempt.
    static const Curl api = [] {
        Curl c;
        static LazyLibrary library("libcurl", {"libcurl.so.4"});
        c.problem = library.problem();
        if (!c.problem.empty()) return c;
        resolve(library, c.globalInit, "curl_global_init");
        resolve(library, c.easyInit, "curl_easy_init");
        resolve(library, c.easyCleanup, "curl_easy_cleanup");
        resolve(library, c.easySetopt, "curl_easy_setopt");
        resolve(library, c.easyPerform, "curl_easy_perform");
        resolve(library, c.easyStrerror, "curl_easy_strerror");
        c.globalInit(CURL_GLOBAL_DEFAULT);
        return c;
    }();
    if (!api.problem.empty()) throw UrlLoadError(api.problem);
    return api;
}

// Only text is lowered, so prefix must be given in lower case.
bool startsWithNoCase(const std::string& text, const char* prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

} // namespace

std::string urlHost(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    const size_t start = scheme + 3;
    // Cutting at the first of these keeps an @ in the path or query out of the search below. A
    // port stays in the result: "user:pass@host:8443" gives "host:8443".
    const size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Drop user information: "user:pass@host" names host.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    return authority;
}

bool isHttpsUrl(const std::string& url) {
    if (!startsWithNoCase(url, "https://")) return false;
    // Refuses spaces and control characters. The unsigned type lets bytes from 0x80 up pass
    // instead of comparing as negative.
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f) return false;
    }
    return !urlHost(url).empty();
}

std::string loadUrl(const std::string& url, const UrlLoadOptions& options) {
    if (!isHttpsUrl(url)) throw UrlLoadError("Only https addresses are loaded: " + url);
    const Curl& api = platform::curl();
    // The deleter frees the handle on every way out, including the throws below.
    std::unique_ptr<CURL, void (*)(CURL*)> curl(api.easyInit(), api.easyCleanup);
    if (!curl) throw UrlLoadError("Cannot start a transfer");

    Transfer transfer;
    transfer.maxBytes = options.maxBytes;
    transfer.abort = options.abort;
    char errorText[CURL_ERROR_SIZE] = {0};
    const long timeoutMs = static_cast<long>(options.timeoutSeconds * 1000.0);
    CURL* c = curl.get();
    api.easySetopt(c, CURLOPT_URL, url.c_str());
    api.easySetopt(c, CURLOPT_PROTOCOLS_STR, "https");
    api.easySetopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // easySetopt is variadic and converts nothing, so number options need the L suffix to arrive
    // as long.
    api.easySetopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    api.easySetopt(c, CURLOPT_MAXREDIRS, 5L);
    api.easySetopt(c, CURLOPT_NOSIGNAL, 1L);
    // Zero would mean no time limit to curl, so a timeout that truncates to 0 ms, such as 0.0004
    // s, becomes 1 ms.
    api.easySetopt(c, CURLOPT_TIMEOUT_MS, timeoutMs > 0 ? timeoutMs : 1L);
    api.easySetopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    api.easySetopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) api.easySetopt(c, CURLOPT_CAINFO, options.caFile.c_str());
    // Makes HTTP status codes of 400 and above fail the transfer instead of returning the error
    // page as the body.
    api.easySetopt(c, CURLOPT_FAILONERROR, 1L);
    api.easySetopt(c, CURLOPT_ACCEPT_ENCODING, "");
    api.easySetopt(c, CURLOPT_USERAGENT, "Lumaweave");
    // Lets curl refuse a reply by its announced size; writeBody still counts the bytes that really
    // arrive.
    api.easySetopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    api.easySetopt(c, CURLOPT_WRITEFUNCTION, writeBody);
    api.easySetopt(c, CURLOPT_WRITEDATA, &transfer);
    // curl calls the progress function only while this option is 0.
    api.easySetopt(c, CURLOPT_NOPROGRESS, 0L);
    api.easySetopt(c, CURLOPT_XFERINFOFUNCTION, progress);
    api.easySetopt(c, CURLOPT_XFERINFODATA, &transfer);
    api.easySetopt(c, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode result = api.easyPerform(c);
    if (result == CURLE_OK) return std::move(transfer.body);
    // tooLarge has to be looked at as well, since curl reports a stop by writeBody only as a
    // general write error.
    if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        throw UrlLoadError("The reply of " + url + " is larger than " + std::to_string(options.maxBytes) + " bytes");
    if (result == CURLE_ABORTED_BY_CALLBACK) throw UrlLoadError("Loading " + url + " was aborted");
    // curl may leave the buffer empty, in which case the general text for the code is used.
    std::string reason = errorText[0] ? errorText : api.easyStrerror(result);
    throw UrlLoadError("Loading " + url + " failed: " + reason);
}

} // namespace platform
