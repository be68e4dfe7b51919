/*
 * Composes pixel columns in one row-major array of doubles, three per pixel. Fills, fades and
 * patterns change it in place, so the order of calls decides what covers what. For each canvas
 * column drawPattern works out a phase, ColumnRule turns that into a place in the source, and the
 * sample is blended in. Fractions survive between blends because bytes are made only in toSurface.
 */
#include "effects/PatternCanvas.h"

#include <algorithm>
#include <cmath>

namespace gm {

namespace {

double byteScale(float component) { return double(component) * 255.0; }

struct ColumnRule {
    double spacingFraction = 0.0;
    double pixWidth = 1.0;
    double temporalResolution = 0.0;

    // The place across the pattern at a phase (in repetitions): the column centre, or the
    // exact place for the averaged samples; inPattern is false in the spacing.
    double columnAt(double phase, bool exact, bool& inPattern) const {
        // Subtracting the floor also wraps negative phases: -0.25 becomes 0.75.
        double f = phase - std::floor(phase);
        // Snaps to the middle of a time step: with resolution 4, 0.3 becomes 0.375.
        if (temporalResolution > 0.0) f = (std::floor(f * temporalResolution) + 0.5) / temporalResolution;
        const double patternEnd = 1.0 - spacingFraction;
        inPattern = f < patternEnd;
        // Stretches the part before the spacing to 0..1; staying below 1 keeps the column index in
        // range, and the lower bound prevents a division by zero.
        const double t = std::clamp(f / std::max(patternEnd, 1e-6), 0.0, 0.999999);
        return exact ? t : (std::floor(t / pixWidth) + 0.5) * pixWidth;
    }
};

} // namespace

// The array size uses the clamped members, so width and height must stay declared before values.
PatternCanvas::PatternCanvas(int w, int h)
    : width(std::max(0, w)), height(std::max(0, h)), values(size_t(width) * size_t(height) * 3, 0.0) {}

void PatternCanvas::clear(const Color& colour) { fillRect(0, 0, width, height, colour); }

void PatternCanvas::fillRect(int x1, int y1, int x2, int y2, const Color& colour) {
    const double r = byteScale(colour.r), g = byteScale(colour.g), b = byteScale(colour.b);
    for (int y = std::max(0, y1); y < std::min(height, y2); ++y) {
        for (int x = std::max(0, x1); x < std::min(width, x2); ++x) {
            double* p = at(x, y);
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    }
}

void PatternCanvas::fadeRect(const Color& colour, double leftAlpha, double rightAlpha) {
    const double c[3] = {byteScale(colour.r), byteScale(colour.g), byteScale(colour.b)};
    for (int x = 0; x < width; ++x) {
        // Taken at the column centre, so the edge alphas are not quite reached: four columns
        // fading 0 to 1 get 0.125, 0.375, 0.625 and 0.875.
        const double u = (double(x) + 0.5) / double(width);
        const double a = leftAlpha + (rightAlpha - leftAlpha) * u;
        for (int y = 0; y < height; ++y) {
            double* p = at(x, y);
            for (int i = 0; i < 3; ++i) p[i] = c[i] * a + p[i] * (1.0 - a);
        }
    }
}

void PatternCanvas::drawPattern(double x1, int y1, double x2, int y2, const PatternDraw& d) {
    if (x2 <= x1 || y2 <= y1 || !d.pattern) return;
    const platform::Surface8u& source = *d.pattern;
    const int sw = source.getWidth();
    const int sh = source.getHeight();
    const int channels = source.getChannels();
    const double quadWidth = x2 - x1;

    ColumnRule rule;
    const double period = d.columns + d.spacing;
    rule.spacingFraction = period > 0.0 ? d.spacing / period : 0.0;
    rule.pixWidth = d.columns > 0.0 ? 1.0 / d.columns : 1.0;
    rule.temporalResolution = d.temporalResolution;
    // Averages only when more than one pattern column, spacing included, falls on a canvas column:
    // period 4 with 30 repeats over 100 columns gives 1.2.
    const bool smoothing = d.smooth && period * d.repeats / quadWidth > 1.0;
    // The phase step from one canvas column to the next, at most one repetition.
    const double spread = std::min(std::abs(d.repeats / quadWidth), 1.0);
    const double fadeAmount = std::abs(d.fade);

    // One column of the source (or dark in the spacing) added to sum with the given weight.
    auto addSample = [&](double phase, bool exact, int row, double weight, double* sum) {
        bool inPattern = false;
        const double t = rule.columnAt(phase, exact, inPattern);
        // Spacing adds nothing to the sum but still counts as a sample, so it paints black instead
        // of letting the canvas show through.
        if (!inPattern || sw == 0 || sh == 0) return;
        const int sx = std::min(sw - 1, int(t * double(sw)));
        const uint8_t* p = source.getData() + (size_t(row) * size_t(sw) + size_t(sx)) * size_t(channels);
        for (int i = 0; i < 3; ++i) sum[i] += weight * double(p[i]);
    };

    // Canvas columns whose centres lie inside [x1, x2).
    const int first = int(std::clamp(std::ceil(x1 - 0.5), 0.0, double(width)));
    // For x1 = 2.5 and x2 = 4.5 this draws columns 2 and 3. Clamping comes before the cast, so
    // far-off edges cannot overflow int.
    const int last = int(std::clamp(std::ceil(x2 - 0.5), 0.0, double(width)));
    for (int x = first; x < last; ++x) {
        const double u = (double(x) + 0.5 - double(x1)) / quadWidth;
        const double phase = u * d.repeats + d.offset;
        // At u = 0.25 a fade of 1 gives alpha 0.75, a fade of -1 gives 0.25.
        const double ramp = d.fade > 0.0 ? u : 1.0 - u;
        const double alpha = std::clamp(1.0 - fadeAmount * ramp, 0.0, 1.0);
        for (int y = std::max(0, y1); y < std::min(height, y2); ++y) {
            const int row = sh > 0 ? std::min(sh - 1, int((double(y - y1) + 0.5) / double(y2 - y1) * double(sh))) : 0;
            double sum[3] = {0.0, 0.0, 0.0};
            if (smoothing) {
                addSample(phase, true, row, 1.0, sum);
                for (double step : {-0.4, -0.2, 0.2, 0.4}) addSample(phase + step * spread, true, row, 1.0, sum);
                for (double& s : sum) s /= 5.0;
            } else {
                addSample(phase, false, row, 1.0, sum);
            }
            double* p = at(x, y);
            for (int i = 0; i < 3; ++i) p[i] = sum[i] * alpha + p[i] * (1.0 - alpha);
        }
    }
}

platform::Surface8u PatternCanvas::toSurface() const {
    platform::Surface8u surface(width, height, false);
    uint8_t* out = surface.getData();
    for (size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        // Limits are tested before the cast, since converting an out-of-range double to a byte is
        // undefined.
        out[i] = v >= 255.0 ? 255 : (v > 0.0 ? uint8_t(v) : 0);
    }
    return surface;
}

} // namespace gm
