#pragma once

namespace gm {

// Timing of one LED segment: how long a pattern column lasts at element scale 1 and the
// bounds every exported column time has to respect.
struct DeviceHardware {
    // Hardware kinds (hwType).
    static constexpr int HW_NONE = -1;
    static constexpr int HW_ZO1 = 0;
    static constexpr int HW_KPOI = 1;
    static constexpr int HW_ZO2_CUSTOM = 2;
    static constexpr int HW_ZO2_HOOP = 3;
    static constexpr int HW_ZO2_CLUB = 4;
    static constexpr int HW_ZO2_BUUGENG = 5;
    static constexpr int HW_ZO2_CYR_WHEEL = 6;
    static constexpr int HW_ZO2_STAFF = 7;

    // The longest column time any device accepts.
    static constexpr double MAX_COLUMN_MICRO_S = 62500.0;

    double scaleOne = 0.0;           // µs per column at scale 1
    double defaultLimitMicroS = 0.0; // the type's shortest column time
    double limitMicroS = -1.0;       // user override of the shortest column time; -1 = none
    float ledDensity = 0.0f;         // LEDs per metre
    int hwType = HW_NONE;

    double getScaleOne() const { return scaleOne; }
    void setScaleOne(double value) { scaleOne = value; }
    float getLedDensity() const { return ledDensity; }
    void setLedDensity(float value) { ledDensity = value; }
    int getHwType() const { return hwType; }
    void setHwType(int value) { hwType = value; }
    double getLimitMicroS() const { return limitMicroS; }
    void setLimitMicroS(double value) { limitMicroS = value; }
    double getDefaultLimitMicroS() const { return defaultLimitMicroS; }

    // A positive given limit wins when asked for; otherwise the override, then the type's
    // default. With useGiven and a non-positive given the override is skipped on purpose.
    double getEffectiveLimitMicroS(bool useGiven, double given) const;
    static double getMaxColumnMicroS() { return MAX_COLUMN_MICRO_S; }

    double timeToColumns(double duration, double scale) const { return duration / scaleOne * scale; }
    double columnsToTime(double columns, double scale) const { return columns * scaleOne / scale; }

    // scaleOne * a / b bounded to [limit, 62500]; a limit above 62500 wins over the upper bound.
    double getColumnMicroS(bool useGiven, double a, double b, double given) const;
    double clampColumnMicroS(bool useGiven, double x, double given) const;
    static double capColumnMicroS(double x);

    // Elements that need pixel images export only to devices other than ZO1.
    bool isNotZo1Hardware() const { return hwType != HW_ZO1; }
    bool isZo2Hardware() const { return hwType >= HW_ZO2_CUSTOM && hwType <= HW_ZO2_STAFF; }

    bool operator==(const DeviceHardware& other) const;
    bool operator!=(const DeviceHardware& other) const { return !(*this == other); }
};

} // namespace gm
