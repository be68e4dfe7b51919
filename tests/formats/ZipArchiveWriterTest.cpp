/*
 * Checks archives written by the writer with other programs, Python's zipfile and unzip, and in
 * one place with the reader. The order of calls is open, then addEntry and writeFrom for each
 * entry, or copyEntry to take one over from an open reader, and finally close. A failed write or
 * copy is remembered, so close returns false afterwards and a caller can rely on that last result
 * alone to know whether the file was saved. Later tests provoke such failures with a missing
 * source, a file-size limit and a source archive that lies about its sizes.
 */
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

// Starts from 0, the initial value of a zlib checksum, so the result can be compared with what
// Python's zipfile.crc32 prints.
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

// Leaves the entry open. The next addEntry or the final close ends it, so tests can add several
// entries in a row without calling closeEntry.
bool addStream(ZipArchiveWriter& writer, const std::string& name, const std::string& bytes) {
    std::istringstream in(bytes);
    return writer.addEntry(name) && writer.writeFrom(in);
}

} // namespace

TEST(ZipArchiveWriter, ArchiveReadsBackInPythonAndUnzip) {
    TempDir dir;
    std::string path = (dir / "project.gm3").string();
    std::string document = R"({"formatVersion": 3, "name": "show"})";
    // Comes to 100777 bytes.
    std::string big = ziptest::randomBytes(100000) + std::string(777, 'a'); // many blocks, short last one
    ZipArchiveWriter writer;
    ASSERT_TRUE(writer.open(path, false));
    EXPECT_TRUE(writer.isOpen());
    ASSERT_TRUE(addStream(writer, "project.json", document));
    EXPECT_TRUE(writer.isEntryOpen());
    // The name is //\/images\sub/pic.bin once the escapes are resolved. The four separators in
    // front are removed and it is stored as images\sub/pic.bin.
    ASSERT_TRUE(addStream(writer, "//\\/images\\sub/pic.bin", big));
    // A source without data is no error: it gives a valid entry of size 0, unlike a stream that
    // could not be opened.
    ASSERT_TRUE(addStream(writer, "empty.txt", ""));
    EXPECT_TRUE(writer.closeEntry());
    EXPECT_FALSE(writer.isEntryOpen());
    ASSERT_TRUE(writer.close());
    EXPECT_FALSE(writer.isOpen());

    std::string output;
    // Has unzip unpack every entry and compare checksums, as a second judge independent of Python.
    EXPECT_EQ(lwtest::runCommand("unzip -t '" + path + "'", &output), 0) << output;

    int year = 0;
    {
        std::time_t now = std::time(nullptr);
        std::tm local {};
        localtime_r(&now, &local);
        // Zip entries carry local time, hence localtime_r, and tm_year counts from 1900. Only the
        // year is compared, as the clock moves on between writing and checking.
        year = local.tm_year + 1900;
    }
    std::ostringstream expected;
    // Leading separators go, inner ones stay as given; every entry is deflated (method 8).
    expected << "project.json " << document.size() << ' ' << crcOf(document) << " 8 " << year << '\n'
             << "images\\sub/pic.bin " << big.size() << ' ' << crcOf(big) << " 8 " << year << '\n'
             << "empty.txt 0 0 8 " << year << '\n';
    // The comparison covers the whole listing, so the order of the entries and the absence of
    // extra ones are checked too.
    EXPECT_EQ(ziptest::runPython(dir, kListEntries, "'" + path + "'"), expected.str());
}

TEST(ZipArchiveWriter, AppendAddsAfterExistingEntries) {
    TempDir dir;
    std::string path = (dir / "a.zip").string();
    ZipArchiveWriter writer;
    ASSERT_TRUE(writer.open(path, false));
    ASSERT_TRUE(addStream(writer, "first", "one"));
    ASSERT_TRUE(writer.close());
    // The same writer is opened again after close. The second argument true keeps what the file
    // already holds.
    ASSERT_TRUE(writer.open(path, true));
    ASSERT_TRUE(addStream(writer, "second", "two"));
    ASSERT_TRUE(writer.close());

    std::string listing = ziptest::runPython(dir, kListEntries, "'" + path + "'");
    // The 3 is the length of the content, and the blank after it keeps a longer number from
    // matching.
    EXPECT_NE(listing.find("first 3 "), std::string::npos) << listing;
    EXPECT_NE(listing.find("second 3 "), std::string::npos) << listing;

    // Creating again replaces the archive.
    ASSERT_TRUE(writer.open(path, false));
    ASSERT_TRUE(addStream(writer, "only", "x"));
    ASSERT_TRUE(writer.close());
    gm::ZipArchiveReader reader;
    ASSERT_TRUE(reader.open(path));
    // An exact list, so first and second must be gone.
    EXPECT_EQ(reader.getFiles(), std::vector<std::string>{"only"});
}

