/*
 * Converts colours by way of linear RGB, CIE XYZ and CIE LUV, taking chroma and hue as length and
 * angle in the (u, v) plane. toRgb and fromRgb hold the whole path once for both colour spaces;
 * the public functions only hand them the chroma limit that saturation 100 stands for. Both limits
 * come from the six lines of gamutBounds, which enclose the displayable colours at one lightness.
 * Nothing is stored between calls.
 */
#include "core/Hsluv.h"

#include <cmath>
#include <limits>

namespace gm {
namespace utils {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Linear sRGB from CIE XYZ (D65) and back.
constexpr double kXyzToRgb[3][3] = {
    {3.240969941904521, -1.537383177570093, -0.498610760293},
    {-0.96924363628087, 1.87596750150772, 0.041555057407175},
    {0.055630079696993, -0.20397695888897, 1.056971514242878},
};
constexpr double kRgbToXyz[3][3] = {
    {0.41239079926595, 0.35758433938387, 0.18048078840183},
    {0.21263900587151, 0.71516867876775, 0.072192315360733},
    {0.019330818715591, 0.11919477979462, 0.95053215224966},
};

// The (u', v') chromaticity of the white point; a grey has exactly this one, which puts it at u =
// v = 0 with chroma 0.
constexpr double kRefU = 0.19783000664283681;
constexpr double kRefV = 0.468319994938791;
constexpr double kKappa = 903.2962962962963;
// The Y at which the lightness curve changes from a straight line to a cube root. It belongs to
// lightness 8, as kEpsilon * kKappa = 8.
constexpr double kEpsilon = 0.008856451679035631;

// Lightness and chroma below these count as zero, lightness above the first as white.
constexpr double kWhiteLightness = 99.9999999;
constexpr double kTiny = 1e-8;

struct Line {
    double slope;
    double intercept;
};

// The six lines in the (u, v) plane where one linear channel reaches 0 or 1 at lightness l.
void gamutBounds(double l, Line bounds[6])
{
    // The same curve as lToY, since 116 cubed is 1560896: at l = 8 it gives 13824 / 1560896 =
    // 0.008856, which is kEpsilon, and darker colours take the straight part.
    const double sub1 = std::pow(l + 16.0, 3.0) / 1560896.0;
    const double sub2 = sub1 > kEpsilon ? sub1 : l / kKappa;
    for (int channel = 0; channel < 3; ++channel) {
        const double m1 = kXyzToRgb[channel][0];
        const double m2 = kXyzToRgb[channel][1];
        const double m3 = kXyzToRgb[channel][2];
        for (int t = 0; t < 2; ++t) {
            const double top1 = (284517.0 * m1 - 94839.0 * m3) * sub2;
            const double top2 = (838422.0 * m3 + 769860.0 * m2 + 731718.0 * m1) * l * sub2 -
                                769860.0 * t * l;
            const double bottom = (632260.0 * m3 - 126452.0 * m2) * sub2 + 126452.0 * t;
            // Even entries are where the channel reaches 0, odd ones where it reaches 1; each line
            // reads v = slope * u + intercept.
            bounds[channel * 2 + t] = {top1 / bottom, top2 / bottom};
        }
    }
}

double fromLinear(double c)
{
    // Negative input, as out-of-gamut colours give, takes the straight part, so pow gets no
    // negative base.
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

double toLinear(double c)
{
    return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92;
}

double yToL(double y)
{
    return y <= kEpsilon ? y * kKappa : 116.0 * std::cbrt(y) - 16.0;
}

double lToY(double l)
{
    return l <= 8.0 ? l / kKappa : std::pow((l + 16.0) / 116.0, 3.0);
}

using MaxChroma = double (*)(double l, double h);

// Gives the hue-free limit the MaxChroma signature, so that toRgb and fromRgb can use it like
// maxChromaForLh.
double maxSafeChromaIgnoringHue(double l, double)
{
    return maxSafeChromaForL(l);
}

void toRgb(MaxChroma maxChroma, double h, double s, double l, double& r, double& g, double& b)
{
    // Saturation is a percentage of the limit: with a limit of 80, saturation 50 gives chroma 40.
    // Black and white have no room for chroma.
    const double c = (l > kWhiteLightness || l < kTiny) ? 0.0 : maxChroma(l, h) / 100.0 * s;
    double xyz[3] = {0.0, 0.0, 0.0};
    // Black keeps XYZ at 0, as the divisions by 13 * l below would fail at lightness 0.
    if (l > kTiny) {
        const double hrad = s < kTiny ? 0.0 : h / 180.0 * kPi;
        const double u = std::cos(hrad) * c;
        const double v = std::sin(hrad) * c;
        const double y = lToY(l);
        const double varU = u / (13.0 * l) + kRefU;
        const double varV = v / (13.0 * l) + kRefV;
        xyz[1] = y;
        xyz[0] = 9.0 * y * varU / (4.0 * varV);
        // Solves v' = 9Y / (X + 15Y + 3Z) for Z, so X has to be computed first.
        xyz[2] = (9.0 * y - 15.0 * varV * y - varV * xyz[0]) / (3.0 * varV);
    }
    double rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = fromLinear(kXyzToRgb[i][0] * xyz[0] + kXyzToRgb[i][1] * xyz[1] +
                            kXyzToRgb[i][2] * xyz[2]);
    r = rgb[0];
    g = rgb[1];
    b = rgb[2];
}

void fromRgb(MaxChroma maxChroma, double r, double g, double b, double& h, double& s, double& l)
{
    const double linear[3] = {toLinear(r), toLinear(g), toLinear(b)};
    double xyz[3];
    for (int i = 0; i < 3; ++i)
        xyz[i] = kRgbToXyz[i][0] * linear[0] + kRgbToXyz[i][1] * linear[1] +
                 kRgbToXyz[i][2] * linear[2];

    l = yToL(xyz[1]);
    double u = 0.0, v = 0.0;
    // For black the divider would be 0; u and v stay 0 instead.
    if (l >= kTiny) {
        const double divider = xyz[0] + 15.0 * xyz[1] + 3.0 * xyz[2];
        u = 13.0 * l * (4.0 * xyz[0] / divider - kRefU);
        v = 13.0 * l * (9.0 * xyz[1] / divider - kRefV);
    }
    const double c = std::sqrt(u * u + v * v);
    h = 0.0;
    // Greys have no direction in the plane, so their hue stays 0 rather than following rounding
    // noise. atan2 answers in -180..180, hence -30 becomes 330.
    if (c >= kTiny) {
        h = std::atan2(v, u) * 180.0 / kPi;
        if (h < 0.0)
            h += 360.0;
    }
    // The limit is 0 at lightness 0 and 100, so the ends are answered without dividing by it.
    s = (l > kWhiteLightness || l < kTiny) ? 0.0 : c / maxChroma(l, h) * 100.0;
}

} // namespace

double maxChromaForLh(double lightness, double hue)
{
    // Written as a negation so that a NaN lightness also ends here.
    if (!(lightness > 0.0 && lightness < 100.0))
        return 0.0;
    const double hrad = hue / 360.0 * 2.0 * kPi;
    Line bounds[6];
    gamutBounds(lightness, bounds);
    double smallest = std::numeric_limits<double>::max();
    for (const Line& line : bounds) {
        // Distance from the origin along the hue ray to the line.
        const double length = line.intercept / (std::sin(hrad) - line.slope * std::cos(hrad));
        // A negative length meets the line behind the origin, on the opposite hue. A ray parallel
        // to the line gives an infinite length, which is never the smallest.
        if (length >= 0.0 && length < smallest)
            smallest = length;
    }
    return smallest;
}

double maxSafeChromaForL(double lightness)
{
    if (!(lightness > 0.0 && lightness < 100.0))
        return 0.0;
    Line bounds[6];
    gamutBounds(lightness, bounds);
    double smallest = std::numeric_limits<double>::max();
    for (const Line& line : bounds) {
        // The distance from the origin to the line at its nearest point: slope 0.75 and intercept
        // -50 give 50 / 1.25 = 40. The smallest of the six is the radius of the largest circle
        // inside the bounds, so it holds for every hue.
        const double distance = std::fabs(line.intercept) / std::sqrt(line.slope * line.slope + 1.0);
        if (distance < smallest)
            smallest = distance;
    }
    return smallest;
}

void hsluvToRgb(double hue, double saturation, double lightness, double& r, double& g, double& b)
{
    toRgb(maxChromaForLh, hue, saturation, lightness, r, g, b);
}

void rgbToHsluv(double r, double g, double b, double& hue, double& saturation, double& lightness)
{
    fromRgb(maxChromaForLh, r, g, b, hue, saturation, lightness);
}

void hpluvToRgb(double hue, double saturation, double lightness, double& r, double& g, double& b)
{
    toRgb(maxSafeChromaIgnoringHue, hue, saturation, lightness, r, g, b);
}

// Saturation can exceed 100 here, because a vivid colour may have more chroma than the limit
// shared by all hues.
void rgbToHpluv(double r, double g, double b, double& hue, double& saturation, double& lightness)
{
    fromRgb(maxSafeChromaIgnoringHue, r, g, b, hue, saturation, lightness);
}

} // namespace utils
} // namespace gm
