#version 330
// The previous picture with its colour scaled by "blendOpacity". Half a step of the 8-bit
// buffer comes off as well: rounding alone would hold dim pixels at a few levels for ever.
in vec2 vTexCoord;
out vec4 fragColor;
uniform sampler2D tex0;
uniform float blendOpacity;

void main() {
    fragColor = vec4(max(texture(tex0, vTexCoord).rgb * blendOpacity - 0.5 / 255.0, 0.0), 1.0);
}
