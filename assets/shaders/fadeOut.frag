#version 330
// The previous picture with its colour scaled by "blendOpacity", "steps" times over. Half a step
// of the 8-bit buffer comes off each time as well: rounding alone would hold dim pixels at a few
// levels for ever. Each time rounds to the buffer's 8 bits as a pass of its own would.
in vec2 vTexCoord;
out vec4 fragColor;
uniform sampler2D tex0;
uniform float blendOpacity;
uniform int steps;

void main() {
    vec3 colour = texture(tex0, vTexCoord).rgb;
    for (int k = 0; k < steps && colour != vec3(0.0); ++k)
        colour = floor(max(colour * blendOpacity - 0.5 / 255.0, 0.0) * 255.0 + 0.5) / 255.0;
    fragColor = vec4(colour, 1.0);
}
