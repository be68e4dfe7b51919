#version 330
// Buugeng: an S of two half-circle blades of radius "bladeR" turning about its middle; mirrored with "flip"; the second blade lit with "duplicateBlade".
// The pattern runs from startOffset: a repetition of "textureWidth" rotations, one column per
// "columnWidth" rotations, then a dark gap of "spacingWidth" repetitions. A place the prop
// passed a rotations ago shows the pattern at offset - a.
in vec2 vTexCoord;
out vec4 fragColor;
uniform sampler2D tex0;
uniform float texPixWidth;
uniform float columnWidth;
uniform float spacingWidth;
uniform float textureWidth;
uniform float offset;
uniform float startOffset;
uniform float endOffset;
uniform bool beginAndEnd;

const float TAU = 6.28318530718;

// The LED at fraction led along the prop (0 handle, 1 tip) at rotation value r; nothing
// (alpha 0) outside the span and in the gaps.
vec4 ledAt(float r, float led, float ledCount) {
    if (beginAndEnd && (r < startOffset || r >= endOffset)) return vec4(0.0);
    float period = textureWidth * (1.0 + spacingWidth);
    float local = mod(r - startOffset, period);
    if (local >= textureWidth) return vec4(0.0);
    float u = (floor(local / columnWidth) + 0.5) * texPixWidth;
    float n = max(ledCount, 1.0);
    float v = (floor(clamp(led, 0.0, 0.99999) * n) + 0.5) / n;
    return texture(tex0, vec2(min(u, 1.0 - 0.5 * texPixWidth), v));
}

// Rotations since the prop's angle was at the point's angle (counter-clockwise turning).
float rotationsAgo(vec2 p, float turns) {
    float angle = atan(p.y, p.x) / TAU;
    return fract(turns - angle);
}

// Position in the square, -1..1 with y upwards.
vec2 place() { return vTexCoord * 2.0 - 1.0; }

uniform float pixels;
uniform float bladeR;
uniform bool flip;
uniform bool duplicateBlade;
uniform float trailLength;

const int SAMPLES = 24;
const float PI = 3.14159265359;

// Where q lies on the S (-1 when off it): the first blade is the right half circle round
// (0, R), the second the left one round (0, -R), each counted from the middle out.
float onBlade(vec2 q, float R, out bool second) {
    float width = 0.045;
    vec2 c1 = q - vec2(0.0, R);
    second = false;
    if (c1.x >= 0.0 && abs(length(c1) - R) < width)
        return acos(clamp(-c1.y / max(length(c1), 1e-5), -1.0, 1.0)) / PI;
    vec2 c2 = q + vec2(0.0, R);
    if (c2.x <= 0.0 && abs(length(c2) - R) < width) {
        second = true;
        return acos(clamp(c2.y / max(length(c2), 1e-5), -1.0, 1.0)) / PI;
    }
    return -1.0;
}

void main() {
    vec2 p = place();
    if (flip) p.x = -p.x;
    float R = clamp(2.0 * bladeR, 0.1, 0.47);
    vec4 best = vec4(0.0);
    for (int i = 0; i < SAMPLES; ++i) {
        float a = trailLength * float(i) / float(SAMPLES);
        float r = offset - a;
        float angle = -TAU * r;
        mat2 turn = mat2(cos(angle), sin(angle), -sin(angle), cos(angle));
        bool second;
        float t = onBlade(turn * p, R, second);
        if (t < 0.0 || (second && !duplicateBlade)) continue;
        vec4 c = ledAt(r, t, pixels);
        c.a *= 1.0 - a / max(trailLength, 1e-5);
        if (c.a > best.a) best = c;
    }
    if (best.a <= 0.0) discard;
    fragColor = best;
}
