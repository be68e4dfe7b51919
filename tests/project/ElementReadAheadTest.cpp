// The open reads the effect records of a large document on worker threads ahead of the loading
// thread: what they read must be what the loading thread would read, what they cannot read is
// left to it, and stopping them early must not wait for the rest of the document.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "effects/ZoFlashElement.h"
#include "effects/ZoSolidElement.h"
#include "platform/JsonTree.h"
#include "project/ElementReadAhead.h"
#include "project/ElementRecords.h"
#include "project/ProjectDocument.h"

using namespace gm;
using platform::JsonTree;

namespace {

const char* const kSolid = R"({"type": 2, "startTime": 0, "endTime": 500, "color": {"r": 1, "g": 0.5, "b": 0}})";
const char* const kFlash = R"({"type": 4, "startTime": 600, "endTime": 900, "colorStart": {"r": 1, "g": 1, "b": 1},
    "colorEnd": {"r": 0.1, "g": 0.2, "b": 0.3}, "ratio": 30, "period": 120})";
// Left to the loading thread: a picture, a grouped element, a member as text.
const char* const kPicture =
    R"({"type": 1, "startTime": 0, "endTime": 10, "id": 9, "scale": 1, "spacing": 0, "lockSizing": false})";
const char* const kGrouped = R"({"type": 0, "startTime": 0, "endTime": 100, "layers": []})";
const char* const kText = R"({"type": "2", "startTime": 0, "endTime": 5, "color": {"r": 1, "g": 1, "b": 1}})";

std::string document(const std::vector<std::vector<std::string>>& lanes) {
    std::string text = R"({"formatVersion": 5, "trackGroups": [{"tracks": [)";
    for (size_t i = 0; i < lanes.size(); ++i) {
        text += i ? ", " : "";
        text += R"({"elements": [)";
        for (size_t k = 0; k < lanes[i].size(); ++k)
            text += (k ? ",\n  " : "") + lanes[i][k];
        text += "]}";
    }
    return text + "]}]}";
}

const JsonTree& laneList(const platform::JsonDeferredDocument& document, int lane) {
    return document.getRoot().getChild("trackGroups").getChild(0).getChild("tracks").getChild(size_t(lane)).getChild(
        "elements");
}

} // namespace

TEST(ElementReadAheadTest, EffectsComeReadAsTheLoadingThreadReadsThemAndTheRestIsLeftToIt) {
    platform::JsonDeferredDocument deferred;
    deferred.parse(document({{kSolid, kPicture, kGrouped, kText, kFlash}, {kFlash, kSolid}, {}}),
                   JsonTree::ParseLimits(), ProjectDocument::recordLists());
    ASSERT_EQ(deferred.getDeferredListCount(), 3u);
    for (unsigned workers : {1u, 3u, 8u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        ElementReadAhead ahead(deferred, workers);
        // Taken out of order: the second lane first.
        const std::vector<AbstractElementRef> second = ahead.take(laneList(deferred, 1));
        const std::vector<AbstractElementRef> first = ahead.take(laneList(deferred, 0));
        ASSERT_EQ(first.size(), 5u);
        ASSERT_EQ(second.size(), 2u);
        EXPECT_FALSE(first[1]);
        EXPECT_FALSE(first[2]);
        EXPECT_FALSE(first[3]);
        const std::pair<const AbstractElementRef&, const char*> read[] = {
            {first[0], kSolid}, {first[4], kFlash}, {second[0], kFlash}, {second[1], kSolid}};
        for (const auto& [element, text] : read) {
            ASSERT_TRUE(element);
            const AbstractElementRef expected =
                ElementRecords::read(JsonTree::parse(text), DeviceSegment(), ElementReadContext(), "record");
            EXPECT_EQ(typeid(*element), typeid(*expected));
            EXPECT_EQ(ElementRecords::toJson(element).serialize(), ElementRecords::toJson(expected).serialize());
        }
        // An empty list, a list taken before, a list held whole and a node that is no list
        // give nothing.
        EXPECT_TRUE(ahead.take(laneList(deferred, 2)).empty());
        EXPECT_TRUE(ahead.take(laneList(deferred, 0)).empty());
        EXPECT_TRUE(ahead.take(deferred.getRoot().getChild("trackGroups")).empty());
        EXPECT_TRUE(ahead.take(deferred.getRoot()).empty());
    }
    // Without workers every list is left to the loading thread, and nothing waits.
    ElementReadAhead none(deferred, 0);
    EXPECT_TRUE(none.take(laneList(deferred, 0)).empty());
}

TEST(ElementReadAheadTest, LetGoWhileItsWorkersReadNoWorkerOutlivesIt) {
    // A cancelled open lets the read-ahead go with most lanes unread; a worker still reading
    // then would read freed memory, which the sanitizers report.
    std::vector<std::vector<std::string>> lanes(64, std::vector<std::string>(4000, kSolid));
    auto deferred = std::make_unique<platform::JsonDeferredDocument>();
    deferred->parse(document(lanes), JsonTree::ParseLimits(), ProjectDocument::recordLists());
    {
        ElementReadAhead ahead(*deferred, 2);
        EXPECT_EQ(ahead.take(laneList(*deferred, 0)).size(), 4000u);
    }
    deferred.reset();
}
