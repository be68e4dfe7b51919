#pragma once
// What the user set up for playing colours live on the props: the two prop halves A and B,
// brightness, the compact-view switch and the favourite colour and mode slots. Kept in the
// settings file under "liveControl". Main thread only.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/Color.h"
#include "model/LiveControlSegment.h"
#include "platform/JsonTree.h"

namespace gm {

struct FavoriteColorSlot {
    Color color;
    bool used = false;
};

struct FavoriteModeSlot {
    std::vector<std::shared_ptr<LiveControlSegment>> segments;
    bool used = false;
};

class LiveControlVariables {
public:
    LiveControlVariables();

    // Rebuilds segments: both halves in modes 1 and 2; in mode 0 the half that was being
    // edited (B after 2, A after 1, else the first segment, else A).
    void setABmode(int mode);
    // The segment the live page edits; null for an AB mode outside 0-2.
    std::shared_ptr<LiveControlSegment> getCurrentSegment() const;
    // The live program text of the current state: the two-segment form of A and B outside AB
    // mode 0, else the one-segment form of the single segment; then "b" and the brightness.
    std::string getProgramText() const;
    // Applies a favourite set-up and returns its program text: two segments switch AB mode 0
    // to 1 and go into A and B, one segment switches to AB mode 0 and goes into the single
    // segment; any other count changes nothing and gives the brightness part alone.
    std::string getProgramTextFor(const std::vector<std::shared_ptr<LiveControlSegment>>& favorite);
    // Built-in colours back in slots 0-9; the later slots become empty.
    void resetFavoriteColors();

    // The object "liveControl".
    platform::JsonTree save() const;
    // Reads settingsRoot's "liveControl"; nothing without it. Unreadable values take their
    // defaults (logged), an AB mode outside 0-2 is taken as 0 and the brightness is kept
    // within 0-5.
    void load(const platform::JsonTree& settingsRoot);

    std::string key = "liveControl";
    std::vector<std::shared_ptr<LiveControlSegment>> segments;
    // Never replaced, only assigned into: segments and the live page point at them.
    const std::shared_ptr<LiveControlSegment> segmentA;
    const std::shared_ptr<LiveControlSegment> segmentB;
    int ABmode = 0; // 0 "A+B", 1 two halves editing A, 2 two halves editing B
    int brightness = 5; // 0-5: 10, 20, 40, 60, 80, 100 %
    bool compactView = false;
    std::size_t favoriteColorCount = 20;
    std::vector<FavoriteColorSlot> favoriteColors;
    std::size_t favoriteModeCount = 20;
    std::vector<FavoriteModeSlot> favoriteModes;
    std::vector<Color> defaultFavoriteColors;
};

} // namespace gm
