/*
 * Tests loading over https against a local server, and handing addresses to an external browser
 * program. Most loader checks go through a helper that turns a UrlLoadError into its text, so that
 * a test can tell a refusal from a success and look for the reason. The browser tests put a small
 * shell script in the launcher's place and read back the arguments it was given. A last test
 * follows the choice of the documents folder as the home directory fills up.
 */
#include "platform/Browser.h"
#include "platform/Files.h"
#include "platform/UrlLoader.h"
#include "support/HttpsTestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using platform::UrlLoadError;
using platform::UrlLoadOptions;

namespace {

// The server's certificate is accepted only through its own CA file, so options made without this
// helper fail against the same server.
UrlLoadOptions trusting(const lwtest::HttpsTestServer& server) {
    UrlLoadOptions options;
    options.caFile = server.caFile();
    return options;
}

// Returns the error text, or an empty string when the load succeeds, so comparing with an empty
// string tests for failure. Exceptions of other types pass through and fail the test.
std::string failureOf(const std::string& url, const UrlLoadOptions& options) {
    try {
        platform::loadUrl(url, options);
    } catch (const UrlLoadError& e) {
        return e.what();
    }
    return "";
}

} // namespace

// The host is what stands between the slashes and the path, without user name and password but
// with the port. It is reported even for addresses that are not accepted as https, such as plain
// http or one with a space in it, so a host alone does not mean that an address may be loaded.
TEST(UrlLoader, TellsHttpsAddressesAndTheirHosts) {
    struct Case {
        const char* url;
        bool https;
        const char* host;
    } cases[] = {
        {"https://example.org/a/b.json", true, "example.org"},
        {"HTTPS://example.org", true, "example.org"},
        {"https://127.0.0.1:8443/x?y#z", true, "127.0.0.1:8443"},
        {"https://user:pw@example.org/", true, "example.org"},
        {"http://example.org/", false, "example.org"},
        {"file:///etc/passwd", false, ""},
        {"https:///path", false, ""},
        {"https://exa mple.org/", false, "exa mple.org"},
        {"https://example.org/\nX", false, "example.org"},
        {"javascript:alert(1)", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::isHttpsUrl(c.url), c.https) << c.url;
        EXPECT_EQ(platform::urlHost(c.url), c.host) << c.url;
    }
}

TEST(UrlLoader, LoadsFromAServerItTrusts) {
    lwtest::HttpsTestServer server;
    lwtest::writeFile(server.root() / "doc.json", "{\"a\": 1}");
    EXPECT_EQ(platform::loadUrl(server.url("/file/doc.json"), trusting(server)), "{\"a\": 1}");
}

TEST(UrlLoader, RefusesWhatItMustNotLoad) {
    lwtest::HttpsTestServer server;
    lwtest::writeFile(server.root() / "doc.json", "{}");

    // A certificate nobody vouches for.
    EXPECT_NE(failureOf(server.url("/file/doc.json"), UrlLoadOptions()), "");
    // Plain http is refused before any connection.
    const std::string plain = "http://127.0.0.1:" + std::to_string(server.port()) + "/file/doc.json";
    // The address leads to the port of the running server, so a connection could be made; the
    // message shows that the scheme was the reason for the failure.
    EXPECT_NE(failureOf(plain, trusting(server)).find("Only https"), std::string::npos);
    // An HTTP error status is a failure, not an empty document.
    EXPECT_NE(failureOf(server.url("/status/404"), trusting(server)), "");
    EXPECT_NE(failureOf(server.url("/status/500"), trusting(server)), "");

    UrlLoadOptions small = trusting(server);
    small.maxBytes = 1000;
    EXPECT_NE(failureOf(server.url("/big"), small).find("larger than 1000 bytes"), std::string::npos);
    // The cap counts the bytes themselves, not only an announced length.
    lwtest::writeFile(server.root() / "exact.txt", std::string(1000, 'y'));
    // The limit is inclusive: 1000 bytes load in full, while the 1001 bytes of the next file fail.
    EXPECT_EQ(platform::loadUrl(server.url("/file/exact.txt"), small).size(), 1000u);
    lwtest::writeFile(server.root() / "over.txt", std::string(1001, 'y'));
    EXPECT_NE(failureOf(server.url("/file/over.txt"), small), "");
}

