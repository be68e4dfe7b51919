#pragma once
// A font rasterised once at one pixel size into glyph atlas textures (RGBA8, white with the
// glyph's coverage in alpha, not premultiplied, so a shader multiplying by a vertex colour
// tints it), with the single-line layout and measuring of UTF-8 text. Every value is in font
// pixels. Only the glyph set is rasterised; other characters are laid out and measured with
// their advances but have no atlas entry. Needs a current OpenGL context; main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Font.h"
#include "platform/GlTexture.h"
#include "platform/PixelArea.h"

namespace platform {

class TextureFont;
using TextureFontRef = std::shared_ptr<TextureFont>;

struct TextureFontGlyph {
    int textureIndex = 0;  // into getTextures()
    PixelArea area;        // in the texture, y from the top row
    glm::vec2 originOffset; // from the pen position on the baseline to the area's upper-left
};

struct GlyphPlacement {
    uint32_t glyphIndex = 0;
    // Pen position of the glyph: x from the line start, y the baseline from the top of the
    // text (the ascent on the first line).
    glm::vec2 position;
};

struct TextureFontFormat {
    int textureWidth = 1024, textureHeight = 1024;
    bool mipmap = true;
    std::string glyphs; // UTF-8; empty means the default set
};

class TextureFont {
public:
    using Format = TextureFontFormat;

    // Latin letters, digits, common punctuation and a few accented letters.
    static const std::string& defaultGlyphSet();

    // Throws std::runtime_error when the face cannot be made at that size.
    static TextureFontRef create(const FontRef& font, float pixelSize, const Format& format = Format());
    ~TextureFont();
    TextureFont(const TextureFont&) = delete;
    TextureFont& operator=(const TextureFont&) = delete;

    float getPixelSize() const { return mPixelSize; }
    float getAscent() const { return mAscent; }
    float getDescent() const { return mDescent; }
    float getLineHeight() const { return mLineHeight; }

    // nullptr for a glyph outside the rasterised set.
    const TextureFontGlyph* findGlyph(uint32_t glyphIndex) const;
    const std::vector<Texture2dRef>& getTextures() const { return mTextures; }
    size_t getGlyphCount() const { return mGlyphs.size(); }

    // One placement per character in text order ("\n" starts a new line and has none).
    // Pen positions are whole pixels so that glyphs land on the pixel grid; the advances
    // add up unrounded.
    std::vector<GlyphPlacement> getGlyphPlacements(const std::string& text) const;
    // Width of the widest line and the lines' total height; (0, 0) for an empty text.
    glm::vec2 measureString(const std::string& text) const;

private:
    TextureFont(const FontRef& font, float pixelSize);
    void rasterise(const Format& format);

    struct CharInfo {
        uint32_t glyphIndex = 0;
        float advance = 0.0f;
    };
    const CharInfo& charInfo(char32_t c) const;
    template <typename Visit> float layout(const std::string& text, Visit visit) const;

    FontRef mFont;
    FT_FaceRec_* mFace = nullptr;
    float mPixelSize = 0.0f;
    float mAscent = 0.0f, mDescent = 0.0f, mLineHeight = 0.0f;
    std::unordered_map<uint32_t, TextureFontGlyph> mGlyphs;
    std::vector<Texture2dRef> mTextures;
    mutable std::unordered_map<char32_t, CharInfo> mChars;
};

} // namespace platform
