/*
 * Keeps a short list of colours in display order and converts it to and from JSON. Edits by the
 * user pass an 8-bit equality test, while loading fills the list directly. The shared instance is
 * created on first request.
 */
#include "model/FavoriteColors.h"

#include <algorithm>

#include "model/ColorRecord.h"

namespace gm {

std::shared_ptr<FavoriteColors> FavoriteColors::sInstance;

FavoriteColors::FavoriteColors() : colors{Color(1, 1, 1), Color(0, 0, 0)} {}

std::shared_ptr<FavoriteColors> FavoriteColors::getInstance() {
    if (!sInstance)
        sInstance = std::make_shared<FavoriteColors>();
    return sInstance;
}

void FavoriteColors::addColor(const Color& c) {
    bool known = std::any_of(colors.begin(), colors.end(),
                             [&](const Color& entry) { return utils::sameColor8Bit(entry, c); });
    if (known || colors.size() >= maxColors)
        return;
    colors.push_back(c);
}

void FavoriteColors::replaceColor(std::size_t index, const Color& c) {
    // Compared with the entry at index alone, so a replacement may repeat a colour held elsewhere
    // in the list.
    if (index >= colors.size() || utils::sameColor8Bit(colors[index], c))
        return;
    colors[index] = c;
}

void FavoriteColors::removeColor(std::size_t index) {
    if (index >= colors.size())
        return;
    colors.erase(colors.begin() + static_cast<std::ptrdiff_t>(index));
}

void FavoriteColors::clear() {
    colors.clear();
}

platform::JsonTree FavoriteColors::toJson() const {
    platform::JsonTree list = platform::JsonTree::makeArray("favoriteColors");
    // Written back to front to match fromJson, which inserts each record at the front: A, B, C is
    // stored as C, B, A and read as A, B, C.
    for (auto it = colors.rbegin(); it != colors.rend(); ++it)
        list.pushBack(utils::colorRecordToJson(*it));
    return list;
}

void FavoriteColors::fromJson(const platform::JsonTree& root) {
    if (!root.hasChild("favoriteColors"))
        return;
    colors.clear();
    // The file lists the last favourite first.
    for (const platform::JsonTree& record : root.getChild("favoriteColors"))
        colors.insert(colors.begin(), utils::readColorRecord(record));
}

} // namespace gm
