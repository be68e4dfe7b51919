/*
 * Runs once through the hues per period, starting from the hue of a base colour and keeping its
 * saturation and value. The colour is the source; deriveHsv turns it into the hue, saturation and
 * value that the preview, pattern and script read, so it has to run after each colour change and
 * before any painting. The period sets only the timing, which is why neither the preview nor its
 * key uses it.
 */
#include "effects/ZoRainbowElement.h"

#include <cmath>

#include "core/ColourUtils.h"
#include "core/ScopedFboDraw.h"
#include "effects/PreviewPainter.h"
#include "model/DeviceSegment.h"
#include "model/PreviewKey.h"
#include "platform/GlFbo.h"
#include "platform/GlslProg.h"
#include "platform/Log.h"

namespace gm {

ZoRainbowElement::ZoRainbowElement() : ZoRainbowElement(defaultColor(), defaultPeriod) {}

ZoRainbowElement::ZoRainbowElement(const Color& c, int period_)
    : ZoEffectElement(rainbowElement, columns), color(c) {
    // Column times and the ZO loop divide by the period; a bad one keeps the default.
    if (acceptPeriod(period_)) period = period_;
    committedColor = color;
    committedPeriod = period;
    // Needs color, which the initializer list has set by now; without this call the preview and
    // pattern would not match the colour.
    deriveHsv();
}

ZoRainbowElement::~ZoRainbowElement() = default;

platform::GlslProgRef ZoRainbowElement::getShader() { return PreviewPainter::loadProgram("hueStrip.frag"); }

bool ZoRainbowElement::isSameAs(const AbstractElement& other) const {
    const auto* o = dynamic_cast<const ZoRainbowElement*>(&other);
    return o && sameParameters(*o);
}

bool ZoRainbowElement::sameParameters(const ZoRainbowElement& o) const {
    return o.color == color && o.period == period;
}

bool ZoRainbowElement::isLockSizing() const { return lockSizing; }

void ZoRainbowElement::refreshPreview() {
    const platform::FboRef target = previewTarget();
    if (!target) return;
    platform::GlslProgRef prog = getShader();
    // An early exit leaves renderPending untouched, so the repaint stays due.
    if (!prog) return;
    utils::ScopedFboDraw scope(target);
    prog->uniform("iHueOffset", hue);
    prog->uniform("iSaturation", saturation);
    prog->uniform("iValue", value);
    PreviewPainter::shaderRect(prog, Rectf(0.0f, 0.0f, 600.0f, 200.0f));
    renderPending = false;
}

platform::Surface8u ZoRainbowElement::renderPattern(const DeviceSegment& segment) const {
    platform::Surface8u surface(columns, segment.resolution, false);
    // The hue moves on by 1/600 per column from the base hue: with hue 0.25, column 300 gets 0.75.
    for (int x = 0; x < columns; ++x)
        fillPatternColumn(surface, x, utils::hsvToRgbSmooth(float(x) / 600.0f + hue, saturation, value));
    return surface;
}

std::string ZoRainbowElement::zoScript(const std::string& part) const {
    const int s = startTime;
    const int d = getDuration();
    const int p = period;
    // Finds the next sixth of the hue circle and the time f to reach it. With hue 0.25 and p =
    // 600, sextant is ceil(1.5) = 2, h0 is 1/3 and f is 50 ms. A hue already on a sixth, such as
    // 0.5, gives f = 0 and no lead-in fade.
    const float sextant = std::ceil(hue * 6.0f);
    const float h0 = sextant / 6.0f;
    const int f = int((h0 - hue) * float(p));
    Color colours[6];
    for (int i = 0; i < 6; ++i) {
        // Holds the targets after h0. For sextant 2 they are 3/6, 4/6, 5/6, 0, 1/6 and 2/6; the
        // last is h0 again, so each loop pass starts where the one before ended.
        const float sum = float(i) + sextant + 1.0f;
        const float hi = float(std::fmod(double(sum), 6.0) / 6.0);
        colours[i] = utils::hsvToRgbSmooth(hi, saturation, value);
    }
    const std::string fade = std::to_string(p / 6);

    std::string text = "# rainbow\n";
    text += std::to_string(s) + "ms: setrgb " + part + " 0ms > " + utils::colorToRgbText(color) + "\n";
    int g = d;
    if (f > 0) {
        text += std::to_string(s) + "ms: setrgb " + part + " " + std::to_string(f) + "ms > "
            + utils::colorToRgbText(utils::hsvToRgbSmooth(h0, saturation, value)) + "\n";
        g = d - f;
    }
    int left = g;
    if (p < g) {
        // Only whole periods are looped. With d = 2000, f = 50 and p = 600, g is 1950, left is 150
        // and the loop lasts 1800 ms from s + 50.
        left = g % p;
        text += std::to_string(s + f) + "ms: loop " + std::to_string(g - left) + "ms\n";
        // Multiplying before dividing keeps rounding errors from adding up: p = 100 gives steps at
        // 0, 16, 33, 50, 66 and 83.
        for (int i = 0; i < 6; ++i)
            text += "\t" + std::to_string(i * p / 6) + "ms: setrgb " + part + " " + fade + "ms > "
                + utils::colorToRgbText(colours[i]) + "\n";
        text += "\t" + std::to_string(p) + "ms: end \n";
    }
    // Writes the fades after the loop, or all of them if there was none. In the example above they
    // start at s + 1850 and s + 1950, then left falls to -50 and ends the run.
    for (int i = 0; i < 6 && left >= 0; ++i) {
        text += std::to_string(s + d - left) + "ms: setrgb " + part + " " + fade + "ms > "
            + utils::colorToRgbText(colours[i]) + "\n";
        left -= p / 6;
    }
    return text;
}

double ZoRainbowElement::getPatternWidth(const DeviceSegment&) const { return double(columns); }

double ZoRainbowElement::columnScale(const DeviceSegment& segment) const {
    return columnScaleFor(segment, double(period) * 1000.0 / double(columns));
}

void ZoRainbowElement::setRepeats(const DeviceSegment&, double repeats) {
    // Templates keep their period.
    if (templateFlag) return;
    assignState(period, periodForRepeats(repeats));
}

bool ZoRainbowElement::commitChanges() {
    bool changed = commitTimes();
    changed |= commitValue(committedColor, color);
    changed |= commitValue(committedPeriod, period);
    if (changed) notifyListeners();
    return changed;
}

void ZoRainbowElement::setColor(const Color& c) {
    if (recreateFbo) createFbo();
    assignState(color, c);
    // Has to stand between the new colour and the repaint, because refreshPreview passes the
    // derived values to the shader.
    deriveHsv();
    refreshPreview();
}

void ZoRainbowElement::setPeriod(int value_) {
    if (recreateFbo) createFbo();
    if (acceptPeriod(value_)) assignState(period, value_);
}

glm::vec3 ZoRainbowElement::getHsv() const { return utils::rgbToHsvSmooth(color); }

void ZoRainbowElement::deriveHsv() { utils::rgbToHsvSmooth(color.r, color.g, color.b, hue, saturation, value); }

// Judges and logs but assigns nothing. In the constructor the period it logs is the class's own
// initial value.
bool ZoRainbowElement::acceptPeriod(int value_) const {
    if (value_ > 0) return true;
    LW_LOG_W("Rainbow period must be above 0, got " << value_ << "; kept " << period);
    return false;
}

bool ZoRainbowElement::previewKey(PreviewKey& key) const {
    key.kind = type;
    key.size = fboSize;
    // The key holds the three numbers the shader gets, not the colour they came from.
    key.add(hue).add(saturation).add(value);
    return true;
}

bool ZoRainbowElement::previewRow(std::vector<uint8_t>& rgba) const {
    // As "hueStrip.frag" paints the preview: the hue at each column's centre.
    for (int x = 0; x < columns; ++x) {
        float h = (float(x) + 0.5f) / float(columns) + hue;
        // Brings the hue back into 0 to 1: a sum of 1.25 becomes 0.25.
        h -= std::floor(h);
        rgbaByte(rgba, utils::hsvToRgbSmooth(h, saturation, value));
    }
    return true;
}

void ZoRainbowElement::placeholderColors(Color& left, Color& right) const { left = right = color; }

} // namespace gm
