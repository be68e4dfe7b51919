#pragma once
// A horizontal slider bound to the owner's variable (T = double, float or int): a thin track with
// a colour strip and a diamond handle, and under it a typing box bound to the same variable. The
// value maps to the track through scale breakpoints with per-segment widths, so a range can be
// spread unevenly. Dragging, typing, Up and Down and a double click (the default value) write the
// variable; a change made elsewhere moves the handle in the next frame. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "ui/UiComponent.h"
#include "widgets/TextArrayNumeric.h"

namespace gm {

template <typename T>
class Fader : public UiComponent {
    static_assert(std::is_same<T, int>::value || std::is_same<T, float>::value || std::is_same<T, double>::value,
                  "faders move int, float or double");

public:
    struct Format {
        std::string label;
        std::string unitLabel;
        std::vector<Color> colorStrip{Color(0.2421f, 0.2421f, 0.2578f), Color(0.2421f, 0.2421f, 0.2578f)};
        std::vector<Color> colorStripDisabled{Color(0.159f, 0.159f, 0.159f), Color(0.159f, 0.159f, 0.159f)};
        Color colorHandle{0.0f, 0.4765f, 0.7968f};
        Color colorHoverHandle{0.0784f, 0.5882f, 0.8745f};
        Color colorFocusHandle{0.0784f, 0.5882f, 0.8745f};
        Color colorDisabledHandle{0.0f, 0.27f, 0.4968f};
        Color colorText{1.0f, 1.0f, 1.0f};
        Color colorLabel{1.0f, 1.0f, 1.0f};
        Color colorDisabledLabel{0.442f, 0.442f, 0.458f};
        Color colorWarning{1.0f, 0.752f, 0.0f};
        T textMin = T(0);
        T textMax = T(100);
        T incrementSmall = T(0);
        T incrementBig = T(0);
        std::vector<float> scaleBreakpoints;
        std::vector<float> breakpointSpaceRatio;
        int roundingPrecision = 0;
        int quasiRoundingPrecision = 0;
        std::string message;
        float textHorizontalOffset = 0.0f;
        glm::vec2 size{200.0f, 32.0f};
        int align = 0;
        int verticalAlign = 0;
        int textAlign = 0;
        T defaultValue = T(0);
        std::vector<std::pair<std::string, std::string>> uniqueValues;

        Format() = default;
        Format& setLabel(const std::string& v) { label = v; return *this; }
        Format& setUnitLabel(const std::string& v) { unitLabel = v; return *this; }
        Format& setMessage(const std::string& v) { message = v; return *this; }
        Format& setSize(const glm::vec2& v) { size = v; return *this; }
        Format& setAlign(int v) { align = v; return *this; }
        Format& setVerticalAlign(int v) { verticalAlign = v; return *this; }
        Format& setTextAlign(int v) { textAlign = v; return *this; }
        // int truncates toward zero.
        Format& setTextMinMax(float lo, float hi) { textMin = T(lo); textMax = T(hi); return *this; }
        Format& setIncrementVals(T small, T big) { incrementSmall = small; incrementBig = big; return *this; }
        Format& setDefaultValue(T v) { defaultValue = v; return *this; }
        // n decimals for values set by the track: stored as 10^n, 1 for n <= 0.
        Format& setRoundingPrecision(int n);
        // No rounding of track values; the typing box shows n decimals.
        Format& setQuasiRoundingPrecision(int n) { roundingPrecision = 0; quasiRoundingPrecision = n; return *this; }
        Format& setColorHandle(const Color& v) { colorHandle = v; return *this; }
        Format& setColorHoverHandle(const Color& v) { colorHoverHandle = v; return *this; }
        Format& setColorFocusHandle(const Color& v) { colorFocusHandle = v; return *this; }
        Format& setColorDisabledHandle(const Color& v) { colorDisabledHandle = v; return *this; }
        Format& setColorLabel(const Color& v) { colorLabel = v; return *this; }
        Format& setColorDisabledLabel(const Color& v) { colorDisabledLabel = v; return *this; }
        Format& setColorText(const ColorA& v) { colorText = Color(v); return *this; }
        Format& setColorWarning(const ColorA& v) { colorWarning = Color(v); return *this; }
        // One colour is a plain bar; several a gradient through them.
        Format& setColorStrip(const Color& v) { colorStrip = {v, v}; return *this; }
        Format& setColorStrip(const std::vector<Color>& v) { colorStrip = v; return *this; }
        Format& setColorStripDisabled(const Color& v) { colorStripDisabled = {v, v}; return *this; }
        Format& setColorStripDisabled(const std::vector<Color>& v) { colorStripDisabled = v; return *this; }
        Format& setScaleBreakpoints(const std::vector<float>& v) { scaleBreakpoints = v; return *this; }
        Format& setBreakpointSpaceRatio(const std::vector<float>& v) { breakpointSpaceRatio = v; return *this; }
        Format& setTextHorizontalOffset(float v) { textHorizontalOffset = v; return *this; }
        Format& addUniqueValue(const std::string& value, const std::string& label) {
            uniqueValues.emplace_back(value, label);
            return *this;
        }
    };

    // value is the caller's and must outlive the fader.
    Fader(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, T& value, const Format& format);
    ~Fader() override = default;

    void setup(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, T& value, const Format& format);
    // Called after each handle placement by the mouse and at the end of each committed edit of
    // the typing box.
    void onValueChanged(const std::function<void()>& callback);
    void updateWarning(bool on);
    void setHandlePosByValue();
    // Places the handle at window x and writes the variable.
    void setHandlePos(float x);
    void setFaderAlign();

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    void mouseDoubleClick(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;
    bool newRender() override;
    void setEnabled(bool enabled) override;
    void setHidden(bool hidden) override;

    const Rectf& getTrack() const { return track; }
    float getHandlePos() const { return handlePos; }
    const std::vector<float>& getBreakpoints() const { return breakpoints; }
    const std::vector<float>& getSpaceRatio() const { return spaceRatio; }
    T getMin() const { return min; }
    T getMax() const { return max; }
    T getDefaultValue() const { return defaultValue; }
    bool isDragging() const { return dragging; }
    bool isHoveringTrack() const { return hovering; }
    bool isWarning() const { return warning; }
    TextArrayNumeric<T>& getTextField() { return *textField; }

private:
    void placeTrack();
    // The track with its 3 px grab margin on every side.
    bool overTrack(const MouseEvent& e) const;
    Color unitLabelColour() const;

    Format format;
    std::shared_ptr<TextArrayNumeric<T>> textField;
    std::function<void()> callback;
    Rectf track;
    std::string message, unitLabel;
    float handlePos = 0.0f;
    bool dragging = false;
    bool hovering = false;
    T* value = nullptr;
    T lastValue = T(0);
    T defaultValue = T(0);
    T min = T(0), max = T(0);
    int roundingPrecision = 0;
    std::vector<float> breakpoints;
    std::vector<float> spaceRatio;
    bool warning = false;
};

extern template class Fader<int>;
extern template class Fader<float>;
extern template class Fader<double>;

} // namespace gm
