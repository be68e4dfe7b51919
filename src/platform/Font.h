#pragma once
// A font file held in memory, from which FreeType faces are made at any pixel size, and
// the UTF-8 decoding that text layout needs. Leaves out: font collections, variable fonts,
// shaping (no ligatures, no kerning).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

struct FT_FaceRec_;

namespace platform {

class Font;
using FontRef = std::shared_ptr<const Font>;

class Font {
public:
    // Reads and checks the file; throws std::runtime_error when it is missing or not a font
    // FreeType can read.
    static FontRef load(const std::filesystem::path& path);

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const std::string& getName() const { return mName; }

    // A new face sized to pixelSize (the em square in pixels). The caller owns it and releases
    // it with releaseFace; the font must outlive it. Throws std::runtime_error on failure.
    FT_FaceRec_* openFace(float pixelSize) const;
    static void releaseFace(FT_FaceRec_* face);

private:
    Font() = default;

    struct Library;
    std::shared_ptr<Library> mLibrary;
    std::string mBytes; // FreeType reads memory faces in place
    std::string mName;
};

// Decodes UTF-8 into code points. A malformed or truncated sequence, an overlong form or a
// surrogate gives U+FFFD for its first byte and decoding goes on after it.
std::u32string decodeUtf8(const std::string& text);

} // namespace platform
