#include "formats/ZipArchiveReader.h"
#include "ZipTestSupport.h"

#include <sstream>

using gm::ZipArchiveReader;
using lwtest::TempDir;

namespace {

// Builds the archive the tests read: deflated and stored entries, mixed-case names,
// a directory entry and a name longer than any lookup may be.
const char* kMakeArchive = R"(
import sys, zipfile
path = sys.argv[1]
big = bytes((i * 7919) % 251 for i in range(50000))
with zipfile.ZipFile(path, 'w') as z:
    z.writestr(zipfile.ZipInfo('images/'), b'')
    z.writestr('Music/Song.WAV', big, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('project.JSON', b'{"tracks": []}', compress_type=zipfile.ZIP_STORED)
    z.writestr('images/A.png', b'\x89PNG' * 100, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('L' * 300, b'long', compress_type=zipfile.ZIP_STORED)
    z.writestr('M' * 255, b'max', compress_type=zipfile.ZIP_STORED)
open(path + '.big', 'wb').write(big)
)";

// Damages one entry of a fresh archive in the way argv[2] names.
const char* kDamage = R"(
import sys, struct, zipfile
path, how = sys.argv[1], sys.argv[2]
text = b'The quick brown fox jumps over the lazy dog. ' * 400
with zipfile.ZipFile(path, 'w') as z:
    z.writestr('good.txt', b'intact', compress_type=zipfile.ZIP_STORED)
    method = zipfile.ZIP_STORED if how.startswith('stored') else zipfile.ZIP_DEFLATED
    z.writestr('bad.txt', text, compress_type=method)
data = bytearray(open(path, 'rb').read())
info = zipfile.ZipFile(path).getinfo('bad.txt')
name_len, extra_len = struct.unpack('<HH', data[info.header_offset + 26:info.header_offset + 30])
start = info.header_offset + 30 + name_len + extra_len
if how in ('stored-flip', 'deflated-flip'):
    for i in range(start + info.compress_size // 2, start + info.compress_size // 2 + 4):
        data[i] ^= 0x5a
elif how == 'stored-longer':
    # The central directory claims more data than the entry holds.
    cd = data.rfind(b'PK\x01\x02')
    size = struct.unpack('<I', data[cd + 24:cd + 28])[0]
    data[cd + 24:cd + 28] = struct.pack('<I', size + 100)
elif how == 'truncated':
    data = data[:len(data) // 2]
open(path, 'wb').write(bytes(data))
)";

std::string extract(ZipArchiveReader& reader, const std::string& name, bool* ok = nullptr) {
    std::ostringstream out;
    bool selected = reader.selectEntry(name);
    bool extracted = selected && reader.extractTo(out);
    if (ok)
        *ok = extracted;
    return out.str();
}

} // namespace

class ZipArchiveReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = (dir / "made-by-python.zip").string();
        ziptest::runPython(dir, kMakeArchive, "'" + path + "'");
        big = lwtest::readFile(path + ".big");
        ASSERT_TRUE(reader.open(path));
    }
    TempDir dir;
    std::string path, big;
    ZipArchiveReader reader;
};

TEST_F(ZipArchiveReaderTest, ListsFilesAndDirectoriesInArchiveOrder) {
    EXPECT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.getDirectories(), std::vector<std::string>{"images/"});
    std::vector<std::string> files = {"Music/Song.WAV", "project.JSON", "images/A.png", std::string(300, 'L'),
                                      std::string(255, 'M')};
    EXPECT_EQ(reader.getFiles(), files);
}

