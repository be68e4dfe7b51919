#pragma once
// The GLSL 330 sources of the two batched renderers and the completion of their templates with
// the per-slot sampling code. The Draw program is built from the sources here; the pixel-column
// program from the vertex source here and the asset "drawRealtime.frag".
#include <string>

namespace gm {

class ShaderSources {
public:
    static const std::string& drawVertex();
    static const std::string& drawFragmentTemplate();
    static const std::string& realtimeVertex();

    // "{MAX_TEXTURES}" -> units, "{SAMPLING}" -> one case per slot; 0 units: a program that
    // samples no texture.
    static std::string drawFragment(int textureUnits);
    // "{MAX_TEXTURES}" -> units, then "{SAMPLING}" and "{SAMPLING2}".."{SAMPLING5}" -> the same
    // block of cases, each at its first occurrence.
    static std::string realtimeFragment(const std::string& assetText, int textureUnits);

    // Replaces the first occurrence only; text without it is returned unchanged.
    static std::string replaceFirst(const std::string& text, const std::string& placeholder,
                                    const std::string& replacement);
};

} // namespace gm
