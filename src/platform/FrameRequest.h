#pragma once
// The process-wide request for a new frame. An application that presents only on change
// (App::setPresentOnRequest) draws and presents a frame only after something asked for one:
// input, a running animation, a model or panel that changed. Any part, on any thread, raises
// it; when unsure whether the screen changed, raise it: a missed change is a stale picture, an
// extra frame only costs time.
namespace platform {

void requestFrame();
// Whether a frame was asked for since the last call; clears the request.
bool takeFrameRequest();

} // namespace platform
