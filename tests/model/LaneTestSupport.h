/*
 * Test doubles that let lane and group code run without real elements or a screen. The element
 * answers layout questions with fixed values and appends the calls it receives to public vectors,
 * which a test reads afterwards. The draw recorder does the same for filled and outlined
 * rectangles and for text, and the scope object puts it in place as the global backend. Lane lists
 * hold the elements under their base type, so as() and spans() cast back to reach the test's own
 * fields.
 */
#pragma once
// A minimal concrete element kind and a drawing recorder for the tests of lanes and groups.
// The element records what the lane asks of it; its times are all that matters here.
#include <memory>
#include <string>
#include <vector>

#include "core/DrawBackend.h"
#include "model/AbstractElement.h"
#include "model/DeviceSegment.h"

namespace lwtest {

class LaneTestElement : public gm::AbstractElement {
public:
    // The committed times come from the same arguments, giving commitChanges() a baseline against
    // which a later move shows up as a difference.
    LaneTestElement(int start, int end, int tag = 0) : tag(tag) {
        type = gm::solidElement;
        templateFlag = false;
        setTimes(start, end);
        committedStartTime = start;
        committedEndTime = end;
    }

    static std::shared_ptr<LaneTestElement> make(int start, int end, int tag = 0) {
        return std::make_shared<LaneTestElement>(start, end, tag);
    }

    // The copy constructor carries over the tag, the flags and the calls recorded so far, so a
    // clone answers to the same tag as its source. clonedFrom is overwritten afterwards to name
    // the direct source; it is a plain pointer for comparing identity and keeps nothing alive.
    gm::AbstractElementRef clone() const override {
        auto copy = std::make_shared<LaneTestElement>(*this);
        copy->clonedFrom = this;
        return copy;
    }
    gm::TextureRef getTexture() override { return {}; }
    platform::Surface8u renderPattern(const gm::DeviceSegment&) const override { return platform::Surface8u(1, 1, false); }
    std::string zoScript(const std::string&) const override { return {}; }
    double getPatternWidth(const gm::DeviceSegment&) const override { return 10.0; }
    bool isLockSizing() const override { return lockSizing; }
    void setRepeats(const gm::DeviceSegment& segment, double) override { repeatSegments.push_back(segment.resolution); }
    void onDeviceSegmentChanged(const gm::DeviceSegment&, const gm::DeviceSegment& newSegment) override {
        segmentChanges.push_back(newSegment.resolution);
    }
    void prepareExport(const gm::DeviceSegment& segment) override { exports.push_back(segment.resolution); }
    void checkNeighbors(const std::vector<gm::AbstractElementRef>& lane) override {
        neighbourChecks.push_back(lane.size());
    }
    // The baseline is brought up to date before the listeners are told, so a listener that calls
    // back in finds nothing left to commit. A second call without a new edit returns false.
    bool commitChanges() override {
        const bool differs = startTime != committedStartTime || endTime != committedEndTime || colourChanged;
        committedStartTime = startTime;
        committedEndTime = endTime;
        colourChanged = false;
        if (differs) notifyListeners();
        return differs;
    }

    void lockSize() { lockSizing = true; }

    int tag;
    bool colourChanged = false;
    const LaneTestElement* clonedFrom = nullptr;
    std::vector<int> repeatSegments;
    std::vector<int> segmentChanges;
    std::vector<int> exports;
    std::vector<size_t> neighbourChecks;
};

using LaneTestElementRef = std::shared_ptr<LaneTestElement>;

// The cast is unchecked: the reference must be non-null and must point to a LaneTestElement.
inline LaneTestElement& as(const gm::AbstractElementRef& element) {
    return static_cast<LaneTestElement&>(*element);
}

// "start-end" of every element, a '*' after the one with the given tag.
inline std::string spans(const std::vector<gm::AbstractElementRef>& list, int markedTag = -1) {
    // Two elements 0-500 and 1000-2000, the second tagged 99, give "0-500 1000-2000*" for
    // markedTag 99. An empty list gives an empty string.
    std::string text;
    for (const gm::AbstractElementRef& element : list) {
        if (!text.empty()) text += " ";
        text += std::to_string(element->getStartTime()) + "-" + std::to_string(element->getEndTime());
        if (as(element).tag == markedTag) text += "*";
    }
    return text;
}

// Keeps the rectangles drawn, with their colours and outline thickness (0 for a fill).
class RecordingDraw : public gm::DrawBackend {
public:
    struct Shape {
        gm::Rectf rect;
        gm::ColorA colour;
        float thickness;
    };
    std::vector<Shape> shapes;
    std::vector<std::string> texts;
    // The width measureText() reports whatever the string or size; a test can change it to steer
    // code that fits text into a space.
    float textWidth = 50.0f;

    void rect(const gm::Rectf& r, const gm::ColorA& c) override { shapes.push_back({r, c, 0.0f}); }
    // Gradients, fades and textures leave no entry, so shapes holds just plain fills and inner
    // strokes, in the order they were drawn.
    void gradientRect(const gm::Rectf&, const gm::ColorA&, const gm::ColorA&) override {}
    void fadedRect(const gm::Color&, const gm::Rectf&, bool, float, float) override {}
    void strokedRectInner(const gm::Rectf& r, const gm::ColorA& c, float t) override { shapes.push_back({r, c, t}); }
    void texture(const gm::TextureRef&, const gm::Rectf&, const std::optional<gm::Area>&, const gm::ColorA&, float,
                 int) override {}
    void textLine(const gm::TextLine& line, const glm::vec2&) override;
    glm::vec2 measureText(const std::string&, float) override { return {textWidth, 15.0f}; }
    void clear(const gm::Color&) override {}
    void realtimeQuad(const gm::TextureRef&, const gm::Rectf&, const gm::RealtimeQuad&) override {}
    void flush() override {}
    void applyFrame(const glm::vec2&, const glm::vec2&) override {}
};

// Installs a recorder for the lifetime of the object.
class ScopedRecordingDraw {
public:
    // The backend receives the address of the member, so the object has to stay in place while
    // drawing goes on. The destructor installs null, not the backend that was set before, so an
    // inner scope's end also ends recording for an outer one.
    ScopedRecordingDraw();
    ~ScopedRecordingDraw();
    RecordingDraw* operator->() { return &draw; }
    RecordingDraw& operator*() { return draw; }

private:
    RecordingDraw draw;
};

} // namespace lwtest
