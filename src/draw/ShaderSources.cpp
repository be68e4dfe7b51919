/*
 * Completes the fragment shader texts of two batched renderers at run time, because the size of
 * the sampler array and the switch over its slots depend on the number of texture units. The fixed
 * texts are function-local statics, while the two fragment functions build a new string per call
 * through replaceFirst. Both take their case lines from samplingLines and differ in the statement
 * wrapped around the slot number. Attribute locations and DATA blocks have to stay in step with
 * the vertex layout and the fragment inputs.
 */
#include "draw/ShaderSources.h"

#include <algorithm>

namespace gm {

namespace {

// Writes the slot number twice per line, as case label and as array index, because GLSL 330 wants
// a constant index into a sampler array. With 2 units drawFragment gets "case 0: oColor =
// fs_in.color * texture(textures[0], fs_in.uv); break;" and the same line for 1.
std::string samplingLines(int units, const std::string& before, const std::string& after) {
    // A program for batches without textures samples nothing.
    if (units < 1)
        return "default: break;\n";
    std::string lines;
    for (int i = 0; i < units; ++i)
        lines += "case " + std::to_string(i) + before + std::to_string(i) + after + "\n";
    return lines;
}

} // namespace

const std::string& ShaderSources::drawVertex() {
    static const std::string source = R"(#version 330
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
layout(location = 2) in vec2 uv;
layout(location = 3) in float tid;
layout(location = 4) in float grayscale;

uniform mat4 uModelViewProjection;

// What is the same at a quad's four corners is flat: the software renderer then sets up no
// slopes for it per triangle nor interpolates it per pixel.
out DATA {
    vec4 color;
    vec2 uv;
    flat float tid;
    flat float grayscale;
} vs_out;

void main() {
    vs_out.color = color;
    vs_out.uv = uv;
    vs_out.tid = tid;
    vs_out.grayscale = grayscale;
    gl_Position = uModelViewProjection * vec4(position, 1.0);
}
)";
    return source;
}

const std::string& ShaderSources::drawFragmentTemplate() {
    static const std::string source = R"(#version 330
in DATA {
    vec4 color;
    vec2 uv;
    flat float tid;
    flat float grayscale;
} fs_in;

out vec4 FragColor;
uniform sampler2D textures[{MAX_TEXTURES}];

void main() {
    vec4 oColor = fs_in.color;
    if (fs_in.tid > 0.0) {
        int slot = int(fs_in.tid - 0.5);
        switch (slot) {
{SAMPLING}
        }
    }
    if (fs_in.grayscale > 0.0) {
        float l = 0.3 * oColor.r + 0.59 * oColor.g + 0.11 * oColor.b;
        oColor.rgb = l * fs_in.grayscale + oColor.rgb * (1.0 - fs_in.grayscale);
    }
    FragColor = oColor;
}
)";
    return source;
}

// The fragment asset has to declare the same DATA members with the same types and order, or the
// program does not link.
const std::string& ShaderSources::realtimeVertex() {
    static const std::string source = R"(#version 330
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in float tid;
layout(location = 3) in float alpha;
layout(location = 4) in float repeats;
layout(location = 5) in float spacingFraction;
layout(location = 6) in float pixWidth;
layout(location = 7) in float texturePxPerScreenWidth;
layout(location = 8) in float texturePxPerScreenHeight;
layout(location = 9) in float grayscale;
layout(location = 10) in float useSmooth;
layout(location = 11) in float temporalResolution;
layout(location = 12) in float fade;
layout(location = 13) in float offset;

uniform mat4 ciModelViewProjection;

// Everything but the place in the quad is the quad's own: flat, set up once per triangle.
out DATA {
    vec2 uv;
    flat float tid;
    flat float alpha;
    flat float repeats;
    flat float spacingFraction;
    flat float pixWidth;
    flat float texturePxPerScreenWidth;
    flat float texturePxPerScreenHeight;
    flat float grayscale;
    flat float useSmooth;
    flat float temporalResolution;
    flat float fade;
    flat float offset;
} vs_out;

void main() {
    vs_out.uv = uv;
    vs_out.tid = tid;
    vs_out.alpha = alpha;
    vs_out.repeats = repeats;
    vs_out.spacingFraction = spacingFraction;
    vs_out.pixWidth = pixWidth;
    vs_out.texturePxPerScreenWidth = texturePxPerScreenWidth;
    vs_out.texturePxPerScreenHeight = texturePxPerScreenHeight;
    vs_out.grayscale = grayscale;
    vs_out.useSmooth = useSmooth;
    vs_out.temporalResolution = temporalResolution;
    vs_out.fade = fade;
    vs_out.offset = offset;
    gl_Position = ciModelViewProjection * vec4(position, 1.0);
}
)";
    return source;
}

std::string ShaderSources::replaceFirst(const std::string& text, const std::string& placeholder,
                                        const std::string& replacement) {
    const size_t at = text.find(placeholder);
    if (at == std::string::npos)
        return text;
    std::string out = text;
    out.replace(at, placeholder.size(), replacement);
    return out;
}

std::string ShaderSources::drawFragment(int textureUnits) {
    const std::string sampling =
        samplingLines(textureUnits, ": oColor = fs_in.color * texture(textures[", "], fs_in.uv); break;");
    // At least one sampler is declared even for 0 units, as GLSL has no zero-sized arrays.
    std::string source =
        replaceFirst(drawFragmentTemplate(), "{MAX_TEXTURES}", std::to_string(std::max(textureUnits, 1)));
    return replaceFirst(source, "{SAMPLING}", sampling);
}

std::string ShaderSources::realtimeFragment(const std::string& assetText, int textureUnits) {
    const std::string sampling = samplingLines(textureUnits, ": color = texture(textures[", "], vec2(x,y) ); break;");
    std::string source = replaceFirst(assetText, "{MAX_TEXTURES}", std::to_string(std::max(textureUnits, 1)));
    // The closing brace keeps "{SAMPLING}" from matching inside "{SAMPLING2}", so the order of
    // this list does not matter. A placeholder that the asset lacks is passed over.
    for (const char* placeholder : {"{SAMPLING}", "{SAMPLING2}", "{SAMPLING3}", "{SAMPLING4}", "{SAMPLING5}"})
        source = replaceFirst(source, placeholder, sampling);
    return source;
}

} // namespace gm
