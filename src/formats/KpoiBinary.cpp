/*
 * Compiles a text script of "*" commands into a binary show held in a string. compile() writes a
 * stamp and passes each line to runLine(), which opens images, sets their width and timing and
 * adds runs of pixels. Pixels gather as HSV entries in a column buffer, and each full column is
 * compressed and appended. Closing an image advances the file offset and show time kept in the
 * header, and image records are written out in tables. finish() appends the header last, once its
 * totals are known. The work buffers live only from reset() to the end of compile().
 */
#include "formats/KpoiBinary.h"

#include "formats/ShowStamp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace gm {

namespace {

// Stores the low byte first whatever the host's byte order, and drops anything above 16 bits:
// 0x12345 becomes 45 23.
void put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
}

void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t((v >> (8 * i)) & 0xFF);
}

uint32_t get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Header fields.
constexpr int hOffset = 0, hShowMs = 4, hLength = 8, hSummary = 12, hJ = 16, hFlags = 18,
              hShowFraction = 20, hDirectory = 24, hFormat = 120, hClosedImages = 122,
              hMagic = 124;
// Image record fields.
constexpr int iOffset = 0, iPixels = 4, iColumns = 6, iColumnTime = 8, iStartMs = 12,
              iStartFraction = 16, iClosed = 18, iSpacing = 20, iLength = 24;

// Only closeImage() puts this mark into a record, so a record carrying it has its final length.
constexpr uint8_t kClosedMark = 0xA9;

// The literal segment and the run of one group are written from the column's 4-byte entries
// as 3-byte pixels.
void copyPixel(uint8_t* to, const uint8_t* entry)
{
    to[0] = entry[0];
    to[1] = entry[1];
    to[2] = entry[2];
}

// A column entry (hue, saturation, value, 0) as one number: two pixels are equal when all four
// bytes are.
uint32_t entryAt(const uint8_t* pixels, int index)
{
    uint32_t entry;
    // memcpy reads the four bytes without alignment or aliasing trouble. The number depends on the
    // host's byte order, which does no harm as long as it is only compared for equality.
    std::memcpy(&entry, pixels + 4 * index, 4);
    return entry;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The colour of a run line as the generator writes it, "0x", six hex digits and the line feed,
// read without strtoul, which costs more than the rest of the line. Anything else is left to
// strtoul.
bool readPlainColour(const char* text, uint32_t& colour)
{
    // The characters are checked from left to right and the first mismatch ends the reading, so a
    // short line stops at its terminating zero and is not read past. A line ending in "\r\n" fails
    // the last check and takes the strtoul path.
    if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return false;
    uint32_t value = 0;
    for (int i = 2; i < 8; ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            return false;
        value = value << 4 | uint32_t(digit);
    }
    if (text[8] != '\n')
        return false;
    colour = value;
    return true;
}

} // namespace

KpoiBinary::KpoiBinary() = default;

KpoiBinary::KpoiBinary(const std::string& script)
{
    binary.clear();
    setScript(script);
    result = compile(binary);
    // Lets go of the script once it is compiled, so no view of the caller's string outlives the
    // constructor.
    setScript({});
}

// Keeps the text up to and including its last line feed and rewinds the line cursor. From
// "*G1\n*E" only "*G1\n" remains, so a closing "*E" must have its own line feed to count.
void KpoiBinary::setScript(std::string_view script)
{
    const size_t lastFeed = script.rfind('\n');
    scriptText = script.substr(0, lastFeed == std::string_view::npos ? 0 : lastFeed + 1);
    cursorIndex = -1;
    cursorNext = 0;
}

KpoiBinary::~KpoiBinary()
{
    releaseBuffers();
}

// Can be called repeatedly, since free() accepts null and the pointers are cleared. currentImage
// points into imageTable, so it has to be cleared along with it.
void KpoiBinary::releaseBuffers()
{
    std::free(imageTable);
    std::free(columnPixels);
    std::free(encodedColumn);
    imageTable = columnPixels = encodedColumn = nullptr;
    currentImage = nullptr;
}

