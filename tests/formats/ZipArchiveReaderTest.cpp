/*
 * Runs the archive reader on zip files that embedded Python scripts build, and in some tests
 * damage, in a temporary directory. Control follows one order: open reads the directory and fills
 * the name lists, selectEntry picks an entry, and an extraction uses that selection up, so each
 * further extraction needs a new selectEntry. Ordinary reading goes through a fixture with one
 * archive already open, while the tests of damaged or unusual archives make their own file and a
 * fresh reader. What the tests expect comes from the scripts' input data and not from the reader
 * itself.
 */
#include "formats/ZipArchiveReader.h"
#include "ZipTestSupport.h"

#include <cstdio>
#include <sstream>

using gm::ZipArchiveReader;
using lwtest::TempDir;

namespace {

// Builds the archive the tests read: deflated and stored entries, mixed-case names,
// a directory entry and a name longer than any lookup may be.
const char* kMakeArchive = R"(
import sys, zipfile
path = sys.argv[1]
big = bytes((i * 7919) % 251 for i in range(200000))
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

// Returns whatever reached the stream, even if the extraction failed halfway, so a caller that
// cares about success has to pass ok. If the selection fails, the && skips the extraction and the
// result is empty.
std::string extract(ZipArchiveReader& reader, const std::string& name, bool* ok = nullptr) {
    std::ostringstream out;
    bool selected = reader.selectEntry(name);
    bool extracted = selected && reader.extractTo(out);
    if (ok)
        *ok = extracted;
    return out.str();
}

} // namespace

// Builds the archive anew for each test and hands it over with the reader already open. A test may
// therefore close the reader or change its size cap without affecting the others.
class ZipArchiveReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = (dir / "made-by-python.zip").string();
        ziptest::runPython(dir, kMakeArchive, "'" + path + "'");
        // The script saves the 200000 bytes it packed as Music/Song.WAV in a second file, so the
        // expected content never passes through the reader.
        big = lwtest::readFile(path + ".big");
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a
        // reader that did not open.
        ASSERT_TRUE(reader.open(path));
    }
    // Members are destroyed in reverse order, so the reader goes before the directory that holds
    // its file. Keep dir first.
    TempDir dir;
    std::string path, big;
    ZipArchiveReader reader;
};

TEST_F(ZipArchiveReaderTest, ListsFilesAndDirectoriesInArchiveOrder) {
    EXPECT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.getDirectories(), std::vector<std::string>{"images/"});
    // The 300-character name is listed like the others although selectEntry refuses it. The
    // directory entry is missing here because it has its own list.
    std::vector<std::string> files = {"Music/Song.WAV", "project.JSON", "images/A.png", std::string(300, 'L'),
                                      std::string(255, 'M')};
    EXPECT_EQ(reader.getFiles(), files);
}

TEST_F(ZipArchiveReaderTest, LookupMatchesNamesExactly) {
    // The misses differ from a stored name in letter case, a lost last character, a backslash for
    // the slash, or a lost folder. The folder entry images/ can be selected like a file.
    struct Case {
        const char* name;
        bool found;
    } cases[] = {
        {"Music/Song.WAV", true},   {"music/song.wav", false}, {"MUSIC/SONG.WAV", false},
        {"project.JSON", true},     {"project.json", false},   {"images/A.png", true},
        {"Music/Song.WA", false},   {"Music\\Song.WAV", false}, {"", false},
        {"images/", true},          {"song.wav", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reader.selectEntry(c.name), c.found);
        // A failed lookup also drops the entry selected before it: the first case leaves
        // Music/Song.WAV open, and the second, in lower case, must leave nothing open.
        EXPECT_EQ(reader.isEntryOpen(), c.found);
    }
    // Lookup names are at most 255 bytes long.
    EXPECT_TRUE(reader.selectEntry(std::string(255, 'M')));
    // This has the permitted length, so only the letter case can make it fail.
    EXPECT_FALSE(reader.selectEntry(std::string(255, 'm')));
    // The archive does hold this name, so it is the length of 300 that rules it out.
    EXPECT_FALSE(reader.selectEntry(std::string(300, 'L')));
    // These are the first 255 characters of the 300-character name. A lookup that cut long stored
    // names to 255 would wrongly find it.
    EXPECT_FALSE(reader.selectEntry(std::string(255, 'L')));
}

