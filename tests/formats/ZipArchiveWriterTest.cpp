#include "formats/ZipArchiveReader.h"
#include "formats/ZipArchiveWriter.h"
#include "ZipTestSupport.h"

#include <csignal>
#include <ctime>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <zlib.h>

using gm::ZipArchiveWriter;
using lwtest::TempDir;

namespace {

unsigned long crcOf(const std::string& bytes) {
    return crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
}

// Lists name, size, checksum, method and year of every entry, one line each.
const char* kListEntries = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    for i in z.infolist():
        data = z.read(i)
        print(i.filename, len(data), zipfile.crc32(data), i.compress_type, i.date_time[0])
)";

bool addStream(ZipArchiveWriter& writer, const std::string& name, const std::string& bytes) {
    std::istringstream in(bytes);
    return writer.addEntry(name) && writer.writeFrom(in);
}

} // namespace

TEST(ZipArchiveWriter, ArchiveReadsBackInPythonAndUnzip) {
    TempDir dir;
    std::string path = (dir / "project.gm3").string();
    std::string document = R"({"formatVersion": 3, "name": "show"})";
    std::string big = ziptest::randomBytes(100000) + std::string(777, 'a'); // many blocks, short last one
    ZipArchiveWriter writer;
    ASSERT_TRUE(writer.open(path, false));
    EXPECT_TRUE(writer.isOpen());
    ASSERT_TRUE(addStream(writer, "project.json", document));
    EXPECT_TRUE(writer.isEntryOpen());
    ASSERT_TRUE(addStream(writer, "//\\/images\\sub/pic.bin", big));
    ASSERT_TRUE(addStream(writer, "empty.txt", ""));
    EXPECT_TRUE(writer.closeEntry());
    EXPECT_FALSE(writer.isEntryOpen());
    ASSERT_TRUE(writer.close());
    EXPECT_FALSE(writer.isOpen());

    std::string output;
    EXPECT_EQ(lwtest::runCommand("unzip -t '" + path + "'", &output), 0) << output;

    int year = 0;
    {
        std::time_t now = std::time(nullptr);
        std::tm local {};
        localtime_r(&now, &local);
        year = local.tm_year + 1900;
    }
    std::ostringstream expected;
    // Leading separators go, inner ones stay as given; every entry is deflated (method 8).
    expected << "project.json " << document.size() << ' ' << crcOf(document) << " 8 " << year << '\n'
             << "images\\sub/pic.bin " << big.size() << ' ' << crcOf(big) << " 8 " << year << '\n'
             << "empty.txt 0 0 8 " << year << '\n';
    EXPECT_EQ(ziptest::runPython(dir, kListEntries, "'" + path + "'"), expected.str());
}

TEST(ZipArchiveWriter, AppendAddsAfterExistingEntries) {
    TempDir dir;
    std::string path = (dir / "a.zip").string();
    ZipArchiveWriter writer;
    ASSERT_TRUE(writer.open(path, false));
    ASSERT_TRUE(addStream(writer, "first", "one"));
    ASSERT_TRUE(writer.close());
    ASSERT_TRUE(writer.open(path, true));
    ASSERT_TRUE(addStream(writer, "second", "two"));
    ASSERT_TRUE(writer.close());

    std::string listing = ziptest::runPython(dir, kListEntries, "'" + path + "'");
    EXPECT_NE(listing.find("first 3 "), std::string::npos) << listing;
    EXPECT_NE(listing.find("second 3 "), std::string::npos) << listing;

    // Creating again replaces the archive.
    ASSERT_TRUE(writer.open(path, false));
    ASSERT_TRUE(addStream(writer, "only", "x"));
    ASSERT_TRUE(writer.close());
    gm::ZipArchiveReader reader;
    ASSERT_TRUE(reader.open(path));
    EXPECT_EQ(reader.getFiles(), std::vector<std::string>{"only"});
}

TEST(ZipArchiveWriter, NothingHappensWithoutArchiveOrEntry) {
    TempDir dir;
    ZipArchiveWriter writer;
    std::istringstream in("data");
    EXPECT_FALSE(writer.addEntry("a"));
    EXPECT_FALSE(writer.writeFrom(in));
    EXPECT_FALSE(writer.open((dir / "missing.zip").string(), true)); // nothing to append to
    EXPECT_FALSE(writer.open((dir / "no/such/folder/a.zip").string(), false));
    ASSERT_TRUE(writer.open((dir / "a.zip").string(), false));
    EXPECT_FALSE(writer.writeFrom(in)); // no entry yet
    EXPECT_TRUE(writer.close());
}

TEST(ZipArchiveWriter, UnreadableSourceIsReported) {
    TempDir dir;
    ZipArchiveWriter writer;
    ASSERT_TRUE(writer.open((dir / "a.zip").string(), false));
    ASSERT_TRUE(writer.addEntry("music.wav"));
    std::ifstream missing((dir / "no-such-file").string(), std::ios::binary);
    EXPECT_FALSE(writer.writeFrom(missing));
    EXPECT_FALSE(writer.close());
}

TEST(ZipArchiveWriter, FullDiskIsReportedNotSaved) {
    TempDir dir;
    std::string path = (dir / "project.gm3").string();
    std::string music = ziptest::randomBytes(300000);

    // A file-size limit makes writes fail the way a full disk does.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 8192;
    setrlimit(RLIMIT_FSIZE, &small);

    ZipArchiveWriter writer;
    bool opened = writer.open(path, false);
    bool added = opened && writer.addEntry("music.wav");
    std::istringstream in(music);
    bool written = added && writer.writeFrom(in);
    bool entryClosed = writer.closeEntry();
    bool closed = writer.close();

    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    ASSERT_TRUE(opened);
    ASSERT_TRUE(added);
    EXPECT_FALSE(written && entryClosed) << "the step that hit the limit reports it";
    EXPECT_FALSE(closed) << "a truncated archive must not count as saved";
    std::string output;
    EXPECT_NE(lwtest::runCommand("unzip -t '" + path + "'", &output), 0) << output;
}
