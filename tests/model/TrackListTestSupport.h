/*
 * Gives track list tests a known starting state and short ways to fill it. The fixture constructor
 * resets the shared timeline globals, empties the event queue and only then sets up the list.
 * Tests next call addGroup(), which goes through listConfig() and listSegment() to get lanes, and
 * fill() to put elements on them. The globals and the queue are shared by the whole process, so
 * the destructor drains and resets as well.
 */
#pragma once
// A track list on fixed rectangles with the show globals saved and restored, and helpers that
// build groups of plain test elements. Zoom 0.1 px/ms: 10 ms per pixel, time 0 at x = 100.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "LaneTestSupport.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "model/DeviceConfig.h"
#include "model/TrackList.h"

namespace lwtest {

inline gm::DeviceSegment listSegment(int leds, float density = 100.0f) {
    gm::DeviceHardware hw;
    hw.scaleOne = 1000.0;
    hw.defaultLimitMicroS = 1000.0;
    hw.ledDensity = density;
    hw.hwType = gm::DeviceHardware::HW_KPOI;
    return gm::DeviceSegment(gm::LedMap(), leds, hw);
}

// One segment per entry, in the given order: {100, 100} gives two segments of 100 LEDs.
inline gm::DeviceConfig listConfig(const std::vector<int>& leds, gm::DeviceTypeId type = 136) {
    std::vector<gm::DeviceSegment> segments;
    for (int n : leds)
        segments.push_back(listSegment(n));
    return gm::DeviceConfig(segments, type);
}

// The codes are read afresh in each round because discarding changes the queue.
inline void drainEvents() {
    while (gm::eventQueue.size() > 0)
        gm::eventQueue.discardEvent(gm::eventQueue.getCodes().front());
}

inline int countEvents(int code) {
    int n = 0;
    for (int c : gm::eventQueue.getCodes())
        n += c == code ? 1 : 0;
    return n;
}

class TrackListFixture : public ::testing::Test {
protected:
    TrackListFixture() {
        gm::timelineZoom = 0.1f;
        gm::visibleStartTime = 0;
        gm::visibleEndTime = 10000;
        gm::timeCursor = 0;
        gm::startMark = 0;
        gm::endMark = 0;
        gm::repeatShow = false;
        gm::trackViewMode = 0;
        gm::realtimePreview = 0;
        gm::timeUnderMouse = 0;
        gm::markers.clear();
        drainEvents();
        list.setup(&tracksArea, &timelineView);
    }
    ~TrackListFixture() override {
        drainEvents();
        gm::markers.clear();
        gm::timelineZoom = savedZoom;
        gm::trackViewMode = 0;
        gm::startMark = gm::endMark = gm::timeCursor = 0;
        gm::repeatShow = false;
    }

    // A group of one lane per LED count, laid out; not selected, not active.
    gm::TrackGroupRef addGroup(const std::vector<int>& leds, const std::string& name = "G",
                               gm::DeviceTypeId type = 136) {
        gm::TrackGroupRef group = list.addGroup();
        group->setDeviceConfig(listConfig(leds, type));
        group->setName(name);
        // Laid out last, once the config has given the group its lanes.
        list.relayout();
        return group;
    }

    // Elements [start, end) on a lane, tags numbered from firstTag.
    static void fill(const gm::TrackRef& track, std::initializer_list<std::pair<int, int>> spans, int firstTag = 0) {
        int tag = firstTag;
        for (const auto& span : spans)
            track->addElement(LaneTestElement::make(span.first, span.second, tag++), false);
        // This clears the selection of the whole lane, including elements that were there before
        // the call.
        for (const gm::AbstractElementRef& element : track->getElements())
            element->setSelected(false);
    }

    static std::vector<std::string> names(const std::vector<gm::TrackGroupRef>& groups) {
        std::vector<std::string> result;
        for (const gm::TrackGroupRef& group : groups)
            result.push_back(group->getName());
        return result;
    }

    // Tags of the selected shown elements, in list order.
    std::vector<int> selectedTags() const {
        std::vector<int> tags;
        for (const gm::AbstractElementRef& element : list.getSelectedElements())
            tags.push_back(as(element).tag);
        return tags;
    }

    // Member initialisers run before the constructor body, so this holds the zoom from before 0.1
    // is set.
    float savedZoom = gm::timelineZoom;
    gm::Rectf tracksArea{100.0f, 0.0f, 1100.0f, 0.0f};
    // 1000 px wide, which at 0.1 px/ms is the window of 0 to 10000 ms set in the constructor.
    gm::Rectf timelineView{100.0f, 0.0f, 1100.0f, 400.0f};
    // Declared after the rectangles it gets pointers to, so it is destroyed before them.
    gm::TrackList list;
};

} // namespace lwtest