// The running file position is kept in the header's own offset field. When finish() appends the
// header, that field therefore holds the position of the header itself.
uint32_t KpoiBinary::fileOffset() const
{
    return get32(header + hOffset);
}

// Turns a failed string growth into -1, so running out of memory reaches compile() as an ordinary
// result code.
int KpoiBinary::appendBytes(const void* data, size_t count)
{
    try {
        output->append(static_cast<const char*>(data), count);
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;
    } catch (const std::length_error&) {
        return -1;
    }
}

// Reads forward from a cursor, so rising indexes cost one pass over the script, while a smaller
// index starts again from the top. The returned length includes the line feed, and -1 means there
// is no such line. The text points into lineText and is valid only until another line is read.
int KpoiBinary::lineAt(int index, const char*& text)
{
    if (index < 0)
        return -1;
    if (index < cursorIndex) {
        cursorIndex = -1;
        cursorNext = 0;
    }
    while (cursorIndex < index) {
        if (cursorNext >= scriptText.size())
            return -1;
        // Every line ends with a line feed: text after the last one was cut off.
        const size_t feed = scriptText.find('\n', cursorNext);
        lineText.assign(scriptText.data() + cursorNext, feed + 1 - cursorNext);
        cursorNext = feed + 1;
        ++cursorIndex;
    }
    text = lineText.c_str();
    return int(lineText.size());
}

int KpoiBinary::reset()
{
    releaseBuffers();
    imageTable = static_cast<uint8_t*>(std::malloc(kBufferSize));
    columnPixels = static_cast<uint8_t*>(std::malloc(kBufferSize));
    encodedColumn = static_cast<uint8_t*>(std::malloc(kBufferSize));
    if (imageTable == nullptr || columnPixels == nullptr || encodedColumn == nullptr) {
        releaseBuffers();
        return resultNoBuffer;
    }
    std::memset(imageTable, 0, kBufferSize);
    std::memset(columnPixels, 0, kBufferSize);
    std::memset(encodedColumn, 0, kBufferSize);
    lValue = 0;
    // No image is open at -1 or 0. State 1 is an image opened by "*Z", and state 2 is a flat image
    // opened by a run line outside such an image.
    state = -1;
    lineCounter = 0;
    pixelsPerColumn = 80;
    // In units of 1/256 µs this is 1,000 µs, so a column lasts 1 ms until the script sets another
    // time.
    columnTime = 256000;
    gValue = 0;
    tableImageCount = 0;
    imageByteCount = 0;
    previousColumnLength = 0;
    fillPosition = 0;
    imagePixels = imageHueSum = imageSaturationSum = imageValueSum = 0;
    // lastColour and lastPixel form a one-entry cache for addPixels() and must change together, or
    // the next run of that colour would get the wrong pixel.
    lastColour = 0;
    lastPixel = toHsv(0);
    std::memset(extensionDirectory, 0, sizeof extensionDirectory);
    std::memset(header, 0, sizeof header);
    put16(header + hFormat, 0x8008);
    std::memcpy(header + hMagic, "sIOP", 4);
    tablesWritten = 0;
    showPixels = showHueSum = showSaturationSum = showValueSum = 0;
    return resultOk;
}

