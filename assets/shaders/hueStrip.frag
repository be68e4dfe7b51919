#version 330
// The rainbow's colour model: at texture x the hue x + iHueOffset (wrapped), with each
// channel's hue ramp shaped by smoothstep, as the rainbow's LED pattern is made.
in vec2 vTexCoord;
uniform float iHueOffset;
uniform float iSaturation;
uniform float iValue;
out vec4 fragColor;

float ramp(float h, float offset) {
    float x = mod(6.0 * h + offset, 6.0);
    float r = clamp(abs(x - 3.0) - 1.0, 0.0, 1.0);
    return r * r * (3.0 - 2.0 * r);
}

void main() {
    float h = fract(vTexCoord.x + iHueOffset);
    vec3 ramps = vec3(ramp(h, 0.0), ramp(h, 4.0), ramp(h, 2.0));
    fragColor = vec4(iValue * ((1.0 - iSaturation) + iSaturation * ramps), 1.0);
}
