#version 330
// Club: the previous picture ("tex2") faded by "blendOpacity" with the club at rotation value offset over it, its shape from the mask ("tex1") on a path of radius "throwR", its LEDs showing the pattern with a motion blur of "trailLength" rotations.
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

uniform sampler2D tex1;
uniform sampler2D tex2;
uniform float pixels;
uniform float throwR;
uniform float trailLength;
uniform float squareSize;
uniform float blendOpacity;

const int SAMPLES = 8;

// The LEDs light the mask's body between these shares of its height, handle side first.
const float LED_FIRST = 0.3848;
const float LED_LAST = 0.98;
const float CLUB_LENGTH = 0.55;
const float CLUB_ASPECT = 0.3125;

// The club at rotation value r, pointing away from the middle of its path: its colour with
// the mask's coverage as alpha.
vec4 clubAt(vec2 p, float r) {
    float angle = TAU * r;
    vec2 along = vec2(cos(angle), sin(angle));
    vec2 across = vec2(-along.y, along.x);
    vec2 centre = throwR * along;
    vec2 local = vec2(dot(p - centre, across) / (CLUB_LENGTH * CLUB_ASPECT), dot(p - centre, along) / CLUB_LENGTH) + 0.5;
    if (local.x < 0.0 || local.x > 1.0 || local.y < 0.0 || local.y > 1.0) return vec4(0.0);
    vec4 m = texture(tex1, local);
    float led = (local.y - LED_FIRST) / (LED_LAST - LED_FIRST);
    if (m.r < 0.5 || led < 0.0 || led > 1.0) return vec4(m.rgb * 0.3, m.a);
    vec4 c = ledAt(r, led, pixels);
    return vec4(c.a > 0.0 ? c.rgb : vec3(0.0), m.a);
}

void main() {
    vec2 p = place();
    // Samples closer together than a pixel at the club's tip add nothing.
    float tipTravel = TAU * (throwR + 0.5 * CLUB_LENGTH) * trailLength * squareSize * 0.5;
    int samples = int(clamp(tipTravel, 1.0, float(SAMPLES)));
    // As in the fade pass, half an 8-bit step comes off so that old trails reach black.
    vec3 colour = max(texture(tex2, vTexCoord).rgb * blendOpacity - 0.5 / 255.0, 0.0);
    vec4 sum = vec4(0.0);
    for (int i = 0; i < samples; ++i) {
        vec4 c = clubAt(p, offset - trailLength * float(i) / float(samples));
        sum += vec4(c.rgb * c.a, c.a);
    }
    if (sum.a > 0.0) colour = mix(colour, sum.rgb / sum.a, clamp(sum.a / float(samples), 0.0, 1.0));
    fragColor = vec4(colour, 1.0);
}