// Each refused call leaves the writer usable: after two failed opens the third succeeds, and
// closing an archive without entries counts as success.
TEST(ZipArchiveWriter, NothingHappensWithoutArchiveOrEntry) {
    TempDir dir;
    ZipArchiveWriter writer;
    std::istringstream in("data");
    EXPECT_FALSE(writer.addEntry("a"));
    EXPECT_FALSE(writer.writeFrom(in));
    EXPECT_FALSE(writer.open((dir / "missing.zip").string(), true)); // nothing to append to
    // The writer does not create missing folders on the way to the file.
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
    // The stream is in a failed state from the start, which writeFrom has to tell apart from a
    // source that is merely empty.
    std::ifstream missing((dir / "no-such-file").string(), std::ios::binary);
    EXPECT_FALSE(writer.writeFrom(missing));
    // The failure sticks, so a caller that ignored the result of writeFrom still learns of it
    // here.
    EXPECT_FALSE(writer.close());
}

TEST(ZipArchiveWriter, FullDiskIsReportedNotSaved) {
    TempDir dir;
    std::string path = (dir / "project.gm3").string();
    // Were these bytes easy to compress, the archive could stay below the 8192-byte limit set
    // further down and nothing would fail.
    std::string music = ziptest::randomBytes(300000);

    // A file-size limit makes writes fail the way a full disk does.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // By default this signal ends the process when a write passes the limit. With the signal
    // ignored, the write returns an error that the writer can report.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered. A lowered hard limit could not be raised again by an
    // ordinary process.
    small.rlim_cur = 8192;
    setrlimit(RLIMIT_FSIZE, &small);

    ZipArchiveWriter writer;
    // The results are kept in variables until the limit is restored. An ASSERT in between would
    // return from the test at once and leave the limit in force for the rest of the process.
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
    // Output may be held back by compression and buffering, so the error can show in writeFrom or
    // only in closeEntry. Either one will do.
    EXPECT_FALSE(written && entryClosed) << "the step that hit the limit reports it";
    EXPECT_FALSE(closed) << "a truncated archive must not count as saved";
    std::string output;
    EXPECT_NE(lwtest::runCommand("unzip -t '" + path + "'", &output), 0) << output;
}

namespace {

// An archive of entries stored in the ways the copy must keep: stored, deflated at the default
// and at the best level (other flag bits), and each kind with a byte of its data flipped.
const char* kCopySources = R"(
import sys, zipfile
text = b'The quick brown fox jumps over the lazy dog. ' * 3000
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name, method, level in [('stored.png', zipfile.ZIP_STORED, None), ('deflated.png', zipfile.ZIP_DEFLATED, 6),
                                ('best.png', zipfile.ZIP_DEFLATED, 9), ('bad-stored.png', zipfile.ZIP_STORED, None),
                                ('bad-deflated.png', zipfile.ZIP_DEFLATED, 6)]:
        info = zipfile.ZipInfo('images/' + name, date_time=(2001, 2, 3, 4, 5, 6))
        info.compress_type = method
        z.writestr(info, name.encode() + text, compresslevel=level)
data = bytearray(open(sys.argv[1], 'rb').read())
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        if 'bad-' in i.filename:
            start = i.header_offset + 30 + len(i.filename) + len(i.extra)
            data[start + i.compress_size // 2] ^= 0x5a
open(sys.argv[1], 'wb').write(bytes(data))
)";

// For every entry of the copy, whether it unpacks and, for a picture, whether it holds what the
// source's entry of the same file name holds: the stored bytes, checksum, sizes, method, level
// flags and time.
const char* kCompareCopies = R"(
import sys, zipfile
def stored(path, info):
    data = open(path, 'rb').read()
    name_len = int.from_bytes(data[info.header_offset + 26:info.header_offset + 28], 'little')
    extra_len = int.from_bytes(data[info.header_offset + 28:info.header_offset + 30], 'little')
    start = info.header_offset + 30 + name_len + extra_len
    return data[start:start + info.compress_size]
source, copy = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2])
for c in copy.infolist():
    try:
        copy.read(c)
        unpacks = 'unpacks'
    except Exception:
        unpacks = 'damaged'
    if not c.filename.startswith('images/'):
        print(c.filename, unpacks)
        continue
    s = source.getinfo('images/' + c.filename.split('/')[-1])
    same = (stored(sys.argv[1], s) == stored(sys.argv[2], c) and s.CRC == c.CRC and s.file_size == c.file_size
            and s.compress_size == c.compress_size and s.compress_type == c.compress_type
            and s.flag_bits & 6 == c.flag_bits & 6 and s.date_time == c.date_time)
    print(c.filename, 'same' if same else 'DIFFERENT', unpacks)
)";

} // namespace

