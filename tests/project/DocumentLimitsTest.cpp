// A project document that would take more memory than its limits allow is refused, on the open
// and on the import path, before it is read into a tree.
#include "platform/LogCaptureSink.h"
#include "ProjectTreeTestSupport.h"

using namespace gm;
using namespace projtest;

namespace {

// Builds small project archives with a Python script, then opens or imports each one in a session
// whose document limits have been lowered. SetUp writes the archives into the outside directory
// before each test, and limit() must run on a session before it opens or imports. The open test
// follows a refusal through the load result, the log and the status text; the import test checks
// that nothing is left behind.
class DocumentLimitsTest : public ProjectTreeTestBase {
protected:
    void SetUp() override {
        ProjectTreeTestBase::SetUp();
        // Small archives whose documents unpack far beyond the limits the sessions set below.
        const fs::path script = outside.path() / "make.py";
        // Each bad document breaks one limit only: zeros.gmp is 100001 bytes, under 200000, but
        // holds 50000 zeros; blank.gmp is 300002 bytes but holds just an empty object.
        lwtest::writeFile(script, R"PY(
import zipfile, sys
d = sys.argv[1]
def make(name, doc):
    with zipfile.ZipFile(d + "/" + name, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("project.gm3", doc)
make("zeros.gmp", "[" + ",".join(["0"] * 50000) + "]")
make("blank.gmp", " " * 300000 + "{}")
make("fits.gmp", '{"formatVersion": 5, "music": {}, "images": [], "markers": [], "solution": {"start": 0, "end": 0, "repeat": false}, "trackGroups": [{"name": "Ok", "deviceConfig": {"formatVersion": 3, "type": 136}, "tracks": [{"elements": []}]}]}')
)PY");
        std::string output;
        // Needs python3 on the path; 2>&1 puts its error text into the failure message.
        ASSERT_EQ(lwtest::runCommand("python3 '" + script.string() + "' '" + outside.path().string() + "' 2>&1", &output),
                  0)
            << output;
    }

    static void limit(Session& s) {
        platform::JsonParseLimits& limits = s.tree->getDocument().documentLimits;
        limits.maxBytes = 200000;
        limits.maxValues = 10000;
    }
};

} // namespace

TEST_F(DocumentLimitsTest, OpenRefusesADocumentBeyondItsLimits) {
    struct Case {
        const char* file;
        const char* reason; // empty: it opens
    };
    const Case cases[] = {
        {"zeros.gmp", "holds more than 10000 values"},
        {"blank.gmp", "larger than 200000 bytes"},
        {"fits.gmp", ""},
    };
    for (const Case& c : cases) {
        Session s(appData);
        limit(s);
        // Emptied first, so that the single status text expected below comes from this open.
        clearStatusMessages();
        platform::LogCaptureSink::Scope capture;
        // The open starts even for a document that will be refused; the refusal shows up in
        // results once finishLoad() returns.
        ASSERT_TRUE(s.tree->openProject(outside.path() / c.file)) << c.file;
        ASSERT_TRUE(s.finishLoad()) << c.file;
        ASSERT_EQ(s.results.size(), 1u) << c.file;
        if (!*c.reason) {
            EXPECT_EQ(s.results[0].outcome, ProjectTree::LoadResult::completed) << s.results[0].error;
            EXPECT_EQ(s.list->getGroupsSize(true), 1u);
            continue;
        }
        EXPECT_EQ(s.results[0].outcome, ProjectTree::LoadResult::failed) << c.file;
        EXPECT_NE(s.results[0].error.find(c.reason), std::string::npos) << s.results[0].error;
        EXPECT_TRUE(capture->contains("Failed to load project.")) << c.file;
        const auto texts = statusTexts();
        ASSERT_EQ(texts.size(), 1u) << c.file;
        // rfind with position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(texts[0].rfind("Failed to load project: ", 0), 0u) << texts[0];
        EXPECT_NE(texts[0].find(c.reason), std::string::npos) << texts[0];
    }
}

TEST_F(DocumentLimitsTest, ImportRefusesADocumentBeyondItsLimits) {
    for (const char* file : {"zeros.gmp", "blank.gmp"}) {
        Session s(appData);
        limit(s);
        platform::LogCaptureSink::Scope capture;
        EXPECT_FALSE(s.importProject(outside.path() / file)) << file;
        EXPECT_TRUE(capture->contains("Failed import project.")) << file;
        EXPECT_TRUE(s.dialogs->importRequests.empty()) << file;
        // Passes if no temporary directory was recorded, or if the recorded one is gone from disk.
        EXPECT_TRUE(s.tree->getImportSelection().tmpDir.empty() ||
                    !fs::exists(s.tree->getImportSelection().tmpDir))
            << file;
    }
}
