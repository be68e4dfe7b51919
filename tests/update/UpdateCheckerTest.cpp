/*
 * Runs an update check to its end, against a local file or an HTTPS test server, and looks at what
 * it would offer. The check starts when the checker is constructed and works on its own thread, so
 * the fixture polls isFinished; a usable document then leaves ready set. Only after that does
 * processResult, given a day number, pick a channel, fill in version and its companion fields and
 * raise showUpdateDialog. Two globals steer the choice and the event queue is global too, so the
 * fixture resets them around each test. A check that fails leaves ready false, and its log line
 * tells why.
 */
#include "app/UpdateChecker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "platform/LogCaptureSink.h"
#include "support/HttpsTestServer.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using gm::UpdateChecker;

namespace {

// A fixed day number given to processResult in place of the real date, so the quiet period can be
// counted to the day. It is on the same scale as UpdateChecker::today().
constexpr int day = 20000;

class UpdateCheckerTest : public ::testing::Test {
protected:
    // The globals and the event queue outlive a test. The loop takes events until none is left,
    // because a single call would leave a second queued dialog behind for the next expectation.
    void SetUp() override {
        gm::checkDevVersion = false;
        gm::checkVersionTimestamp = 0;
        while (gm::consumeEvent(gm::EventCode::showUpdateDialog)) {}
    }
    void TearDown() override {
        gm::checkDevVersion = false;
        gm::checkVersionTimestamp = 0;
        while (gm::consumeEvent(gm::EventCode::showUpdateDialog)) {}
    }

