/*
 * Turns the bytes of a PNG into tightly packed RGBA rows. decodePng walks the chunks in file order
 * until IEND, gathers the IDAT payloads in one buffer, inflates that buffer in a single call and
 * then undoes the filter of each row. be32 serves the chunk walk and paeth the row filters. A
 * failed check throws, so a caller never receives a partly decoded picture.
 */
#include "PngFile.h"

#include <cstdlib>
#include <stdexcept>
#include <zlib.h>

namespace lwtest {

namespace {

// The uint8_t casts keep a byte of 0x80 or more from being sign-extended where char is signed.
// Bounds are the caller's duty: four bytes must exist from at.
uint32_t be32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint32_t(uint8_t(s[at + 3]));
}

// Picks the neighbour closest to a + b - c; ties go to a, then b. With a=10, b=20, c=15 the
// estimate is 15, so c wins with distance 0.
uint8_t paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

} // namespace

PngImage decodePng(const std::string& bytes) {
    if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) throw std::runtime_error("bad signature");
    PngImage image;
    std::string idat;
    bool header = false, end = false;
    for (size_t at = 8; !end;) {
        // 12 is the length, type and CRC fields of 4 bytes each. Passing this check also keeps the
        // subtraction below from wrapping.
        if (at + 12 > bytes.size()) throw std::runtime_error("truncated chunk");
        uint32_t length = be32(bytes, at);
        if (length > bytes.size() - at - 12) throw std::runtime_error("chunk longer than the file");
        std::string type = bytes.substr(at + 4, 4);
        // The CRC covers the type and the data but not the length field, hence length + 4 from at
        // + 4.
        uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + at + 4), length + 4));
        if (crc != be32(bytes, at + 8 + length)) throw std::runtime_error("CRC mismatch in " + type);
        if (!header && type != "IHDR") throw std::runtime_error("first chunk is not IHDR");
        if (type == "IHDR") {
            if (length != 13) throw std::runtime_error("IHDR length");
            image.width = be32(bytes, at + 8);
            image.height = be32(bytes, at + 12);
            if (bytes[at + 16] != 8 || bytes[at + 17] != 6 || bytes[at + 20] != 0)
                throw std::runtime_error("not 8-bit non-interlaced RGBA");
            header = true;
        } else if (type == "IDAT") {
            // One zlib stream may be split over several IDAT chunks, so the parts are joined
            // before inflating.
            idat += bytes.substr(at + 8, length);
        } else if (type == "IEND") {
            end = true;
        }
        at += 12 + length;
    }
    // Each inflated row carries one filter byte in front. A 2x3 picture has stride 8, 27 raw bytes
    // and 24 bytes of pixels.
    size_t stride = size_t(image.width) * 4;
    std::vector<uint8_t> raw((stride + 1) * image.height);
    uLongf rawSize = uLongf(raw.size());
    if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(idat.data()), uLong(idat.size())) != Z_OK ||
        rawSize != raw.size())
        throw std::runtime_error("image data does not inflate to the header's size");
    image.rgba.resize(stride * image.height);
    for (size_t y = 0; y < image.height; ++y) {
        uint8_t filter = raw[y * (stride + 1)];
        const uint8_t* in = &raw[y * (stride + 1) + 1];
        uint8_t* out = &image.rgba[y * stride];
        // Filters refer to bytes already restored, so the row above is read from the output and
        // not from raw.
        const uint8_t* up = y ? out - stride : nullptr;
        for (size_t x = 0; x < stride; ++x) {
            // a is the same channel one pixel to the left, b the byte above, c the one above left;
            // neighbours outside the picture count as 0.
            int a = x >= 4 ? out[x - 4] : 0, b = up ? up[x] : 0, c = up && x >= 4 ? up[x - 4] : 0;
            switch (filter) {
            case 0: out[x] = in[x]; break;
            case 1: out[x] = uint8_t(in[x] + a); break;
            case 2: out[x] = uint8_t(in[x] + b); break;
            // The sum is taken in int, so 200 and 100 average to 150 instead of wrapping first.
            case 3: out[x] = uint8_t(in[x] + (a + b) / 2); break;
            case 4: out[x] = uint8_t(in[x] + paeth(a, b, c)); break;
            default: throw std::runtime_error("unknown row filter");
            }
        }
    }
    return image;
}

} // namespace lwtest