TEST_F(ZipArchiveReaderTest, ExtractsDeflatedAndStoredEntries) {
    bool ok = false;
    EXPECT_EQ(extract(reader, "Music/Song.WAV", &ok), big);
    EXPECT_TRUE(ok);
    EXPECT_EQ(extract(reader, "project.JSON", &ok), R"({"tracks": []})");
    EXPECT_TRUE(ok);
    ASSERT_TRUE(reader.selectEntry("images/A.png"));
    // Four bytes written 100 times make 400. Both getters give the unpacked size, although the
    // entry is stored deflated.
    EXPECT_EQ(reader.getEntrySize(), 400u);
    EXPECT_EQ(reader.getDeclaredSize(), 400u);
    std::ostringstream out;
    EXPECT_TRUE(reader.extractTo(out));
    EXPECT_EQ(out.str().size(), 400u);
    // The entry is used up: a second extraction writes nothing.
    EXPECT_FALSE(reader.extractTo(out));
    EXPECT_EQ(out.str().size(), 400u);
    // With no entry selected the size reads as zero, not as that of the last entry.
    EXPECT_EQ(reader.getEntrySize(), 0u);
}

TEST_F(ZipArchiveReaderTest, ExtractionHonoursTheLimitAndStopsWhenCancelled) {
    using Result = ZipArchiveReader::ExtractResult;
    std::ostringstream out;
    // Starts at 1 so that the zero expected below must have been set by the refused call.
    std::uint64_t written = 1;
    // An entry declaring more than the caller allows is refused before a byte is written.
    ASSERT_TRUE(reader.selectEntry("Music/Song.WAV"));
    // The limit is 199999 for an entry of 200000 bytes, one too few. The empty braces pass no
    // cancel function.
    EXPECT_EQ(reader.extract(out, big.size() - 1, {}, &written), Result::tooLarge);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(written, 0u);
    // A refusal ends the selection too, which is why the same entry is selected again before the
    // next attempt.
    EXPECT_FALSE(reader.isEntryOpen());
    // The cancel is asked between blocks: here it lets the first block through.
    int asked = 0;
    ASSERT_TRUE(reader.selectEntry("Music/Song.WAV"));
    // The limit now equals the entry's size, which is allowed. The first question gives 1 > 1,
    // false, and the second 2 > 1, true; a count of exactly 2 shows that nothing is asked after
    // the cancel.
    EXPECT_EQ(reader.extract(out, big.size(), [&] { return ++asked > 1; }, &written), Result::cancelled);
    EXPECT_EQ(asked, 2);
    // On a cancel, written counts the bytes already handed to the stream. They stay there, so the
    // caller has to discard the partial output.
    EXPECT_EQ(written, out.str().size());
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, big.size());
    EXPECT_FALSE(reader.isEntryOpen());
    // Drops the bytes of the cancelled attempt, which would otherwise precede the full content
    // compared below.
    out.str("");
    ASSERT_TRUE(reader.selectEntry("Music/Song.WAV"));
    EXPECT_EQ(reader.extract(out, big.size(), [] { return false; }, &written), Result::done);
    EXPECT_EQ(out.str(), big);
    EXPECT_EQ(written, big.size());
    // The finished extraction used the entry up. The result code tells this case apart from a
    // failed or refused extraction.
    EXPECT_EQ(reader.extract(out), Result::noEntry);
}