    // A checker that reads the given document from a local file and has finished.
    std::unique_ptr<UpdateChecker> checkLocal(const std::string& document, const std::string& ownVersion = "") {
        // The file has to be complete before the checker is constructed, since construction
        // already starts the reading.
        lwtest::writeFile(dir / "version.json", document);
        UpdateChecker::Options options;
        options.localPath = dir / "version.json";
        // A readable local document wins over the address. Should a check go to the network all
        // the same, it would not get this document there, and the test would notice.
        options.url = "https://127.0.0.1:1/never";
        options.ownVersion = ownVersion;
        return finished(std::make_unique<UpdateChecker>(options));
    }
    // Takes the checker over and hands it back, so a caller can wrap the construction. It sets no
    // limit of its own and relies on the check to end by itself, if need be by its timeout.
    static std::unique_ptr<UpdateChecker> finished(std::unique_ptr<UpdateChecker> checker) {
        while (!checker->isFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return checker;
    }
    // The channels differ in date, notes and address, so a test can tell which one was taken. The
    // versions are pasted in as they are and must not contain characters that JSON would need
    // escaped.
    static std::string document(const std::string& stable, const std::string& dev) {
        return "{\"stable\": {\"version\": \"" + stable +
               "\", \"releaseDate\": \"2026-12-01\", \"changelog\": \"stable notes\","
               " \"downloadUrl\": \"https://example.org/stable\"},"
               " \"dev\": {\"version\": \"" + dev +
               "\", \"releaseDate\": \"2026-12-10\", \"changelog\": \"dev notes\","
               " \"downloadUrl\": \"https://example.org/dev\"}}";
    }

    lwtest::TempDir dir;
};

} // namespace

// An own development build looks at both channels even without checkDevVersion: 4.0dav14 is
// offered 4.0dev15. A release looks at the dev channel only when asked to: 4.0 ignores even a
// plain 5.0 there. Of the channels looked at, the newer wins, as 4.2 does over 4.1dev9, and it
// must also be newer than the own version. A release outranks its own development builds, so
// 4.0dav14 is offered 4.0, while 4.0.0 equals 4.0 and is not offered.
TEST_F(UpdateCheckerTest, OffersTheNewestFittingChannel) {
    struct Case {
        const char* own;
        bool wantDev;
        const char* stable;
        const char* dev;
        const char* offered; // empty: nothing
    } cases[] = {
        {"4.0dav14", false, "4.0", "4.0dav14", "4.0"},
        {"4.0dav14", false, "3.9", "4.0dev15", "4.0dev15"},
        {"4.0dav14", false, "3.9", "3.9dev2", ""},
        {"4.0dav14", false, "4.0dav14", "3.0", ""},
        {"4.0", false, "4.0.0", "5.0dev1", ""},
        {"4.0", false, "4.1", "5.0dev1", "4.1"},
        {"4.0", true, "4.0", "5.0dev1", "5.0dev1"},
        {"4.0", true, "4.2", "4.1dev9", "4.2"},
        {"4.0", false, "3.9", "5.0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.own) + " stable " + c.stable + " dev " + c.dev);
        gm::checkDevVersion = c.wantDev;
        auto checker = checkLocal(document(c.stable, c.dev), c.own);
        ASSERT_TRUE(checker->ready);
        checker->processResult(day);
        // processResult uses the result up, also when nothing is offered, so one check cannot
        // raise the dialog twice.
        EXPECT_FALSE(checker->ready);
        EXPECT_EQ(checker->version, c.offered);
        // Asking also removes the event, so the next row starts with an empty queue.
        EXPECT_EQ(gm::consumeEvent(gm::EventCode::showUpdateDialog), *c.offered != 0);
        if (*c.offered) {
            // In the rows with an offer the two channels carry different versions, so the version
            // alone tells which channel's texts must have come along.
            const bool dev = checker->version == c.dev;
            EXPECT_EQ(checker->changelog, dev ? "dev notes" : "stable notes");
            EXPECT_EQ(checker->releaseDate, dev ? "2026-12-10" : "2026-12-01");
            EXPECT_EQ(checker->downloadUrl, dev ? "https://example.org/dev" : "https://example.org/stable");
        }
    }
}

// Both channels have to be present, but an empty object is enough for one. Texts missing from the
// chosen channel get a placeholder rather than stopping the offer.
TEST_F(UpdateCheckerTest, ReadsKeysInAnyCaseAndFillsWhatIsMissing) {
    auto checker = checkLocal("{\"Stable\": {\"VERSION\": \"9.0\", \"downloadUrl\": 5}, \"DEV\": {}}");
    ASSERT_TRUE(checker->ready);
    checker->processResult(day);
    EXPECT_EQ(checker->version, "9.0");
    EXPECT_EQ(checker->releaseDate, "Error string");
    EXPECT_EQ(checker->changelog, "Error string");
    // A number reads as its text; an object is not a string and falls back.
    EXPECT_EQ(checker->downloadUrl, "5");

    // Opened after the first check has ended, so the line looked for below can only come from the
    // second.
    platform::LogCaptureSink::Scope log;
    auto odd = checkLocal("{\"stable\": {\"version\": {\"x\": 1}}, \"dev\": {}}");
    // An unreadable version does not make the document unusable: both channels are there, so ready
    // is set, and the processing then offers nothing.
    ASSERT_TRUE(odd->ready);
    odd->processResult(day);
    EXPECT_EQ(odd->version, "");
    EXPECT_TRUE(log->contains("Failed to read atribute in"));
}

// The seventh day is still quiet: 19993 + 7 = 20000 gives no offer, 19992 gives one. A timestamp
// in the future, 20003, is quiet as well, and 0 lies so far back that it never holds an offer off.
TEST_F(UpdateCheckerTest, StaysQuietForSevenDaysAfterNotNow) {
    struct Case {
        int timestamp;
        bool offered;
    } cases[] = {{0, true}, {day - 8, true}, {day - 7, false}, {day - 1, false}, {day, false}, {day + 3, false}};
    for (const Case& c : cases) {
        gm::checkVersionTimestamp = c.timestamp;
        auto checker = checkLocal(document("9.0", "1.0"));
        ASSERT_TRUE(checker->ready);
        checker->processResult(day);
        EXPECT_EQ(checker->version.empty(), !c.offered) << c.timestamp;
        EXPECT_EQ(gm::consumeEvent(gm::EventCode::showUpdateDialog), c.offered) << c.timestamp;
    }
    EXPECT_EQ(UpdateChecker::today(),
              int(std::chrono::duration_cast<std::chrono::hours>(
                      std::chrono::system_clock::now().time_since_epoch()).count() / 24));
}

// Three kinds of failure have their own line: a channel that is missing or misspelt, an empty
// object or array, and text that does not parse or is a bare number.
TEST_F(UpdateCheckerTest, LogsEachBrokenDocumentAndOffersNothing) {
    struct Case {
        const char* text;
        const char* line;
    } cases[] = {
        {"{\"stable\": {\"version\": \"9.0\"}}", "Update check - version.json is corrupted"},
        {"{\"dev\": {}, \"stabel\": {}}", "Update check - version.json is corrupted"},
        {"{}", "Update check - load version.json is empty"},
        {"[]", "Update check - load version.json is empty"},
        {"{\"stable\": ", "Update check - load version.json failed"},
        {"", "Update check - load version.json failed"},
        {"42", "Update check - load version.json failed"},
    };
    for (const Case& c : cases) {
        // A new capture for each row, so a line logged for an earlier document cannot satisfy this
        // one.
        platform::LogCaptureSink::Scope log;
        auto checker = checkLocal(c.text);
        EXPECT_FALSE(checker->ready) << c.text;
        EXPECT_TRUE(log->contains(c.line)) << c.text << "\n" << log->text();
    }
    // A local file that cannot be read counts as a failed load.
    platform::LogCaptureSink::Scope log;
    // A folder exists at the path but cannot be read as a document. The line expected is the same
    // one that a failed fetch logs.
    fs::create_directory(dir / "folder.json");
    UpdateChecker::Options options;
    options.localPath = dir / "folder.json";
    auto checker = finished(std::make_unique<UpdateChecker>(options));
    EXPECT_FALSE(checker->ready);
    EXPECT_TRUE(log->contains("Update check - load url failed"));
}

class UpdateCheckerServerTest : public UpdateCheckerTest {
protected:
    std::unique_ptr<UpdateChecker> checkRemote(const std::string& url, double timeout = 30.0) {
        UpdateChecker::Options options;
        options.url = url;
        // The folder "absent" does not exist, which sends the check to the address. A test that
        // wants a local document creates it first.
        options.localPath = dir / "absent" / "version.json";
        // Lets the checker verify the certificate of the test server.
        options.caFile = server.caFile();
        options.timeoutSeconds = timeout;
        return finished(std::make_unique<UpdateChecker>(options));
    }

    lwtest::HttpsTestServer server;
};

TEST_F(UpdateCheckerServerTest, FetchesTheDocumentOverHttps) {
    lwtest::writeFile(server.root() / "version.json", document("9.0", "1.0"));
    platform::LogCaptureSink::Scope log;
    auto checker = checkRemote(server.url("/file/version.json"));
    // The line names host and port only, without scheme or path.
    EXPECT_TRUE(log->contains("Check 127.0.0.1:" + std::to_string(server.port()) + " for updates..."));
    ASSERT_TRUE(checker->ready);
    checker->processResult(day);
    EXPECT_EQ(checker->version, "9.0");
    EXPECT_EQ(checker->downloadUrl, "https://example.org/stable");
}

TEST_F(UpdateCheckerServerTest, ALocalDocumentWinsOverTheServer) {
    lwtest::writeFile(server.root() / "version.json", document("9.0", "1.0"));
    fs::create_directories(dir / "absent");
    // Both documents are valid and differ in the stable version, so 7.0 can only come from the
    // local one.
    lwtest::writeFile(dir / "absent" / "version.json", document("7.0", "1.0"));
    auto checker = checkRemote(server.url("/file/version.json"));
    ASSERT_TRUE(checker->ready);
    checker->processResult(day);
    EXPECT_EQ(checker->version, "7.0");
}

TEST_F(UpdateCheckerServerTest, FailedFetchesEndTheCheckSilently) {
    // The document is in place, so the plain address fails because it is not https and not because
    // the file is missing.
    lwtest::writeFile(server.root() / "version.json", document("9.0", "1.0"));
    const std::string plain = "http://127.0.0.1:" + std::to_string(server.port()) + "/file/version.json";
    struct Case {
        std::string url;
        double timeout;
    } cases[] = {
        {server.url("/big"), 30.0},
        {server.url("/slow"), 0.5},
        {plain, 30.0},
        {server.url("/status/404"), 30.0},
    };
    // Only the slow address gets a short limit: the fetch is cut off after half a second, and the
    // test need not sit out the 30 seconds.
    for (const Case& c : cases) {
        platform::LogCaptureSink::Scope log;
        auto checker = checkRemote(c.url, c.timeout);
        EXPECT_FALSE(checker->ready) << c.url;
        EXPECT_TRUE(log->contains("Update check - load url failed")) << c.url;
    }
}

// The check passes the address on unchanged and still offers the version; it does not judge the
// scheme itself.
TEST_F(UpdateCheckerServerTest, KeepsADownloadAddressThatIsNotHttpsForTheDialogToRefuse) {
    lwtest::writeFile(server.root() / "version.json",
                      "{\"stable\": {\"version\": \"9.0\", \"downloadUrl\": \"http://example.org/x\"}, \"dev\": {}}");
    auto checker = checkRemote(server.url("/file/version.json"));
    ASSERT_TRUE(checker->ready);
    checker->processResult(day);
    EXPECT_EQ(checker->downloadUrl, "http://example.org/x");
}

TEST_F(UpdateCheckerServerTest, QuittingDuringAFetchAbortsAndJoinsIt) {
    UpdateChecker::Options options;
    options.url = server.url("/slow");
    options.localPath = dir / "absent" / "version.json";
    options.caFile = server.caFile();
    auto checker = std::make_unique<UpdateChecker>(options);
    while (!fs::exists(server.root() / "slow-started")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(checker->isFinished());
    // The destructor returns only once the thread is gone, so nothing it owned is used later.
    checker.reset();
}
