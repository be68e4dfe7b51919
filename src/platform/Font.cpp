/*
 * Loads a font file into memory, makes sized FreeType faces from it, and decodes UTF-8 text.
 * load() opens a trial face to check the file and read its name, closes it and hands out the font;
 * openFace() then makes a new face over the same bytes at each call. Faces point into mBytes and
 * belong to the font's own library, so they must be released before the font goes.
 */
#include "platform/Font.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace platform {

// One FreeType library per font: faces of one font are used on one thread only, and the
// library must outlive every face made from it.
struct Font::Library {
    FT_Library handle = nullptr;
    Library() {
        if (FT_Init_FreeType(&handle) != 0)
            throw std::runtime_error("FreeType could not be initialised");
    }
    ~Library() { FT_Done_FreeType(handle); }
};

FontRef Font::load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot read font " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();

    std::shared_ptr<Font> font(new Font());
    font->mLibrary = std::make_shared<Library>();
    font->mBytes = bytes.str();
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(font->mLibrary->handle, reinterpret_cast<const FT_Byte*>(font->mBytes.data()),
                           FT_Long(font->mBytes.size()), 0, &face) != 0)
        throw std::runtime_error("Not a readable font: " + path.string());
    // The flag and the names are copied out first, because FT_Done_Face frees the face they live
    // in.
    const bool scalable = FT_IS_SCALABLE(face);
    font->mName = std::string(face->family_name ? face->family_name : "") + " " +
                  (face->style_name ? face->style_name : "");
    FT_Done_Face(face);
    if (!scalable)
        throw std::runtime_error("Not a scalable font: " + path.string());
    return font;
}

Font::~Font() = default;

FT_FaceRec_* Font::openFace(float pixelSize) const {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(mLibrary->handle, reinterpret_cast<const FT_Byte*>(mBytes.data()), FT_Long(mBytes.size()),
                           0, &face) != 0)
        throw std::runtime_error("Cannot open a face of " + mName);
    // Sizes are in 1/64 point, and at 72 dpi a point is a pixel: 12.3 pixels give 787.2, rounded
    // to 787. The negated test also turns away NaN.
    if (!(pixelSize > 0.0f) || FT_Set_Char_Size(face, 0, FT_F26Dot6(pixelSize * 64.0f + 0.5f), 72, 72) != 0) {
        FT_Done_Face(face);
        throw std::runtime_error("Cannot size " + mName + " to " + std::to_string(pixelSize) + " pixels");
    }
    return face;
}

void Font::releaseFace(FT_FaceRec_* face) {
    if (face)
        FT_Done_Face(face);
}

std::u32string decodeUtf8(const std::string& text) {
    std::u32string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0, minimum = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1; cp = c & 0x1F; minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2; cp = c & 0x0F; minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3; cp = c & 0x07; minimum = 0x10000;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The last byte of the sequence is at i + extra, so a lead byte at 5 with extra 2 needs n
        // to be at least 8.
        bool ok = i + size_t(extra) < n;
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char cc = s[i + size_t(k)];
            if ((cc & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (cc & 0x3F);
        }
        // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80. Only one byte is
        // skipped, so the bytes after a bad lead byte are examined afresh and a valid character
        // among them is kept.
        if (!ok || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

} // namespace platform
