#version 330
// The LED buffer strip of the configurator: a hue ramp over u / iScale - iHueOffset, so a bar
// drawn over part of the buffer with a scaled and shifted pair of uniforms shows exactly the
// colours the whole bar has above the same LEDs.
in vec2 vTexCoord;
uniform float iHueOffset;
uniform float iScale;
out vec4 fragColor;

vec3 hue(float h) {
    vec3 k = clamp(abs(mod(6.0 * h + vec3(0.0, 4.0, 2.0), 6.0) - 3.0) - 1.0, 0.0, 1.0);
    return k;
}

void main() {
    float h = fract(vTexCoord.x / iScale - iHueOffset);
    fragColor = vec4(hue(h), 1.0);
}
