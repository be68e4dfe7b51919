#version 330
// Club: "stepCount" steps over the previous picture ("tex2"); step k fades the picture by
// "blendOpacity" and draws over it the club at rotation value offset[k], its shape from the mask
// ("tex1") on a path of radius "throwR", its LEDs showing the pattern with a motion blur of
// trailLength[k] rotations. Each step rounds to the 8-bit buffer as a pass of its own would, so a
// run of steps in one pass gives the picture of that many single passes.
// The pattern runs from startOffset: a repetition of "textureWidth" rotations, one column per
// "columnWidth" rotations, then a dark gap of "spacingWidth" repetitions. A place the prop
// passed a rotations ago shows the pattern at offset - a.
#define STEPS 60
in vec2 vTexCoord;
out vec4 fragColor;
uniform sampler2D tex0;
uniform float texPixWidth;
uniform float columnWidth;
uniform float spacingWidth;
uniform float textureWidth;
uniform float offset[STEPS];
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
uniform float trailLength[STEPS];
uniform int stepCount;
uniform float squareSize;
uniform float blendOpacity;
// Steps whose club cannot reach the point skip its samples (false: every step is sampled).
uniform bool skipUntouched;
// The table of faded levels for fadeSteps.
uniform sampler2D tex3;
// Steps evenly spaced by "stepWidth" rotations, spanning less than a rotation; "maxTrail" is
// the longest blur among them.
uniform bool evenSteps;
uniform float stepWidth;
uniform float maxTrail;

const int SAMPLES = 8;

// The LEDs light the mask's body between these shares of its height, handle side first.
const float LED_FIRST = 0.3848;
const float LED_LAST = 0.98;
const float CLUB_LENGTH = 0.55;
const float CLUB_ASPECT = 0.3125;
// Slack of the coverage test below, in rotations.
const float SLACK = 0.002;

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

// Half the angle (in rotations) around the point's own angle within which the club's body can
// cover the point; negative when the point lies off the club's path. Most of the square is
// outside the club at any one step, so only the steps and samples that can reach a point are
// sampled there.
float coverHalfAngle(float radius) {
    float halfAcross = 0.5 * CLUB_LENGTH * CLUB_ASPECT;
    float inner = throwR - 0.5 * CLUB_LENGTH;
    float outer = length(vec2(throwR + 0.5 * CLUB_LENGTH, halfAcross));
    if (inner <= 0.0) return 0.5;
    if (radius < inner - SLACK || radius > outer + SLACK) return -1.0;
    return asin(min(1.0, halfAcross / radius)) / TAU + SLACK;
}

// Rotation value r relative to angle a, wrapped into -0.5 .. 0.5.
float relative(float r, float a) { return fract(r - a + 0.5) - 0.5; }

// The picture after n steps that only fade, read from the table of levels ("tex3": level in x,
// steps in y) so that a long run of them costs one look-up.
vec3 fadeSteps(vec3 colour, int n) {
    if (n <= 0 || colour == vec3(0.0)) return colour;
    ivec3 level = ivec3(floor(colour * 255.0 + 0.5));
    return vec3(texelFetch(tex3, ivec2(level.r, n), 0).r, texelFetch(tex3, ivec2(level.g, n), 0).r,
                texelFetch(tex3, ivec2(level.b, n), 0).r);
}

// One step at rotation value r with a blur of trail rotations: the fade, the club where it
// reaches, rounded to 8 bits.
vec3 clubStep(vec3 colour, vec2 p, float a, float halfAngle, float r, float trail) {
    // As in the fade pass, half an 8-bit step comes off so that old trails reach black.
    colour = max(colour * blendOpacity - 0.5 / 255.0, 0.0);
    // Samples closer together than a pixel at the club's tip add nothing.
    float tipTravel = TAU * (throwR + 0.5 * CLUB_LENGTH) * trail * squareSize * 0.5;
    int samples = int(clamp(tipTravel, 1.0, float(SAMPLES)));
    vec4 sum = vec4(0.0);
    for (int i = 0; i < samples; ++i) {
        float at = r - trail * float(i) / float(samples);
        if (skipUntouched && abs(relative(at, a)) > halfAngle) continue;
        vec4 c = clubAt(p, at);
        sum += vec4(c.rgb * c.a, c.a);
    }
    if (sum.a > 0.0) colour = mix(colour, sum.rgb / sum.a, clamp(sum.a / float(samples), 0.0, 1.0));
    return floor(colour * 255.0 + 0.5) / 255.0;
}

void main() {
    vec2 p = place();
    float halfAngle = coverHalfAngle(length(p));
    float a = atan(p.y, p.x) / TAU;
    vec3 colour = texture(tex2, vTexCoord).rgb;
    int count = min(stepCount, STEPS);
    if (!skipUntouched || !evenSteps) {
        for (int k = 0; k < count; ++k) {
            if (skipUntouched && halfAngle < 0.0) {
                colour = fadeSteps(colour, count - k);
                break;
            }
            colour = clubStep(colour, p, a, halfAngle, offset[k], trailLength[k]);
        }
        fragColor = vec4(colour, 1.0);
        return;
    }
    // Evenly spaced steps spanning less than a rotation: the steps whose club can reach the point
    // form at most two runs, one at the end of the list wrapping round to one at its start.
    int done = 0;
    if (halfAngle >= 0.0) {
        float reach = 2.0 * halfAngle + maxTrail;
        float from = fract(a - halfAngle - offset[0]);
        int runs[4];
        runs[0] = 0;
        runs[1] = from + reach > 1.0 ? int(floor((from + reach - 1.0) / stepWidth)) + 1 : -1;
        runs[2] = int(ceil(from / stepWidth)) - 1;
        runs[3] = int(floor((from + reach) / stepWidth)) + 1;
        for (int run = 0; run < 2; ++run) {
            int first = max(max(runs[2 * run], done), 0);
            int last = min(runs[2 * run + 1], count - 1);
            for (int k = first; k <= last; ++k) {
                colour = fadeSteps(colour, k - done);
                colour = clubStep(colour, p, a, halfAngle, offset[k], trailLength[k]);
                done = k + 1;
            }
        }
    }
    fragColor = vec4(fadeSteps(colour, count - done), 1.0);
}
