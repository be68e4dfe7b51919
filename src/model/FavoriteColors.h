#pragma once
// The colours the user pinned, shared by every colour editor, the settings file and the
// project document. One instance per process (getInstance). No lock: the main thread uses it.
#include <cstddef>
#include <memory>
#include <vector>

#include "core/Color.h"
#include "platform/JsonTree.h"

namespace gm {

class FavoriteColors {
public:
    static constexpr std::size_t maxColors = 12;

    // White, then black.
    FavoriteColors();

    static std::shared_ptr<FavoriteColors> getInstance();

    // Appends c unless an entry equals it at 8-bit precision or 12 are held.
    void addColor(const Color& c);
    // Nothing for an index past the end or an entry already equal at 8-bit precision.
    void replaceColor(std::size_t index, const Color& c);
    void removeColor(std::size_t index);
    void clear();

    // The array "favoriteColors", last favourite first.
    platform::JsonTree toJson() const;
    // Replaces the list with root's "favoriteColors" in the order it was written; no change
    // without that member. No limit and no equality test: every record becomes a favourite.
    // Components are clamped to 0..1. A bad record throws (JsonTree::Exc) and leaves the
    // colours read before it.
    void fromJson(const platform::JsonTree& root);

    std::vector<Color> colors; // display order

private:
    static std::shared_ptr<FavoriteColors> sInstance;
};

} // namespace gm
