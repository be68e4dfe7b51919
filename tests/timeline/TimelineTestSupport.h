/*
 * Builds input events, elements and whole shows for the timeline tests and turns results into
 * short strings and counts that are easy to compare. The globals it resets belong to the whole
 * process, so a test that left them changed would hand its values on to the next one.
 * TimelineGlobals therefore resets them both before and after a test; a fixture with another base
 * class has to call resetTimelineGlobals itself.
 */
#pragma once
// The show globals reset around each timeline test, real solid elements, and the platform
// events the window receives from the application (mouse with buttons and modifiers, keys,
// wheel turns).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/EventQueue.h"
#include "core/Globals.h"
#include "effects/ZoSolidElement.h"
#include "model/DeviceConfig.h"
#include "model/TrackList.h"
#include "platform/KeyEvent.h"
#include "platform/MouseEvent.h"
#include "timeline/TimelineState.h"

namespace timelinetest {

inline gm::AbstractElementRef solid(int start, int end) {
    auto element = std::make_shared<gm::ZoSolidElement>(gm::Color(1.0f, 0.0f, 0.0f));
    element->setTimes(start, end);
    return element;
}

// Gives for example "1000-2000 5000-7000", in the list's own order without sorting, so a wrong
// order fails a comparison too. An empty list gives an empty string.
inline std::string spans(const std::vector<gm::AbstractElementRef>& list) {
    std::string text;
    for (const gm::AbstractElementRef& e : list) {
        if (!text.empty()) text += " ";
        text += std::to_string(e->getStartTime()) + "-" + std::to_string(e->getEndTime());
    }
    return text;
}

// The coordinates are cut to whole pixels, so 300.9 becomes 300.
inline platform::MouseEvent mouse(float x, float y, unsigned modifiers = 0, unsigned initiator = 0,
                                  unsigned buttons = 0) {
    return platform::MouseEvent(glm::ivec2(int(x), int(y)), initiator, buttons, modifiers);
}
inline platform::MouseEvent press(float x, float y, unsigned modifiers = 0) {
    return mouse(x, y, modifiers, platform::MouseEvent::Left, platform::MouseEvent::Left);
}
// During a drag the left button is held but did not cause the event; at the release it is the
// other way round.
inline platform::MouseEvent drag(float x, float y, unsigned modifiers = 0) {
    return mouse(x, y, modifiers, 0, platform::MouseEvent::Left);
}
inline platform::MouseEvent release(float x, float y, unsigned modifiers = 0) {
    return mouse(x, y, modifiers, platform::MouseEvent::Left, 0);
}
inline platform::MouseEvent wheel(float x, float y, float increment, unsigned modifiers = 0) {
    return platform::MouseEvent(glm::ivec2(int(x), int(y)), 0, 0, modifiers, increment);
}
// A key as typed: the lower-case letter's code, with its character.
inline platform::KeyEvent key(int code, unsigned modifiers = 0, uint32_t character = 0) {
    // Without a character, codes below 128 stand for themselves and higher ones, the special keys,
    // carry 0.
    return platform::KeyEvent(code, character ? character : (code < 128 ? uint32_t(code) : 0u), modifiers);
}

// Takes whatever code is at the front, so codes that nobody handles go as well.
inline void drainEvents() {
    while (gm::eventQueue.size() > 0) gm::eventQueue.discardEvent(gm::eventQueue.getCodes().front());
}

// Only looks: the events stay queued, so a later count includes them again.
inline int countEvents(int code) {
    int n = 0;
    for (int c : gm::eventQueue.getCodes()) n += c == code ? 1 : 0;
    return n;
}

// Zoom 0.01 px per ms (the default), cursor and marks at 0, no markers, nothing queued.
inline void resetTimelineGlobals() {
    gm::timelineZoom = 0.01f;
    gm::visibleStartTime = 0;
    gm::visibleEndTime = 60000;
    gm::timelineOffsetX = 0.0f;
    gm::timeUnderMouse = 0;
    gm::timeCursor = 0;
    gm::startMark = 0;
    gm::endMark = 0;
    gm::musicLength = 0;
    gm::playing = false;
    gm::devicesFollow = false;
    gm::markers.clear();
    gm::markersVisible = true;
    gm::snapToCursor = gm::snapToStartMark = gm::snapToEndMark = true;
    gm::endMarkDragging = false;
    drainEvents();
}

class TimelineGlobals : public ::testing::Test {
protected:
    TimelineGlobals() { reset(); }
    ~TimelineGlobals() override { reset(); }

    static void reset() { resetTimelineGlobals(); }
};

// n groups of lanesPerGroup lanes, each lane with count elements of length ms, gap ms apart.
inline void fillShow(gm::TrackList& list, int groups, int lanesPerGroup, int count, int length, int gap) {
    // With length 1000 and gap 500 the elements of a lane start at 0, 1500 and 3000, the same in
    // each lane.
    for (int g = 0; g < groups; ++g) {
        gm::TrackGroupRef group = list.addGroup();
        // One copy of the same segment per lane, since the group gets its lanes from the segments.
        std::vector<gm::DeviceSegment> segments(size_t(lanesPerGroup), gm::DeviceConfig(136).getSegments().front());
        group->setDeviceConfig(gm::DeviceConfig(segments, 136));
        group->setName("G" + std::to_string(g));
        for (const gm::TrackRef& track : group->getTracks())
            for (int i = 0; i < count; ++i) track->addElement(solid(i * (length + gap), i * (length + gap) + length), false);
    }
    list.relayout();
    list.layout();
}

} // namespace timelinetest
