#version 330
// Club: the LED strip along the club's body, the first LED nearest the handle (bottom); the mask picture "clubMask.png" is laid over it afterwards.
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

// The LEDs run along the club's body, between these heights of the rectangle (the mask
// picture's body); the mask covers everything else.
const float LED_FIRST = 0.3848;
const float LED_LAST = 0.98;

void main() {
    float led = (vTexCoord.y - LED_FIRST) / (LED_LAST - LED_FIRST);
    if (led < 0.0 || led > 1.0) fragColor = vec4(0.0, 0.0, 0.0, 1.0);
    else fragColor = vec4(ledColour(led, deviceResolution), 1.0);
}
