#version 330
// Element patterns drawn as the props show them: the quad is cut into `repeats` periods, each
// holding the pattern's texture columns followed by blank (dark) spacing columns. Every texture
// column is sampled at its centre, so a column stays one solid stripe however wide it is drawn.
// temporalResolution > 0 snaps the phase to that many steps per period (the device's timing),
// offset shifts the phase by a fraction of a period, and fade ramps the alpha across the quad
// (+1 full at the left edge to nothing at the right, -1 the reverse). With smoothing on, a
// fragment that covers several texture columns averages five samples spread across its width
// (across one period at most: further periods repeat the same columns).

in DATA {
    vec2 uv;
    flat float tid;
    flat float alpha;
    flat float repeats;
    flat float spacingFraction;
    flat float pixWidth;
    flat float texturePxPerScreenWidth;
    flat float texturePxPerScreenHeight;
    flat float grayscale;
    flat float useSmooth;
    flat float temporalResolution;
    flat float fade;
    flat float offset;
} fs_in;

out vec4 FragColor;
uniform sampler2D textures[{MAX_TEXTURES}];

const vec4 dark = vec4(0.0, 0.0, 0.0, 1.0);

// The texture coordinate across the pattern at a phase (in periods): the column centre, or
// the exact place for the averaged samples; inPattern is 0 in the spacing.
float columnAt(float phase, bool exact, out float inPattern) {
    float f = fract(phase);
    if (fs_in.temporalResolution > 0.0)
        f = (floor(f * fs_in.temporalResolution) + 0.5) / fs_in.temporalResolution;
    float patternEnd = 1.0 - fs_in.spacingFraction;
    inPattern = f < patternEnd ? 1.0 : 0.0;
    float t = clamp(f / max(patternEnd, 1e-6), 0.0, 0.999999);
    return exact ? t : (floor(t / fs_in.pixWidth) + 0.5) * fs_in.pixWidth;
}

void main() {
    int slot = int(fs_in.tid - 0.5);
    float phase = fs_in.uv.x * fs_in.repeats + fs_in.offset;
    // Taken outside any branch: derivatives are undefined in non-uniform control flow.
    float spread = min(fwidth(phase), 1.0);
    bool smoothing = fs_in.useSmooth > 0.5 && fs_in.texturePxPerScreenWidth > 1.0;
    float y = fs_in.uv.y;
    float x;
    float inPattern;
    vec4 color = dark;

    x = columnAt(phase, smoothing, inPattern);
    switch (slot) {
{SAMPLING}
    }
    vec4 sum = mix(dark, color, inPattern);

    if (smoothing) {
        x = columnAt(phase - 0.4 * spread, true, inPattern);
        switch (slot) {
{SAMPLING2}
        }
        sum += mix(dark, color, inPattern);
        x = columnAt(phase - 0.2 * spread, true, inPattern);
        switch (slot) {
{SAMPLING3}
        }
        sum += mix(dark, color, inPattern);
        x = columnAt(phase + 0.2 * spread, true, inPattern);
        switch (slot) {
{SAMPLING4}
        }
        sum += mix(dark, color, inPattern);
        x = columnAt(phase + 0.4 * spread, true, inPattern);
        switch (slot) {
{SAMPLING5}
        }
        sum += mix(dark, color, inPattern);
        sum /= 5.0;
    }

    float l = 0.3 * sum.r + 0.59 * sum.g + 0.11 * sum.b;
    sum.rgb = mix(sum.rgb, vec3(l), fs_in.grayscale);
    float ramp = fs_in.fade > 0.0 ? fs_in.uv.x : 1.0 - fs_in.uv.x;
    float fading = clamp(1.0 - abs(fs_in.fade) * ramp, 0.0, 1.0);
    FragColor = vec4(sum.rgb, sum.a * fs_in.alpha * fading);
}
