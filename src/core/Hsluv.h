#pragma once
// Conversions between sRGB (gamma-encoded, 0..1) and the HSLuv colour space and its pastel
// variant HPLuv (hue 0..360 degrees, saturation and lightness 0..100). HSLuv is CIE LCh(uv)
// with the chroma scaled to the largest one the sRGB gamut allows at the lightness and hue;
// HPLuv scales it to the largest one allowed at the lightness for every hue.
namespace gm {
namespace utils {

// The result is not clamped to 0..1.
void hsluvToRgb(double hue, double saturation, double lightness, double& r, double& g, double& b);
void rgbToHsluv(double r, double g, double b, double& hue, double& saturation, double& lightness);
void hpluvToRgb(double hue, double saturation, double lightness, double& r, double& g, double& b);
void rgbToHpluv(double r, double g, double b, double& hue, double& saturation, double& lightness);

// The largest in-gamut chroma at the lightness and hue; 0 at lightness 0 and 100.
double maxChromaForLh(double lightness, double hue);
// The largest chroma that is in gamut at the lightness for every hue; 0 at lightness 0 and 100.
double maxSafeChromaForL(double lightness);

} // namespace utils
} // namespace gm