TEST_F(ZipArchiveReaderTest, LookupIgnoresTheCaseOfAsciiLetters) {
    struct Case {
        const char* name;
        bool found;
    } cases[] = {
        {"Music/Song.WAV", true}, {"music/song.wav", true}, {"MUSIC/SONG.WAV", true},
        {"project.json", true},   {"Images/a.PNG", true},   {"Music/Song.WA", false},
        {"Music\\Song.WAV", false}, {"", false},            {"song.wav", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reader.selectEntry(c.name), c.found);
        EXPECT_EQ(reader.isEntryOpen(), c.found);
    }
    // Lookup names are at most 255 bytes long.
    EXPECT_TRUE(reader.selectEntry(std::string(255, 'm')));
    EXPECT_FALSE(reader.selectEntry(std::string(300, 'L')));
    EXPECT_FALSE(reader.selectEntry(std::string(255, 'L')));
}

TEST_F(ZipArchiveReaderTest, ExtractsDeflatedAndStoredEntries) {
    bool ok = false;
    EXPECT_EQ(extract(reader, "music/song.wav", &ok), big);
    EXPECT_TRUE(ok);
    EXPECT_EQ(extract(reader, "PROJECT.json", &ok), R"({"tracks": []})");
    EXPECT_TRUE(ok);
    ASSERT_TRUE(reader.selectEntry("images/a.png"));
    EXPECT_EQ(reader.getEntrySize(), 400u);
    std::ostringstream out;
    EXPECT_TRUE(reader.extractTo(out));
    EXPECT_EQ(out.str().size(), 400u);
    // The entry is used up: a second extraction writes nothing.
    EXPECT_FALSE(reader.extractTo(out));
    EXPECT_EQ(out.str().size(), 400u);
    EXPECT_EQ(reader.getEntrySize(), 0u);
}

TEST_F(ZipArchiveReaderTest, SizeCapRefusesLargerEntries) {
    reader.setMaxEntrySize(big.size() - 1);
    bool ok = true;
    EXPECT_EQ(extract(reader, "Music/Song.WAV", &ok), "");
    EXPECT_FALSE(ok);
    reader.setMaxEntrySize(big.size());
    EXPECT_EQ(extract(reader, "Music/Song.WAV", &ok), big);
    EXPECT_TRUE(ok);
}

TEST_F(ZipArchiveReaderTest, CloseForgetsEverything) {
    ASSERT_TRUE(reader.selectEntry("project.json"));
    reader.close();
    EXPECT_FALSE(reader.isOpen());
    EXPECT_FALSE(reader.isEntryOpen());
    EXPECT_TRUE(reader.getFiles().empty());
    EXPECT_TRUE(reader.getDirectories().empty());
    EXPECT_FALSE(reader.selectEntry("project.json"));
    std::ostringstream out;
    EXPECT_FALSE(reader.extractTo(out));
}

TEST(ZipArchiveReader, DamagedEntriesWriteNothing) {
    for (const char* how : {"stored-flip", "deflated-flip", "stored-longer"}) {
        SCOPED_TRACE(how);
        TempDir dir;
        std::string path = (dir / "damaged.zip").string();
        ziptest::runPython(dir, kDamage, "'" + path + "' " + how);
        ZipArchiveReader reader;
        ASSERT_TRUE(reader.open(path));
        bool ok = true;
        EXPECT_EQ(extract(reader, "bad.txt", &ok), "");
        EXPECT_FALSE(ok);
        EXPECT_EQ(extract(reader, "good.txt", &ok), "intact");
        EXPECT_TRUE(ok);
    }
}

TEST(ZipArchiveReader, TruncatedOrForeignFilesDoNotOpen) {
    TempDir dir;
    std::string truncated = (dir / "truncated.zip").string();
    ziptest::runPython(dir, kDamage, "'" + truncated + "' truncated");
    std::string text = (dir / "notes.txt").string();
    lwtest::writeFile(text, std::string(5000, 'x'));
    for (const std::string& path : {truncated, text, (dir / "missing.zip").string()}) {
        ZipArchiveReader reader;
        EXPECT_FALSE(reader.open(path)) << path;
        EXPECT_FALSE(reader.isOpen());
        EXPECT_TRUE(reader.getFiles().empty());
        EXPECT_TRUE(reader.getDirectories().empty());
    }
}
