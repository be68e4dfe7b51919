#version 330
// A ring filling clockwise from twelve o'clock: iPercent of it in iFullColor, the rest in
// iEmptyColor; the ring is iThickness wide (square = 1) and its edges are smoothed over iBorder.
// Inside and outside the ring stay transparent.
in vec2 vTexCoord;
uniform float iThickness;
uniform float iPercent;
uniform vec3 iFullColor;
uniform vec3 iEmptyColor;
uniform float iBorder;
out vec4 fragColor;

const float PI = 3.14159265358979;

void main() {
    vec2 p = vTexCoord - vec2(0.5);
    float r = length(p);
    float outer = 0.5 - iBorder;
    float inner = outer - iThickness;
    float coverage = smoothstep(inner - iBorder, inner, r) * (1.0 - smoothstep(outer, outer + iBorder, r));
    // Angle from twelve o'clock, clockwise (texture y grows upwards), 0..1.
    float turn = fract(atan(p.x, p.y) / (2.0 * PI) + 1.0);
    vec3 colour = turn * 100.0 < iPercent ? iFullColor : iEmptyColor;
    fragColor = vec4(colour, coverage);
}