TEST_F(ZipArchiveReaderTest, SizeCapRefusesLargerEntries) {
    // The cap is inclusive: 199999 refuses the 200000-byte entry and 200000 lets it through. It
    // can be changed while the archive is open and holds for the next use of an entry.
    reader.setMaxEntrySize(big.size() - 1);
    // Starts true so that the false below has to come from the call.
    bool ok = true;
    EXPECT_EQ(extract(reader, "Music/Song.WAV", &ok), "");
    EXPECT_FALSE(ok);
    reader.setMaxEntrySize(big.size());
    EXPECT_EQ(extract(reader, "Music/Song.WAV", &ok), big);
    EXPECT_TRUE(ok);
}

TEST_F(ZipArchiveReaderTest, CloseForgetsEverything) {
    // An entry is left selected on purpose, so that close has to drop the selection along with the
    // archive and its lists.
    ASSERT_TRUE(reader.selectEntry("project.JSON"));
    reader.close();
    EXPECT_FALSE(reader.isOpen());
    EXPECT_FALSE(reader.isEntryOpen());
    EXPECT_TRUE(reader.getFiles().empty());
    EXPECT_TRUE(reader.getDirectories().empty());
    EXPECT_FALSE(reader.selectEntry("project.json"));
    std::ostringstream out;
    EXPECT_FALSE(reader.extractTo(out));
}

// The bad entry holds 45 * 400 = 18000 bytes. The flip forms change four bytes in the middle of
// its stored data; stored-longer leaves the data alone and makes the directory claim 18100.
TEST(ZipArchiveReader, DamagedEntriesFailAndTheRestStaysReadable) {
    for (const char* how : {"stored-flip", "deflated-flip", "stored-longer"}) {
        SCOPED_TRACE(how);
        TempDir dir;
        std::string path = (dir / "damaged.zip").string();
        ziptest::runPython(dir, kDamage, "'" + path + "' " + how);
        ZipArchiveReader reader;
        // Opening succeeds in all three forms: this damage is only noticed when the entry itself
        // is read.
        ASSERT_TRUE(reader.open(path));
        // Part of a damaged entry may reach the stream before the damage shows.
        bool ok = true;
        extract(reader, "bad.txt", &ok);
        EXPECT_FALSE(ok);
        // The same reader is used again, which shows that a failed extraction leaves it able to
        // select and read other entries.
        EXPECT_EQ(extract(reader, "good.txt", &ok), "intact");
        EXPECT_TRUE(ok);
    }
}

// A zip file keeps its end record and directory at the end, so cutting off the second half removes
// the point from which reading starts. The other two cases are a file that is no archive and a
// path where no file exists.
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

// Archives whose directory lies: two entries of one name, or entries sharing bytes (the
// overlapping-file form of a zip bomb). argv[2] names the form.
const char* kBadDirectory = R"(
import sys, struct, zipfile
path, how = sys.argv[1], sys.argv[2]
if how == 'duplicate':
    with zipfile.ZipFile(path, 'w') as z:
        z.writestr('project.gm3', b'first')
        import warnings
        warnings.simplefilter('ignore')
        z.writestr('project.gm3', b'second')
    sys.exit(0)
with zipfile.ZipFile(path, 'w') as z:
    z.writestr('a.bin', b'\0' * 1000, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('b.bin', b'\0' * 1000, compress_type=zipfile.ZIP_DEFLATED)
data = bytearray(open(path, 'rb').read())
z = zipfile.ZipFile(path)
a, b = z.getinfo('a.bin'), z.getinfo('b.bin')
cd = data.find(b'PK\x01\x02')
second = data.find(b'PK\x01\x02', cd + 1)
if how == 'same-header':
    # b's directory record points at a's local header: one block, two names.
    struct.pack_into('<I', data, second + 42, a.header_offset)
    struct.pack_into('<I', data, second + 20, a.compress_size)
elif how == 'covering':
    # a's data reaches over b's local header and data, in both of a's headers.
    end = b.header_offset + 30 + len('b.bin') + b.compress_size
    size = end - (a.header_offset + 30 + len('a.bin'))
    struct.pack_into('<I', data, cd + 20, size)
    struct.pack_into('<I', data, a.header_offset + 18, size)
open(path, 'wb').write(bytes(data))
)";