TEST(UrlLoader, GivesUpAfterItsTimeOut) {
    lwtest::HttpsTestServer server;
    UrlLoadOptions options = trusting(server);
    options.timeoutSeconds = 0.5;
    EXPECT_NE(failureOf(server.url("/slow"), options), "");
}

TEST(UrlLoader, EndsWhenAborted) {
    lwtest::HttpsTestServer server;
    std::atomic<bool> abort{false};
    UrlLoadOptions options = trusting(server);
    options.abort = &abort;
    std::string failure;
    // The thread writes failure and reads options and abort by reference, so all three must
    // outlive it. The string is read only after the join, which makes that access free of a race.
    std::thread loader([&] { failure = failureOf(server.url("/slow"), options); });
    while (!fs::exists(server.root() / "slow-started")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The marker file shows that the request has reached the server, so the abort meets a load in
    // progress and not one that has yet to start.
    abort = true;
    loader.join();
    EXPECT_NE(failure.find("aborted"), std::string::npos) << failure;
}

// Bytes outside the permitted set become %XX one by one, so the two UTF-8 bytes C3 A4 give %C3%A4.
// Reserved characters such as ? & = # keep their meaning and stay.
TEST(Browser, EscapesWhatMayNotStandInAnAddress) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"https://example.org/a b.zip", "https://example.org/a%20b.zip"},
        {"https://example.org/d\xC3\xA4t", "https://example.org/d%C3%A4t"},
        {"https://example.org/p?q=1&r=%20#s", "https://example.org/p?q=1&r=%20#s"},
        {"https://example.org/\"<>\\^`{|}", "https://example.org/%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"https://example.org/\n\x7f", "https://example.org/%0A%7F"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::escapeUrl(c.in), c.out) << c.in;
        // Escaping twice must change nothing more: a percent sign is left alone, so %20 does not
        // turn into %2520.
        EXPECT_EQ(platform::escapeUrl(platform::escapeUrl(c.in)), c.out) << c.in;
    }
}

TEST(Browser, StartsTheLauncherWithTheAddressAloneAndOnlyForHttps) {
    lwtest::TempDir dir;
    const fs::path launcher = dir / "launcher";
    const fs::path record = dir / "args";
    // The script ends each argument with a zero byte, which makes their number and limits visible.
    // It writes to a temporary name and renames it, so the record never exists half written and
    // the wait below can go by its existence alone.
    lwtest::writeFile(launcher, "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" + record.string() + ".tmp\"\nmv \"" +
                                    record.string() + ".tmp\" \"" + record.string() + "\"\n");
    chmod(launcher.c_str(), 0755);
    platform::setBrowserProgram(launcher.string());

    EXPECT_FALSE(platform::openUrl("http://example.org/"));
    EXPECT_FALSE(platform::openUrl("file:///etc/passwd"));
    // An argument that begins with a dash could be taken for an option by the launcher.
    EXPECT_FALSE(platform::openUrl("-https://example.org"));
    // Were the address passed through a shell, the touch command in it would create the file
    // pwned. The quotes at its end would also upset a command line put together as text.
    const std::string url = "https://example.org/x;$(touch${IFS}" + (dir / "pwned").string() + ")'\"";
    ASSERT_TRUE(platform::openUrl(url));
    while (!fs::exists(record)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(lwtest::readFile(record), url + std::string(1, '\0'));
    EXPECT_FALSE(fs::exists(dir / "pwned"));

    platform::setBrowserProgram((dir / "missing").string());
    EXPECT_FALSE(platform::openUrl("https://example.org/"));
    platform::setBrowserProgram("");
    EXPECT_EQ(platform::browserProgram(), "xdg-open");
}

TEST(Files, DocumentsFolderFollowsTheUserDirsFile) {
    lwtest::ScopedHome home;
    const char* oldConfig = getenv("XDG_CONFIG_HOME");
    // The value is copied because the pointer from getenv may not stay valid once the variable is
    // unset. Later oldConfig only tells whether there was a value to restore.
    std::string saved = oldConfig ? oldConfig : "";
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(platform::documentsDir(), home.home());
    fs::create_directory(home.home() / "Documents");
    EXPECT_EQ(platform::documentsDir(), home.home() / "Documents");
    fs::create_directories(home.home() / ".config");
    lwtest::writeFile(home.home() / ".config" / "user-dirs.dirs",
                      "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    // The configured folder wins over the existing Documents, although Dokumente has not been
    // created.
    EXPECT_EQ(platform::documentsDir(), home.home() / "Dokumente");
    if (oldConfig) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}