// Packs hue into the low byte, saturation into the next and value above them. Hue counts in steps
// of two degrees, 0 to 179, so that it fits a byte; the other two span 0 to 255. For 0xFF8000 the
// range is 255, hue is (30 * 128 + 127) / 255 = 15 and saturation 255, giving 0xFFFF0F.
uint32_t KpoiBinary::toHsv(uint32_t colour)
{
    const int r = int((colour >> 16) & 0xFF), g = int((colour >> 8) & 0xFF), b = int(colour & 0xFF);
    const int max = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const int min = r < g ? (r < b ? r : b) : (g < b ? g : b);
    if (max == 0)
        return 0;
    // Greys have no hue or saturation, and returning here keeps the zero range from becoming a
    // divisor below.
    if (max == min)
        return uint32_t(max) << 16;
    const int range = max - min;
    const int saturation = (255 * range + max / 2) / max;
    // Scales a channel difference to 0 to 30, a sixth of the hue circle, rounded to the nearest
    // step.
    auto step = [range](int diff) { return (30 * diff + range / 2) / range; };
    int hue;
    if (r >= g && g >= b)
        hue = step(g - b);
    else if (g > r && r >= b)
        hue = 60 - step(r - b);
    else if (g >= b && b > r)
        hue = 60 + step(b - r);
    else if (r >= b && b > g)
        hue = 180 - step(b - g);
    else if (b > r && r >= g)
        hue = 120 + step(r - g);
    else
        hue = 120 - step(g - r);
    // Reds with a trace of blue can round up to the full circle: 0xFF0001 gives 180 - 0, which is
    // the same hue as 0.
    if (hue == 180)
        hue = 0;
    return uint32_t(hue) | uint32_t(saturation) << 8 | uint32_t(max) << 16;
}

int KpoiBinary::newImage(uint32_t length)
{
    if (imageTable == nullptr)
        return -1;
    // A flushed table still holds its old records. Column count, spacing and closed mark are not
    // set below, so they rely on this clearing to start at zero.
    if (tableImageCount == 0)
        std::memset(imageTable, 0, kBufferSize);
    if (tableImageCount >= kImagesPerTable)
        return -1;
    currentImage = imageTable + kImageRecordSize * tableImageCount;
    ++tableImageCount;
    // The record takes its offset, width, column time and start time from the current state. Later
    // "*X", "*P" or "*p" commands therefore affect only images opened after them.
    put32(currentImage + iOffset, fileOffset());
    put16(currentImage + iPixels, uint32_t(pixelsPerColumn) & 0xFFFF);
    put32(currentImage + iColumnTime, columnTime);
    put32(currentImage + iStartMs, get32(header + hShowMs));
    put16(currentImage + iStartFraction, get16(header + hShowFraction));
    put32(currentImage + iLength, length);
    imageByteCount = 0;
    previousColumnLength = 0;
    fillPosition = 0;
    imagePixels = imageHueSum = imageSaturationSum = imageValueSum = 0;
    return 0;
}

int KpoiBinary::setSpacing(uint32_t columns)
{
    if (currentImage == nullptr)
        return -1;
    put32(currentImage + iSpacing, columns);
    return 0;
}

// Appends a run of one colour to the column being filled and saves the column once it is full. A
// run may end exactly at the column's end but not cross it: with 80 pixels a column and 70 filled,
// a count of 10 completes the column and 11 is refused.
int KpoiBinary::addPixels(int count, uint32_t colour)
{
    if (currentImage == nullptr) {
        std::fputs("iKPOI:aPx-no img\n", stderr);
        return -1;
    }
    const int columnPixelCount = int(get16(currentImage + iPixels));
    if (count < 0 || fillPosition + count > columnPixelCount ||
        fillPosition + count > kMaxPixelsPerColumn) {
        std::fputs("iKPOI:aPx-longer\n", stderr);
        return -1;
    }
    // Run lines repeat a few colours over and over; the conversion is the costly part.
    if (colour != lastColour) {
        lastColour = colour;
        lastPixel = toHsv(colour);
    }
    const uint32_t pixel = lastPixel;
    const uint8_t hue = uint8_t(pixel & 0xFF), saturation = uint8_t((pixel >> 8) & 0xFF),
                  value = uint8_t((pixel >> 16) & 0xFF);
    // One 4-byte store an entry, through a local pointer the compiler may keep in a register.
    const uint8_t bytes[4] = {hue, saturation, value, 0};
    uint8_t* entries = columnPixels + 4 * fillPosition;
    for (int k = 0; k < count; ++k)
        std::memcpy(entries + 4 * k, bytes, 4);
    // Each colour is weighted by its run length, so finish() can work out averages over pixels
    // rather than over runs.
    imagePixels += uint64_t(count);
    imageHueSum += uint64_t(count) * hue;
    imageSaturationSum += uint64_t(count) * saturation;
    imageValueSum += uint64_t(count) * value;
    fillPosition += count;
    // With a width of 0, an empty run would match the column's end too; requiring a positive count
    // keeps it from saving a column without pixels.
    if (count > 0 && fillPosition == columnPixelCount) {
        const int rc = saveColumn();
        if (rc != 0) {
            std::fprintf(stderr, "iKPOI: save column failed (%d)\n", rc);
            return -1;
        }
    }
    return 0;
}

