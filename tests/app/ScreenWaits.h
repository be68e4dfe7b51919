#pragma once
// Waits for what the user would see before the next step of a driven flow. A slow frame takes
// every event queued since the one before at once, ahead of the update that shows what the first
// of them opened (a library tab, a menu, a zoom): a step sent after a fixed pause can land on
// the old layout. Each step waits for the screen to show what it needs instead.
#include "AppRunSupport.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace apptest {

struct Rgb {
    int r = -1, g = -1, b = -1;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

// The screen's pixel at x,y; -1s without a display.
inline Rgb pixelAt(int x, int y) {
    unsigned char c[3] = {0, 0, 0};
    if (!screenPixel(x, y, c)) return {};
    return {c[0], c[1], c[2]};
}

inline bool near(const Rgb& c, const Rgb& want, int tolerance = 12) {
    auto close = [tolerance](int a, int b) { return a >= b - tolerance && a <= b + tolerance; };
    return close(c.r, want.r) && close(c.g, want.g) && close(c.b, want.b);
}

// Two presses the application reads within 0.3 s make a double click, and a slow frame hands on
// presses late: once the screen showed what a press did, this pause keeps the next one apart.
inline void pastDoubleClickTime() { std::this_thread::sleep_for(std::chrono::milliseconds(400)); }

// Points at x,y (screen) and clicks there, apart from the click before by the double-click time.
inline bool clickApart(int x, int y) {
    pastDoubleClickTime();
    return lwtest::runCommand("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) +
                              " click 1 2>&1") == 0;
}

// The blue of the menu row under the pointer.
inline bool rowHighlight(const Rgb& c) { return c.r < 40 && c.g > 100 && c.g < 150 && c.b > 170; }

// Whether the menu row through x,y (screen) shows its highlight: a good part of the area around
// x,y is highlight blue, the rest being its label and the pointer. Rows are 24 px high and the
// highlight of another row lies farther off.
inline bool rowHighlightedAt(int x, int y) {
    constexpr int halfWidth = 20, halfHeight = 3;
    std::vector<unsigned char> rgb;
    if (!screenArea(x - halfWidth, y - halfHeight, 2 * halfWidth + 1, 2 * halfHeight + 1, rgb)) return false;
    size_t blue = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        blue += rowHighlight(Rgb{rgb[i], rgb[i + 1], rgb[i + 2]}) ? 1 : 0;
    return blue * 3 * 6 > rgb.size();
}

inline bool waitForPixel(int x, int y, const std::function<bool(const Rgb&)>& check,
                         std::chrono::seconds timeout = std::chrono::seconds(lwtest::hangSeconds)) {
    return AppRun::waitFor([&] { return check(pixelAt(x, y)); }, timeout);
}

// Moves the pointer to x,y (screen) until the screen shows what shown wants. A
// move the application took before the frame that opened what lies under it (a menu opened by a
// key) hovers nothing, and without another move nothing would: the pointer is nudged by a pixel
// while the screen still shows otherwise.
inline bool hoverUntil(int x, int y, const std::function<bool()>& shown,
                       std::chrono::seconds timeout = std::chrono::seconds(lwtest::hangSeconds)) {
    int nudge = 0;
    return AppRun::waitFor(
        [&] {
            lwtest::runCommand("xdotool mousemove " + std::to_string(x + nudge) + " " + std::to_string(y) + " 2>&1");
            nudge = 1 - nudge;
            return AppRun::waitFor(shown, std::chrono::seconds(2));
        },
        timeout);
}


// Hovers the menu row at x,y (screen) until it shows its highlight.
inline bool hoverRow(int x, int y) { return hoverUntil(x, y, [&] { return rowHighlightedAt(x, y); }); }

// Opens the menu whose title lies at titleX,titleY (screen) and clicks its row at rowX,rowY once
// that shows its highlight. False when the row never did.
inline bool pickMenuRow(int titleX, int titleY, int rowX, int rowY) {
    return clickApart(titleX, titleY) && hoverRow(rowX, rowY) && lwtest::runCommand("xdotool click 1 2>&1") == 0;
}

// The pixels of an area of the screen (rows of rgb); empty without a display.
inline std::vector<unsigned char> areaNow(int x, int y, int width, int height) {
    std::vector<unsigned char> rgb;
    if (!screenArea(x, y, width, height, rgb)) rgb.clear();
    return rgb;
}

// Until the area shows something other than `before` (a value committed, a colour changed).
inline bool waitForAreaChange(int x, int y, int width, int height, const std::vector<unsigned char>& before,
                              std::chrono::seconds timeout = std::chrono::seconds(lwtest::hangSeconds)) {
    return AppRun::waitFor(
        [&] {
            const std::vector<unsigned char> now = areaNow(x, y, width, height);
            return !now.empty() && now != before;
        },
        timeout);
}

// Whether a pixel of the row y between x1 and x2 (screen) is near the colour.
inline bool rowShows(int x1, int x2, int y, const Rgb& colour, int tolerance = 12) {
    const std::vector<unsigned char> rgb = areaNow(x1, y, x2 - x1 + 1, 1);
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        if (near(Rgb{rgb[i], rgb[i + 1], rgb[i + 2]}, colour, tolerance)) return true;
    return false;
}

} // namespace apptest
