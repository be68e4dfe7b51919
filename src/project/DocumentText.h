#pragma once
// The project document's text written straight from a snapshot, byte for byte what
// ProjectDocument::projectToJson(...).serialize() gives, without building the tree of the
// element records first: that tree costs many times what the text does on large shows.
#include <string>

#include "model/AbstractElement.h"

namespace gm {

class DocumentText {
public:
    // The element's record as JsonTree::serializeTo writes ElementRecords::toJson(element) at
    // that depth; false, with nothing written, for grouped elements, which it leaves to that
    // path.
    static bool appendRecord(std::string& out, const AbstractElement& element, int depth);
    static void appendIndent(std::string& out, int depth);
    // A number as the tree writes a floating-point value.
    static void appendReal(std::string& out, double value);
    static void appendInt(std::string& out, long long value);
};

} // namespace gm
