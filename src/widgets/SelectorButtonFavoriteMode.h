#pragma once
// A favourite mode-set cell of the live-control mode picker: one or two segments, each shown as
// its colour with its mode's short label. Stored sets are deep copies of the dialog's segments.
#include <memory>
#include <string>
#include <vector>

#include "model/LiveControlSegment.h"
#include "widgets/SelectorFavoriteRect.h"

namespace gm {

using LiveSegmentList = std::vector<std::shared_ptr<LiveControlSegment>>;

class SelectorButtonFavoriteMode : public SelectorFavoriteRect<LiveSegmentList> {
public:
    using SelectorFavoriteRect<LiveSegmentList>::SelectorFavoriteRect;

    void draw() override;
    void showRightClickMenu(platform::MouseEvent& e) override;
    void select(const LiveSegmentList& v) override;
    bool isSelected() override;

    // Same length and, pair by pair, the same colour, mode and speed.
    static bool sameSegments(const LiveSegmentList& a, const LiveSegmentList& b);
    // "DO1" .. "FL8" for modes 0-39, "DO0" .. "FL0" for 40-44, "CO" for 45, "CO0" above.
    static std::string modeLabel(int mode);
    // Grey on light colours, white on dark ones.
    static ColorA contrastColor(const Color& c);

private:
    void drawLabel(const LiveControlSegment& segment, const Rectf& area);
};

} // namespace gm
