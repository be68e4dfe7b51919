#pragma once
// The process-wide request for a new frame. An application that presents only on change
// (App::setPresentOnRequest) draws and presents a frame only after something asked for one:
// input, a running animation, a model or panel that changed. Any part, on any thread, raises
// it; when unsure whether the screen changed, raise it: a missed change is a stale picture, an
// extra frame only costs time.
// A request may name the part of the window that changed: the application then keeps the
// last picture and draws only the named parts anew. A request without a part is the whole
// window; name a part only when every pixel that changes lies inside it.
namespace platform {

// A box of the window in window points (origin upper left), right and bottom edges excluded.
struct FrameBox {
    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
    bool empty() const { return !(x2 > x1 && y2 > y1); }
};

// What was asked for since the last take: nothing, the whole window, or the boxes named.
struct FrameRegion {
    // Boxes kept apart; past that, the two nearest ones are merged into their bounding box.
    static constexpr int maxBoxes = 4;

    bool requested = false;
    bool whole = false;
    // The parts named, meaningful when requested and not whole.
    FrameBox boxes[maxBoxes];
    int boxCount = 0;

    void addWhole() {
        requested = whole = true;
        boxCount = 0;
    }
    void add(const FrameBox& box);
    void add(const FrameRegion& other);

private:
    // Takes the boxes that overlap b much out of the list; b grown over them.
    FrameBox absorbOverlapping(FrameBox b);
};

void requestFrame();
void requestFrame(const FrameBox& part);
// Whether a frame was asked for since the last call; clears the request.
bool takeFrameRequest();
// What was asked for since the last call; clears the request.
FrameRegion takeFrameRegion();

} // namespace platform
