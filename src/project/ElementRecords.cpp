/*
 * Converts timeline elements to project records and back. Writing goes through writeMembers, which
 * feeds any RecordSink, so the tree and the direct text output share one list of members; grouped
 * elements are added by groupedToJson, which calls toJson again for the element of each layer.
 * Reading has two ways in: read works on a tree and reports what is wrong, while readPlain works
 * on a flat record and just returns false, leaving that record to read. Both share readEffect and
 * makeImage, so a member added to a kind must be added to its writing and its reading under the
 * same key.
 */
#include "project/ElementRecords.h"

#include <algorithm>
#include <cmath>

#include "core/StatusMessages.h"
#include "effects/CrossfadeElement.h"
#include "effects/GroupedElement.h"
#include "effects/ImgElement.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoSolidElement.h"
#include "model/DeviceConfig.h"
#include "model/ImageBuffer.h"
#include "platform/Log.h"
#include "project/DocumentFields.h"
#include "project/ImageRecord.h"

using platform::JsonTree;

namespace gm {

namespace {

// The first LED is not stored, since segmentFromJson works it out from the indices. An empty index
// list is left out altogether, and the reader accepts a segment without it.
JsonTree segmentToJson(const DeviceSegment& segment) {
    JsonTree node = JsonTree::makeObject("segment");
    node.addChild("resolution", segment.resolution);
    if (!segment.leds.indices.empty()) {
        JsonTree leds = JsonTree::makeArray("leds");
        for (int index : segment.leds.indices)
            leds.pushBack(JsonTree("", index));
        node.addChild(std::move(leds));
    }
    JsonTree hardware = JsonTree::makeObject("hardware");
    hardware.addChild("hwType", segment.hardware.hwType);
    hardware.addChild("scaleOne", segment.hardware.scaleOne);
    hardware.addChild("defaultLimitMicroS", segment.hardware.defaultLimitMicroS);
    hardware.addChild("limitMicroS", segment.hardware.limitMicroS);
    hardware.addChild("ledDensity", segment.hardware.ledDensity);
    node.addChild(std::move(hardware));
    return node;
}

// The segment sizes the frame buffers of a grouped element, so it is held to what a device
// can have.
DeviceSegment segmentFromJson(const JsonTree& node, const std::string& where) {
    doc::checkObject(node, where);
    DeviceSegment segment;
    segment.resolution = doc::requiredInt(node, "resolution", where);
    // A resolution may equal MAX_SEGMENT_LEDS, but an index further down must stay below it, as
    // indices count from 0.
    if (segment.resolution < 1 || segment.resolution > DeviceConfig::MAX_SEGMENT_LEDS)
        throw JsonTree::ExcNonConvertible("LED count of " + where + " is out of range");
    if (node.hasChild("leds")) {
        const JsonTree& leds = doc::requiredList(node, "leds", where);
        // The length is checked before the loop, so an oversized list is refused before any index
        // is copied.
        if (leds.size() > size_t(DeviceConfig::MAX_SEGMENT_LEDS))
            throw JsonTree::ExcNonConvertible("LED list of " + where + " is too long");
        // Tracks the smallest index, with -1 for none seen yet. The indices 7, 4, 9 take it from
        // -1 to 7, then 4, and it stays 4; an empty list ends at -1 and gives a first LED of 0.
        // The indices themselves keep their order, duplicates included.
        int first = -1;
        for (const JsonTree& entry : leds) {
            const int index = entry.getValue<int>();
            if (index < 0 || index >= DeviceConfig::MAX_SEGMENT_LEDS)
                throw JsonTree::ExcNonConvertible("LED index of " + where + " is out of range");
            segment.leds.indices.push_back(index);
            first = first < 0 ? index : std::min(first, index);
        }
        segment.leds.firstLed = first < 0 ? 0 : first;
    }
    const std::string hwWhere = "hardware of " + where;
    const JsonTree& hardware = doc::requiredObject(node, "hardware", where);
    segment.hardware.hwType = doc::requiredInt(hardware, "hwType", hwWhere);
    segment.hardware.scaleOne = doc::requiredDouble(hardware, "scaleOne", hwWhere);
    segment.hardware.defaultLimitMicroS = doc::requiredDouble(hardware, "defaultLimitMicroS", hwWhere);
    segment.hardware.limitMicroS = doc::requiredDouble(hardware, "limitMicroS", hwWhere);
    segment.hardware.ledDensity = doc::requiredFloat(hardware, "ledDensity", hwWhere);
    // Written as a negated comparison so that NaN, which is not greater than anything, is refused
    // along with zero and negative values; isfinite then rules out infinity.
    if (!(segment.hardware.scaleOne > 0.0) || !std::isfinite(segment.hardware.scaleOne))
        throw JsonTree::ExcNonConvertible("Column time of " + hwWhere + " must be positive");
    return segment;
}

} // namespace

// The reference must not be null; groupedToJson tests a layer's element before it calls this.
JsonTree ElementRecords::toJson(const AbstractElementRef& element) { return toJson(*element); }

void JsonRecordSink::addInt(const char* key, long long value) { record.addChild(key, value); }

void JsonRecordSink::addReal(const char* key, double value) { record.addChild(key, value); }

void JsonRecordSink::addBool(const char* key, bool value) { record.addChild(key, value); }

// The key travels inside the child that colorToJson builds, so addChild takes no separate key
// here.
void JsonRecordSink::addColor(const char* key, const Color& value) { record.addChild(doc::colorToJson(key, value)); }

// Adds the type and times for every element, then the members of its kind. False means a grouped
// element, whose three common members are in the sink by then: the caller must either complete the
// record, as toJson does, or throw it away, as DocumentText does. An element whose class does not
// match its type gets the common members alone.
bool ElementRecords::writeMembers(const AbstractElement& element, RecordSink& record) {
    record.addInt("type", int(element.getType()));
    record.addInt("startTime", element.getStartTime());
    record.addInt("endTime", element.getEndTime());

    switch (element.getType()) {
    case imageElement:
        if (auto* img = dynamic_cast<const ImgElement*>(&element))
            ImageRecord::fromElement(*img).addTo(record);
        break;
    case solidElement:
        if (auto* solid = dynamic_cast<const ZoSolidElement*>(&element))
            record.addColor("color", solid->getColor());
        break;
    case gradientElement:
        if (auto* gradient = dynamic_cast<const ZoGradientElement*>(&element)) {
            record.addColor("colorStart", gradient->getColorStart());
            record.addColor("colorEnd", gradient->getColorEnd());
        }
        break;
    case flashElement:
        if (auto* flash = dynamic_cast<const ZoFlashElement*>(&element)) {
            // The two flash colours go under the same keys as a gradient's ends, and the duty
            // under "ratio"; readEffect looks for exactly these names.
            record.addColor("colorStart", flash->getColorA());
            record.addColor("colorEnd", flash->getColorB());
            record.addInt("ratio", flash->getDuty());
            record.addInt("period", flash->getPeriod());
        }
        break;
    case rainbowElement:
        if (auto* rainbow = dynamic_cast<const ZoRainbowElement*>(&element)) {
            // The rainbow's single colour is stored as "colorStart", not as "color" like the other
            // kinds with one colour, and readEffect expects it there.
            record.addColor("colorStart", rainbow->getColor());
            record.addInt("period", rainbow->getPeriod());
        }
        break;
    case dotsElement:
        if (auto* dots = dynamic_cast<const ZoDotsElement*>(&element)) {
            record.addColor("color", dots->getColor());
            record.addReal("spacing", dots->getSpacing());
        }
        break;
    case pulseElement:
        if (auto* pulse = dynamic_cast<const ZoPulseElement*>(&element)) {
            record.addColor("color", pulse->getColor());
            record.addInt("period", pulse->getPeriod());
        }
        break;
    case crossfadeElement:
        if (auto* crossfade = dynamic_cast<const CrossfadeElement*>(&element))
            record.addReal("hardLimit", crossfade->getHardLimit());
        break;
    case groupedElement:
        return false;
    }
    return true;
}

JsonTree ElementRecords::toJson(const AbstractElement& element) {
    JsonTree record;
    JsonRecordSink sink(record);
    if (!writeMembers(element, sink)) {
        // The common members are already in the record, so only the grouped ones are appended to
        // it.
        JsonTree grouped = groupedToJson(element);
        for (const JsonTree& member : grouped)
            record.addChild(member);
    }
    return record;
}

// Grouped elements used to be written with their times only and dropped on reading; the
// layers make them whole again. A record without "layers" is still skipped.
JsonTree ElementRecords::groupedToJson(const AbstractElement& element) {
    JsonTree members;
    const auto* grouped = dynamic_cast<const GroupedElement*>(&element);
    // An element that claims to be grouped but is of another class gives no members, so its record
    // has no "layers" and read skips it.
    if (!grouped)
        return members;
    members.addChild("forExport", grouped->isForExport());
    JsonTree layers = JsonTree::makeArray("layers");
    for (const GroupLayer& layer : grouped->getLayers()) {
        JsonTree entry;
        entry.addChild(segmentToJson(layer.segment));
        // An empty lane still writes its segment; readGrouped turns the absent "element" back into
        // an empty reference, so the number and order of layers survive a save.
        if (layer.element) {
            JsonTree child = toJson(layer.element);
            // toJson builds a record without a key, and readGrouped finds it by this one.
            child.setKey("element");
            entry.addChild(std::move(child));
        }
        layers.pushBack(std::move(entry));
    }
    members.addChild(std::move(layers));
    return members;
}

namespace {

// The kinds whose records hold plain members alone, read by one piece of code from the tree and
// from a flat object; null for every other kind.
template <class Fields>
AbstractElementRef readEffect(const Fields& f, int type) {
    // With TreeFields a missing member throws a message naming it; with PlainFields it throws
    // NotPlain. The elements come back without their times, which the callers set.
    switch (type) {
    case solidElement:
        return std::make_shared<ZoSolidElement>(f.requiredColor("color"));
    case gradientElement: {
        // Members are read into locals because C++ leaves the evaluation order of call arguments
        // open. This way the first bad member reported is the same each time.
        const Color start = f.requiredColor("colorStart");
        const Color end = f.requiredColor("colorEnd");
        return std::make_shared<ZoGradientElement>(start, end);
    }
    case flashElement: {
        const Color a = f.requiredColor("colorStart");
        const Color b = f.requiredColor("colorEnd");
        // The period is read before the ratio, but the constructor takes the ratio first; both are
        // ints, so a swap would compile unnoticed.
        const int period = f.requiredInt("period");
        const int ratio = f.requiredInt("ratio");
        return std::make_shared<ZoFlashElement>(a, b, ratio, period);
    }
    case rainbowElement: {
        const Color c = f.requiredColor("colorStart");
        const int period = f.requiredInt("period");
        return std::make_shared<ZoRainbowElement>(c, period);
    }
    case dotsElement: {
        const Color c = f.requiredColor("color");
        const int spacing = f.requiredInt("spacing");
        return std::make_shared<ZoDotsElement>(c, double(spacing));
    }
    case pulseElement: {
        const Color c = f.requiredColor("color");
        const int period = f.requiredInt("period");
        return std::make_shared<ZoPulseElement>(c, period);
    }
    case crossfadeElement:
        // A missing limit gives 5000 on both paths. An unreadable one is logged and gives 5000
        // from the tree, while the flat record throws NotPlain so that the tree gets to log it.
        return std::make_shared<CrossfadeElement>(f.optionalFloat("hardLimit", 5000.0f));
    default:
        return nullptr;
    }
}

// Expects image.id to be the picture store's id, not the one stored in the document; both callers
// map it and make sure there is a store first. The times are left to the caller.
AbstractElementRef makeImage(const ImageRecord& image, const DeviceSegment& segment,
                             const ElementReadContext& context) {
    auto element = std::make_shared<ImgElement>(image.id, image.lockSizing, context.images, float(image.scale),
                                                float(image.spacing));
    element->setParameters(image.flipX, image.flipY, image.mirrorX, image.mirrorY, image.recolor, float(image.repeatV),
                           image.offsetTop, image.offsetBottom, image.contrast, image.brightness, image.saturation,
                           image.hueShift, image.recolorHue, image.fpsEnabled, image.fpsLimitMicros);
    element->setKeepOrigSize(image.keepOriginalSize);
    // With a scale of 2.0, a vertical scale of 0.5 and 3 repeats, an unlocked element ends at 3.0
    // and a size-locked one at 1.0. For a placeholder the 0.5 is left out, so the unlocked one
    // gets 6.0. Records of later versions keep their scale untouched.
    if (context.formatVersion <= 2) {
        // Older documents stored the scale before the vertical scale and the repeats applied.
        // The vertical scale comes from the picture's rows: a placeholder's would give a scale
        // that is then saved, so the stored one stays until the picture itself is read.
        double scale = element->getScale();
        if (!context.images || !context.images->isPlaceholder(image.id))
            scale *= element->getVerticalScale(segment);
        if (!image.lockSizing)
            scale *= image.repeatV;
        element->setScale(scale);
    }
    return element;
}

} // namespace

// Returns null for a record to be skipped, such as an unknown type, a picture that cannot be found
// or a group without layers, and throws for one that is malformed. The segment matters to pictures
// only; a group reads its own segments from its layers. The depth counts the groups around this
// record.
AbstractElementRef ElementRecords::read(const JsonTree& record, const DeviceSegment& segment,
                                        const ElementReadContext& context, const std::string& where, int depth) {
    doc::checkObject(record, where);
    const int type = doc::requiredInt(record, "type", where);
    AbstractElementRef element;
    switch (type) {
    case imageElement:
        element = readImage(record, segment, context, where);
        if (!element)
            return nullptr;
        break;
    case solidElement:
    case gradientElement:
    case flashElement:
    case rainbowElement:
    case dotsElement:
    case pulseElement:
    case crossfadeElement:
        element = readEffect(doc::TreeFields(record, where), type);
        break;
    case groupedElement: {
        if (!record.hasChild("layers"))
            return nullptr;
        // The GroupedElement constructor needs the times, so they are read here ahead of the
        // layers; a bad time is thus reported before any layer is read.
        const int start = doc::requiredTime(record, "startTime", where);
        const int end = doc::requiredTime(record, "endTime", where);
        element = readGrouped(record, context, where, depth, start, end);
        if (!element)
            return nullptr;
        break;
    }
    default:
        return nullptr;
    }
    if (!element)
        return nullptr;
    // Read last for the kinds other than grouped, so a fault in the kind's own members is the one
    // reported first.
    const int start = doc::requiredTime(record, "startTime", where);
    const int end = doc::requiredTime(record, "endTime", where);
    element->setTimes(start, end);
    return element;
}

// Gives true only with a finished element in the last argument. On false that argument is
// unchanged, which ElementReadAhead relies on: it ignores the result and lets an empty slot tell
// the loading thread to read the record itself. Nothing is logged here, since the tree's reading
// of the same record does that.
bool ElementRecords::readPlain(const platform::JsonFlatObject& record, const DeviceSegment& segment,
                               const ElementReadContext& context, AbstractElementRef& element) {
    const doc::PlainFields f(record);
    try {
        const int type = f.requiredInt("type");
        ImageRecord image;
        if (type == imageElement) {
            // A picture the document does not hold is reported by the tree's reading.
            const int storedId = f.requiredInt("id");
            if (!context.imageIdMap || !context.images)
                return false;
            const auto found = context.imageIdMap->find(storedId);
            if (found == context.imageIdMap->end())
                return false;
            image = ImageRecord::read(f);
            // The stored id only has meaning within the document; if the map holds 3 to 17, the
            // element is made with 17.
            image.id = found->second;
        } else if (type < solidElement || type > crossfadeElement) {
            // Every type let through must be one readEffect makes, because its result is used
            // below without a null test. A kind added between these two values needs a case there
            // as well.
            return false;
        }
        // Every member is read before anything is made: a record the tree must read again
        // leaves no trace.
        const int start = f.requiredTime("startTime");
        const int end = f.requiredTime("endTime");
        AbstractElementRef made = type == imageElement ? makeImage(image, segment, context) : readEffect(f, type);
        made->setTimes(start, end);
        // Assigned after setTimes, so an exception there still leaves the caller's reference as it
        // was.
        element = std::move(made);
        return true;
    } catch (const doc::NotPlain&) {
        return false;
    } catch (const std::exception&) {
        // A value the element refuses: the tree's reading throws it again.
        return false;
    }
}

AbstractElementRef ElementRecords::readImage(const JsonTree& record, const DeviceSegment& segment,
                                             const ElementReadContext& context, const std::string& where) {
    // An unknown picture or a missing store is logged, shown as a status message and answered with
    // null rather than an exception, so one lost picture costs its element and not the whole load.
    const int storedId = doc::requiredInt(record, "id", where);
    const bool known = context.imageIdMap && context.imageIdMap->count(storedId) != 0;
    if (!known) {
        LW_LOG_E("Image with id " << storedId << " doesn't exists!");
        postStatusMessage("Error: Project is incomplete", false);
        return nullptr;
    }
    ImageRecord image = ImageRecord::read(record, where);
    image.id = context.imageIdMap->at(storedId);
    // Tested after the record has been read, so an error in its members is thrown even when there
    // is no store.
    if (!context.images) {
        LW_LOG_E("No image store for " << where << ", skipped");
        postStatusMessage("Error: Project is incomplete", false);
        return nullptr;
    }
    return makeImage(image, segment, context);
}

AbstractElementRef ElementRecords::readGrouped(const JsonTree& record, const ElementReadContext& context,
                                               const std::string& where, int depth, int startMs, int endMs) {
    // read and readGrouped call each other, one level deeper per group. This limit ends the
    // recursion before a deeply nested document can exhaust the stack.
    if (depth >= maxGroupDepth)
        throw JsonTree::ExcNonConvertible("Grouped elements nested too deeply in " + where);
    const bool forExport = doc::optionalBool(record, "forExport", false);
    std::vector<GroupLayer> grouped;
    const JsonTree& layers = doc::requiredList(record, "layers", where);
    int index = 0;
    for (const JsonTree& layer : layers) {
        // Layers are counted from 1 in messages, and the names nest: a fault may be placed in
        // "element of layer 2 of" whatever holds the group.
        const std::string layerWhere = "layer " + std::to_string(++index) + " of " + where;
        doc::checkObject(layer, layerWhere);
        GroupLayer entry;
        // Each layer must have a segment, even one without an element. It is read first because
        // the element below is read against it rather than against the lane's segment.
        entry.segment = segmentFromJson(doc::required(layer, "segment", layerWhere), "segment of " + layerWhere);
        if (layer.hasChild("element"))
            entry.element = read(layer.getChild("element"), entry.segment, context, "element of " + layerWhere,
                                 depth + 1);
        // A layer whose element was skipped is kept with an empty reference, so the other layers
        // hold their positions.
        grouped.push_back(std::move(entry));
    }
    return std::make_shared<GroupedElement>(grouped, startMs, endMs, forExport);
}

void ElementRecords::loadElement(const JsonTree& record, const TrackRef& lane, const ElementReadContext& context,
                                 const std::string& where) {
    // A skipped record adds nothing to the lane, while an exception passes to the caller before
    // the lane is touched. Elements are appended in the order of the calls, with no sorting by
    // time.
    AbstractElementRef element = read(record, lane->getDeviceSegment(), context, where);
    if (element)
        lane->editElements().push_back(std::move(element));
}

} // namespace gm
