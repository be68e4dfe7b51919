#version 330
// Wand: a straight prop turning about a pivot "radius" LED lengths times two from its near end; trail of "trailLength" rotations.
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
uniform float radius;
uniform float trailLength;

void main() {
    vec2 p = place();
    float outer = 0.95;
    float near = 2.0 * max(radius, 0.0);
    float scale = outer / (near + 1.0);
    float d = length(p) / scale - near;
    if (d < 0.0 || d > 1.0) discard;
    float a = rotationsAgo(p, offset);
    if (a > trailLength) discard;
    vec4 c = ledAt(offset - a, d, pixels);
    fragColor = vec4(c.rgb, c.a * (1.0 - a / max(trailLength, 1e-5)));
}
