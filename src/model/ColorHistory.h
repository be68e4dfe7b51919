#pragma once
// The most recently used colours, shared by every colour editor, the settings file and the
// project document. One instance per process (getInstance). No lock: the main thread uses it.
#include <deque>
#include <memory>

#include "core/Color.h"
#include "platform/JsonTree.h"

namespace gm {

class ColorHistory {
public:
    static constexpr std::size_t maxColors = 12;

    // The twelve hue steps with black in front.
    ColorHistory();

    static std::shared_ptr<ColorHistory> getInstance();

    // Makes c the most recent colour: an entry equal at 8-bit precision is removed first,
    // then c goes in front with its exact values; the list keeps at most 12.
    void addColor(const Color& c);

    // The array "colorHistory", oldest colour first, so that reading it back with
    // fromJson restores the order.
    platform::JsonTree toJson() const;
    // Adds the colours of root's "colorHistory" in file order on top of the current ones;
    // no change without that member. Components are clamped to 0..1. A record without
    // "r", "g" or "b" or with one that is not a number throws (JsonTree::Exc); the colours
    // read before it stay.
    void fromJson(const platform::JsonTree& root);

    std::deque<Color> colors; // front: most recent

private:
    static std::shared_ptr<ColorHistory> sInstance;
};

} // namespace gm
