/*
 * Holds the live set-up and turns it into program text and settings JSON. The two halves are fixed
 * objects; segments is a view of one or both that setABmode rebuilds, so a mode change must go
 * through it to keep the view and ABmode in step. getProgramText only reads this state, while
 * getProgramTextFor first writes a favourite into it. save leaves out built-in colours that were
 * not changed, and load relies on that by setting the defaults before it lays the stored records
 * over them.
 */
#include "model/LiveControlVariables.h"

#include <algorithm>

#include "core/JsonUtils.h"
#include "model/ColorRecord.h"
#include "platform/Log.h"

namespace gm {

namespace {

constexpr int maxBrightness = 5;

bool readBool(const platform::JsonTree& node, const std::string& key) {
    // An absent key gives false without a log line; a value that cannot be read as bool is logged.
    if (!node.hasChild(key))
        return false;
    try {
        return node.getChild(key).getValue<bool>();
    } catch (const platform::JsonTree::Exc& e) {
        LW_LOG_EXC("Failed to read atribute in " + node.serialize(), e);
        return false;
    }
}

std::string twoSegmentText(const LiveControlSegment& a, const LiveControlSegment& b) {
    return "mA*A!0" + a.getProgramText() + "*B!0" + b.getProgramText();
}

std::string oneSegmentText(const LiveControlSegment& segment) { return "mM*B!0*A!0" + segment.getProgramText(); }

// The slot index of a favourite record, or -1 when it names none.
int slotIndex(const platform::JsonTree& record, std::size_t slotCount) {
    if (!record.hasChild("id"))
        return -1;
    // The fallback 99 lies past the 20 slots of either list, so an unreadable id ends as -1 too.
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    int index = utils::safeGet<int>(record, "id", 99);
    return index >= 0 && static_cast<std::size_t>(index) < slotCount ? index : -1;
}

} // namespace

LiveControlVariables::LiveControlVariables()
    : segmentA(std::make_shared<LiveControlSegment>(Color(0, 0, 1))),
      segmentB(std::make_shared<LiveControlSegment>(Color(1, 0, 1))),
      defaultFavoriteColors{Color(1, 0, 0), Color(1, 0.5f, 0), Color(1, 1, 0), Color(0.5f, 1, 0), Color(0, 1, 0),
                            Color(0, 1, 1), Color(0, 0, 1),    Color(0.5f, 0, 1), Color(1, 0, 1), Color(1, 1, 1)} {
    segments.push_back(segmentA);
    // Sized before resetFavoriteColors runs, since that fills only slots that already exist.
    favoriteColors.resize(favoriteColorCount, FavoriteColorSlot{Color(0, 0, 0), false});
    favoriteModes.resize(favoriteModeCount);
    resetFavoriteColors();
}

void LiveControlVariables::setABmode(int mode) {
    int oldMode = ABmode;
    // Taken before the list is cleared: a call with mode 0 while already in mode 0 must keep the
    // same half, which may be B.
    std::shared_ptr<LiveControlSegment> first = segments.empty() ? nullptr : segments.front();
    ABmode = mode;
    segments.clear();
    if (mode != 0) {
        segments = {segmentA, segmentB};
    } else if (oldMode == 2) {
        segments = {segmentB};
    } else if (oldMode == 1) {
        segments = {segmentA};
    } else {
        segments = {first ? first : segmentA};
    }
}

std::shared_ptr<LiveControlSegment> LiveControlVariables::getCurrentSegment() const {
    if (segments.empty())
        return nullptr;
    switch (ABmode) {
    case 0: return segments.front();
    case 1: return segmentA;
    case 2: return segmentB;
    default: return nullptr;
    }
}

std::string LiveControlVariables::getProgramText() const {
    std::string text;
    if (ABmode != 0)
        text = twoSegmentText(*segmentA, *segmentB);
    else if (!segments.empty())
        text = oneSegmentText(*segments.front());
    // A newly constructed object gives "mM*B!0*A!0c0x0000ffeCOb5"; in mode 0 with no segment only
    // "b5" is left.
    return text + "b" + std::to_string(brightness);
}

std::string LiveControlVariables::getProgramTextFor(const std::vector<std::shared_ptr<LiveControlSegment>>& favorite) {
    std::string text;
    if (favorite.size() == 2) {
        // Modes 1 and 2 stay as they are, so the half being edited does not change.
        if (ABmode == 0)
            setABmode(1);
        // Copies first: the favourite keeps its own segments.
        const LiveControlSegment first = *favorite[0], second = *favorite[1];
        *segmentA = first;
        *segmentB = second;
        text = twoSegmentText(first, second);
    } else if (favorite.size() == 1) {
        // Leaving mode 2 makes B the single segment and leaving mode 1 makes it A; the favourite
        // then overwrites that half's values. setABmode leaves at least one segment in the list,
        // which front() needs.
        if (ABmode != 0)
            setABmode(0);
        *segments.front() = *favorite[0];
        text = oneSegmentText(*segments.front());
    }
    return text + "b" + std::to_string(brightness);
}

void LiveControlVariables::resetFavoriteColors() {
    for (std::size_t i = 0; i < favoriteColors.size(); ++i) {
        if (i < defaultFavoriteColors.size())
            favoriteColors[i] = FavoriteColorSlot{defaultFavoriteColors[i], true};
        else
            favoriteColors[i].used = false;
    }
}

platform::JsonTree LiveControlVariables::save() const {
    platform::JsonTree root = platform::JsonTree::makeObject(key);
    root.addChild("brightness", brightness);
    root.addChild("ABmode", ABmode);
    root.addChild("compactView", compactView);

    platform::JsonTree current = platform::JsonTree::makeArray("currentAB");
    // Position alone tells the halves apart: load reads the first record into A.
    current.pushBack(segmentA->toJson());
    current.pushBack(segmentB->toJson());
    root.addChild(std::move(current));

    // Untouched built-in colours are not stored, so a later version's defaults reach them.
    platform::JsonTree colors = platform::JsonTree::makeArray("favoriteColors");
    for (std::size_t i = 0; i < favoriteColors.size(); ++i) {
        const FavoriteColorSlot& slot = favoriteColors[i];
        if (!slot.used)
            continue;
        if (i < defaultFavoriteColors.size() && slot.color == defaultFavoriteColors[i])
            continue;
        platform::JsonTree record = utils::colorRecordToJson(slot.color);
        // Skipped slots leave gaps, so the record carries its slot number: if only slot 3 was
        // changed, the array holds one record with id 3.
        record.addChild("id", static_cast<int>(i));
        colors.pushBack(std::move(record));
    }
    root.addChild(std::move(colors));

    platform::JsonTree modes = platform::JsonTree::makeArray("favoriteModes");
    for (std::size_t i = 0; i < favoriteModes.size(); ++i) {
        const FavoriteModeSlot& slot = favoriteModes[i];
        if (!slot.used)
            continue;
        platform::JsonTree record;
        record.addChild("id", static_cast<int>(i));
        platform::JsonTree list = platform::JsonTree::makeArray("segments");
        for (const auto& segment : slot.segments)
            list.pushBack(segment->toJson());
        record.addChild(std::move(list));
        modes.pushBack(std::move(record));
    }
    root.addChild(std::move(modes));
    return root;
}

void LiveControlVariables::load(const platform::JsonTree& settingsRoot) {
    if (!settingsRoot.hasChild(key))
        return;
    const platform::JsonTree& node = settingsRoot.getChild(key);

    brightness = std::clamp(utils::safeGet<int>(node, "brightness", maxBrightness), 0, maxBrightness);
    int mode = utils::safeGet<int>(node, "ABmode", 0);
    // The live page needs a current segment, which only modes 0-2 have.
    setABmode(mode >= 0 && mode <= 2 ? mode : 0);
    compactView = readBool(node, "compactView");

    if (node.hasChild("currentAB")) {
        // The first record goes into A and each later one into B. loadSegment writes into the
        // existing objects, so pointers held elsewhere stay good.
        bool first = true;
        for (const platform::JsonTree& record : node.getChild("currentAB")) {
            (first ? segmentA : segmentB)->loadSegment(record);
            first = false;
        }
    }

    // Must come before the stored records are read: a built-in colour that save left out has no
    // record and gets its value here.
    resetFavoriteColors();
    if (node.hasChild("favoriteColors")) {
        for (const platform::JsonTree& record : node.getChild("favoriteColors")) {
            int index = slotIndex(record, favoriteColors.size());
            if (index < 0)
                continue;
            Color color(utils::safeGet<float>(record, "r", 0.0f), utils::safeGet<float>(record, "g", 0.0f),
                        utils::safeGet<float>(record, "b", 0.0f));
            favoriteColors[static_cast<std::size_t>(index)] = FavoriteColorSlot{utils::clampColor(color), true};
        }
    }

    // Mode slots have no defaults, so they are emptied first; otherwise a slot without a record
    // would keep its earlier contents.
    for (FavoriteModeSlot& slot : favoriteModes)
        slot = FavoriteModeSlot{};
    if (node.hasChild("favoriteModes")) {
        for (const platform::JsonTree& record : node.getChild("favoriteModes")) {
            int index = slotIndex(record, favoriteModes.size());
            if (index < 0 || !record.hasChild("segments") || !record.getChild("segments").hasChildren())
                continue;
            FavoriteModeSlot slot;
            for (const platform::JsonTree& element : record.getChild("segments")) {
                // Starts black, steady and at speed 0, because loadSegment keeps the current mode
                // and speed where the record has none.
                auto segment = std::make_shared<LiveControlSegment>(Color(0, 0, 0), LiveControlSegment::colorMode, 0);
                segment->loadSegment(element);
                slot.segments.push_back(segment);
            }
            slot.used = true;
            // When two records carry the same id, the later one replaces the earlier.
            favoriteModes[static_cast<std::size_t>(index)] = std::move(slot);
        }
    }
}

} // namespace gm