// In the same-header form both records point at the first entry's block. In the covering form the
// first entry's size is stretched to the end of the second one's data, in the local header as
// well, so the two headers agree and only a comparison of the byte ranges reveals the overlap.
TEST(ZipArchiveReader, DamagedDirectoriesAreRefused) {
    struct Case {
        const char* how;
        const char* error;
    } cases[] = {
        {"duplicate", "damaged archive: the entry name project.gm3 appears twice"},
        {"same-header", "damaged archive: entries overlap"},
        {"covering", "damaged archive: entries overlap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        TempDir dir;
        const std::string path = (dir / "bad.zip").string();
        ziptest::runPython(dir, kBadDirectory, "'" + path + "' " + c.how);
        ZipArchiveReader reader;
        EXPECT_FALSE(reader.open(path));
        EXPECT_EQ(reader.getError(), c.error);
        EXPECT_FALSE(reader.isOpen());
        EXPECT_TRUE(reader.getFiles().empty());
        // In both overlap forms the directory does name a.bin, so this checks that a refused
        // archive leaves no entry to select.
        EXPECT_FALSE(reader.selectEntry("a.bin"));
    }
    // The untouched form opens, and a later open forgets the earlier refusal.
    TempDir dir;
    const std::string path = (dir / "good.zip").string();
    // The word untouched matches none of the script's branches, so the file is written back as it
    // was. This shows that the refusals above come from the edits and not from the way the script
    // builds archives.
    ziptest::runPython(dir, kBadDirectory, "'" + path + "' untouched");
    ZipArchiveReader reader;
    ASSERT_TRUE(reader.open(path));
    EXPECT_EQ(reader.getError(), "");
    EXPECT_EQ(extract(reader, "b.bin"), std::string(1000, '\0'));
}

TEST(ZipArchiveReader, ManyEntriesAreAllFoundByName) {
    TempDir dir;
    const std::string path = (dir / "many.zip").string();
    ziptest::runPython(dir, R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(3000):
        z.writestr('images/p%04d.png' % i, 'picture %d' % i)
)", "'" + path + "'");
    ZipArchiveReader reader;
    ASSERT_TRUE(reader.open(path));
    ASSERT_EQ(reader.getFiles().size(), 3000u);
    // Backwards, so that no lookup can lean on the position of the one before.
    for (int i = 2999; i >= 0; --i) {
        // The longest name, such as images/p2999.png, takes 16 characters and the terminator, so
        // 32 bytes are enough.
        char name[32];
        std::snprintf(name, sizeof name, "images/p%04d.png", i);
        // Each picture's content carries its own number, so finding a wrong entry fails just as
        // finding none does.
        ASSERT_EQ(extract(reader, name), "picture " + std::to_string(i)) << name;
    }
}

// Directories the reader must still find in its one read of them: an archive behind other
// data (a program it was appended to), and one with the 64-bit end record (which minizip
// finds only where the archive starts the file). With 'zip64-extras' the sizes and offsets of
// the records sit in their 64-bit extension fields, and both records name the first entry's
// bytes: one block under two names.
const char* kUnusualDirectory = R"(
import io, struct, sys, zipfile, zlib
path, how = sys.argv[1], sys.argv[2]
if how == 'behind-data':
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, 'w') as z:
        z.writestr('project.gm3', b'{"a": 1}', compress_type=zipfile.ZIP_DEFLATED)
        z.writestr('images/p.png', b'picture', compress_type=zipfile.ZIP_STORED)
    open(path, 'wb').write(b'#!/bin/sh\nexit 0\n' * 50 + buffer.getvalue())
    sys.exit(0)