// Writes one group: a 2-byte literal count, the literal pixels, a run length byte and, if that is
// not zero, the run's pixel. A run over 255 continues in further groups without literals, so 600
// becomes 255, 255 and 90. length moves on only when the whole group fits the buffer.
int KpoiBinary::emitGroup(int& length, const uint8_t* pixels, int literalStart,
                          int literalCount, int runLength, int runPixel)
{
    // Worst case of this group: its literals plus one 6-byte group per 255 run pixels.
    const int needed = 2 + 3 * literalCount + 4 + 6 * (runLength / 255 + 1);
    if (length + needed > kBufferSize)
        return -1;
    uint8_t* p = encodedColumn + length;
    put16(p, uint32_t(literalCount));
    p += 2;
    for (int k = 0; k < literalCount; ++k, p += 3)
        copyPixel(p, pixels + 4 * (literalStart + k));
    bool first = true;
    // The body runs at least once, so a group without a run still gets its zero run length byte.
    do {
        if (!first) {
            put16(p, 0);
            p += 2;
        }
        first = false;
        const int chunk = runLength > 255 ? 255 : runLength;
        *p++ = uint8_t(chunk);
        if (chunk > 0) {
            copyPixel(p, pixels + 4 * runPixel);
            p += 3;
        }
        runLength -= chunk;
    } while (runLength > 0);
    length = int(p - encodedColumn);
    return 0;
}

// Splits a column into groups of literals followed by a run and returns the encoded size, or 0 if
// it cannot encode, which makes saveColumn() store the column raw. For the pixels A A A A B C it
// writes a run of 4 in 6 bytes, then two literals with an empty run in 9. That is 15 bytes against
// 21 raw.
int KpoiBinary::encodeColumn(int pixelCount, const uint8_t* pixels)
{
    if (encodedColumn == nullptr || pixelCount <= 0 || pixelCount > kMaxPixelsPerColumn)
        return 0;
    int length = 0;
    int literalStart = 0;
    int i = 1;
    while (i < pixelCount) {
        const uint32_t previous = entryAt(pixels, i - 1);
        if (entryAt(pixels, i) != previous) {
            ++i;
            continue;
        }
        // A run starts at the predecessor; end is the first pixel that differs from it.
        const int runStart = i - 1;
        int end = i + 1;
        // Eight entries at a time while they all repeat the run's pixel: long runs are the rule.
        while (end + 8 <= pixelCount) {
            uint32_t difference = 0;
            for (int k = 0; k < 8; ++k)
                difference |= entryAt(pixels, end + k) ^ previous;
            if (difference != 0)
                break;
            end += 8;
        }
        while (end < pixelCount && entryAt(pixels, end) == previous)
            ++end;
        // A run that reaches the column's end closes it, whatever its length.
        if (end == pixelCount) {
            // The last group needs a run length byte in any case, so even a run of two is worth
            // taking here: one 3-byte pixel replaces two.
            const int rc =
                emitGroup(length, pixels, literalStart, runStart - literalStart, pixelCount - runStart, runStart);
            return rc == 0 ? length : 0;
        }
        // Shorter than 3, the run's pixels stay literal.
        if (end - runStart >= 3) {
            // Splitting off a run adds 6 bytes (count, run length, pixel) and saves 3 for each of
            // its pixels. Two pixels would gain nothing, while three save 3 bytes.
            if (emitGroup(length, pixels, literalStart, runStart - literalStart, end - runStart, runStart) != 0)
                return 0;
            literalStart = end;
        }
        // The pixel at end differs from its predecessor: no run can start there.
        i = end + 1;
    }
    // Reached when the column does not end in a run, which includes a column of one pixel. At
    // least one literal is then left, and the group closes with a run length of 0.
    const int rc = emitGroup(length, pixels, literalStart, pixelCount - literalStart, 0, 0);
    return rc == 0 ? length : 0;
}

