#pragma once
// The element records of the project document: one JSON object per element of a lane, with
// the common "type", "startTime" and "endTime" and the members of its kind.
#include <map>
#include <string>

#include "model/AbstractElement.h"
#include "model/DeviceSegment.h"
#include "model/Track.h"
#include "platform/JsonTree.h"
#include "project/RecordSink.h"

namespace gm {

class ImageBuffer;

struct ElementReadContext {
    // Picture ids of the document to ids of the image store; image records whose id is
    // missing here are skipped.
    const std::map<int, int>* imageIdMap = nullptr;
    ImageBuffer* images = nullptr;
    int formatVersion = 5;
};

class ElementRecords {
public:
    // Nested grouped elements deeper than this are refused, so that a crafted document cannot
    // exhaust the stack.
    static constexpr int maxGroupDepth = 8;

    // The record, without a key (it becomes an entry of a lane's "elements").
    static platform::JsonTree toJson(const AbstractElementRef& element);
    static platform::JsonTree toJson(const AbstractElement& element);
    // The common members and those of the element's kind, every writer of records takes them
    // from here. False for a grouped element: after its common members come its layers, whole
    // records nested in a list, which only the tree writes (groupedToJson).
    static bool writeMembers(const AbstractElement& element, RecordSink& record);

    // The element a record describes, built for a lane of that segment; empty when the
    // record adds nothing (unknown kind, legacy grouped record, picture not in the document).
    // A missing or unreadable required member throws; where names the record in messages.
    static AbstractElementRef read(const platform::JsonTree& record, const DeviceSegment& segment,
                                   const ElementReadContext& context, const std::string& where, int depth = 0);

    // The same from a record parsed without a tree, for the plain records of the effect kinds
    // and pictures: false, with nothing made, logged or posted, for every record that is to
    // be read from its tree instead (a record read gives the same element either way).
    static bool readPlain(const platform::JsonFlatObject& record, const DeviceSegment& segment,
                          const ElementReadContext& context, AbstractElementRef& element);

    // read, then the element goes to the end of the lane's list as it is: the lane reader
    // re-links the lane after its last record.
    static void loadElement(const platform::JsonTree& record, const TrackRef& lane, const ElementReadContext& context,
                            const std::string& where);

private:
    static platform::JsonTree groupedToJson(const AbstractElement& element);
    static AbstractElementRef readImage(const platform::JsonTree& record, const DeviceSegment& segment,
                                        const ElementReadContext& context, const std::string& where);
    static AbstractElementRef readGrouped(const platform::JsonTree& record, const ElementReadContext& context,
                                          const std::string& where, int depth, int startMs, int endMs);
};

} // namespace gm
