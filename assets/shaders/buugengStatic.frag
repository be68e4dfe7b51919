#version 330
// Buugeng: the S of two half-circle blades; the pattern on the right blade, and on the left one too with "duplicateBlade" (else it stays a dim outline).
// One moment of the pattern: "numOfPix" columns from "position" (in pattern widths; from 1 to
// "frameSpacingWidth" lies the dark gap) blended into one colour per LED.
in vec2 vTexCoord;
out vec4 fragColor;
uniform sampler2D tex0;
uniform float pixelWidth;
uniform float frameSpacingWidth;
uniform float position;
uniform float numOfPix;

const float TAU = 6.28318530718;
const int MAX_SAMPLES = 64;

// The blended colour of the LED at fraction led (0 handle, 1 tip) among ledCount LEDs.
vec3 ledColour(float led, float ledCount) {
    float n = max(ledCount, 1.0);
    float v = (floor(clamp(led, 0.0, 0.99999) * n) + 0.5) / n;
    int samples = int(clamp(numOfPix, 1.0, float(MAX_SAMPLES)));
    float step = numOfPix / float(samples);
    vec3 sum = vec3(0.0);
    for (int i = 0; i < samples; ++i) {
        float pos = mod(position + floor(float(i) * step) * pixelWidth, frameSpacingWidth);
        if (pos < 1.0) {
            float u = (floor(pos / pixelWidth) + 0.5) * pixelWidth;
            sum += texture(tex0, vec2(min(u, 1.0 - 0.5 * pixelWidth), v)).rgb;
        }
    }
    return sum / float(samples);
}

uniform float resolution;
uniform bool duplicateBlade;

const float PI = 3.14159265359;

void main() {
    vec2 q = vTexCoord * 2.0 - 1.0;
    float R = 0.47;
    float width = 0.05;
    vec2 c1 = q - vec2(0.0, R);
    vec2 c2 = q + vec2(0.0, R);
    if (c1.x >= 0.0 && abs(length(c1) - R) < width) {
        float t = acos(clamp(-c1.y / max(length(c1), 1e-5), -1.0, 1.0)) / PI;
        fragColor = vec4(ledColour(t, resolution), 1.0);
    } else if (c2.x <= 0.0 && abs(length(c2) - R) < width) {
        float t = acos(clamp(c2.y / max(length(c2), 1e-5), -1.0, 1.0)) / PI;
        fragColor = duplicateBlade ? vec4(ledColour(t, resolution), 1.0) : vec4(0.15, 0.15, 0.16, 1.0);
    } else {
        discard;
    }
}