// Appends the full column as a record: the previous record's length, its own length, then the
// groups. The first column of an image has 0 as its previous length. The counters move on only
// after the bytes are written.
int KpoiBinary::saveColumn()
{
    if (currentImage == nullptr)
        return -1;
    const int x = int(get16(currentImage + iPixels));
    const int encoded = encodeColumn(x, columnPixels);
    // The raw form is a single group with every pixel literal: a 2-byte count, 3 bytes a pixel and
    // a zero run length byte. Both forms thus share one layout, and raw is only the upper bound on
    // size.
    const int rawLength = 3 * x + 3;
    const bool raw = encoded <= 0 || encoded > rawLength;
    // The 4 added bytes are the two length fields themselves, so a record's length covers all of
    // it.
    const uint32_t recordLength = uint32_t(raw ? rawLength : encoded) + 4;

    const size_t before = output->size();
    uint8_t lengths[4];
    put16(lengths, previousColumnLength);
    put16(lengths + 2, recordLength);
    if (appendBytes(lengths, 4) != 0)
        return -1;
    if (raw) {
        uint8_t group[2];
        put16(group, uint32_t(x));
        if (appendBytes(group, 2) != 0)
            return -1;
        for (int k = 0; k < x; ++k)
            if (appendBytes(columnPixels + 4 * k, 3) != 0)
                return -1;
        const uint8_t end = 0;
        if (appendBytes(&end, 1) != 0)
            return -1;
    } else if (appendBytes(encodedColumn, size_t(encoded)) != 0) {
        return -1;
    }
    const size_t written = output->size() - before;
    if (written != recordLength) {
        std::printf("Save column failed ? (%u - %u)\n", unsigned(recordLength), unsigned(written));
        if (!raw)
            return resultEncoding;
    }
    put16(currentImage + iColumns, get16(currentImage + iColumns) + 1);
    imageByteCount += recordLength;
    previousColumnLength = uint16_t(recordLength);
    fillPosition = 0;
    return 0;
}

int KpoiBinary::closeImage()
{
    if (currentImage == nullptr) {
        std::fputs("Image in KPOI is broken\n", stderr);
        return -1;
    }
    // The length of the last column follows it, as it would at the start of another record, so the
    // columns can also be walked backwards from the image's end.
    uint8_t trailer[2];
    put16(trailer, previousColumnLength);
    if (appendBytes(trailer, 2) != 0)
        return -1;
    imageByteCount += 2;

    uint32_t length = get32(currentImage + iLength);
    // Zero stands for a length the script did not give, as in flat images; it becomes the saved
    // columns plus the spacing. A given length is kept, and spacing is not added to it.
    if (length == 0)
        length = get16(currentImage + iColumns) + get32(currentImage + iSpacing);
    put32(currentImage + iLength, length);
    currentImage[iClosed] = kClosedMark;
    // The offset must pass the image before the flush below, because flushImageTable() places the
    // table at the current offset.
    put32(header + hOffset, fileOffset() + imageByteCount);

    // Show time in 1/65,536 ms: length x column time (1/256 µs) x 256 / 1000, kept exact in
    // 64 bits by splitting the division.
    const uint64_t product = uint64_t(length) * get32(currentImage + iColumnTime);
    // For 100 columns of 256,000 the product is 25,600,000. Divided by 1000 and multiplied by 256
    // it gives 6,553,600 units, which is 100 x 65,536 or 100 ms.
    const uint64_t units = product / 1000 * 256 + product % 1000 * 256 / 1000;
    const uint64_t showTime =
        (uint64_t(get32(header + hShowMs)) << 16 | get16(header + hShowFraction)) + units;
    put32(header + hShowMs, uint32_t(showTime >> 16));
    put16(header + hShowFraction, uint32_t(showTime & 0xFFFF));

    put32(header + hLength, get32(header + hLength) + length);
    put16(header + hClosedImages, get16(header + hClosedImages) + 1);
    showPixels += imagePixels;
    showHueSum += imageHueSum;
    showSaturationSum += imageSaturationSum;
    showValueSum += imageValueSum;
    currentImage = nullptr;

    // A full table is written at once, so the next newImage() finds a free slot. This comes last
    // because the record must already have its final length and closed mark.
    if (tableImageCount >= kImagesPerTable && flushImageTable() != 0)
        return -3;
    return 0;
}

