/*
 * Converts timeline elements to JSON records and back and compares the result with what went in.
 * Elements are mostly written with toJson, turned into text, parsed again and rebuilt by
 * ElementRecords::read, while hand-written texts pin down the reading rules and the refusals. The
 * ImageElements fixture repeats this on a real picture store, and the last test holds readPlain,
 * which works without a tree, to the answers of the tree reader. Status messages are shared by the
 * whole process, so a test that checks for silence or for an exact message empties them first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "effects/CrossfadeElement.h"
#include "effects/GroupedElement.h"
#include "effects/ImgElement.h"
#include "model/ImageBuffer.h"
#include "platform/ImageIo.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoSolidElement.h"
#include "model/Track.h"
#include "platform/JsonTree.h"
#include "platform/LogCaptureSink.h"
#include "project/ElementRecords.h"
#include "project/ImageRecord.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using platform::JsonTree;
using namespace gm;

namespace {

// What a record turns into after being written out as text and parsed again.
AbstractElementRef throughText(const AbstractElementRef& element, const DeviceSegment& segment = DeviceSegment()) {
    // Passing through serialized text, rather than handing the tree straight to the reader, puts
    // number formatting and parsing under test as well.
    const JsonTree record = JsonTree::parse(ElementRecords::toJson(element).serialize());
    return ElementRecords::read(record, segment, ElementReadContext(), "record");
}

// The context is left at its defaults, with no picture map or store set, so this suits records
// that need no picture. The word "record" is the place name that error messages can fall back on.
AbstractElementRef readText(const std::string& text) {
    return ElementRecords::read(JsonTree::parse(text), DeviceSegment(), ElementReadContext(), "record");
}

// Copies the waiting texts and empties the queue under one lock, so no message can slip in between
// the two steps and be lost. Tests also call it and drop the result, to get rid of messages left
// by earlier code.
std::vector<std::string> takeStatusTexts() {
    std::lock_guard<std::mutex> lock(statusMessagesMutex);
    std::vector<std::string> texts;
    for (const StatusMessage& m : statusMessages)
        texts.push_back(m.text);
    statusMessages.clear();
    return texts;
}

// Sets the times on the concrete element and returns it as the base reference, so that elements of
// different classes can be built in place inside one initializer list.
template <typename T>
AbstractElementRef timed(std::shared_ptr<T> element, int start, int end) {
    element->setTimes(start, end);
    return element;
}

} // namespace

TEST(ElementRecords, EveryEffectKindComesBackEqual) {
    // Components such as 0.67 and 0.123 have no exact binary form, so they test the digits kept in
    // the text, which 0.5 or 0.25 would not.
    const std::vector<AbstractElementRef> show = {
        timed(std::make_shared<ZoSolidElement>(Color(1.0f, 0.0f, 0.0f)), 1000, 3000),
        timed(std::make_shared<ZoGradientElement>(Color(0.25f, 0.5f, 0.75f), Color(0.123f, 0.9f, 0.0f)), 3000, 4500),
        timed(std::make_shared<ZoFlashElement>(Color(1.0f, 1.0f, 1.0f), Color(0.1f, 0.2f, 0.3f), 30, 250), 4500, 9000),
        timed(std::make_shared<ZoRainbowElement>(Color(0.0f, 0.67f, 1.0f), 1200), 9000, 12000),
        timed(std::make_shared<ZoDotsElement>(Color(0.5f, 0.5f, 0.0f), 3.0), 12000, 15000),
        timed(std::make_shared<ZoPulseElement>(Color(0.2f, 0.0f, 0.8f), 480), 15000, 20000),
    };
    for (const AbstractElementRef& original : show) {
        SCOPED_TRACE(int(original->getType()));
        const AbstractElementRef copy = throughText(original);
        // Stops here on a null copy, because the checks below dereference it.
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->getType(), original->getType());
        // The times are compared separately below, so the test does not depend on whether isSameAs
        // looks at them.
        EXPECT_TRUE(copy->isSameAs(*original));
        EXPECT_EQ(copy->getStartTime(), original->getStartTime());
        EXPECT_EQ(copy->getEndTime(), original->getEndTime());
    }
}

TEST(ElementRecords, SolidRecordHoldsTypeTimesAndColour) {
    const JsonTree record =
        ElementRecords::toJson(timed(std::make_shared<ZoSolidElement>(Color(1.0f, 0.0f, 0.0f)), 1000, 3000));
    // The keys are compared as a list, so their order counts as well as their names.
    EXPECT_EQ(record.getKeys(), (std::vector<std::string>{"type", "startTime", "endTime", "color"}));
    // The number is what identifies the kind in a stored record; the hand-written texts in this
    // file use 2 for a solid too. Renumbering the kinds would make existing records read as
    // something else.
    EXPECT_EQ(record.getValueForKey<int>("type"), 2);
    EXPECT_EQ(record.getValueForKey<int>("startTime"), 1000);
    EXPECT_EQ(record.getValueForKey<int>("endTime"), 3000);
    EXPECT_EQ(record.getChild("color").getValueForKey<float>("r"), 1.0f);
    EXPECT_EQ(record.getChild("color").getValueForKey<float>("g"), 0.0f);
    EXPECT_EQ(record.getChild("color").getValueForKey<float>("b"), 0.0f);
}

TEST(ElementRecords, FlashAndPulseRecordsNameTheirMembers) {
    // The constructor takes the duty before the period. The two values differ, 40 and 300, so
    // writing them under each other's name would show in the checks below.
    const JsonTree flash = ElementRecords::toJson(
        timed(std::make_shared<ZoFlashElement>(Color(1.0f), Color(0.0f), 40, 300), 0, 1000));
    EXPECT_EQ(flash.getKeys(),
              (std::vector<std::string>{"type", "startTime", "endTime", "colorStart", "colorEnd", "ratio", "period"}));
    EXPECT_EQ(flash.getValueForKey<int>("ratio"), 40);
    EXPECT_EQ(flash.getValueForKey<int>("period"), 300);
    const JsonTree dots = ElementRecords::toJson(timed(std::make_shared<ZoDotsElement>(Color(1.0f), 4.0), 0, 10));
    EXPECT_EQ(dots.getKeys(), (std::vector<std::string>{"type", "startTime", "endTime", "color", "spacing"}));
}

TEST(ElementRecords, HandWrittenRecordsFollowTheReadingRules) {
    // Dots spacing is read as an integer, times as single precision truncated toward zero.
    const AbstractElementRef dots = readText(
        R"({"type": 6, "startTime": 1500.9, "endTime": 2999.99, "color": {"r": 1, "g": 0.5, "b": 0}, "spacing": 2.7})");
    ASSERT_TRUE(dots);
    // Rounding instead of truncation would give 3 here, and 1501 and 3000 for the two times.
    EXPECT_EQ(dots->getSpacing(), 2.0);
    EXPECT_EQ(dots->getStartTime(), 1500);
    EXPECT_EQ(dots->getEndTime(), 2999);

    // Flash members may come in any order in the text.
    const AbstractElementRef flash = readText(
        R"({"period": 500, "ratio": 25, "colorEnd": {"b": 1, "g": 0, "r": 0}, "colorStart": {"r": 1, "g": 1, "b": 1},
            "endTime": 800, "startTime": 0, "type": 4})");
    ASSERT_TRUE(flash);
    // The cast relies on type 4 having made a ZoFlashElement; the assertion above only rules out
    // null.
    const auto& f = static_cast<const ZoFlashElement&>(*flash);
    // The record's "ratio" comes back as the duty, and "colorEnd" as the second colour.
    EXPECT_EQ(f.getDuty(), 25);
    EXPECT_EQ(f.getPeriod(), 500);
    EXPECT_EQ(f.getColorB(), Color(0.0f, 0.0f, 1.0f));
}

TEST(ElementRecords, ColourComponentsAreClampedToTheUnitRange) {
    // The values 2.5 and 1e30 end at 1 and -0.3 ends at 0. Although 1e30 is huge it still fits a
    // float, so it is clamped and not refused.
    const AbstractElementRef solid =
        readText(R"({"type": 2, "startTime": 0, "endTime": 10, "color": {"r": 2.5, "g": -0.3, "b": 1e30}})");
    ASSERT_TRUE(solid);
    EXPECT_EQ(static_cast<const ZoSolidElement&>(*solid).getColor(), Color(1.0f, 0.0f, 1.0f));
    // Both ends of the range are crossed in each colour, while 0.5 and 0.25 must pass through
    // unchanged. They are exact in binary, so plain equality works.
    const AbstractElementRef gradient = readText(
        R"({"type": 3, "startTime": 0, "endTime": 10, "colorStart": {"r": -5, "g": 0.5, "b": 7},
            "colorEnd": {"r": 0.25, "g": 100, "b": -1e-9}})");
    ASSERT_TRUE(gradient);
    const auto& g = static_cast<const ZoGradientElement&>(*gradient);
    EXPECT_EQ(g.getColorStart(), Color(0.0f, 0.5f, 1.0f));
    EXPECT_EQ(g.getColorEnd(), Color(0.25f, 1.0f, 0.0f));
}

TEST(ElementRecords, KindsOutsideTheKnownOnesAndLegacyGroupedRecordsAddNothingSilently) {
    // The capture has to be alive before the first record is read, or a line logged by the reader
    // would go unnoticed.
    platform::LogCaptureSink::Scope capture;
    takeStatusTexts();
    // The texts with types 9 and -1 have no times at all. They are still expected to give null
    // without an exception, so the kind has to be judged before the other members are asked for.
    for (const char* text : {R"({"type": 0, "startTime": 0, "endTime": 100})", R"({"type": 9})", R"({"type": -1})"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(readText(text));
    }
    EXPECT_TRUE(capture->lines().empty());
    EXPECT_TRUE(takeStatusTexts().empty());
}

TEST(ElementRecords, BadRecordsAreRefusedWithTheMemberNamed) {
    struct Case {
        const char* text;
        // Member names are searched with their quotes, so that "r" matches the named member and
        // not just a letter somewhere in the message.
        const char* fragment;
    };
    // The fragment names the member the reader must object to, whether it is absent, of the wrong
    // shape, a text that is no number, or a time like 1e12 that is beyond the int limit of
    // 2147483647. The last row is a list without members, so its message can only name the place
    // passed in by readText.
    const std::vector<Case> cases = {
        {R"({"startTime": 0, "endTime": 1})", "\"type\""},
        {R"({"type": "solid", "startTime": 0, "endTime": 1})", "\"type\""},
        {R"({"type": 2, "endTime": 1, "color": {"r": 1, "g": 1, "b": 1}})", "\"startTime\""},
        {R"({"type": 2, "startTime": 0, "endTime": 1, "color": {"r": 1, "b": 1}})", "\"g\""},
        {R"({"type": 2, "startTime": 0, "endTime": 1, "color": 5})", "\"color\""},
        {R"({"type": 2, "startTime": 0, "endTime": 1, "color": {"r": [1], "g": 1, "b": 1}})", "\"r\""},
        {R"({"type": 4, "startTime": 0, "endTime": 1, "colorStart": {"r": 1, "g": 1, "b": 1},
             "colorEnd": {"r": 1, "g": 1, "b": 1}, "period": "fast", "ratio": 50})", "\"period\""},
        {R"({"type": 5, "startTime": 0, "endTime": 1, "colorStart": {"r": 1, "g": 1, "b": 1}})", "\"period\""},
        {R"({"type": 2, "startTime": 1e12, "endTime": 1, "color": {"r": 1, "g": 1, "b": 1}})", "\"startTime\""},
        {R"([1, 2])", "record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Only JsonTree::Exc and its subclasses are caught. Another exception type would leave the
        // test body and fail it, so the class of the error is part of the rule.
        try {
            readText(c.text);
            // Records a failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const JsonTree::Exc& e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
        }
    }
}

TEST(ElementRecords, PulsePeriodBelowTheMinimumFailsTheRecord) {
    // The record is well formed and only its value is refused, and the exception expected is
    // std::invalid_argument. A caller that catches just JsonTree::Exc cannot count on catching
    // this one.
    EXPECT_THROW(readText(R"({"type": 7, "startTime": 0, "endTime": 100, "color": {"r": 1, "g": 1, "b": 1},
                             "period": 10})"),
                 std::invalid_argument);
}

TEST(ElementRecords, LaneKeepsDocumentOrderAndSkipsUnknownPictures) {
    platform::LogCaptureSink::Scope capture;
    takeStatusTexts();
    auto lane = std::make_shared<Track>();
    // Maps the picture id in the document to the id in the store. Only document id 3 is known, so
    // the record with id 7 refers to a picture that is not there.
    const std::map<int, int> ids = {{3, 0}};
    ElementReadContext context;
    // The context keeps a pointer, so the map has to outlive each read that uses it.
    context.imageIdMap = &ids;
    const JsonTree elements = JsonTree::parse(R"([
        {"type": 2, "startTime": 5000, "endTime": 6000, "color": {"r": 1, "g": 0, "b": 0}},
        {"type": 1, "startTime": 100, "endTime": 200, "id": 7, "scale": 1, "spacing": 0, "lockSizing": false},
        {"type": 2, "startTime": 0, "endTime": 1000, "color": {"r": 0, "g": 1, "b": 0}}
    ])");
    int n = 0;
    // The counter is raised before use, so the places are named "element 1" to "element 3".
    for (const JsonTree& record : elements)
        ElementRecords::loadElement(record, lane, context, "element " + std::to_string(++n));
    ASSERT_EQ(lane->getElementCount(), 2u);
    // The element starting at 5000 stays ahead of the one starting at 0: the lane follows the
    // order of the records and does not sort by time.
    EXPECT_EQ(lane->getElement(0)->getStartTime(), 5000);
    EXPECT_EQ(lane->getElement(1)->getStartTime(), 0);
    EXPECT_TRUE(capture->contains("Image with id 7 doesn't exists!"));
    // The log names the picture, while the status text is general. Comparing the whole list also
    // shows that the skipped record posted one message and the other two posted none.
    EXPECT_EQ(takeStatusTexts(), std::vector<std::string>{"Error: Project is incomplete"});
}

// --- image records: the values, independent of the element class ---

TEST(ImageRecords, DefaultAdjustmentsAreLeftOut) {
    // Spacing and lockSizing are not set here and are still expected in the record, so these four
    // members are written even at their defaults. The adjustments appear only once they differ.
    ImageRecord image;
    image.id = 4;
    image.scale = 1.5;
    // addTo adds members to a tree it is given, which lets an element record put its type and
    // times in front of them.
    JsonTree record;
    image.addTo(record);
    EXPECT_EQ(record.getKeys(), (std::vector<std::string>{"id", "scale", "spacing", "lockSizing"}));
}

TEST(ImageRecords, ChangedAdjustmentsAreWrittenAndReadBack) {
    ImageRecord image;
    image.id = 2;
    image.scale = 0.75;
    image.spacing = 3.0;
    image.lockSizing = true;
    image.flipX = image.flipY = image.mirrorX = image.mirrorY = true;
    // The fractions used here, such as 0.125, -0.25 and 0.75, are exact in binary, so the values
    // read back can be compared with plain equality.
    image.offsetTop = 0.125f;
    image.offsetBottom = -0.25f;
    image.keepOriginalSize = true;
    image.repeatV = 2.5;
    image.brightness = 1.5f;
    image.contrast = 0.5f;
    image.saturation = 0.0f;
    image.hueShift = 0.25f;
    image.recolor = true;
    image.recolorHue = 0.75f;
    image.fpsEnabled = true;
    image.fpsLimitMicros = 2500.0;
    JsonTree record;
    image.addTo(record);
    // Four members are written in any case and 16 adjustments are changed above, which makes 20.
    // An adjustment left at its default would be omitted and the count would fall short, so a new
    // one needs a changed value here and a higher count.
    EXPECT_EQ(record.size(), 20u);
    const ImageRecord back = ImageRecord::read(JsonTree::parse(record.serialize()), "record");
    EXPECT_EQ(back.id, 2);
    EXPECT_EQ(back.scale, 0.75);
    EXPECT_EQ(back.spacing, 3.0);
    EXPECT_TRUE(back.lockSizing && back.flipX && back.flipY && back.mirrorX && back.mirrorY);
    EXPECT_EQ(back.offsetTop, 0.125f);
    EXPECT_EQ(back.offsetBottom, -0.25f);
    EXPECT_TRUE(back.keepOriginalSize);
    EXPECT_EQ(back.repeatV, 2.5);
    EXPECT_EQ(back.brightness, 1.5f);
    EXPECT_EQ(back.contrast, 0.5f);
    EXPECT_EQ(back.saturation, 0.0f);
    EXPECT_EQ(back.hueShift, 0.25f);
    EXPECT_TRUE(back.recolor);
    EXPECT_EQ(back.recolorHue, 0.75f);
    EXPECT_TRUE(back.fpsEnabled);
    EXPECT_EQ(back.fpsLimitMicros, 2500.0);
}

TEST(ImageRecords, MissingAdjustmentsTakeTheirDefaultsAndScaleKeepsSixDigits) {
    const ImageRecord r = ImageRecord::read(
        JsonTree::parse(R"({"id": 1, "scale": 1.23456789, "spacing": 0, "lockSizing": false})"), "record");
    // Six significant digits are kept, not six decimals: 1.23456789 becomes 1.23457 and not
    // 1.234568.
    EXPECT_EQ(r.scale, 1.23457);
    EXPECT_EQ(r.repeatV, 1.0);
    EXPECT_EQ(r.fpsLimitMicros, -1.0);
    EXPECT_EQ(r.brightness, 1.0f);
    EXPECT_FALSE(r.recolor);
    // A missing lockSizing throws instead of taking a default, which matches the writer, since
    // that puts the member in even when it is unchanged.
    EXPECT_THROW(ImageRecord::read(JsonTree::parse(R"({"id": 1, "scale": 1, "spacing": 0})"), "record"),
                 JsonTree::ExcChildNotFound);
}

// --- crossfades and grouped elements ---

namespace {

// Segments from this helper differ only in their LED count. The scale has to stay non-zero,
// because a segment with a scaleOne of 0 is refused when it is read.
DeviceSegment segmentOf(int leds) {
    DeviceSegment s;
    s.resolution = leds;
    s.hardware.scaleOne = 1000.0;
    s.hardware.defaultLimitMicroS = 500.0;
    s.hardware.ledDensity = 60.0f;
    s.hardware.hwType = DeviceHardware::HW_KPOI;
    return s;
}

} // namespace

TEST(CrossfadeRecords, LimitDefaultsTo5000AndComesBack) {
    const AbstractElementRef e = readText(R"({"type": 8, "startTime": 100, "endTime": 300})");
    // The cast gives null for a missing element and for one of another class, so the assertion
    // below covers both.
    const auto crossfade = std::dynamic_pointer_cast<CrossfadeElement>(e);
    ASSERT_TRUE(crossfade);
    EXPECT_EQ(crossfade->getHardLimit(), 5000.0);
    // The limit differs from 5000 on purpose: if the writer left it out, the default would come
    // back and the check would notice.
    crossfade->setHardLimit(1234.0);
    const auto back = std::dynamic_pointer_cast<CrossfadeElement>(throughText(crossfade));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getHardLimit(), 1234.0);
    EXPECT_EQ(back->getStartTime(), 100);
    EXPECT_EQ(back->getEndTime(), 300);
}

TEST(GroupedRecords, LayersWithTheElementsInThemAndTheLayoutComeBack) {
    // The LED numbers run backwards from 7 to 4, with 4 as the first LED, so the layout cannot be
    // rebuilt from the resolution alone and has to be stored.
    DeviceSegment mapped = segmentOf(4);
    mapped.leds.indices = {7, 6, 5, 4};
    mapped.leds.firstLed = 4;
    // The second layer has no element and must keep its place. The solid starts before the group's
    // range of 500 to 1000 and the pulse ends after it, so clipping layer elements to the group
    // would fail the time checks.
    const std::vector<GroupLayer> layers = {
        {segmentOf(10), timed(std::make_shared<ZoSolidElement>(Color(1, 0, 0)), 0, 1000)},
        {segmentOf(30), nullptr},
        {mapped, timed(std::make_shared<ZoPulseElement>(Color(0, 0, 1), 300), 500, 1500)},
        {segmentOf(2), timed(std::make_shared<ZoDotsElement>(Color(1, 1, 0), 1.0), 500, 1000)},
    };
    for (bool forExport : {false, true}) {
        SCOPED_TRACE(forExport);
        auto grouped = std::make_shared<GroupedElement>(layers, 500, 1000, forExport);
        // The outer segment has 46 LEDs, the sum of the layers' 10 + 30 + 4 + 2, which is also the
        // row count expected below.
        const auto back = std::dynamic_pointer_cast<GroupedElement>(throughText(grouped, segmentOf(46)));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->getType(), groupedElement);
        EXPECT_EQ(back->getStartTime(), 500);
        EXPECT_EQ(back->getEndTime(), 1000);
        EXPECT_EQ(back->isForExport(), forExport);
        // Has to be an assertion, since the loop indexes the layers that were read by the size of
        // the original list.
        ASSERT_EQ(back->getLayers().size(), layers.size());
        for (size_t i = 0; i < layers.size(); ++i) {
            SCOPED_TRACE(i);
            const GroupLayer& read = back->getLayers()[i];
            EXPECT_EQ(read.segment, layers[i].segment);
            // Compares only whether an element is present, so an empty layer must come back empty.
            // It also guards the dereferences of the original element below.
            ASSERT_EQ(bool(read.element), bool(layers[i].element));
            if (read.element) {
                EXPECT_TRUE(read.element->isSameAs(*layers[i].element));
                EXPECT_EQ(read.element->getStartTime(), layers[i].element->getStartTime());
                EXPECT_EQ(read.element->getEndTime(), layers[i].element->getEndTime());
            }
        }
        EXPECT_EQ(back->getRowCount(), 46);
        // The cycle width, column count and scale are compared with those of the original group
        // rather than with constants, so they show that both groups arrive at the same layout.
        EXPECT_EQ(back->getCycleWidth(), grouped->getCycleWidth());
        EXPECT_EQ(back->getGroupColumnCount(), grouped->getGroupColumnCount());
        EXPECT_EQ(back->getGroupScaleMicroS(), grouped->getGroupScaleMicroS());
    }
}

// A group record without "layers" is passed over in silence, whereas the next test shows that one
// whose layers are unusable is refused with an exception.
TEST(GroupedRecords, RecordsWithoutLayersAreSkippedQuietly) {
    platform::LogCaptureSink::Scope capture;
    takeStatusTexts();
    EXPECT_FALSE(readText(R"({"type": 0, "startTime": 0, "endTime": 10})"));
    EXPECT_TRUE(takeStatusTexts().empty());
    EXPECT_TRUE(capture->entries().empty());
}

TEST(GroupedRecords, ImpossibleSegmentsOrEndlessNestingAreRefused) {
    // The layer has no element, so the refusal can only come from its segment, here from the
    // resolution of 100000.
    EXPECT_THROW(readText(R"({"type": 0, "startTime": 0, "endTime": 1, "layers": [{"segment": {"resolution": 100000,
                    "hardware": {"hwType": 1, "scaleOne": 1000, "defaultLimitMicroS": 1, "limitMicroS": -1,
                    "ledDensity": 1}}}]})"),
                 JsonTree::Exc);
    // The resolution is an ordinary 10 this time, and the scale of 0 is what must be refused.
    EXPECT_THROW(readText(R"({"type": 0, "startTime": 0, "endTime": 1, "layers": [{"segment": {"resolution": 10,
                    "hardware": {"hwType": 1, "scaleOne": 0, "defaultLimitMicroS": 1, "limitMicroS": -1,
                    "ledDensity": 1}}}]})"),
                 JsonTree::Exc);
    std::string nested = R"({"type": 2, "startTime": 0, "endTime": 1, "color": {"r": 1, "g": 1, "b": 1}})";
    // Wraps the solid from the inside out, one group per pass. One pass more than maxGroupDepth
    // goes just past the limit, while the record in the middle is valid by itself.
    for (int i = 0; i < ElementRecords::maxGroupDepth + 1; ++i)
        nested = R"({"type": 0, "startTime": 0, "endTime": 1, "layers": [{"segment": {"resolution": 10,
                    "hardware": {"hwType": 1, "scaleOne": 1000, "defaultLimitMicroS": 1, "limitMicroS": -1,
                    "ledDensity": 1}}, "element": )" + nested + "}]}";
    EXPECT_THROW(readText(nested), JsonTree::Exc);
}

// --- image elements, on a real image store ---

namespace {

class ImageElements : public ::testing::Test {
protected:
    void SetUp() override {
        // This is the program-wide temporary folder, pointed at a folder owned by the test before
        // the store loads any picture.
        tempDir = temp.path();
        // Pictures 10 rows high: on a 20-LED segment a locked element has vertical scale 0.5.
        for (int width : {4, 6}) {
            const fs::path path = temp.path() / ("pic" + std::to_string(width) + ".png");
            platform::Surface8u surface(width, 10, false);
            platform::saveImage(surface, path);
            // Element 0 of ids is the picture 4 pixels wide and element 1 the one 6 pixels wide,
            // in the order of the loop.
            ids.push_back(store.loadImg(path));
        }
        segment.resolution = 20;
        segment.hardware.scaleOne = 1000.0;
        segment.hardware.hwType = DeviceHardware::HW_KPOI;
    }
    // TearDown runs before the members are destroyed, so the global no longer names the folder
    // when the TempDir goes away.
    void TearDown() override { tempDir.clear(); }

    // The context points at the caller's map, which may be a temporary built in the call; it lives
    // until the whole expression is done, which covers the read. With version 5 a stored scale
    // comes back as written, while older versions can be passed to test the conversion.
    AbstractElementRef read(const std::string& text, const std::map<int, int>& map, int version = 5) {
        ElementReadContext context;
        context.imageIdMap = &map;
        context.images = &store;
        context.formatVersion = version;
        return ElementRecords::read(JsonTree::parse(text), segment, context, "record");
    }

    // Declared before the store, so it is destroyed after it and the folder outlasts the store.
    lwtest::TempDir temp;
    ImageBuffer store;
    std::vector<int> ids;
    DeviceSegment segment;
};

} // namespace

TEST_F(ImageElements, PictureIdsAreMappedToTheStore) {
    // Document id 9 is mapped to the second picture, so falling back to the first one, or using
    // the 9 directly, would be noticed.
    const AbstractElementRef e = read(R"({"type": 1, "startTime": 0, "endTime": 10, "id": 9, "scale": 1,
                                          "spacing": 0, "lockSizing": false})",
                                      {{9, ids[1]}});
    ASSERT_TRUE(e);
    EXPECT_EQ(static_cast<const ImgElement&>(*e).getImageId(), ids[1]);
}

TEST_F(ImageElements, EverySettingComesBack) {
    auto original = std::make_shared<ImgElement>(ids[0], true, &store, 0.75f, 2.0f);
    // Neighbouring flags alternate and nearly all the numbers differ, so settings that change
    // places on the way through the record are likely to show in isSameAs.
    original->setParameters(true, false, true, false, true, 2.5f, 0.125f, -0.25f, 0.5f, 1.5f, 0.0f, 0.25f, 0.75f, true,
                            2500.0);
    original->setKeepOrigSize(true);
    original->setTimes(1200, 4800);
    const JsonTree record = JsonTree::parse(ElementRecords::toJson(original).serialize());
    // The record carries the store's own id. The map used for reading therefore leads that id back
    // to itself.
    EXPECT_EQ(record.getValueForKey<int>("id"), ids[0]);
    const AbstractElementRef back = read(record.serialize(), {{ids[0], ids[0]}});
    ASSERT_TRUE(back);
    const auto& img = static_cast<const ImgElement&>(*back);
    EXPECT_TRUE(img.isSameAs(*original));
    EXPECT_EQ(img.getScale(), 0.75);
    EXPECT_EQ(img.getSpacing(), 2.0);
    EXPECT_TRUE(img.getLockSizing());
    EXPECT_TRUE(img.getKeepOriginalSize());
    EXPECT_EQ(img.getRepeatV(), 2.5);
    EXPECT_TRUE(img.isFpsLimitEnabled());
    EXPECT_EQ(img.getFpsLimitMicros(), 2500.0);
    EXPECT_EQ(img.getStartTime(), 1200);
    EXPECT_EQ(img.getEndTime(), 4800);
}

TEST_F(ImageElements, DefaultSettingsWriteOnlyTheFourMembers) {
    auto image = std::make_shared<ImgElement>(ids[0], false, &store, 1.0f, 0.0f);
    // An untouched ImgElement must agree with the record's default for each adjustment, otherwise
    // additional keys would turn up in this list.
    EXPECT_EQ(ElementRecords::toJson(image).getKeys(),
              (std::vector<std::string>{"type", "startTime", "endTime", "id", "scale", "spacing", "lockSizing"}));
}

TEST_F(ImageElements, OldDocumentsConvertScales) {
    for (int version : {2, 3}) {
        for (bool lock : {false, true}) {
            SCOPED_TRACE(std::to_string(version) + (lock ? " locked" : " free"));
            const std::string text = std::string(R"({"type": 1, "startTime": 0, "endTime": 10, "id": 0, "scale": 2,
                "spacing": 0, "adjRepeatV": 3, "lockSizing": )") + (lock ? "true}" : "false}");
            const AbstractElementRef e = read(text, {{0, ids[0]}}, version);
            ASSERT_TRUE(e);
            // Free: vertical scale 1, times the 3 repeats; locked: 10 rows over 20 LEDs.
            EXPECT_DOUBLE_EQ(e->getScale(), version == 3 ? 2.0 : (lock ? 1.0 : 6.0));
        }
    }
}

TEST_F(ImageElements, OldDocumentsKeepTheStoredScaleOfAPictureLeftOut) {
    // The 64 x 64 placeholder's rows would give a vertical scale of their own.
    const int missing = store.loadImg(temp.path() / "gone.png");
    // Loading a file that does not exist still returns an id, marked as a placeholder. Without
    // that mark the rest of the test would be about an ordinary picture.
    ASSERT_TRUE(store.isPlaceholder(missing));
    const std::map<int, int> map = {{0, missing}};
    for (bool lock : {false, true}) {
        SCOPED_TRACE(lock ? "locked" : "free");
        const std::string text = std::string(R"({"type": 1, "startTime": 0, "endTime": 10, "id": 0, "scale": 2,
            "spacing": 0, "adjRepeatV": 3, "lockSizing": )") + (lock ? "true}" : "false}");
        const AbstractElementRef tree = read(text, map, 2);
        platform::JsonFlatObject flat;
        // The flat parser gets the same depth limit that the tree parser has by default, so both
        // readers work under the same bound.
        ASSERT_TRUE(flat.parse(text, JsonTree::ParseLimits().maxDepth));
        ElementReadContext context;
        context.imageIdMap = &map;
        context.images = &store;
        context.formatVersion = 2;
        AbstractElementRef plain;
        ASSERT_TRUE(ElementRecords::readPlain(flat, segment, context, plain));
        for (const AbstractElementRef& e : {tree, plain}) {
            // If the placeholder's rows were used, a locked element would get 2 x 64 / 20 = 6.4
            // instead of its stored 2.
            ASSERT_TRUE(e);
            // Free: the repeats, which do not depend on the picture; locked: the stored scale.
            EXPECT_DOUBLE_EQ(e->getScale(), lock ? 2.0 : 6.0);
        }
    }
}

// The open reads plain records straight from their text. Whatever that reader takes must come
// out as the tree's reading makes it, and whatever the tree would refuse or log about must be
// left to the tree, with nothing made, logged or posted.
TEST_F(ImageElements, RecordsReadWithoutATreeGiveWhatTheTreeGives) {
    struct Case {
        const char* text;
        bool plain; // read without a tree
    };
    // With equal keys the last one counts, even when an earlier one is unusable, as with the
    // colour 7 followed by an object. Among the refused numbers, 1e39 is beyond a float and
    // 3000000000 beyond an int. A row marked false need not be an error: types 0 and 9 simply give
    // no element, and that decision is left to the tree as well.
    const std::vector<Case> cases = {
        {R"({"type": 2, "startTime": 0, "endTime": 400, "color": {"r": 0, "g": 0.67, "b": 1}})", true},
        {R"({"color": {"b": 1, "g": 0.123456789, "r": 1e-7}, "endTime": 800.75, "startTime": -12.5, "type": 2})",
         true},
        {R"({"type": 3, "startTime": 1, "endTime": 2, "colorStart": {"r": 0.25, "g": 0.5, "b": 0.75},
             "colorEnd": {"r": 2, "g": -1, "b": 0.3}})", true},
        {R"({"type": 4, "startTime": 0, "endTime": 900, "colorStart": {"r": 1, "g": 1, "b": 1},
             "colorEnd": {"r": 0.1, "g": 0.2, "b": 0.3}, "ratio": 30, "period": 250})", true},
        {R"({"type": 5, "startTime": 0, "endTime": 900, "colorStart": {"r": 0, "g": 0.5, "b": 1}, "period": 1200})",
         true},
        {R"({"type": 6, "startTime": 0, "endTime": 900, "color": {"r": 0.5, "g": 0.5, "b": 0}, "spacing": 3.9})",
         true},
        {R"({"type": 7, "startTime": 0, "endTime": 900, "color": {"r": 0.2, "g": 0, "b": 0.8}, "period": 480})", true},
        {R"({"type": 8, "startTime": 100, "endTime": 300})", true},
        {R"({"type": 8, "startTime": 100, "endTime": 300, "hardLimit": 1234.5})", true},
        {R"({"type": 1, "startTime": 0, "endTime": 10, "id": 9, "scale": 1.23456789, "spacing": 2,
             "lockSizing": true})", true},
        {R"({"type": 1, "startTime": 5, "endTime": 10, "id": 9, "scale": 0.75, "spacing": 3, "lockSizing": false,
             "adjFlipX": true, "adjMirrorY": true, "adjOffsetTop": 0.125, "adjOffsetBottom": -0.25,
             "keepOriginalSize": true, "adjRepeatV": 2.5, "adjBrightness": 1.5, "adjContrast": 0.5,
             "adjSaturation": 0, "adjHueShift": 0.25, "adjRecolor": true, "adjRecolorHue": 0.75,
             "adjFpsEnabled": true, "adjFpsLimitMicros": 2500})", true},
        // Numbers given as bools, and the last of equal keys.
        {R"({"type": 2, "startTime": false, "endTime": true, "color": {"r": true, "g": 0, "b": 1}})", true},
        {R"({"type": 2, "startTime": 0, "endTime": 5, "color": {"r": 1, "g": 1, "b": 1},
             "color": {"r": 0.5, "g": 0.25, "b": 0, "g": 0.75}, "endTime": 9})", true},
        {R"({"type": 2, "startTime": 0, "endTime": 5, "color": 7, "color": {"r": 1, "g": 0, "b": 0}})", true},
        {R"({"type": 4, "startTime": 0, "endTime": 900, "colorStart": {"r": 1, "g": 1, "b": 1},
             "colorEnd": {"r": 0.1, "g": 0.2, "b": 0.3}, "ratio": 30.7, "period": 1e3})", true},
        // Left to the tree: texts, nulls, lists, deeper objects, unknown and grouped kinds,
        // pictures the document lacks, refused values and optional members that are logged.
        {R"({"type": "2", "startTime": 0, "endTime": 5, "color": {"r": 1, "g": 1, "b": 1}})", false},
        {R"({"type": 2, "startTime": 0, "endTime": null, "color": {"r": 1, "g": 1, "b": 1}})", false},
        {R"({"type": 2, "startTime": 0, "endTime": 5, "color": {"r": [1], "g": 1, "b": 1}})", false},
        {R"({"type": 2, "startTime": 0, "endTime": 5, "color": {"r": {"x": 1}, "g": 1, "b": 1}})", false},
        {R"({"type": 2, "startTime": 0, "endTime": 5, "color": {"r": 1, "b": 1}})", false},
        {R"({"type": 2, "startTime": 0, "endTime": 5, "color": 5})", false},
        {R"({"type": 2, "startTime": 1e12, "endTime": 5, "color": {"r": 1, "g": 1, "b": 1}})", false},
        {R"({"type": 2, "startTime": 0, "endTime": 5, "color": {"r": 1, "g": 1, "b": 1e39}})", false},
        {R"({"type": 4, "startTime": 0, "endTime": 900, "colorStart": {"r": 1, "g": 1, "b": 1},
             "colorEnd": {"r": 1, "g": 1, "b": 1}, "ratio": 30, "period": 3000000000})", false},
        {R"({"type": 7, "startTime": 0, "endTime": 100, "color": {"r": 1, "g": 1, "b": 1}, "period": 10})", false},
        {R"({"type": 8, "startTime": 100, "endTime": 300, "hardLimit": {"x": 1}})", false},
        {R"({"type": 1, "startTime": 0, "endTime": 10, "id": 9, "scale": 1, "spacing": 0, "lockSizing": false,
             "adjBrightness": [2]})", false},
        {R"({"type": 1, "startTime": 0, "endTime": 10, "id": 4, "scale": 1, "spacing": 0, "lockSizing": false})",
         false},
        {R"({"type": 1, "startTime": 0, "endTime": 10, "id": 9, "scale": 1, "spacing": 0})", false},
        {R"({"type": 0, "startTime": 0, "endTime": 100})", false},
        {R"({"type": 9, "startTime": 0, "endTime": 100})", false},
        {R"([1, 2])", false},
    };
    // Only document id 9 is known, so the row asking for picture 4 must be left to the tree, which
    // logs and posts a message about it.
    const std::map<int, int> map = {{9, ids[1]}};
    ElementReadContext context;
    context.imageIdMap = &map;
    context.images = &store;
    // Version 2 sends the picture rows through the scale conversion too, so both readers have to
    // convert alike.
    for (int version : {5, 2}) {
        context.formatVersion = version;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.text) + " in version " + std::to_string(version));
            // A new capture for each row keeps lines from one row out of the checks of the next.
            platform::LogCaptureSink::Scope capture;
            takeStatusTexts();
            platform::JsonFlatObject flat;
            AbstractElementRef plain;
            // readPlain is reached only if the flat parser accepts the text. A refusal by either
            // counts as not taken.
            const bool taken =
                flat.parse(c.text, JsonTree::ParseLimits().maxDepth) &&
                ElementRecords::readPlain(flat, segment, context, plain);
            EXPECT_EQ(taken, c.plain);
            EXPECT_TRUE(capture->lines().empty());
            EXPECT_TRUE(takeStatusTexts().empty());
            if (!taken) {
                // A refused record must leave the output reference null, even if the refusal comes
                // late, as with a pulse period that is too short.
                EXPECT_FALSE(plain);
                continue;
            }
            const AbstractElementRef tree =
                ElementRecords::read(JsonTree::parse(c.text), segment, context, "record");
            // The capture is still the one from before the flat read, so this shows that the tree
            // has nothing to log about a record the plain reader accepts.
            EXPECT_TRUE(capture->lines().empty());
            ASSERT_TRUE(tree && plain);
            // Dereferencing makes typeid look at the class of the object itself; on the references
            // it would compare two equal pointer types.
            EXPECT_EQ(typeid(*plain), typeid(*tree));
            EXPECT_TRUE(plain->hasSameState(*tree));
            EXPECT_EQ(plain->getScale(), tree->getScale());
            // Writing both elements out again compares the times and settings as a saved project
            // would hold them.
            EXPECT_EQ(ElementRecords::toJson(plain).serialize(), ElementRecords::toJson(tree).serialize());
        }
    }
}
