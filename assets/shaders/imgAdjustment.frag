#version 330
// The image element's preview: the picture stacked iRepeatV times from the bottom, flipped and
// mirrored, squeezed between its bottom and top edges (the rows beyond repeat the picture's edge
// rows), then hue shift and saturation in HSV, an optional recolour to one HSLuv hue, and
// contrast and brightness. It shows what the export computes on the CPU.
// Texture coordinates: (0, 1) upper left, (1, 0) lower right; v = 1 is the picture's top.
in vec2 vTexCoord;
uniform sampler2D iTexOrig;
uniform bool iFlipX;
uniform bool iFlipY;
uniform bool iMirrorX;
uniform bool iMirrorY;
uniform float iTexEdgeTop;
uniform float iTexEdgeBottom;
uniform float iRepeatV;
uniform float iContrast;
uniform float iBrightness;
uniform float iHueShift;
uniform float iSaturation;
uniform bool iRecolor;
uniform float iRecolorHue;
out vec4 fragColor;

// ---- HSV, the same formulas as the export ----

vec3 rgbToHsv(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    float k = 0.0;
    if (c.g < c.b) { c.gb = c.bg; k = -1.0; }
    if (c.r < c.g) { c.rg = c.gr; k = -1.0 / 3.0 - k; }
    float chroma = c.r - min(c.g, c.b);
    return vec3(abs(k + (c.g - c.b) / (6.0 * chroma + 1e-20)), chroma / (c.r + 1e-20), c.r);
}

float channelRamp(float h, float offset) {
    float x = mod(6.0 * h + offset, 6.0);
    return clamp(abs(x - 3.0) - 1.0, 0.0, 1.0);
}

vec3 hsvToRgb(vec3 hsv) {
    float h = fract(hsv.x);
    float s = clamp(hsv.y, 0.0, 1.0);
    float v = clamp(hsv.z, 0.0, 1.0);
    return v * ((1.0 - s) + s * vec3(channelRamp(h, 0.0), channelRamp(h, 4.0), channelRamp(h, 2.0)));
}

// ---- HSLuv (sRGB, D65) ----

const mat3 XYZ_TO_RGB = mat3(
    3.240969941904521, -0.96924363628087, 0.055630079696993,
    -1.537383177570093, 1.87596750150772, -0.20397695888897,
    -0.498610760293, 0.041555057407175, 1.056971514242878);
const mat3 RGB_TO_XYZ = mat3(
    0.41239079926595, 0.21263900587151, 0.019330818715591,
    0.35758433938387, 0.71516867876775, 0.11919477979462,
    0.18048078840183, 0.072192315360733, 0.95053215224966);
const float REF_U = 0.19783000664283681;
const float REF_V = 0.468319994938791;
const float KAPPA = 903.2962962962963;
const float EPSILON = 0.008856451679035631;

float toLinear(float c) { return c > 0.04045 ? pow((c + 0.055) / 1.055, 2.4) : c / 12.92; }
float fromLinear(float c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * pow(max(c, 0.0), 1.0 / 2.4) - 0.055; }

// The largest chroma inside the sRGB gamut at lightness l along hue h (degrees).
float maxChromaForLh(float l, float h) {
    if (l <= 0.0 || l >= 100.0) return 0.0;
    float hrad = radians(h);
    float sub1 = pow(l + 16.0, 3.0) / 1560896.0;
    float sub2 = sub1 > EPSILON ? sub1 : l / KAPPA;
    float smallest = 1e30;
    for (int channel = 0; channel < 3; ++channel) {
        float m1 = XYZ_TO_RGB[0][channel];
        float m2 = XYZ_TO_RGB[1][channel];
        float m3 = XYZ_TO_RGB[2][channel];
        for (int t = 0; t < 2; ++t) {
            float top1 = (284517.0 * m1 - 94839.0 * m3) * sub2;
            float top2 = (838422.0 * m3 + 769860.0 * m2 + 731718.0 * m1) * l * sub2 - 769860.0 * float(t) * l;
            float bottom = (632260.0 * m3 - 126452.0 * m2) * sub2 + 126452.0 * float(t);
            float length = (top2 / bottom) / (sin(hrad) - (top1 / bottom) * cos(hrad));
            if (length >= 0.0) smallest = min(smallest, length);
        }
    }
    return smallest;
}