// Appends the collected image records behind their images and enters the table in a directory,
// with its offset and the start time of its first image. Fails when the directories have no room
// left or there is no record to write.
int KpoiBinary::flushImageTable()
{
    if (tablesWritten >= kMaxTables) {
        std::puts("iKPOI: Too many images = too many tables in the show");
        return -1;
    }
    if (tableImageCount == 0 || imageTable == nullptr)
        return -3;
    const uint32_t tableOffset = fileOffset();
    const uint32_t tableSize = uint32_t(tableImageCount) * kImageRecordSize;
    if (appendBytes(imageTable, tableSize) != 0)
        return -1;
    // The first tables are entered in the header and later ones in the extension directory, whose
    // index starts again at 0.
    uint8_t* entry = tablesWritten < kHeaderTables
                         ? header + hDirectory + kDirectoryEntrySize * tablesWritten
                         : extensionDirectory + kDirectoryEntrySize * (tablesWritten - kHeaderTables);
    put32(entry, tableOffset);
    put32(entry + 4, get32(imageTable + iStartMs));
    put16(entry + 8, get16(imageTable + iStartFraction));
    put16(entry + 10, 0);
    if (tablesWritten >= kHeaderTables)
        header[hFlags] = kFlagExtensionDirectory;
    put32(header + hOffset, tableOffset + tableSize);
    ++tablesWritten;
    // Besides freeing the slots, a count of zero tells newImage() to clear the table before it is
    // used again.
    tableImageCount = 0;
    return 0;
}

// Writes what is still pending in a fixed order: the last table, the extension directory if one is
// in use, then the header. Images must be closed before this, since their length, time and pixel
// sums reach the header only through closeImage().
int KpoiBinary::finish(uint32_t& fileSize)
{
    if (tableImageCount > 0) {
        const int rc = flushImageTable();
        if (rc != 0)
            return rc;
    }
    if (header[hFlags] == kFlagExtensionDirectory) {
        if (appendBytes(extensionDirectory, sizeof extensionDirectory) != 0)
            return -1;
        // Moves the offset past the directory, so the header appended next records its own
        // position and the directory lies directly before it.
        put32(header + hOffset, fileOffset() + kExtensionDirectorySize);
    }
    // A show without a single pixel has no averages; it gets the summary of black.
    uint64_t hue = 0, saturation = 0, value = 0;
    if (showPixels > 0) {
        hue = showHueSum / showPixels;
        saturation = showSaturationSum / showPixels;
        value = showValueSum / showPixels;
    }
    const uint32_t summary = 0x40000000u | uint32_t((value * 255) / 100) << 16 |
                             uint32_t((saturation * 255) / 100) << 8 | uint32_t(hue / 2);
    put32(header + hSummary, summary);
    std::printf("KPOI show time = %lu.%u ms\n", static_cast<unsigned long>(get32(header + hShowMs)),
                unsigned(get16(header + hShowFraction)));
    if (appendBytes(header, sizeof header) != 0)
        return -1;
    // The offset stops at the start of the header, whose size is therefore added here.
    fileSize = fileOffset() + kHeaderSize;
    return 0;
}

