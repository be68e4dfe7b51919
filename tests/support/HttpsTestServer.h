#pragma once
// A local HTTPS server for tests of the URL loading: python3's http.server wrapped in TLS with
// a certificate for 127.0.0.1 that openssl makes at start. Clients trust it through caFile().
// Paths it answers:
//   /file/<name>   the file <name> of root() (404 when missing)
//   /big           2 MiB of 'x'
//   /slow          sends nothing for 60 s (it touches root()/slow-started on arrival)
//   /status/<n>    an empty reply with status n
#include <filesystem>
#include <string>
#include <sys/types.h>

#include "support/TestSupport.h"

namespace lwtest {

class HttpsTestServer {
public:
    // Throws std::runtime_error when openssl or python3 fail.
    HttpsTestServer();
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    // "https://127.0.0.1:<port>" followed by path.
    std::string url(const std::string& path) const;
    const std::filesystem::path& caFile() const { return mCert; }
    const std::filesystem::path& root() const { return mRoot; }
    int port() const { return mPort; }

private:
    TempDir mDir;
    std::filesystem::path mRoot, mCert, mKey;
    pid_t mPid = -1;
    int mPort = 0;
};

} // namespace lwtest
