#version 330
// The colour wheel's hue ring between the radii 0.5 - iThickness and 0.5 of the square: at
// screen angle a (0 to the right, growing clockwise on screen) the smoothed-HSV hue a / 2pi at
// full saturation and value; with iDiscreteColors, the nearest of the 12 snapped hues.
// Transparent elsewhere; edges smoothed over about one pixel.
in vec2 vTexCoord;
uniform float iThickness;
uniform bool iDiscreteColors;
out vec4 fragColor;

const float PI = 3.14159265358979;

float ramp(float h, float offset) {
    float x = mod(6.0 * h + offset, 6.0);
    float r = clamp(abs(x - 3.0) - 1.0, 0.0, 1.0);
    return r * r * (3.0 - 2.0 * r);
}

void main() {
    // Texture y grows upwards; screen y downwards.
    vec2 p = vec2(vTexCoord.x - 0.5, 0.5 - vTexCoord.y);
    float r = length(p);
    float edge = max(fwidth(r), 1e-4);
    float outer = 0.5, inner = 0.5 - iThickness;
    float coverage = smoothstep(inner - edge, inner, r) * (1.0 - smoothstep(outer - edge, outer, r));
    float h = atan(p.y, p.x) / (2.0 * PI);
    if (h < 0.0) h += 1.0;
    if (iDiscreteColors) h = floor(h * 12.0 + 0.5) / 12.0;
    fragColor = vec4(ramp(h, 0.0), ramp(h, 4.0), ramp(h, 2.0), coverage);
}