// Lets a run line stand outside a "*Z" image by opening a flat one. Its length of 0 leaves
// closeImage() to derive the length from the columns saved.
int KpoiBinary::openFlatIfNeeded()
{
    if (state == 1 || state == 2)
        return 0;
    const int rc = newImage(0);
    if (rc != 0) {
        std::fprintf(stderr, "iKPOI: add new image failed (%d) @ %d\n", rc, lineCounter);
        return rc;
    }
    state = 2;
    return 0;
}

// Ends a flat image but leaves a "*Z" image alone, which needs its own "*K" or the end of the
// script. The state is reset even when closing fails.
int KpoiBinary::closeFlat()
{
    if (state != 2)
        return 0;
    const int rc = closeImage();
    state = 0;
    return rc;
}

// One line that starts with "*"; returns 1 at "*E", 0 to go on, or a negative result code.
int KpoiBinary::runLine(const char* line)
{
    const char command = line[1];
    const char* argument = line + 2;
    switch (command) {
    case 'G':
        gValue = std::strtol(argument, nullptr, 10);
        return 0;
    case 'L':
        lValue = std::strtol(argument, nullptr, 10);
        return 0;
    case 'X': {
        const long pixels = std::strtol(argument, nullptr, 10);
        // The column buffer holds 1,024 pixels; a longer segment cannot be compiled.
        if (pixels < 0 || pixels > kMaxPixelsPerColumn) {
            std::fprintf(stderr, "iKPOI: %ld pixels per column, at most %d are supported @ %d\n",
                         pixels, kMaxPixelsPerColumn, lineCounter);
            return resultImage;
        }
        // Takes effect with the next image; one already open keeps the width in its record.
        pixelsPerColumn = int(pixels);
        return 0;
    }
    case 'P':
    case 'p': {
        // The column time is stored once per image, so a flat image must end here for the pixels
        // that follow to get the new time. The next run line opens another.
        const int rc = closeFlat();
        if (rc != 0) {
            std::fprintf(stderr, "iKPOI: split flat image '*p' failed (%d) @ %d\n", rc, lineCounter);
            return command == 'P' ? resultStamp : resultImage;
        }
        const uint32_t value = uint32_t(std::strtol(argument, nullptr, 10));
        // "*P" counts in µs and "*p" in 1/256 µs: "*P1000" and "*p256000" set the same time.
        columnTime = command == 'P' ? value * 256u : value;
        return 0;
    }
    case 'J': {
        const uint32_t j = uint32_t(std::strtol(argument, nullptr, 10)) & 0xFFFF;
        // The value is cut to 16 bits before the test, so 65536 counts as zero too and is stored
        // as 0xFFFF.
        put16(header + hJ, j == 0 ? 0xFFFF : j);
        return 0;
    }
    case 'Z': {
        // A flat image counts as open as well, so a script has to end it with "*P" or "*p" before
        // a "*Z".
        if (state == 1 || state == 2) {
            std::fprintf(stderr, "iKPOI: new image inside another? @ %d\n", lineCounter);
            return resultImage;
        }
        const long length = std::strtol(argument, nullptr, 10);
        // A missing, zero or negative length is passed as 0, and closeImage() then works it out.
        const int rc = newImage(length > 0 ? uint32_t(length) : 0);
        if (rc != 0) {
            std::fprintf(stderr, "iKPOI: add new image failed (%d) @ %d\n", rc, lineCounter);
            return resultImage;
        }
        state = 1;
        return 0;
    }
    case 'S': {
        if (state != 1) {
            std::fprintf(stderr, "iKPOI: image space outside? @ %d\n", lineCounter);
            return resultScript;
        }
        if (get32(currentImage + iSpacing) != 0)
            std::fprintf(stderr, "Spacing is already set in the current image @%d\n", lineCounter);
        // Base 0 accepts decimal, 0x and leading-zero octal numbers. A repeated "*S" replaces the
        // earlier spacing instead of adding to it.
        setSpacing(uint32_t(std::strtoul(argument, nullptr, 0)));
        return 0;
    }
    case 'K': {
        if (state != 1) {
            std::fprintf(stderr, "iKPOI: end of an image outside? @ %d\n", lineCounter);
            return resultScript;
        }
        const int rc = closeImage();
        state = 0;
        if (rc != 0) {
            std::fprintf(stderr, "iKPOI: close image failed (%d) @ %d\n", rc, lineCounter);
            return resultScript;
        }
        return 0;
    }
    case 'E': {
        if (state == 2) {
            const int rc = closeFlat();
            if (rc != 0) {
                std::fprintf(stderr, "iKPOI: Close FLAT image failed %d\n", rc);
                return resultImage;
            }
        } else if (state == 1) {
            // An image left open would reach the table unmarked and outside the file offsets.
            const int rc = closeImage();
            state = 0;
            if (rc != 0) {
                std::fprintf(stderr, "iKPOI: close image failed (%d) @ %d\n", rc, lineCounter);
                return resultImage;
            }
        }
        uint32_t fileSize = 0;
        if (finish(fileSize) != 0)
            return resultImage;
        // compile() stops at this value, so lines after "*E" are not read.
        return 1;
    }
    case 'B':
        std::fprintf(stderr, "iKPOI: NOW unsupported *B @ %d\n", lineCounter);
        return resultScript;
    default:
        break;
    }

    // In a run line such as "*12,0xFF8000" the command character is already the first digit of the
    // count. At most three digits are read; a fourth would stand where the comma is expected and
    // make the line bad, so a run is at most 999 pixels.
    if (command >= '0' && command <= '9') {
        const char* p = line + 1;
        int count = 0, digits = 0;
        for (; digits < 3 && *p >= '0' && *p <= '9'; ++p, ++digits)
            count = count * 10 + (*p - '0');
        uint32_t colour = 0;
        bool read = *p == ',' && readPlainColour(p + 1, colour);
        if (*p == ',' && !read) {
            char* end = nullptr;
            colour = uint32_t(std::strtoul(p + 1, &end, 0));
            // strtoul leaves end at its start when it finds no number, which tells a missing
            // colour from a real 0.
            read = end != p + 1;
        }
        if (!read) {
            std::fprintf(stderr, "iKPOI: bad run line @ %d\n", lineCounter);
            return resultImage;
        }
        // The image has to be open first, since addPixels() takes the column width from its
        // record.
        if (openFlatIfNeeded() != 0 || addPixels(count, colour) != 0)
            return resultImage;
        return 0;
    }

    // An unknown command is reported and skipped without failing the script. Its line end is cut
    // off so that the message stays on one line.
    std::string shown(line);
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r'))
        shown.pop_back();
    std::fprintf(stderr, "iKPOI: skip command '%s' @ line %d\n", shown.c_str(), lineCounter);
    return 0;
}

