#version 330
// Hoop: a circle of LEDs, its size following "hoopR", turning about its centre; the LEDs' colours smear along it over "trailLength" rotations.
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
uniform float hoopR;
uniform float trailLength;

const int SAMPLES = 12;

void main() {
    vec2 p = place();
    float radius = clamp(2.0 * hoopR, 0.2, 0.92);
    if (abs(length(p) - radius) > 0.05) discard;
    float angle = fract(atan(p.y, p.x) / TAU);
    vec4 sum = vec4(0.0);
    for (int i = 0; i < SAMPLES; ++i) {
        float a = trailLength * float(i) / float(SAMPLES);
        float r = offset - a;
        vec4 c = ledAt(r, fract(angle - r), pixels);
        sum += vec4(c.rgb * c.a, c.a) * (1.0 - float(i) / float(SAMPLES));
    }
    sum /= float(SAMPLES) * 0.5;
    fragColor = vec4(sum.a > 0.0 ? sum.rgb / sum.a : vec3(0.0), clamp(sum.a, 0.0, 1.0));
}