vec3 rgbToHsluv(vec3 c) {
    vec3 xyz = RGB_TO_XYZ * vec3(toLinear(c.r), toLinear(c.g), toLinear(c.b));
    float l = xyz.y <= EPSILON ? xyz.y * KAPPA : 116.0 * pow(xyz.y, 1.0 / 3.0) - 16.0;
    vec2 uv = vec2(0.0);
    if (l >= 1e-8) {
        float divider = xyz.x + 15.0 * xyz.y + 3.0 * xyz.z;
        uv = 13.0 * l * vec2(4.0 * xyz.x / divider - REF_U, 9.0 * xyz.y / divider - REF_V);
    }
    float chroma = length(uv);
    float h = chroma < 1e-8 ? 0.0 : degrees(atan(uv.y, uv.x));
    if (h < 0.0) h += 360.0;
    float s = (l > 99.9999999 || l < 1e-8) ? 0.0 : chroma / maxChromaForLh(l, h) * 100.0;
    return vec3(h, s, l);
}

vec3 hsluvToRgb(vec3 hsl) {
    float h = hsl.x, s = hsl.y, l = hsl.z;
    if (l <= 1e-8) return vec3(0.0);
    float chroma = l > 99.9999999 ? 0.0 : maxChromaForLh(l, h) / 100.0 * s;
    float hrad = s < 1e-8 ? 0.0 : radians(h);
    float u = cos(hrad) * chroma;
    float v = sin(hrad) * chroma;
    float y = l <= 8.0 ? l / KAPPA : pow((l + 16.0) / 116.0, 3.0);
    float varU = u / (13.0 * l) + REF_U;
    float varV = v / (13.0 * l) + REF_V;
    float x = 9.0 * y * varU / (4.0 * varV);
    float z = (9.0 * y - 15.0 * varV * y - varV * x) / (3.0 * varV);
    vec3 rgb = XYZ_TO_RGB * vec3(x, y, z);
    return vec3(fromLinear(rgb.r), fromLinear(rgb.g), fromLinear(rgb.b));
}

void main() {
    float u = vTexCoord.x;
    float v = vTexCoord.y;

    // Between the edges the picture, beyond them its edge rows.
    if (v >= iTexEdgeTop) v = 1.0;
    else if (v <= iTexEdgeBottom) v = 0.0;
    else v = (v - iTexEdgeBottom) / (iTexEdgeTop - iTexEdgeBottom);

    if (iMirrorX) u = u < 0.5 ? 2.0 * u : 2.0 - 2.0 * u;
    if (iMirrorY) v = v >= 0.5 ? 2.0 * v - 1.0 : 1.0 - 2.0 * v;
    if (iFlipX) u = 1.0 - u;
    if (iFlipY) v = 1.0 - v;

    // Copies stacked from the bottom; the top of the last copy is cut off.
    float repeats = iRepeatV > 0.0 ? iRepeatV : 1.0;
    float stacked = v * repeats;
    v = stacked - min(floor(stacked), ceil(repeats) - 1.0);

    vec3 c = texture(iTexOrig, vec2(u, v)).rgb;
    vec3 hsv = rgbToHsv(c);
    hsv.x += iHueShift;
    hsv.x -= floor(hsv.x);
    hsv.y *= iSaturation;
    c = hsvToRgb(hsv);
    if (iRecolor) {
        vec3 hsl = rgbToHsluv(c);
        c = hsluvToRgb(vec3(iRecolorHue * 360.0, hsl.y, hsl.z));
    }
    c = clamp(iContrast * (iBrightness * c) + (0.5 - 0.5 * iContrast), 0.0, 1.0);
    fragColor = vec4(c, 1.0);
}
