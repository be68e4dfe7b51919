#pragma once
// Process-wide values of the show, the timeline and the project state, and the small functions
// that own them. They are used on the main thread, and by the project open and import threads
// while those hold the project lock; only the project-state flags are touched by other threads
// (the save thread), hence atomic.
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Marker.h"

namespace gm {

// Zoom is in pixels per millisecond; every write goes through these limits.
inline constexpr float minTimelineZoom = 0.0008f;
inline constexpr float maxTimelineZoom = 20.8f;
// Zoom of a new project: exactly 0.00999900046736002, just under 0.01 (one float step above the
// literal 0.009999f, so it is written in hex).
inline constexpr float defaultTimelineZoom = 0x1.47a5b2p-7f;

// Timeline view. A time t lies at x = t * timelineZoom + timelineOffsetX.
extern float timelineZoom;
extern int visibleStartTime;
extern int visibleEndTime;
extern float timelineOffsetX;
extern int timeUnderMouse;

// Transport and show marks, all in ms.
extern int timeCursor;
extern int startMark;
extern int endMark;
extern int musicLength;
extern bool playing;
extern bool repeatShow;
extern bool devicesFollow;

extern int trackViewMode; // lane height mode 0-3
extern int currentLibraryTab; // library panel shown: 0 image library, 1 effect library
extern bool markersVisible;
extern std::vector<Marker> markers;

// Project state.
extern std::atomic<bool> projectIsNew;
extern std::atomic<bool> projectSaved;
extern double lastSaveStamp; // elapsed seconds at the last save or load
// Elapsed seconds at the last autosave or autosave open; -1 before the first. A project
// reset leaves it alone, so the settings can tell an autosave newer than the last save.
extern double lastAutosaveTime;

extern int blinkCounter;
extern bool blinkOn;

extern int realtimePreview; // 1 always LED columns, 2 per element, other values never
extern int brightnessLevel; // 0-5
extern int currentBank;     // show bank the devices start: 0-3, or 4 (bank 5) after an OSC start
// Written by the device list's monitor thread at every scan, read by the timeline tools each
// frame: some connected device can play a show.
extern std::atomic<bool> showDevicesAvailable;
extern int maxTextureSize;

// Preferences kept in the settings file.
extern bool connectedDevicesOnly;   // device lists offer only the radio slaves in range
extern bool checkDevVersion;        // the update check also considers test releases
extern int checkVersionTimestamp;   // days since 1970-01-01 of the last "Not now"; 0 never
extern bool oscEnabled;             // OSC reception on
// The code that opens the device configurator for devices not meant for it. Never logged or
// shown; the settings file holds it only when it differs from the default.
extern const char* const defaultDeviceConfigAccessCode;
extern std::string deviceConfigAccessCode;

// "Firmware package: " and the installed package's timestamp, set by the firmware library when
// it reads its configuration; empty until then. The about dialog shows it.
extern std::string firmwarePackageText;

// Application paths, empty until the application folders and the settings are set up.
extern std::filesystem::path currentProjectPath;
extern std::filesystem::path libraryDir;
extern std::filesystem::path defaultLibraryPath;
extern std::filesystem::path musicDir;
extern std::filesystem::path importImgDir;
extern std::filesystem::path openProjectDir;
extern std::filesystem::path importProjectDir;
extern std::filesystem::path saveProjectDir;
extern std::filesystem::path exportQsfDir;
extern std::filesystem::path configPath;
extern std::filesystem::path configFilePath;
extern std::filesystem::path tempDir;
extern std::filesystem::path appDataDir;

// Advances the blink clock of text cursors; call once per frame.
void stepBlinkCounter();

void setZoom(float zoom);
// Spreads the visible width in pixels over durationMs.
void fitZoomToDuration(int durationMs);
void resetZoom();

bool isResizeCursorActive();

// For a new or freshly loaded project; leaves zoom, visible window and paths alone.
void resetProjectState();

} // namespace gm
