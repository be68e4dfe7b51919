/*
 * The recent colours sit in a deque with the newest in front. Loaded records go through addColor
 * just as single additions do, so a file cannot bring in 8-bit duplicates or exceed the limit.
 * Because addColor pushes to the front, toJson walks the deque from the back.
 */
#include "model/ColorHistory.h"

#include "model/ColorRecord.h"

namespace gm {

std::shared_ptr<ColorHistory> ColorHistory::sInstance;

ColorHistory::ColorHistory()
    : colors{Color(0, 0, 0),    Color(1, 0, 0), Color(1, 0.5f, 0), Color(1, 1, 0),
             Color(0, 1, 0),    Color(0, 1, 0.5f), Color(0, 1, 1), Color(0, 0.5f, 1),
             Color(0, 0, 1),    Color(0.5f, 0, 1), Color(1, 0, 1), Color(1, 0, 0.5f)} {}

std::shared_ptr<ColorHistory> ColorHistory::getInstance() {
    if (!sInstance)
        sInstance = std::make_shared<ColorHistory>();
    return sInstance;
}

void ColorHistory::addColor(const Color& c) {
    for (auto it = colors.begin(); it != colors.end(); ++it) {
        if (utils::sameColor8Bit(*it, c)) {
            colors.erase(it);
            break;
        }
    }
    colors.push_front(c);
    // One removal is enough, since a call adds one entry: 12 colours plus a new one make 13 and
    // the oldest goes, while a repeated colour ends at 12 again.
    if (colors.size() > maxColors)
        colors.pop_back();
}

platform::JsonTree ColorHistory::toJson() const {
    platform::JsonTree list = platform::JsonTree::makeArray("colorHistory");
    for (auto it = colors.rbegin(); it != colors.rend(); ++it)
        list.pushBack(utils::colorRecordToJson(*it));
    return list;
}

void ColorHistory::fromJson(const platform::JsonTree& root) {
    if (!root.hasChild("colorHistory"))
        return;
    for (const platform::JsonTree& record : root.getChild("colorHistory"))
        addColor(utils::readColorRecord(record));
}

} // namespace gm
