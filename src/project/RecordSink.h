#pragma once
// Where the members of an element record go. The members of each kind are listed once
// (ElementRecords::writeMembers); the JSON tree and the streamed document text each take them
// through this interface, so the two writers cannot drift apart.
#include "core/Color.h"
#include "platform/JsonTree.h"

namespace gm {

class RecordSink {
public:
    virtual ~RecordSink() = default;
    virtual void addInt(const char* key, long long value) = 0;
    virtual void addReal(const char* key, double value) = 0;
    virtual void addBool(const char* key, bool value) = 0;
    // An object of "r", "g" and "b".
    virtual void addColor(const char* key, const Color& value) = 0;
};

// Adds each member as a child of a JSON tree object.
class JsonRecordSink : public RecordSink {
public:
    explicit JsonRecordSink(platform::JsonTree& record) : record(record) {}
    void addInt(const char* key, long long value) override;
    void addReal(const char* key, double value) override;
    void addBool(const char* key, bool value) override;
    void addColor(const char* key, const Color& value) override;

private:
    platform::JsonTree& record;
};

} // namespace gm
