#pragma once
// The preview's persistent settings, shared by the preview, the monitors, the settings file
// and the project document. A plain record; main thread, no lock.
#include <memory>

namespace gm {

class TrackGroup;

// Keys of the fields in "setting.json" and in the project document.
namespace previewKey {
inline constexpr char mode[] = "previewMode";
inline constexpr char poiRpm[] = "previewPoiRpm";
inline constexpr char hoopRpm[] = "previewHoopRpm";
inline constexpr char clubRpm[] = "previewClubRpm";
inline constexpr char buugengRpm[] = "previewBuugengRpm";
inline constexpr char wandRpm[] = "previewWandRpm";
inline constexpr char wheelRpm[] = "previewWheelRpm";
inline constexpr char staffRpm[] = "previewStaffRpm";
inline constexpr char flipBuugeng[] = "previewFlipBuugeng";
inline constexpr char flipClub[] = "previewFlipClub";
inline constexpr char play[] = "previewPlay";
} // namespace previewKey

class PreviewSettings {
public:
    int previewMode = 0; // 0 animated, 1 static, 2 vertical
    // Rotations per minute of each prop kind.
    float previewPoiRpm = 140.0f;
    float previewHoopRpm = 90.0f;
    float previewBuugengRpm = 40.0f;
    float previewClubRpm = 85.0f;
    float previewWandRpm = 60.0f;
    float previewWheelRpm = 60.0f;
    float previewStaffRpm = 120.0f;
    bool previewFlipBuugeng = false;
    bool previewFlipClub = false;
    bool previewPlay = true;

    // The speed of the group's prop kind; the poi speed for no group and for unknown kinds.
    float getRpm(const std::shared_ptr<TrackGroup>& group) const;
    // Stores the speed of the group's prop kind; no group changes nothing.
    void setRpm(const std::shared_ptr<TrackGroup>& group, float rpm);

private:
    float* rpmField(int visualization);
};

} // namespace gm
