#pragma once
// The benchmark show of the model and history programs: 16 groups of a two-segment ZO device,
// each lane holding 2,000 effect elements of the six kinds in turn, 400 ms long with 100 ms gaps.
// buildMixedShowOf makes the same show with another number of groups.
#include <string>
#include <vector>

#include "effects/ZoDotsElement.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoSolidElement.h"
#include "model/TrackList.h"

namespace bench {

constexpr int kGroups = 16;
constexpr int kElementsPerLane = 2000;
constexpr int kElementMs = 400;
constexpr int kGapMs = 100;
// ZO device with two segments ("Device AB").
constexpr gm::DeviceTypeId kDeviceType = 2;

inline gm::AbstractElementRef makeMixedElement(int index) {
    switch (index % 6) {
    case 0: return gm::ZoSolidElement::getDefault()->clone();
    case 1: return gm::ZoGradientElement::getDefault()->clone();
    case 2: return gm::ZoFlashElement::getDefault()->clone();
    case 3: return gm::ZoRainbowElement::getDefault()->clone();
    case 4: return gm::ZoDotsElement::getDefault()->clone();
    default: return gm::ZoPulseElement::getDefault()->clone();
    }
}

inline void buildMixedShowOf(gm::TrackList& list, int groups) {
    for (int g = 0; g < groups; ++g) {
        gm::TrackGroupRef group = list.addGroup(gm::DeviceConfig(kDeviceType), "group " + std::to_string(g));
        int lane = 0;
        for (const gm::TrackRef& track : group->getTracks()) {
            std::vector<gm::AbstractElementRef>& elements = track->editElements();
            elements.reserve(kElementsPerLane);
            for (int i = 0; i < kElementsPerLane; ++i) {
                gm::AbstractElementRef element = makeMixedElement(i + lane + g);
                const int start = i * (kElementMs + kGapMs);
                element->setTimes(start, start + kElementMs);
                // Appended in order and apart, so the placement rule has nothing to cut.
                elements.push_back(element);
            }
            track->setChanged();
            ++lane;
        }
    }
}

inline void buildMixedShow(gm::TrackList& list) { buildMixedShowOf(list, kGroups); }

} // namespace bench
