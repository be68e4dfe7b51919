#version 330
// Poi column: the rectangle is the LED strip, its first LED at the bottom.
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

uniform float deviceResolution;

void main() {
    fragColor = vec4(ledColour(vTexCoord.y, deviceResolution), 1.0);
}
