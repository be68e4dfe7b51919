/*
 * Turns one element into the JSON text of its record, appended to the caller's string.
 * ElementRecords::writeMembers fills a Record with the members in whatever order it likes; the
 * Record then sorts them by key and prints them through the append helpers. Nothing is printed
 * until all the members are in, so an element that writeMembers declines leaves the string as it
 * was.
 */
#include "project/DocumentText.h"

#include <charconv>
#include <cstring>
#include <utility>

#include "platform/JsonTree.h"
#include "project/ElementRecords.h"

namespace gm {

namespace {

// One member of a record; written in key order as the tree does.
struct Member {
    enum Kind { Int, Real, Bool, Colour };
    const char* key = "";
    Kind kind = Int;
    // Holds a Bool too, as 0 or 1.
    long long i = 0;
    double d = 0.0;
    Color c;
};

// The members as they come, then sorted and written as the tree serializes them.
class Record : public RecordSink {
public:
    void addInt(const char* key, long long value) override { add(key, Member::Int).i = value; }
    void addReal(const char* key, double value) override { add(key, Member::Real).d = value; }
    void addBool(const char* key, bool value) override { add(key, Member::Bool).i = value ? 1 : 0; }
    void addColor(const char* key, const Color& value) override { add(key, Member::Colour).c = value; }

    // Sorts the members in place, then prints them. The opening brace gets no indent, as the
    // caller has already placed the cursor. At depth 2 the members are indented by 9 blanks,
    // colour channels by 12 and the closing brace by 6.
    void write(std::string& out, int depth) {
        // A handful of members: insertion sort by key.
        for (int a = 1; a < count; ++a)
            for (int b = a; b > 0 && std::strcmp(members[b].key, members[b - 1].key) < 0; --b)
                std::swap(members[b], members[b - 1]);
        out += "{\r\n";
        for (int m = 0; m < count; ++m) {
            const Member& member = members[m];
            DocumentText::appendIndent(out, depth + 1);
            out += '"';
            out += member.key;
            out += "\" : ";
            switch (member.kind) {
            case Member::Int: DocumentText::appendInt(out, member.i); break;
            case Member::Real: DocumentText::appendReal(out, member.d); break;
            case Member::Bool: out += member.i ? "true" : "false"; break;
            case Member::Colour: {
                // The channels in key order, as the tree writes them.
                const std::pair<const char*, float> channels[] = {
                    {"b", member.c.b}, {"g", member.c.g}, {"r", member.c.r}};
                out += "{\r\n";
                for (int k = 0; k < 3; ++k) {
                    DocumentText::appendIndent(out, depth + 2);
                    out += '"';
                    out += channels[k].first;
                    out += "\" : ";
                    DocumentText::appendReal(out, double(channels[k].second));
                    out += k + 1 < 3 ? ",\r\n" : "\r\n";
                }
                DocumentText::appendIndent(out, depth + 1);
                out += '}';
                break;
            }
            }
            out += m + 1 < count ? ",\r\n" : "\r\n";
        }
        DocumentText::appendIndent(out, depth);
        out += '}';
    }

private:
    // Sets key and kind only; the caller fills the value field that belongs to the kind through
    // the returned reference.
    Member& add(const char* key, Member::Kind kind) {
        Member& member = members[count++];
        member.key = key;
        member.kind = kind;
        return member;
    }

    Member members[32];
    int count = 0;
};

} // namespace

// Three blanks a level, copied in runs of at most 96: depth 40 needs 120, appended as 96 and then
// 24.
void DocumentText::appendIndent(std::string& out, int depth) {
    static const std::string blanks(96, ' ');
    std::size_t n = std::size_t(depth) * 3;
    while (n > 0) {
        const std::size_t step = std::min(n, blanks.size());
        out.append(blanks.data(), step);
        n -= step;
    }
}

void DocumentText::appendInt(std::string& out, long long value) {
    char buffer[24];
    // The longest value, the lowest long long, takes 20 characters with its sign, so the buffer
    // always suffices. No terminator is written; result.ptr marks the end.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void DocumentText::appendReal(std::string& out, double value) {
    const std::string text = platform::JsonTree::formatReal(value);
    // JSON has no NaN or infinity; a whole number keeps a point so that it reads back as a real.
    if (text == "nan" || text == "inf" || text == "-inf") {
        out += "null";
        return;
    }
    // A text of 5 becomes 5.0, while 0.25 and 1e+20 already hold a point or an exponent and stay
    // as they are.
    out += text;
    if (text.find_first_of(".e") == std::string::npos)
        out += ".0";
}

bool DocumentText::appendRecord(std::string& out, const AbstractElement& element, int depth) {
    Record record;
    // For a grouped element the type and times are already in the local record when this returns
    // false; they are dropped with it.
    if (!ElementRecords::writeMembers(element, record))
        return false;
    record.write(out, depth);
    return true;
}

} // namespace gm