extras = how == 'zip64-extras'
out = bytearray()
records = bytearray()
names = (b'first.bin', b'other.bin') if extras else (b'project.gm3', b'images/p.png')
for name, data in zip(names, (b'{"a": 1}', b'picture')):
    offset = len(out)
    crc = zlib.crc32(data)
    out += struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, 0, 0, 0, 0, crc, len(data), len(data),
                       len(name), 0) + name + data
    if extras:
        extra = struct.pack('<HHQQQ', 1, 24, len(data), len(data), 0)
        fields = (0xffffffff, 0xffffffff, len(name), len(extra), 0, 0, 0, 0, 0xffffffff)
    else:
        extra = b''
        fields = (len(data), len(data), len(name), 0, 0, 0, 0, 0, offset)
    records += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 45, 45, 0, 0, 0, 0, crc, *fields) + name + extra
start = len(out)
out += records
zip64_end = len(out)
out += struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, 2, 2, len(records), start)
out += struct.pack('<IIQI', 0x07064b50, 0, zip64_end, 1)
out += struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 0xffff, 0xffff, 0xffffffff, 0xffffffff, 0)
open(path, 'wb').write(bytes(out))
)";

// In the behind-data form 50 * 17 = 850 bytes precede the archive, while its offsets still count
// from the archive's own start, so the reader has to add the shift. In the other form the ordinary
// end record holds only filler values that refer to the 64-bit one.
TEST(ZipArchiveReader, FindsTheDirectoryBehindOtherDataAndInItsLargeForm) {
    for (const char* how : {"behind-data", "zip64-end"}) {
        SCOPED_TRACE(how);
        TempDir dir;
        const std::string path = (dir / "unusual.zip").string();
        ziptest::runPython(dir, kUnusualDirectory, "'" + path + "' " + how);
        ZipArchiveReader reader;
        ASSERT_TRUE(reader.open(path)) << reader.getError();
        EXPECT_EQ(reader.getFiles(), (std::vector<std::string>{"project.gm3", "images/p.png"}));
        // The second entry is read first, so its position has to come from its record and not from
        // where the previous read stopped.
        EXPECT_EQ(extract(reader, "images/p.png"), "picture");
        EXPECT_EQ(extract(reader, "project.gm3"), "{\"a\": 1}");
    }
    // Offsets in the 64-bit fields are read too: these two records share one entry's bytes.
    TempDir dir;
    const std::string path = (dir / "shared.zip").string();
    ziptest::runPython(dir, kUnusualDirectory, "'" + path + "' zip64-extras");
    ZipArchiveReader reader;
    EXPECT_FALSE(reader.open(path));
    // Both records give the offset as 0 in the 64-bit field and a filler in the 32-bit one. Their
    // names differ, so it is the overlap check that refuses the archive and not the one for
    // duplicate names.
    EXPECT_EQ(reader.getError(), "damaged archive: entries overlap");
}

TEST(ZipArchiveReader, RefusesArchivesOfMoreEntriesThanTheCap) {
    TempDir dir;
    const std::string path = (dir / "crowded.zip").string();
    // One entry more than the cap, which takes the 64-bit end record to count.
    ziptest::runPython(dir, R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:
    for i in range(int(sys.argv[2])):
        z.writestr('e%d' % i, b'x')
)", "'" + path + "' " + std::to_string(ZipArchiveReader::MAX_ENTRIES + 1));
    // The script was given MAX_ENTRIES + 1 as its count. The literal number in the message below
    // ties the constant to 65535, so a changed cap has to be changed here as well.
    ZipArchiveReader reader;
    EXPECT_FALSE(reader.open(path));
    EXPECT_EQ(reader.getError(), "the archive holds more than 65535 entries");
    EXPECT_FALSE(reader.isOpen());
    EXPECT_TRUE(reader.getFiles().empty());
}
