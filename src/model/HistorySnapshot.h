#pragma once
// One step of the undo history: a complete copy of the show as the user saw it. The element
// clones are never handed to the live model (a restore clones them again or keeps a live
// element equal to them), so one snapshot can be restored any number of times and may share
// unchanged clones, and unchanged lanes' lists of them, with its neighbours.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Marker.h"
#include "model/AbstractElement.h"
#include "model/BufferedImage.h"
#include "model/DeviceConfig.h"

namespace gm {

// The stored clones of one lane in lane order, with their state versions beside them. Immutable
// once made, so steps share a whole list while its lane is unchanged, and single clones while
// their elements are.
class HistoryElements {
public:
    using Element = std::shared_ptr<const AbstractElement>;

    HistoryElements() = default;
    // versions[i] is elements[i]'s state version; apart from the clones, so that a step checks
    // an unchanged element without reading its clone.
    HistoryElements(std::vector<Element> elements, std::vector<uint64_t> versions)
        : stored(std::make_shared<const Stored>(Stored{std::move(elements), std::move(versions)})) {}

    size_t size() const { return stored ? stored->elements.size() : 0; }
    bool empty() const { return size() == 0; }
    const Element& operator[](size_t i) const { return stored->elements[i]; }
    uint64_t version(size_t i) const { return stored->versions[i]; }
    std::vector<Element>::const_iterator begin() const { return stored ? stored->elements.begin() : none().begin(); }
    std::vector<Element>::const_iterator end() const { return stored ? stored->elements.end() : none().end(); }
    // Whether both hold the very same clones in the same order.
    bool operator==(const HistoryElements& other) const {
        return stored == other.stored || (size() == other.size() && std::equal(begin(), end(), other.begin()));
    }
    bool operator!=(const HistoryElements& other) const { return !(*this == other); }

private:
    struct Stored {
        std::vector<Element> elements;
        std::vector<uint64_t> versions;
    };
    static const std::vector<Element>& none() {
        static const std::vector<Element> none;
        return none;
    }

    std::shared_ptr<const Stored> stored;
};

struct HistoryTrack {
    bool selected = false; // the lane's own selected flag
    HistoryElements elements;
};

struct HistoryGroup {
    std::string name;
    DeviceConfig deviceConfig;
    bool active = false;
    bool selected = false;
    std::vector<HistoryTrack> tracks; // one per lane, in lane order
};

struct HistoryView {
    std::string name;
    std::vector<int> positions; // of its groups in the full group list
};

struct HistorySnapshot {
    double saveStamp = -1.0; // lastSaveStamp of the save whose state this is, or -1
    int startMark = 0;
    int endMark = 0;
    int timeCursor = 0;
    std::vector<BufferedImage> images; // pixel data shared with the image store
    std::vector<Marker> markers;
    std::vector<HistoryGroup> groups; // in the order of the full group list
    std::vector<HistoryView> views;
    int activeViewIndex = -1; // -1: all groups shown
};

} // namespace gm
