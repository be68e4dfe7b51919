/*
 * Converts float colours between RGB, HSV, grey and text without keeping any state. The plain HSV
 * pair clamps its inputs and uses straight-line hue ramps. The smooth pair bends the same ramps
 * with smoothstep on the way to RGB, and on the way back undoes the curve per channel through the
 * table before handing over to the plain conversion. A change to the ramp shape in one direction
 * therefore needs a matching table and inverse.
 */
#include "core/ColourUtils.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace gm {
namespace utils {

namespace {

// Entry i is the t with 3t^2 - 2t^3 = i / 255, that is 0.5 - sin(asin(1 - 2i/255) / 3),
// to six significant digits. A table keeps trigonometry out of the per-pixel paths.
const float inverseSmoothstepTable[256] = {
    0.f, 0.0366045f, 0.0520417f, 0.0640028f, 0.074167f, 0.0831847f, 0.0913892f, 0.0989787f,
    0.106082f, 0.112789f, 0.119164f, 0.125257f, 0.131105f, 0.136741f, 0.142187f, 0.147464f,
    0.15259f, 0.157578f, 0.162441f, 0.167189f, 0.171832f, 0.176377f, 0.180832f, 0.185204f,
    0.189497f, 0.193716f, 0.197867f, 0.201954f, 0.205979f, 0.209947f, 0.213861f, 0.217723f,
    0.221537f, 0.225304f, 0.229027f, 0.232708f, 0.236348f, 0.239951f, 0.243516f, 0.247047f,
    0.250544f, 0.254009f, 0.257443f, 0.260848f, 0.264223f, 0.267572f, 0.270894f, 0.27419f,
    0.277463f, 0.280711f, 0.283937f, 0.287141f, 0.290323f, 0.293485f, 0.296628f, 0.299751f,
    0.302856f, 0.305942f, 0.309012f, 0.312065f, 0.315101f, 0.318122f, 0.321127f, 0.324118f,
    0.327095f, 0.330057f, 0.333006f, 0.335943f, 0.338866f, 0.341777f, 0.344677f, 0.347565f,
    0.350442f, 0.353307f, 0.356163f, 0.359008f, 0.361843f, 0.364669f, 0.367486f, 0.370293f,
    0.373092f, 0.375882f, 0.378664f, 0.381438f, 0.384204f, 0.386963f, 0.389715f, 0.392459f,
    0.395197f, 0.397928f, 0.400653f, 0.403372f, 0.406085f, 0.408792f, 0.411494f, 0.41419f,
    0.416881f, 0.419568f, 0.422249f, 0.424926f, 0.427599f, 0.430267f, 0.432931f, 0.435591f,
    0.438248f, 0.440901f, 0.443551f, 0.446198f, 0.448841f, 0.451482f, 0.45412f, 0.456755f,
    0.459388f, 0.462018f, 0.464647f, 0.467274f, 0.469898f, 0.472521f, 0.475143f, 0.477763f,
    0.480382f, 0.483f, 0.485617f, 0.488233f, 0.490849f, 0.493464f, 0.496078f, 0.498693f,
    0.501307f, 0.503922f, 0.506536f, 0.509151f, 0.511767f, 0.514383f, 0.517f, 0.519618f,
    0.522237f, 0.524857f, 0.527479f, 0.530102f, 0.532726f, 0.535353f, 0.537982f, 0.540612f,
    0.543245f, 0.54588f, 0.548518f, 0.551159f, 0.553802f, 0.556449f, 0.559099f, 0.561752f,
    0.564409f, 0.567069f, 0.569733f, 0.572401f, 0.575074f, 0.577751f, 0.580432f, 0.583119f,
    0.58581f, 0.588506f, 0.591208f, 0.593915f, 0.596628f, 0.599347f, 0.602072f, 0.604803f,
    0.607541f, 0.610285f, 0.613037f, 0.615796f, 0.618562f, 0.621336f, 0.624118f, 0.626908f,
    0.629707f, 0.632514f, 0.635331f, 0.638157f, 0.640992f, 0.643837f, 0.646693f, 0.649558f,
    0.652435f, 0.655323f, 0.658223f, 0.661134f, 0.664057f, 0.666994f, 0.669943f, 0.672905f,
    0.675882f, 0.678873f, 0.681878f, 0.684899f, 0.687935f, 0.690988f, 0.694058f, 0.697144f,
    0.700249f, 0.703372f, 0.706515f, 0.709677f, 0.712859f, 0.716063f, 0.719289f, 0.722537f,
    0.72581f, 0.729106f, 0.732428f, 0.735777f, 0.739152f, 0.742557f, 0.745991f, 0.749456f,
    0.752953f, 0.756484f, 0.760049f, 0.763652f, 0.767292f, 0.770973f, 0.774696f, 0.778463f,
    0.782277f, 0.786139f, 0.790053f, 0.794021f, 0.798046f, 0.802133f, 0.806284f, 0.810503f,
    0.814796f, 0.819168f, 0.823623f, 0.828168f, 0.832811f, 0.837559f, 0.842422f, 0.84741f,
    0.852536f, 0.857813f, 0.863259f, 0.868895f, 0.874743f, 0.880836f, 0.887211f, 0.893918f,
    0.901021f, 0.908611f, 0.916815f, 0.925833f, 0.935997f, 0.947958f, 0.963396f, 1.f,
};

std::string componentText(float c)
{
    // Halves round away from zero, so 0.5 gives 127.5 and the text "128".
    double v = std::round(c * 255.f);
    // Keeps the text sane for values that are no colour at all.
    if (std::isnan(v))
        v = 0;
    // Bounds infinities and huge values before the cast, because converting a double outside the
    // range of long long is undefined.
    v = std::clamp(v, -1e15, 1e15);
    return std::to_string(static_cast<long long>(v));
}

// One channel's share of a hue: 1 near its own primary, 0 on the far side, with straight slopes
// between. With offset 0, hue 0 gives x = 0 and |0 - 3| - 1 = 2, clamped to 1; hue 1/3 gives x = 2
// and |2 - 3| - 1 = 0.
float channelRamp(float h, float offset)
{
    const float x = std::fmod(6.f * h + offset, 6.f);
    return std::clamp(std::fabs(x - 3.f) - 1.f, 0.f, 1.f);
}

} // namespace

std::string colorToRgbText(const Color& c)
{
    return componentText(c.r) + ", " + componentText(c.g) + ", " + componentText(c.b);
}

Color toGrayscale(Color c)
{
    // The weights add up to 1, so white stays white and a grey keeps its level, apart from
    // rounding.
    const float y = float((0.3 * double(c.r) + 0.59 * double(c.g)) + 0.11 * double(c.b));
    return Color(y, y, y);
}

Color mixColors(float a, Color c1, Color c2)
{
    return a * c1 + (1.f - a) * c2;
}

// Each remainder keeps the sign of its component, and a divisor of 0 gives NaN.
Color fmodColor(Color c, float divisor)
{
    return Color(std::fmod(c.r, divisor), std::fmod(c.g, divisor), std::fmod(c.b, divisor));
}

// Two swaps bring the largest channel into r while k records which sector of the hue circle that
// means. Blue (0, 0, 1) swaps g and b, so k = -1, then r and g, so k = 2/3; the chroma is 1 and
// the hue comes out as 2/3.
void rgbToHsv(float r, float g, float b, float& h, float& s, float& v)
{
    r = std::clamp(r, 0.f, 1.f);
    g = std::clamp(g, 0.f, 1.f);
    b = std::clamp(b, 0.f, 1.f);
    float k = 0.f;
    if (g < b) {
        std::swap(g, b);
        k = -1.f;
    }
    if (r < g) {
        std::swap(r, g);
        k = -1.f / 3.f - k;
    }
    // The second swap can leave g below b, so the smallest channel has to be looked for in both.
    const float chroma = r - std::min(g, b);
    // The tiny terms keep greys and black from dividing by zero: equal channels give hue 0 and
    // saturation 0.
    h = std::fabs(k + (g - b) / (6.f * chroma + 1e-20f));
    s = chroma / (r + 1e-20f);
    v = r;
}

Color hsvToRgb(float h, float s, float v)
{
    h = std::fmod(h, 1.f);
    s = std::clamp(s, 0.f, 1.f);
    v = std::clamp(v, 0.f, 1.f);
    // The offsets 0, 4 and 2 turn the one ramp into red, green and blue. Saturation blends from 1
    // towards the ramp, so s = 0 gives the grey (v, v, v).
    return Color(v * ((1.f - s) + s * channelRamp(h, 0.f)), v * ((1.f - s) + s * channelRamp(h, 4.f)),
                 v * ((1.f - s) + s * channelRamp(h, 2.f)));
}

// Wrapping examples: 1.25 becomes 0.25 and -0.25 becomes 0.75. A whole number above 1 ends at 1
// rather than 0, as 2 - 2 + 1 shows, so full brightness does not turn black.
float inverseSmoothstep(float x)
{
    // Stepping by whole turns one at a time would never end on infinity or huge values
    // (x + 1 == x); removing the whole turns at once gives the same wrap.
    if (!std::isfinite(x))
        x = 0.f;
    else if (x < 0.f)
        x -= std::floor(x);
    else if (x > 1.f)
        x = x - std::ceil(x) + 1.f;
    const long index = std::lround(x * 255.f);
    return inverseSmoothstepTable[std::clamp(index, 0L, 255L)];
}

// Unlike hsvToRgb, s and v are used unclamped here, so values outside 0 to 1 carry through to the
// result.
Color hsvToRgbSmooth(const float& h, const float& s, const float& v)
{
    Color c;
    const float offsets[3] = {0.f, 4.f, 2.f};
    for (int i = 0; i < 3; ++i) {
        float ramp = channelRamp(h, offsets[i]);
        ramp = ramp * ramp * (3.f - 2.f * ramp);
        c[i] = v * ((1.f - s) + s * ramp);
    }
    return c;
}

// Each channel is straightened first: 0.25 rounds to entry 64 and becomes 0.327095.
void rgbToHsvSmooth(float r, float g, float b, float& h, float& s, float& v)
{
    rgbToHsv(inverseSmoothstep(r), inverseSmoothstep(g), inverseSmoothstep(b), h, s, v);
}

glm::vec3 rgbToHsvSmooth(Color c)
{
    glm::vec3 hsv;
    rgbToHsvSmooth(c.r, c.g, c.b, hsv.x, hsv.y, hsv.z);
    return hsv;
}

} // namespace utils
} // namespace gm