// Copying moves the stored bytes and the checksum over without unpacking them. Compressing anew
// would give a damaged picture a fresh, matching checksum and so hide the damage.
TEST(ZipArchiveWriter, CopiedEntriesKeepTheirStoredBytesDamageIncluded) {
    TempDir dir;
    const std::string source = (dir / "source.gmp").string();
    ziptest::runPython(dir, kCopySources, "'" + source + "'");
    gm::ZipArchiveReader reader;
    ASSERT_TRUE(reader.open(source));
    const std::string copy = (dir / "copy.gmp").string();
    ZipArchiveWriter writer;
    ASSERT_TRUE(writer.open(copy, false));
    // An ordinary entry comes first, so the test also covers a change from compressed writing to
    // raw copying within one archive.
    ASSERT_TRUE(addStream(writer, "project.gm3", "{}"));
    std::size_t reported = 0;
    for (const char* name : {"stored.png", "deflated.png", "best.png", "bad-stored.png", "bad-deflated.png"}) {
        SCOPED_TRACE(name);
        // Under another name, as a save numbers pictures whose names clash.
        EXPECT_EQ(writer.copyEntry(reader, std::string("images/") + name, std::string("images/x/") + name,
                                   [&](std::size_t n) { reported += n; }),
                  ZipArchiveWriter::CopyResult::copied);
    }
    ASSERT_TRUE(writer.close());
    // The callback receives byte counts as the copy proceeds. The test asks only that some were
    // reported, not that they add up to a given total.
    EXPECT_GT(reported, 0u);

    // In each line, same means that stored bytes, checksum, sizes, method, level flags and time
    // agree with the source. The last word tells whether the copy unpacks, and for the two flipped
    // entries it must not.
    EXPECT_EQ(ziptest::runPython(dir, kCompareCopies, "'" + source + "' '" + copy + "'"),
              "project.gm3 unpacks\n" // the entries around the copies stay sound
              "images/x/stored.png same unpacks\n"
              "images/x/deflated.png same unpacks\n"
              "images/x/best.png same unpacks\n"
              "images/x/bad-stored.png same damaged\n"
              "images/x/bad-deflated.png same damaged\n");
}

TEST(ZipArchiveWriter, ACopyThatCannotBeReadSpoilsTheArchive) {
    TempDir dir;
    const std::string source = (dir / "source.gmp").string();
    ziptest::runPython(dir, kCopySources, "'" + source + "'");
    // The directory claims a megabyte more stored bytes for the last entry than the file has.
    const std::string cut = (dir / "cut.gmp").string();
    // Adds 1 << 20 = 1048576 to the compressed size in the last directory record, which belongs to
    // images/bad-deflated.png. The file itself does not grow, so reading that entry's data runs
    // into the end of the file.
    ziptest::runPython(dir, R"(
import sys, struct
data = bytearray(open(sys.argv[1], 'rb').read())
last = data.rfind(b'PK\x01\x02')
size = struct.unpack('<I', data[last + 20:last + 24])[0]
data[last + 20:last + 24] = struct.pack('<I', size + (1 << 20))
open(sys.argv[2], 'wb').write(bytes(data))
)", "'" + source + "' '" + cut + "'");
    struct Case {
        std::string archive;
        std::string entry;
    };
    // The first case fails because the name is not in the archive, the second while the stored
    // bytes are being read. Both give the same result code.
    for (const Case& c : {Case{source, "images/missing.png"}, Case{cut, "images/bad-deflated.png"}}) {
        SCOPED_TRACE(c.entry);
        gm::ZipArchiveReader reader;
        // The false size does not stop the archive from opening; it only shows when the entry is
        // copied.
        ASSERT_TRUE(reader.open(c.archive)) << reader.getError();
        // Each case needs its own writer and a newly created file, so that the false from close
        // stems from this case's copy alone.
        ZipArchiveWriter writer;
        ASSERT_TRUE(writer.open((dir / "copy.gmp").string(), false));
        EXPECT_EQ(writer.copyEntry(reader, c.entry, c.entry), ZipArchiveWriter::CopyResult::unreadable);
        EXPECT_FALSE(writer.close()) << "an archive with a broken copy must not count as saved";
    }
}
