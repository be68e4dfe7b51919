/*
 * Defines the shared state with its start-up values and the few functions that change several
 * values together or under a rule. Zoom changes are computed from the visible window and then
 * limited by setZoom. The frame loop drives the blink clock, and a project reset returns the
 * show's values to their start while keeping the user's view settings and preferences.
 */
#include "core/Globals.h"

#include <algorithm>
#include <cstdint>

#include "core/Cursor.h"
#include "core/OptionsKey.h"

namespace gm {

float timelineZoom = 1.0f;
int visibleStartTime = 0;
int visibleEndTime = 60000;
float timelineOffsetX = 0.0f;
int timeUnderMouse = 0;

int timeCursor = 0;
int startMark = 0;
int endMark = 0;
int musicLength = 0;
bool playing = false;
bool repeatShow = false;
bool devicesFollow = false;

int trackViewMode = 0;
int currentLibraryTab = 0;
int currentOptionsKey = 0;
bool markersVisible = true;
std::vector<Marker> markers;

std::atomic<bool> projectIsNew{true};
std::atomic<bool> projectSaved{true};
double lastSaveStamp = 0.0;
double lastAutosaveTime = -1.0;

int blinkCounter = 0;
bool blinkOn = false;

int realtimePreview = 2;
int brightnessLevel = 5;
int currentBank = 0;
std::atomic<bool> showDevicesAvailable{false};
int maxTextureSize = 8192;

bool connectedDevicesOnly = false;
bool checkDevVersion = false;
int checkVersionTimestamp = 0;
std::string firmwarePackageText;
bool oscEnabled = false;
const char* const defaultDeviceConfigAccessCode = "tarnwhisk";
std::string deviceConfigAccessCode = defaultDeviceConfigAccessCode;


std::filesystem::path currentProjectPath;
std::filesystem::path libraryDir;
std::filesystem::path defaultLibraryPath;
std::filesystem::path musicDir;
std::filesystem::path importImgDir;
std::filesystem::path openProjectDir;
std::filesystem::path importProjectDir;
std::filesystem::path saveProjectDir;
std::filesystem::path exportQsfDir;
std::filesystem::path configPath;
std::filesystem::path configFilePath;
std::filesystem::path tempDir;
std::filesystem::path appDataDir;

void stepBlinkCounter() {
    ++blinkCounter;
    // The state flips on every 20th call, so a full on and off cycle takes 40 frames.
    if (blinkCounter % 20 == 0)
        blinkOn = !blinkOn;
}

void setZoom(float zoom) {
    // This argument order also turns a NaN zoom into the minimum.
    timelineZoom = std::min(maxTimelineZoom, std::max(minTimelineZoom, zoom));
}

void fitZoomToDuration(int durationMs) {
    // Wide integers so that extreme times cannot overflow before the clamp.
    const float visibleMs = float(int64_t(visibleEndTime) - int64_t(visibleStartTime));
    // The visible time times the zoom is the width in pixels: 60000 ms at 0.01 is 600, and a
    // duration of 29999 gives 600 / 30000 = 0.02. The added 1 keeps a duration of 0 from dividing
    // by zero. The window must still match the current zoom: a second call before it is updated
    // would take the width for 1200 and give 0.04.
    setZoom(visibleMs * timelineZoom / float(int64_t(durationMs) + 1));
}

void resetZoom() {
    // Needs no clamp, since the default lies between the two limits.
    timelineZoom = defaultTimelineZoom;
}

bool isResizeCursorActive() {
    const int kind = Cursor::currentKind;
    return kind == cursorResizeHorizontal || kind == cursorResizeVertical || kind == cursorResizeDiagonal;
}

void resetProjectState() {
    projectIsNew.exchange(true);
    // Differs from the start-up value, which is true. A caller that wants other flags must set
    // them after the reset, or they are overwritten here.
    projectSaved.exchange(false);
    lastSaveStamp = 0.0;
    // Only the count restarts; blinkOn keeps its state, so the next flip comes 20 frames later.
    blinkCounter = 0;
    playing = false;
    repeatShow = false;
    timelineOffsetX = 0.0f;
    timeCursor = 0;
    startMark = 0;
    endMark = 0;
    musicLength = 0;
    timeUnderMouse = 0;
    markersVisible = true;
    markers.clear();
}

} // namespace gm
