#include "platform/TextureFont.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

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

} // namespace

const std::string& TextureFont::defaultGlyphSet() {
    static const std::string set = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                   "().?!,:;'\"&*=+-/\\#_[]<>%^@"
                                   "\xC3\xA9\xC3\xA1\xC3\xA8\xC3\xA0" // é á è à
                                   "llflfiphrids";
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
    std::vector<Surface8u> pages;
    int penX = 0, penY = 0, shelfH = 0;
    auto newPage = [&] {
        pages.emplace_back(pageW, pageH, true);
        // White everywhere: filtering at glyph edges then mixes coverage only, not colour.
        Surface8u& page = pages.back();
        for (size_t i = 0; i < size_t(pageW) * size_t(pageH); ++i) {
            uint8_t* p = page.getData() + i * 4;
            p[0] = p[1] = p[2] = 255;
        }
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
        if (pages.empty())
            newPage();
        if (penX + w + 2 * glyphPadding > pageW) {
            penX = 0;
            penY += shelfH;
            shelfH = 0;
        }
        if (penY + h + 2 * glyphPadding > pageH)
            newPage();
        const int x0 = penX + glyphPadding, y0 = penY + glyphPadding;
        Surface8u& page = pages.back();
        for (int y = 0; y < h; ++y) {
            const uint8_t* src = bm.buffer + ptrdiff_t(y) * bm.pitch;
            for (int x = 0; x < w; ++x)
                page.pixel(x0 + x, y0 + y)[3] = src[x];
        }
        TextureFontGlyph g;
        g.textureIndex = int(pages.size()) - 1;
        g.area = PixelArea(x0, y0, x0 + w, y0 + h);
        g.originOffset = glm::vec2(float(mFace->glyph->bitmap_left), -float(mFace->glyph->bitmap_top));
        mGlyphs.emplace(index, g);
        penX += w + 2 * glyphPadding;
        shelfH = std::max(shelfH, h + 2 * glyphPadding);
    }

    for (const Surface8u& page : pages) {
        Texture2dRef tex = Texture2d::create(page, TextureFormat().internal(GL_RGBA8));
        if (format.mipmap) {
            GLint previous = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
            glBindTexture(GL_TEXTURE_2D, tex->getId());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
            glGenerateMipmap(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, GLuint(previous));
            tex->setFilter(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
        }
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
