#include "platform/TextureFont.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/Log.h"

namespace platform {

namespace {

// Blank texels around each glyph keep linear filtering and the smaller mipmap levels from
// pulling in the neighbours.
constexpr int glyphPadding = 2;

// Light hinting snaps vertically only, so shapes stay close to the design at small sizes
// while the advances (taken unhinted) stay exact.
constexpr FT_Int32 loadFlags = FT_LOAD_TARGET_LIGHT;

// Each level the 2 x 2 average of the one before (the last row or column of an odd size
// repeated).
Surface8u halved(const Surface8u& s) {
    const int w = s.getWidth(), h = s.getHeight();
    Surface8u out(std::max(1, w / 2), std::max(1, h / 2), true);
    for (int y = 0; y < out.getHeight(); ++y) {
        const int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
        for (int x = 0; x < out.getWidth(); ++x) {
            const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
            const uint8_t *a = s.pixel(x0, y0), *b = s.pixel(x1, y0), *c = s.pixel(x0, y1), *d = s.pixel(x1, y1);
            uint8_t* o = out.pixel(x, y);
            for (int i = 0; i < 4; ++i)
                o[i] = uint8_t((int(a[i]) + int(b[i]) + int(c[i]) + int(d[i]) + 2) / 4);
        }
    }
    return out;
}

// The smaller levels made here rather than by glGenerateMipmap, which a software renderer
// runs as a draw per level with shaders it first compiles: a long frame per new font size.
void uploadMipmaps(Texture2d& texture, const Surface8u& page) {
    GLint previous = 0, alignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, texture.getId());
    Surface8u level = halved(page);
    int index = 1;
    for (;; ++index) {
        // Bottom row first, as the texture's level 0.
        const size_t rowBytes = level.getRowBytes();
        std::vector<uint8_t> rows(rowBytes * size_t(level.getHeight()));
        for (int y = 0; y < level.getHeight(); ++y)
            std::memcpy(rows.data() + size_t(level.getHeight() - 1 - y) * rowBytes,
                        level.getData() + size_t(y) * rowBytes, rowBytes);
        glTexImage2D(GL_TEXTURE_2D, index, GL_RGBA8, level.getWidth(), level.getHeight(), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, rows.data());
        if (level.getWidth() == 1 && level.getHeight() == 1)
            break;
        level = halved(level);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, index);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    texture.setFilter(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
}

} // namespace

const std::string& TextureFont::defaultGlyphSet() {
    // Every printable character of Latin-1, so that names typed by users (an o with umlaut) and
    // option labels ("BA|AB") keep all their characters, and the symbols of the texts shown.
    static const std::string set = [] {
        std::string chars;
        auto add = [&chars](char32_t c) {
            if (c < 0x80) {
                chars += char(c);
            } else if (c < 0x800) {
                chars += char(0xC0 | (c >> 6));
                chars += char(0x80 | (c & 0x3F));
            } else {
                chars += char(0xE0 | (c >> 12));
                chars += char(0x80 | ((c >> 6) & 0x3F));
                chars += char(0x80 | (c & 0x3F));
            }
        };
        for (char32_t c = 0x21; c <= 0x7E; ++c) add(c);
        for (char32_t c = 0xA1; c <= 0xFF; ++c) add(c);
        for (char32_t c : {0x2013, 0x2026, 0x2212, 0x2264}) add(c); // en dash, ellipsis, minus, at most
        return chars;
    }();
    return set;
}

TextureFontRef TextureFont::create(const FontRef& font, float pixelSize, const Format& format) {
    if (!font)
        throw std::runtime_error("No font to rasterise");
    TextureFontRef tf(new TextureFont(font, pixelSize));
    tf->rasterise(format);
    return tf;
}

TextureFont::TextureFont(const FontRef& font, float pixelSize)
    : mFont(font), mFace(font->openFace(pixelSize)), mPixelSize(pixelSize) {
    const FT_Size_Metrics& m = mFace->size->metrics;
    mAscent = float(m.ascender) / 64.0f;
    mDescent = -float(m.descender) / 64.0f;
    mLineHeight = float(m.height) / 64.0f;
}

TextureFont::~TextureFont() { Font::releaseFace(mFace); }

void TextureFont::rasterise(const Format& format) {
    const int pageW = std::max(16, format.textureWidth), pageH = std::max(16, format.textureHeight);
    // The glyphs are placed first and the pages made only as high as the rows they reach: a
    // mostly blank page of the full size costs its memory, its upload and its smaller levels
    // for every new font size.
    struct Coverage {
        int page = 0, x0 = 0, y0 = 0, w = 0, h = 0;
        std::vector<uint8_t> alpha;
    };
    std::vector<Coverage> placed;
    std::vector<int> pageRows;
    int penX = 0, penY = 0, shelfH = 0;
    auto newPage = [&] {
        pageRows.push_back(0);
        penX = penY = shelfH = 0;
    };

    const std::u32string chars = decodeUtf8(format.glyphs.empty() ? defaultGlyphSet() : format.glyphs);
    for (char32_t c : chars) {
        const FT_UInt index = FT_Get_Char_Index(mFace, FT_ULong(c));
        if (index == 0 || mGlyphs.count(index))
            continue;
        if (FT_Load_Glyph(mFace, index, loadFlags) != 0 || FT_Render_Glyph(mFace->glyph, FT_RENDER_MODE_NORMAL) != 0) {
            LW_LOG_W("Glyph " << uint32_t(c) << " of " << mFont->getName() << " could not be rendered");
            continue;
        }
        const FT_Bitmap& bm = mFace->glyph->bitmap;
        const int w = int(bm.width), h = int(bm.rows);
        if (w == 0 || h == 0 || bm.pixel_mode != FT_PIXEL_MODE_GRAY)
            continue; // nothing visible to draw
        if (w + 2 * glyphPadding > pageW || h + 2 * glyphPadding > pageH) {
            LW_LOG_W("Glyph " << uint32_t(c) << " at " << mPixelSize << " px does not fit a font texture");
            continue;
        }
        if (pageRows.empty())
            newPage();
        if (penX + w + 2 * glyphPadding > pageW) {
            penX = 0;
            penY += shelfH;
            shelfH = 0;
        }
        if (penY + h + 2 * glyphPadding > pageH)
            newPage();
        Coverage g{int(pageRows.size()) - 1, penX + glyphPadding, penY + glyphPadding, w, h, {}};
        g.alpha.resize(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            std::memcpy(g.alpha.data() + size_t(y) * size_t(w), bm.buffer + ptrdiff_t(y) * bm.pitch, size_t(w));
        TextureFontGlyph glyph;
        glyph.textureIndex = g.page;
        glyph.area = PixelArea(g.x0, g.y0, g.x0 + w, g.y0 + h);
        glyph.originOffset = glm::vec2(float(mFace->glyph->bitmap_left), -float(mFace->glyph->bitmap_top));
        mGlyphs.emplace(index, glyph);
        penX += w + 2 * glyphPadding;
        shelfH = std::max(shelfH, h + 2 * glyphPadding);
        pageRows.back() = std::max(pageRows.back(), penY + shelfH);
        placed.push_back(std::move(g));
    }

    std::vector<Surface8u> pages;
    for (int rows : pageRows) {
        pages.emplace_back(pageW, rows, true);
        // White everywhere: filtering at glyph edges then mixes coverage only, not colour.
        Surface8u& page = pages.back();
        for (size_t i = 0; i < size_t(pageW) * size_t(rows); ++i) {
            uint8_t* p = page.getData() + i * 4;
            p[0] = p[1] = p[2] = 255;
        }
    }
    for (const Coverage& g : placed) {
        Surface8u& page = pages[size_t(g.page)];
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x)
                page.pixel(g.x0 + x, g.y0 + y)[3] = g.alpha[size_t(y) * size_t(g.w) + size_t(x)];
    }
    for (const Surface8u& page : pages) {
        Texture2dRef tex = Texture2d::create(page, TextureFormat().internal(GL_RGBA8));
        if (format.mipmap)
            uploadMipmaps(*tex, page);
        mTextures.push_back(tex);
    }
}

const TextureFontGlyph* TextureFont::findGlyph(uint32_t glyphIndex) const {
    auto it = mGlyphs.find(glyphIndex);
    return it == mGlyphs.end() ? nullptr : &it->second;
}

const TextureFont::CharInfo& TextureFont::charInfo(char32_t c) const {
    auto it = mChars.find(c);
    if (it != mChars.end())
        return it->second;
    CharInfo info;
    info.glyphIndex = FT_Get_Char_Index(mFace, FT_ULong(c));
    // A character the font lacks still advances by its missing-glyph box, like any layout.
    if (FT_Load_Glyph(mFace, info.glyphIndex, loadFlags | FT_LOAD_NO_BITMAP) == 0)
        info.advance = float(mFace->glyph->linearHoriAdvance) / 65536.0f;
    return mChars.emplace(c, info).first->second;
}

template <typename Visit>
float TextureFont::layout(const std::string& text, Visit visit) const {
    float pen = 0.0f, widest = 0.0f, baseline = mAscent;
    for (char32_t c : decodeUtf8(text)) {
        if (c == U'\n') {
            widest = std::max(widest, pen);
            pen = 0.0f;
            baseline += mLineHeight;
            continue;
        }
        const CharInfo& info = charInfo(c);
        visit(info.glyphIndex, glm::vec2(std::round(pen), baseline));
        pen += info.advance;
    }
    return std::max(widest, pen);
}

std::vector<GlyphPlacement> TextureFont::getGlyphPlacements(const std::string& text) const {
    std::vector<GlyphPlacement> out;
    out.reserve(text.size());
    layout(text, [&](uint32_t index, const glm::vec2& p) { out.push_back({index, p}); });
    return out;
}

glm::vec2 TextureFont::measureString(const std::string& text) const {
    if (text.empty())
        return {0.0f, 0.0f};
    const float width = layout(text, [](uint32_t, const glm::vec2&) {});
    const float lines = float(std::count(text.begin(), text.end(), '\n') + 1);
    return {width, lines * mLineHeight};
}

} // namespace platform