int KpoiBinary::compile(std::string& out)
{
    output = &out;
    out.clear();
    int rc = reset();
    if (rc == 0 && utils::makeShowStamp(out, utils::kShowStampKpoiBinary) != 0)
        rc = resultStamp;
    if (rc == 0) {
        // Offsets count from the start of the file, where the show stamp comes first, so the first
        // image is recorded at 8.
        put32(header + hOffset, 8);
        rc = resultScript;
        const char* line = nullptr;
        for (int index = 0;; ++index) {
            const int length = lineAt(index, line);
            if (length < 0) {
                // Without "*E" the file has no header: not a show a device can play.
                std::fputs("iKPOI: script ends without '*E'\n", stderr);
                rc = resultScript;
                break;
            }
            // The length includes the line feed, so a blank line arrives as "\n" and ends the
            // compilation here like any other line without "*".
            if (length == 0 || line[0] != '*') {
                rc = resultScript;
                break;
            }
            ++lineCounter;
            const int step = runLine(line);
            if (step != 0) {
                rc = step > 0 ? resultOk : step;
                break;
            }
        }
    }
    // Reached on success and failure alike. Pointing output back at binary keeps the object from
    // holding on to the caller's string.
    releaseBuffers();
    output = &binary;
    return rc;
}

} // namespace gm
