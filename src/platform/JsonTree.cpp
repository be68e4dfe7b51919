#include "platform/JsonTree.h"

#include <json/json.h>
// Blanks are skipped 16 bytes at a time, with loads that may reach up to 15 bytes past the
// text's final NUL: every text read in place has padding there (readPadding).
#define RAPIDJSON_SSE2
// RapidJSON's stack compares its null pointer plus an offset against its end before it has a
// block (later RapidJSON versions compare sizes); the sanitizer's check of pointer arithmetic
// is left out of its header alone.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif
#include <rapidjson/reader.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include <emmintrin.h>
#include <unistd.h>

namespace platform {

namespace {

bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The start of a number the way stream extraction finds it: blanks skipped, a '+'
// accepted (from_chars takes neither).
const char* numberStart(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    if (*p == '+' && p[1] != '-')
        ++p;
    return p;
}

void appendQuoted(std::string& out, const std::string& text) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += ch; // UTF-8 passes through unchanged
            }
        }
    }
    out += '"';
}

// The conversions of a value node's text, shared by the tree and JsonFlatObject; false where
// the tree's reading throws. text ends with a NUL after its size bytes.
bool textAsDouble(JsonTree::ValueType type, const char* text, std::size_t size, double& v) {
    if (type == JsonTree::ValueType::Bool) {
        v = std::strcmp(text, "true") == 0 ? 1.0 : 0.0;
        return true;
    }
    const char* p = numberStart(text);
    v = 0;
    auto res = std::from_chars(p, text + size, v);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity, underflow as zero, like strtod.
        v = std::strtod(p, nullptr);
    } else if (res.ec != std::errc()) {
        return false;
    }
    return true;
}

bool textAsInt64(JsonTree::ValueType type, const char* text, std::size_t size, long long& v) {
    switch (type) {
    case JsonTree::ValueType::Bool: v = std::strcmp(text, "true") == 0 ? 1 : 0; return true;
    case JsonTree::ValueType::Real: {
        double d = 0;
        if (!textAsDouble(type, text, size, d) || !(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            return false;
        v = static_cast<long long>(d);
        return true;
    }
    default: {
        const char* p = numberStart(text);
        v = 0;
        return std::from_chars(p, text + size, v).ec == std::errc();
    }
    }
}

bool textAsBool(JsonTree::ValueType type, const char* text, std::size_t size, bool& v) {
    if (type == JsonTree::ValueType::Bool) {
        v = std::strcmp(text, "true") == 0;
        return true;
    }
    if (type == JsonTree::ValueType::String) {
        const std::string_view value(text, size);
        if (value.size() == 4 && equalsIgnoringAsciiCase(std::string(value), "true")) {
            v = true;
            return true;
        }
        if (value.size() == 5 && equalsIgnoringAsciiCase(std::string(value), "false")) {
            v = false;
            return true;
        }
    }
    double d = 0;
    if (!textAsDouble(type, text, size, d))
        return false;
    v = d != 0.0;
    return true;
}

// formatReal into out (at least 32 bytes), answering the length.
std::size_t formatRealTo(char* out, double value) {
    const char* text = nullptr;
    if (std::isnan(value))
        text = "nan";
    else if (std::isinf(value))
        text = value > 0 ? "inf" : "-inf";
    if (text) {
        const std::size_t n = std::strlen(text);
        std::memcpy(out, text, n);
        return n;
    }
    auto res = std::to_chars(out, out + 32, value, std::chars_format::general, 6);
    std::size_t n = std::size_t(res.ptr - out);
    if (n == 2 && out[0] == '-' && out[1] == '0') {
        out[0] = '0';
        n = 1;
    }
    return n;
}

// A number's text as the tree keeps it, classed as jsoncpp classes it: an integer within the
// 64-bit signed range is Int, a larger positive one within the unsigned range UInt, everything
// else (fractions, exponents, larger integers) a double kept to six digits. value points at
// the text kept: text itself, or scratch (32 bytes). False for a text that is no number.
bool numberText(const char* text, std::size_t length, JsonTree::ValueType& type, const char*& value,
                std::size_t& valueLength, char* scratch) {
    const bool negative = length > 0 && text[0] == '-';
    const char* digits = text + (negative ? 1 : 0);
    const char* end = text + length;
    bool integer = digits != end;
    for (const char* p = digits; p != end && integer; ++p)
        integer = *p >= '0' && *p <= '9';
    if (integer) {
        if (negative) {
            long long v = 0;
            if (std::from_chars(text, end, v).ec == std::errc()) {
                type = JsonTree::ValueType::Int;
                value = v == 0 ? "0" : text;
                valueLength = v == 0 ? 1 : length;
                return true;
            }
        } else {
            unsigned long long v = 0;
            if (std::from_chars(text, end, v).ec == std::errc()) {
                const bool small = v <= static_cast<unsigned long long>(std::numeric_limits<long long>::max());
                type = small ? JsonTree::ValueType::Int : JsonTree::ValueType::UInt;
                value = text;
                valueLength = length;
                return true;
            }
        }
    }
    double v = 0;
    const auto result = std::from_chars(text, end, v);
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity, underflow as zero or a denormal, like jsoncpp's stream.
        v = std::strtod(std::string(text, length).c_str(), nullptr);
    } else if (result.ec != std::errc() || result.ptr != end) {
        return false;
    }
    type = JsonTree::ValueType::Real;
    value = scratch;
    valueLength = formatRealTo(scratch, v);
    return true;
}

} // namespace

JsonTree::JsonTree() = default;

JsonTree::JsonTree(const std::string& key, bool value)
    : mKey(key), mNodeType(NodeType::Value), mValueType(ValueType::Bool), mValue(value ? "true" : "false") {}

JsonTree::JsonTree(const std::string& key, const std::string& value)
    : mKey(key), mNodeType(NodeType::Value), mValueType(ValueType::String), mValue(value) {}

JsonTree::JsonTree(const std::string& key, const char* value)
    : mKey(key), mNodeType(NodeType::Value), mValueType(ValueType::String), mValue(value ? value : "") {}

JsonTree::JsonTree(const JsonTree& other)
    : mKey(other.mKey), mNodeType(other.mNodeType), mValueType(other.mValueType), mValue(other.mValue) {
    mChildren.reserve(other.mChildren.size());
    for (const auto& child : other.mChildren)
        mChildren.push_back(std::make_unique<JsonTree>(*child));
}

JsonTree& JsonTree::operator=(const JsonTree& other) {
    if (this != &other) {
        JsonTree copy(other);
        *this = std::move(copy);
    }
    return *this;
}

JsonTree JsonTree::makeObject(const std::string& key) {
    JsonTree t;
    t.mKey = key;
    return t;
}

JsonTree JsonTree::makeArray(const std::string& key) {
    JsonTree t;
    t.mKey = key;
    t.mNodeType = NodeType::Array;
    return t;
}

JsonTree JsonTree::makeNull(const std::string& key) {
    JsonTree t;
    t.mKey = key;
    t.mNodeType = NodeType::Value;
    t.mValueType = ValueType::Null;
    t.mValue = "null";
    return t;
}

namespace {

std::string describeBytes(std::size_t bytes) {
    return bytes % (1u << 20) == 0 ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The first byte of [p, end) that is no blank, or end; sixteen bytes at a time, since large
// documents are mostly indentation.
inline const char* skipBlanks(const char* p, const char* end) {
    // Most runs between tokens are one blank, or none.
    if (p == end || !isBlank(*p))
        return p;
    if (++p == end || !isBlank(*p))
        return p;
    const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), cr = _mm_set1_epi8('\r'),
                  lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, tab)),
                                           _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
        const unsigned other = ~unsigned(_mm_movemask_epi8(blank)) & 0xFFFFu;
        if (other != 0)
            return p + __builtin_ctz(other);
        p += 16;
    }
    while (p != end && isBlank(*p))
        ++p;
    return p;
}

// RapidJSON reads to a NUL as the end of its input, and its 16-byte string scan lets the control
// bytes 0x1A-0x1F through where its byte scan refuses them: whether a text holding one is read
// would depend on where it lies in memory. Texts with either byte are jsoncpp's.
bool rapidJsonReadsAlike(const char* text, std::size_t size) {
    const __m128i nul = _mm_setzero_si128(), first = _mm_set1_epi8(0x1A), span = _mm_set1_epi8(0x1F - 0x1A);
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i above = _mm_sub_epi8(bytes, first);
        const __m128i blind = _mm_cmpeq_epi8(_mm_min_epu8(above, span), above);
        if (_mm_movemask_epi8(_mm_or_si128(blind, _mm_cmpeq_epi8(bytes, nul))) != 0)
            return false;
    }
    for (; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0 || unsigned(c - 0x1A) <= 0x1F - 0x1A)
            return false;
    }
    return true;
}

bool endsScalar(char c) {
    return isBlank(c) || c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':' || c == '"' ||
           c == '/';
}

struct ChargeState {
    std::size_t total = 0;
    bool pendingString = false; // a string that is a value unless a ':' follows it
};

// Charges the tokens of [p, end) to state. Unless last, it stops before a token that may go
// on past end, and answers where that token starts, so that the text can come in pieces.
const char* chargeTokens(const char* p, const char* end, bool last, ChargeState& state) {
    // Large documents are mostly indentation and numbers: both are skipped through a table.
    struct Classes {
        bool blank[256] = {}, endsScalar[256] = {};
        Classes() {
            for (int c = 0; c < 256; ++c) {
                blank[c] = platform::isBlank(char(c));
                endsScalar[c] = platform::endsScalar(char(c));
            }
        }
    };
    static const Classes classes;
    while (p != end) {
        const char c = *p;
        if (classes.blank[static_cast<unsigned char>(c)]) {
            p = skipBlanks(p + 1, end);
            continue;
        }
        const char* const start = p;
        if (c == '/' && end - p < 2 && !last)
            return start;
        if (c == '/' && end - p >= 2 && (p[1] == '*' || p[1] == '/')) {
            if (p[1] == '*') {
                const char* c2 = p + 2;
                while (c2 + 1 < end && !(c2[0] == '*' && c2[1] == '/'))
                    ++c2;
                if (c2 + 1 >= end && !last)
                    return start;
                p = c2 + 1 < end ? c2 + 2 : end;
            } else {
                while (p != end && *p != '\n' && *p != '\r')
                    ++p;
                if (p == end && !last)
                    return start;
            }
            continue;
        }
        switch (c) {
        case '{':
        case '[':
        case '}':
        case ']':
        case ',':
        case ':':
        case '/': ++p; break;
        case '"': {
            ++p;
            while (p != end && *p != '"')
                p += *p == '\\' && p + 1 != end ? 2 : 1;
            if (p == end && !last)
                return start;
            break;
        }
        default:
            while (p != end && !classes.endsScalar[static_cast<unsigned char>(*p)])
                ++p;
            if (p == end && !last)
                return start;
        }
        // The token is whole: charged.
        if (state.pendingString && c != ':')
            ++state.total;
        state.pendingString = false;
        switch (c) {
        case '{':
        case '[': ++state.total; break;
        case '"': {
            const std::size_t length = std::size_t(p - start - 1);
            if (length > 15)
                state.total += length / 64 + 1;
            if (p != end)
                ++p;
            state.pendingString = true;
            break;
        }
        case '}':
        case ']':
        case ',':
        case ':':
        case '/': break;
        default:
            // A number or a word (true, false, null or one jsoncpp refuses).
            ++state.total;
        }
    }
    return end;
}

// What a document will cost in the tree, counted over its tokens without building anything:
// one for every value, and for every string (key or text) too long to stay inside its node
// one more per 64 bytes it keeps on the heap. For a document jsoncpp accepts this is exactly
// what the tree holds; text it would refuse is counted as well as it goes, since the refusal
// for syntax is jsoncpp's to make, after it has built what comes before the fault.
std::size_t documentCharge(const char* p, const char* end) {
    ChargeState state;
    chargeTokens(p, end, true, state);
    return state.total + (state.pendingString ? 1 : 0);
}

} // namespace

// Builds the tree from jsoncpp's, releasing every part of jsoncpp's once it is converted so that
// the two trees are not held whole at the same time.
JsonTree JsonTree::fromJsonValue(std::string key, Json::Value& v) {
    switch (v.type()) {
    case Json::nullValue: return makeNull(key);
    case Json::intValue: return JsonTree(key, static_cast<long long>(v.asInt64()));
    case Json::uintValue: return JsonTree(key, static_cast<unsigned long long>(v.asUInt64()));
    case Json::realValue: return JsonTree(key, v.asDouble());
    case Json::booleanValue: return JsonTree(key, v.asBool());
    case Json::stringValue: {
        JsonTree node;
        node.mKey = std::move(key);
        node.mNodeType = NodeType::Value;
        node.mValueType = ValueType::String;
        const char* begin = nullptr;
        const char* end = nullptr;
        if (v.getString(&begin, &end))
            node.mValue.assign(begin, end);
        return node;
    }
    case Json::arrayValue: {
        JsonTree node = makeArray();
        node.mKey = std::move(key);
        const Json::ArrayIndex n = v.size();
        node.mChildren.resize(n);
        // From the back, so that dropping the converted entry is cheap.
        for (Json::ArrayIndex i = n; i-- > 0;) {
            node.mChildren[i] = std::make_unique<JsonTree>(fromJsonValue(std::string(), v[i]));
            v.resize(i);
        }
        return node;
    }
    case Json::objectValue: {
        JsonTree node = makeObject();
        node.mKey = std::move(key);
        // jsoncpp keeps members in ascending key order with the last of equal keys.
        node.mChildren.reserve(v.size());
        while (!v.empty()) {
            std::string name = v.begin().name();
            Json::Value member;
            v.removeMember(name.data(), name.data() + name.size(), &member);
            node.mChildren.push_back(std::make_unique<JsonTree>(fromJsonValue(std::move(name), member)));
        }
        return node;
    }
    }
    return makeNull(key);
}

// A file read through one buffer, as RapidJSON's FileReadStream reads it, whose blanks are
// skipped a run at a time rather than a byte at a time.
class PieceReadStream {
public:
    using Ch = char;
    PieceReadStream(std::FILE* file, char* buffer, std::size_t size) : mFile(file), mBuffer(buffer), mSize(size) {
        refill();
    }
    Ch Peek() const { return *mCurrent; }
    Ch Take() {
        const Ch c = *mCurrent;
        if (mCurrent < mLast)
            ++mCurrent;
        else if (!mEof)
            refill();
        return c;
    }
    std::size_t Tell() const { return mCount + std::size_t(mCurrent - mBuffer); }
    void skipBlanks() {
        for (;;) {
            // At the end of the file mLast is the NUL after it, which is no blank.
            const char* p = platform::skipBlanks(mCurrent, mLast + 1);
            if (p <= mLast || mEof) {
                mCurrent = mBuffer + (p - mBuffer);
                return;
            }
            refill();
        }
    }
    // Reading only.
    void Put(Ch) { RAPIDJSON_ASSERT(false); }
    void Flush() { RAPIDJSON_ASSERT(false); }
    Ch* PutBegin() {
        RAPIDJSON_ASSERT(false);
        return nullptr;
    }
    std::size_t PutEnd(Ch*) {
        RAPIDJSON_ASSERT(false);
        return 0;
    }

private:
    void refill() {
        mCount += mRead;
        mRead = std::fread(mBuffer, 1, mSize, mFile);
        mCurrent = mBuffer;
        mLast = mBuffer + mRead - 1;
        if (mRead < mSize) {
            // The end reads as a NUL, as RapidJSON expects.
            mBuffer[mRead] = '\0';
            ++mLast;
            mEof = true;
        }
    }

    std::FILE* mFile;
    char* mBuffer;
    std::size_t mSize;
    char* mCurrent = nullptr;
    char* mLast = nullptr; // the last byte read
    std::size_t mRead = 0;
    std::size_t mCount = 0; // bytes before the buffer
    bool mEof = false;
};

} // namespace platform

namespace rapidjson {
template <>
inline void SkipWhitespace(platform::PieceReadStream& is) {
    is.skipBlanks();
}
} // namespace rapidjson

namespace platform {

// Builds the tree from RapidJSON's events. Objects get their members in ascending key order
// with the last of equal keys, as jsoncpp gives them; numbers are classed as jsoncpp classes
// them. A handler answering false stops the reader, and the document goes to jsoncpp.
class JsonTreeBuilder {
public:
    using Ch = char;
    JsonTreeBuilder(JsonTree& root, int maxDepth) : mRoot(root), mMaxDepth(maxDepth) {}
    // Leaves the entries of the lists under these paths out of the tree and hands each one's
    // place in the text (read through stream) to deferred instead.
    void deferLists(const std::vector<JsonDeferredDocument::Path>& paths, std::function<std::size_t()> position,
                    JsonDeferredDocument& deferred) {
        mPaths = &paths;
        mPosition = std::move(position);
        mDeferred = &deferred;
    }

    bool Null() { return mInEntry ? entryValue() : add(JsonTree::ValueType::Null, "null", 4); }
    bool Bool(bool b) {
        if (mInEntry)
            return entryValue();
        return b ? add(JsonTree::ValueType::Bool, "true", 4) : add(JsonTree::ValueType::Bool, "false", 5);
    }
    // Numbers arrive as their text (kParseNumbersAsStringsFlag).
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        // Every number RapidJSON takes is one number() takes, so an entry's numbers are not
        // looked at.
        if (mInEntry)
            return entryValue();
        return number(text, length);
    }
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(std::int64_t) { return false; }
    bool Uint64(std::uint64_t) { return false; }
    bool Double(double) { return false; }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        return mInEntry ? entryValue() : add(JsonTree::ValueType::String, text, length);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        if (!mInEntry)
            mKey.assign(text, length);
        return true;
    }
    bool StartObject() {
        if (mInEntry)
            return entryOpen();
        return mDeferredList ? beginEntry() : open(JsonTree::NodeType::Object);
    }
    bool EndObject(rapidjson::SizeType) {
        if (mInEntry)
            return entryClose();
        // A member dropped for a later one of its key could hold a deferred list; such a
        // document is left to the reader that builds everything.
        if (!orderMembers(*mStack.back()) && mDeferred)
            return false;
        mStack.pop_back();
        return true;
    }
    bool StartArray() {
        if (mInEntry)
            return entryOpen();
        if (mDeferredList)
            return beginEntry();
        if (!open(JsonTree::NodeType::Array))
            return false;
        if (mPaths && isDeferredPath()) {
            mDeferredList = mStack.back();
            mEntryStart = mPosition();
            mDeferred->beginList(*mDeferredList);
        }
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        if (mInEntry)
            return entryClose();
        mDeferredList = nullptr;
        mStack.pop_back();
        return true;
    }

private:
    // The node of the next value, under the open list or object; null when the value is the
    // root (which must be an object or a list) or lies as deep as jsoncpp may refuse.
    JsonTree* next(bool container) {
        if (mStack.empty()) {
            if (!container || mRootTaken)
                return nullptr;
            mRootTaken = true;
            return &mRoot;
        }
        // The root is at depth 1; jsoncpp refuses values deeper than maxDepth, and the exact
        // boundary is left to it.
        if (int(mStack.size()) + 1 >= mMaxDepth)
            return nullptr;
        JsonTree& parent = *mStack.back();
        parent.mChildren.push_back(std::make_unique<JsonTree>());
        JsonTree* node = parent.mChildren.back().get();
        if (parent.mNodeType == JsonTree::NodeType::Object)
            node->mKey = std::move(mKey);
        return node;
    }
    bool open(JsonTree::NodeType type) {
        JsonTree* node = next(true);
        if (!node)
            return false;
        node->mNodeType = type;
        mStack.push_back(node);
        return true;
    }
    bool add(JsonTree::ValueType type, const char* text, std::size_t length) {
        // RapidJSON reads a number or a text through its own copy of the stream, so where an
        // entry that is one ends is not known here. Such a list is not one of records: the
        // document is read whole.
        if (mDeferredList)
            return false;
        JsonTree* node = next(false);
        if (!node)
            return false;
        node->mNodeType = JsonTree::NodeType::Value;
        node->mValueType = type;
        node->mValue.assign(text, length);
        return true;
    }
    bool number(const char* text, std::size_t length) {
        JsonTree::ValueType type;
        const char* value = nullptr;
        std::size_t valueLength = 0;
        char scratch[32];
        return numberText(text, length, type, value, valueLength, scratch) && add(type, value, valueLength);
    }
    // False when members of equal keys were dropped.
    static bool orderMembers(JsonTree& object) {
        auto& members = object.mChildren;
        bool ordered = true;
        for (std::size_t i = 1; i < members.size() && ordered; ++i)
            ordered = members[i - 1]->mKey < members[i]->mKey;
        if (ordered)
            return true;
        std::stable_sort(members.begin(), members.end(),
                         [](const auto& a, const auto& b) { return a->mKey < b->mKey; });
        // Of equal keys the last one read stays.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i + 1 < members.size() && members[i + 1]->mKey == members[i]->mKey)
                continue;
            members[kept++] = std::move(members[i]);
        }
        const bool whole = kept == members.size();
        members.resize(kept);
        return whole;
    }

    // Whether the list just opened (the top of the stack) lies under one of the paths.
    bool isDeferredPath() const {
        const std::size_t depth = mStack.size() - 1; // of the list below the root
        for (const JsonDeferredDocument::Path& path : *mPaths) {
            if (path.size() != depth)
                continue;
            bool matches = true;
            for (std::size_t i = 0; i < depth && matches; ++i) {
                const JsonTree& parent = *mStack[i];
                matches = parent.mNodeType == JsonTree::NodeType::Array ? path[i] == "*"
                                                                         : path[i] == mStack[i + 1]->mKey;
            }
            if (matches)
                return true;
        }
        return false;
    }
    // The same bound as next() puts on a node at this depth.
    bool entryDepthAllowed() const { return int(mStack.size() + std::size_t(mEntryDepth)) + 1 < mMaxDepth; }
    bool entryOpen() {
        if (!entryDepthAllowed())
            return false;
        ++mEntryDepth;
        return true;
    }
    // A list or object entry of the open deferred list begins, under the bound next() puts
    // on a node at its depth.
    bool beginEntry() {
        if (!entryDepthAllowed())
            return false;
        mInEntry = true;
        mEntryDepth = 1;
        return true;
    }
    bool entryValue() { return entryDepthAllowed(); }
    bool entryClose() {
        if (--mEntryDepth == 0)
            endEntry();
        return true;
    }
    void endEntry() {
        const std::size_t end = mPosition();
        mDeferred->addEntry(mEntryStart, end);
        mEntryStart = end;
        mInEntry = false;
    }

    JsonTree& mRoot;
    int mMaxDepth;
    bool mRootTaken = false;
    std::vector<JsonTree*> mStack;
    std::string mKey;
    // Deferral: the paths, the reader's place in the text, and where the entries go.
    const std::vector<JsonDeferredDocument::Path>* mPaths = nullptr;
    std::function<std::size_t()> mPosition;
    JsonDeferredDocument* mDeferred = nullptr;
    JsonTree* mDeferredList = nullptr; // the open deferred list
    bool mInEntry = false;             // between the start and the end of one of its entries
    int mEntryDepth = 0;               // lists and objects open inside the entry
    std::size_t mEntryStart = 0;       // where the entry's text begins, blanks and comma included
};

bool JsonTree::parseWithRapidJson(const char* begin, const char* end, int maxDepth, JsonTree& out,
                                  JsonDeferredDocument* deferred) {
    const std::size_t size = std::size_t(end - begin);
    if (!rapidJsonReadsAlike(begin, size))
        return false;
    // Read in place, on a copy that jsoncpp never sees: RapidJSON's own stack, which reading
    // from a constant text needs, does arithmetic on a null pointer before its first block.
    const std::unique_ptr<char[]> text(new char[size + 1 + readPadding]);
    std::memcpy(text.get(), begin, size);
    std::memset(text.get() + size, 0, 1 + readPadding);
    return parseInPlace(text.get(), maxDepth, out, deferred);
}

bool JsonTree::parseStream(std::FILE* file, int maxDepth, JsonTree& out, JsonDeferredDocument& deferred) {
    JsonTree root;
    JsonTreeBuilder builder(root, maxDepth);
    // One byte more than is read, for the NUL after the end.
    char buffer[(1 << 16) + 1];
    PieceReadStream stream(file, buffer, sizeof buffer - 1);
    builder.deferLists(deferred.mPaths, [&stream] { return stream.Tell(); }, deferred);
    rapidjson::Reader reader;
    constexpr unsigned flags = rapidjson::kParseNumbersAsStringsFlag;
    if (reader.Parse<flags>(stream, builder).IsError())
        return false;
    out = std::move(root);
    return true;
}

bool JsonTree::parseInPlace(char* text, int maxDepth, JsonTree& out, JsonDeferredDocument* deferred) {
    JsonTree root;
    JsonTreeBuilder builder(root, maxDepth);
    rapidjson::InsituStringStream stream(text);
    if (deferred)
        builder.deferLists(deferred->mPaths, [&stream] { return stream.Tell(); }, *deferred);
    rapidjson::Reader reader;
    // Comments go to jsoncpp: it ends a line comment at a CR as well, RapidJSON does not.
    constexpr unsigned flags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;
    if (reader.Parse<flags>(stream, builder).IsError())
        return false;
    out = std::move(root);
    return true;
}

JsonTree JsonTree::parseWithJsoncpp(const char* text, std::size_t size, const ParseLimits& limits) {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["strictRoot"] = true;
    builder["failIfExtra"] = true;
    builder["collectComments"] = false;
    builder["stackLimit"] = limits.maxDepth;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    bool parsed = false;
    // jsoncpp throws, rather than reports, a document nested deeper than its stack limit.
    try {
        parsed = reader->parse(text, text + size, &root, &errors);
    } catch (const Json::Exception& e) {
        errors = e.what();
    }
    if (!parsed)
        throw ExcParseError("Failed to parse JSON: " + errors);
    return fromJsonValue(std::string(), root);
}

const char* JsonTree::checkLimits(const char* text, std::size_t size, const ParseLimits& limits) {
    if (size > limits.maxBytes)
        throw ExcTooLarge("Failed to parse JSON: the document is larger than " + describeBytes(limits.maxBytes));
    const char* begin = text;
    if (size >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0)
        begin += 3;
    if (documentCharge(begin, text + size) > limits.maxValues)
        throw ExcTooLarge("Failed to parse JSON: the document holds more than " + std::to_string(limits.maxValues) +
                          " values");
    return begin;
}

JsonTree JsonTree::parseText(const char* text, std::size_t size, const ParseLimits& limits) {
    const char* begin = checkLimits(text, size, limits);
    JsonTree tree;
    if (parseWithRapidJson(begin, text + size, limits.maxDepth, tree))
        return tree;
    return parseWithJsoncpp(text, size, limits);
}

bool JsonTree::parseFast(const std::string& text, const ParseLimits& limits, JsonTree& out) {
    const char* begin = text.data();
    if (text.size() >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0)
        begin += 3;
    return parseWithRapidJson(begin, text.data() + text.size(), limits.maxDepth, out);
}

JsonTree JsonTree::parseReference(const std::string& text, const ParseLimits& limits) {
    return parseWithJsoncpp(text.data(), text.size(), limits);
}

JsonTree JsonTree::parse(const std::string& text) { return parse(text, ParseLimits()); }

JsonTree JsonTree::parse(const std::string& text, const ParseLimits& limits) {
    return parseText(text.data(), text.size(), limits);
}

JsonTree JsonTree::parseFile(const std::filesystem::path& path) { return parseFile(path, ParseLimits()); }

JsonTree JsonTree::parseFile(const std::filesystem::path& path, const ParseLimits& limits) {
    std::size_t size = 0;
    const std::unique_ptr<char[]> text = readFile(path, limits, size);
    return parseText(text.get(), size, limits);
}

std::size_t JsonTree::checkFileSize(const std::filesystem::path& path, const ParseLimits& limits) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        throw ExcParseError("Failed to parse JSON: can't read " + path.string() + ": " + ec.message());
    if (size > limits.maxBytes)
        throw ExcTooLarge("Failed to parse JSON: " + path.filename().string() + " is larger than " +
                          describeBytes(limits.maxBytes));
    return static_cast<std::size_t>(size);
}

std::unique_ptr<char[]> JsonTree::readFile(const std::filesystem::path& path, const ParseLimits& limits,
                                           std::size_t& bytes, std::size_t extra) {
    const std::size_t size = checkFileSize(path, limits);
    std::ifstream in(path, std::ios::binary);
    // Not cleared first: every byte is read over.
    std::unique_ptr<char[]> text(new char[std::max<std::size_t>(size + extra, 1)]);
    if (!in || !in.read(text.get(), static_cast<std::streamsize>(size)) ||
        in.peek() != std::char_traits<char>::eof())
        throw ExcParseError("Failed to parse JSON: can't read " + path.string() + " whole");
    bytes = size;
    return text;
}

JsonDeferredDocument::JsonDeferredDocument() = default;

JsonDeferredDocument::~JsonDeferredDocument() = default;

void JsonDeferredDocument::parse(const std::string& text, const ParseLimits& limits, std::vector<Path> paths) {
    start(limits, std::move(paths));
    const char* begin = JsonTree::checkLimits(text.data(), text.size(), limits);
    const std::size_t size = text.size() - std::size_t(begin - text.data());
    if (rapidJsonReadsAlike(begin, size)) {
        std::unique_ptr<char[]> copy = paddedCopy(begin, size);
        if (readDeferring(copy.get())) {
            // The entries are read from a copy that stays as it was.
            if (!mLists.empty()) {
                mText = paddedCopy(begin, size);
            }
            return;
        }
    }
    mRoot = JsonTree::parseWithJsoncpp(text.data(), text.size(), limits);
}

void JsonDeferredDocument::parseFile(const std::filesystem::path& path, const ParseLimits& limits,
                                     std::vector<Path> paths) {
    start(limits, std::move(paths));
    const std::size_t size = JsonTree::checkFileSize(path, limits);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        throw JsonTree::ExcParseError("Failed to parse JSON: can't read " + path.string() + " whole");
    // Read in pieces through small buffers, twice (counting, then reading), never the whole
    // document at once: a document of tens of megabytes costs more in fresh memory first
    // touched than in reading.
    constexpr std::size_t pieceSize = std::size_t(1) << 20;
    std::vector<char> piece;
    std::size_t carried = 0, total = 0, skipped = 0;
    bool unreadable = false; // by RapidJSON
    ChargeState charge;
    for (bool first = true;; first = false) {
        piece.resize(carried + pieceSize);
        const std::size_t n = std::fread(piece.data() + carried, 1, pieceSize, file.get());
        if (std::ferror(file.get()))
            throw JsonTree::ExcParseError("Failed to parse JSON: can't read " + path.string() + " whole");
        const bool last = n < pieceSize;
        unreadable = unreadable || !rapidJsonReadsAlike(piece.data() + carried, n);
        total += n;
        const char* begin = piece.data();
        const char* end = piece.data() + carried + n;
        if (first && n >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0) {
            begin += 3;
            skipped = 3;
        }
        const char* rest = chargeTokens(begin, end, last, charge);
        carried = std::size_t(end - rest);
        std::memmove(piece.data(), rest, carried);
        if (last)
            break;
    }
    if (total != size)
        throw JsonTree::ExcParseError("Failed to parse JSON: can't read " + path.string() + " whole");
    if (charge.total + (charge.pendingString ? 1 : 0) > limits.maxValues)
        throw JsonTree::ExcTooLarge("Failed to parse JSON: the document holds more than " +
                                    std::to_string(limits.maxValues) + " values");
    if (!unreadable && std::fseek(file.get(), long(skipped), SEEK_SET) == 0) {
        JsonTree tree;
        if (JsonTree::parseStream(file.get(), mMaxDepth, tree, *this)) {
            mRoot = std::move(tree);
            if (!mLists.empty()) {
                // The entries are read again from this file, held open so that they come from
                // it even when another is put in its place.
                mFile = path;
                mFileHandle = std::move(file);
                mFileOffset = skipped;
            }
            return;
        }
        mSpans.clear();
        mLists.clear();
        mListIndex.clear();
    }
    std::size_t bytes = 0;
    const std::unique_ptr<char[]> text = JsonTree::readFile(path, limits, bytes);
    mRoot = JsonTree::parseWithJsoncpp(text.get(), bytes, limits);
}

void JsonDeferredDocument::start(const ParseLimits& limits, std::vector<Path> paths) {
    mRoot = JsonTree();
    mSpans.clear();
    mLists.clear();
    mListIndex.clear();
    mText.reset();
    mFile.clear();
    mFileHandle.reset();
    mFileOffset = 0;
    mListText.clear();
    mListTextIndex = std::size_t(-1);
    mMaxDepth = limits.maxDepth;
    mPaths = std::move(paths);
}

std::unique_ptr<char[]> JsonDeferredDocument::paddedCopy(const char* text, std::size_t size) {
    std::unique_ptr<char[]> copy(new char[size + 1 + JsonTree::readPadding]);
    std::memcpy(copy.get(), text, size);
    std::memset(copy.get() + size, 0, 1 + JsonTree::readPadding);
    return copy;
}

bool JsonDeferredDocument::readDeferring(char* text) {
    JsonTree tree;
    if (JsonTree::parseInPlace(text, mMaxDepth, tree, this)) {
        mRoot = std::move(tree);
        return true;
    }
    mSpans.clear();
    mLists.clear();
    mListIndex.clear();
    return false;
}

void JsonDeferredDocument::beginList(const JsonTree& list) {
    mListIndex.emplace(&list, mLists.size());
    mLists.push_back({&list, Entries{mSpans.size(), 0}});
}

void JsonDeferredDocument::addEntry(std::size_t begin, std::size_t end) {
    mSpans.push_back({begin, end});
    ++mLists.back().second.count;
}

std::size_t JsonDeferredDocument::findList(const JsonTree& list) const {
    const auto found = mListIndex.find(&list);
    return found == mListIndex.end() ? mLists.size() : found->second;
}

std::size_t JsonDeferredDocument::getDeferredCount(const JsonTree& list) const {
    const std::size_t i = findList(list);
    return i < mLists.size() ? mLists[i].second.count : 0;
}

const char* JsonDeferredDocument::listText(std::size_t index, std::vector<char>& buffer) const {
    const Entries& entries = mLists[index].second;
    const std::size_t first = mSpans[entries.first].begin;
    if (mText)
        return mText.get() + first;
    // pread leaves the file's position alone: threads may read lists of one document at once.
    buffer.resize(mSpans[entries.first + entries.count - 1].end - first);
    const int fd = fileno(mFileHandle.get());
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::pread(fd, buffer.data() + done, buffer.size() - done, off_t(mFileOffset + first + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw JsonTree::ExcParseError("Failed to parse JSON: can't read " + mFile.string() + " again");
        done += std::size_t(n);
    }
    return buffer.data();
}

const char* JsonDeferredDocument::entryText(std::size_t index, const Span& span) const {
    if (mText)
        return mText.get() + span.begin;
    if (mListTextIndex != index) {
        listText(index, mListText);
        mListTextIndex = index;
    }
    // The list's text starts at its first entry.
    return mListText.data() + (span.begin - mSpans[mLists[index].second.first].begin);
}

JsonTree JsonDeferredDocument::getDeferredEntry(const JsonTree& list, std::size_t index) const {
    const std::string_view text = getDeferredText(list, index);
    // As the only entry of a list, it is built as an entry of a list is built, with an empty
    // key. The document had no NUL, so the entry ends where its text ends.
    std::vector<char>& wrapped = mScratch;
    wrapped.resize(text.size() + 3 + JsonTree::readPadding);
    wrapped.front() = '[';
    std::memcpy(wrapped.data() + 1, text.data(), text.size());
    wrapped[text.size() + 1] = ']';
    std::memset(wrapped.data() + text.size() + 2, 0, 1 + JsonTree::readPadding);
    JsonTree one;
    if (!JsonTree::parseInPlace(wrapped.data(), mMaxDepth, one) || one.mChildren.size() != 1)
        throw JsonTree::ExcParseError("Failed to parse JSON: a list entry does not read apart from its list");
    return std::move(*one.mChildren.front());
}

namespace {

// An entry's text without the blanks and comma before it.
std::string_view entryView(const char* p, std::size_t length) {
    const char* end = p + length;
    while (p != end && (isBlank(*p) || *p == ','))
        ++p;
    return std::string_view(p, std::size_t(end - p));
}

} // namespace

std::string_view JsonDeferredDocument::getDeferredText(const JsonTree& list, std::size_t index) const {
    if (const std::size_t i = findList(list); i < mLists.size() && index < mLists[i].second.count) {
        const Span span = mSpans[mLists[i].second.first + index];
        return entryView(entryText(i, span), span.end - span.begin);
    }
    throw JsonTree::ExcChildNotFound("Failed to find entry " + std::to_string(index) + " of a deferred list \"" +
                                     list.getKey() + "\"");
}

void JsonDeferredDocument::readDeferredTexts(std::size_t list, std::vector<char>& buffer,
                                             std::vector<std::string_view>& texts) const {
    texts.clear();
    const Entries& entries = mLists.at(list).second;
    if (entries.count == 0)
        return;
    const char* base = listText(list, buffer);
    const std::size_t first = mSpans[entries.first].begin;
    texts.reserve(entries.count);
    for (std::size_t k = 0; k < entries.count; ++k) {
        const Span& span = mSpans[entries.first + k];
        texts.push_back(entryView(base + (span.begin - first), span.end - span.begin));
    }
}

// Fills a JsonFlatObject from RapidJSON's events; answering false stops the reader, and the
// text is read as a tree instead.
class JsonFlatBuilder {
public:
    using Ch = char;
    explicit JsonFlatBuilder(JsonFlatObject& object) : mObject(object) {}

    bool Null() { return false; }
    bool Bool(bool b) {
        return b ? value(JsonTree::ValueType::Bool, "true", 4) : value(JsonTree::ValueType::Bool, "false", 5);
    }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        if (isShortFraction(text, length))
            return value(JsonTree::ValueType::Real, text, length);
        JsonTree::ValueType type = JsonTree::ValueType::Null;
        const char* kept = nullptr;
        std::size_t keptLength = 0;
        char scratch[32];
        return numberText(text, length, type, kept, keptLength, scratch) && value(type, kept, keptLength);
    }
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(std::int64_t) { return false; }
    bool Uint64(std::uint64_t) { return false; }
    bool Double(double) { return false; }
    bool String(const char*, rapidjson::SizeType, bool) { return false; }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        mKey = std::string_view(text, length);
        return true;
    }
    bool StartObject() {
        if (mDepth == 0) {
            mDepth = 1;
            return true;
        }
        if (mDepth != 1 || !member())
            return false;
        mObject.mMembers.back().object = true;
        mParent = int(mObject.mMembers.size() - 1);
        mDepth = 2;
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        mParent = JsonFlatObject::root;
        --mDepth;
        return true;
    }
    bool StartArray() { return false; }
    bool EndArray(rapidjson::SizeType) { return false; }

private:
    // A fraction of one to six significant digits without an exponent ("0.67", "-12.5"): the
    // double it reads as is the one its six-digit form reads as, so the tree's rounding to six
    // digits can be left out. Colour components are written so.
    static bool isShortFraction(const char* text, std::size_t length) {
        const char* p = text;
        const char* end = text + length;
        if (p != end && *p == '-')
            ++p;
        int significant = 0;
        bool point = false;
        for (; p != end; ++p) {
            if (*p == '.') {
                if (point)
                    return false;
                point = true;
            } else if (*p >= '0' && *p <= '9') {
                if (significant > 0 || *p != '0')
                    ++significant;
            } else {
                return false;
            }
        }
        // Zero is left to the rounding, which also makes "-0.0" read as 0.
        return point && significant > 0 && significant <= 6;
    }
    bool member() {
        if (mObject.mMembers.size() >= JsonFlatObject::maxMembers)
            return false;
        mObject.mMembers.emplace_back();
        JsonFlatObject::Member& m = mObject.mMembers.back();
        m.key = mKey;
        m.parent = mParent;
        return true;
    }
    bool value(JsonTree::ValueType type, const char* text, std::size_t length) {
        if (mDepth == 0 || length > JsonFlatObject::maxValueLength || !member())
            return false;
        JsonFlatObject::Member& m = mObject.mMembers.back();
        m.type = type;
        m.length = std::uint8_t(length);
        std::memcpy(m.value, text, length);
        m.value[length] = 0;
        return true;
    }

    JsonFlatObject& mObject;
    std::string_view mKey;
    int mDepth = 0;
    int mParent = JsonFlatObject::root;
};

bool JsonFlatObject::parse(std::string_view text, int maxDepth) {
    mMembers.clear();
    // As an entry of a list its members' members stand four levels deep.
    if (maxDepth <= 4 || text.empty() || text.front() != '{' || !rapidJsonReadsAlike(text.data(), text.size()))
        return false;
    mText.resize(text.size() + 1 + JsonTree::readPadding);
    std::memcpy(mText.data(), text.data(), text.size());
    std::memset(mText.data() + text.size(), 0, 1 + JsonTree::readPadding);
    JsonFlatBuilder builder(*this);
    rapidjson::InsituStringStream stream(mText.data());
    rapidjson::Reader reader;
    constexpr unsigned flags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;
    if (reader.Parse<flags>(stream, builder).IsError()) {
        mMembers.clear();
        return false;
    }
    return true;
}

int JsonFlatObject::find(const char* key, int parent) const {
    const std::string_view wanted(key);
    // The last of equal keys, as the tree keeps it.
    for (std::size_t i = mMembers.size(); i-- > 0;)
        if (mMembers[i].parent == parent && mMembers[i].key == wanted)
            return int(i);
    return -1;
}

bool JsonFlatObject::valueAsDouble(const Member& m, double& out) const {
    return !m.object && textAsDouble(m.type, m.value, m.length, out);
}

bool JsonFlatObject::get(int member, bool& out) const {
    const Member& m = mMembers[std::size_t(member)];
    return !m.object && textAsBool(m.type, m.value, m.length, out);
}

bool JsonFlatObject::get(int member, int& out) const {
    const Member& m = mMembers[std::size_t(member)];
    long long v = 0;
    if (m.object || !textAsInt64(m.type, m.value, m.length, v) || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max())
        return false;
    out = int(v);
    return true;
}

bool JsonFlatObject::get(int member, float& out) const {
    double v = 0;
    if (!valueAsDouble(mMembers[std::size_t(member)], v))
        return false;
    // The range check of JsonTree::getValue<float>.
    if (v == v && (v > std::numeric_limits<float>::max() || v < std::numeric_limits<float>::lowest()) &&
        v <= std::numeric_limits<double>::max() && v >= std::numeric_limits<double>::lowest())
        return false;
    out = static_cast<float>(v);
    return true;
}

bool JsonFlatObject::get(int member, double& out) const { return valueAsDouble(mMembers[std::size_t(member)], out); }

const JsonTree* JsonTree::findChild(const std::string& key, bool caseSensitive) const {
    for (const auto& child : mChildren)
        if (child->mKey == key)
            return child.get();
    if (!caseSensitive)
        for (const auto& child : mChildren)
            if (equalsIgnoringAsciiCase(child->mKey, key))
                return child.get();
    return nullptr;
}

bool JsonTree::hasChild(const std::string& key, bool caseSensitive) const {
    return findChild(key, caseSensitive) != nullptr;
}

const JsonTree& JsonTree::getChild(const std::string& key, bool caseSensitive) const {
    if (const JsonTree* child = findChild(key, caseSensitive))
        return *child;
    throw ExcChildNotFound("Failed to find child \"" + key + "\" in node \"" + mKey + "\"");
}

JsonTree& JsonTree::getChild(const std::string& key, bool caseSensitive) {
    return const_cast<JsonTree&>(static_cast<const JsonTree*>(this)->getChild(key, caseSensitive));
}

const JsonTree& JsonTree::getChild(std::size_t index) const {
    if (index >= mChildren.size())
        throw ExcChildNotFound("Failed to find child at index " + std::to_string(index) + " in node \"" + mKey +
                               "\" of " + std::to_string(mChildren.size()) + " children");
    return *mChildren[index];
}

JsonTree& JsonTree::getChild(std::size_t index) {
    return const_cast<JsonTree&>(static_cast<const JsonTree*>(this)->getChild(index));
}

bool JsonTree::hasChildAtPath(const std::string& path, bool caseSensitive, char separator) const {
    const JsonTree* node = this;
    std::size_t start = 0;
    while (node) {
        std::size_t end = path.find(separator, start);
        node = node->findChild(path.substr(start, end == std::string::npos ? std::string::npos : end - start),
                               caseSensitive);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return node != nullptr;
}

const JsonTree& JsonTree::getChildAtPath(const std::string& path, bool caseSensitive, char separator) const {
    const JsonTree* node = this;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find(separator, start);
        std::string step = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const JsonTree* next = node->findChild(step, caseSensitive);
        if (!next)
            throw ExcChildNotFound("Failed to find child \"" + path + "\" in node \"" + mKey + "\"");
        node = next;
        if (end == std::string::npos)
            return *node;
        start = end + 1;
    }
}

JsonTree& JsonTree::getChildAtPath(const std::string& path, bool caseSensitive, char separator) {
    return const_cast<JsonTree&>(static_cast<const JsonTree*>(this)->getChildAtPath(path, caseSensitive, separator));
}

std::vector<std::string> JsonTree::getKeys() const {
    std::vector<std::string> keys;
    keys.reserve(mChildren.size());
    for (const auto& child : mChildren)
        keys.push_back(child->mKey);
    return keys;
}

JsonTree& JsonTree::pushBack(const JsonTree& child) {
    return pushBack(JsonTree(child));
}

JsonTree& JsonTree::pushBack(JsonTree&& child) {
    if (mNodeType == NodeType::Object && mChildren.empty())
        mNodeType = NodeType::Array;
    if (mNodeType != NodeType::Array)
        throw ExcWrongNodeType("Cannot append an entry to node \"" + mKey + "\": it is not a list");
    mChildren.push_back(std::make_unique<JsonTree>(std::move(child)));
    return *mChildren.back();
}

JsonTree& JsonTree::addChild(const JsonTree& child) {
    return addChild(JsonTree(child));
}

JsonTree& JsonTree::addChild(JsonTree&& child) {
    if (mNodeType == NodeType::Value)
        throw ExcWrongNodeType("Cannot add child \"" + child.mKey + "\" to value node \"" + mKey + "\"");
    if (mNodeType == NodeType::Object) {
        for (auto& existing : mChildren)
            if (existing->mKey == child.mKey) {
                *existing = std::move(child);
                return *existing;
            }
    }
    mChildren.push_back(std::make_unique<JsonTree>(std::move(child)));
    return *mChildren.back();
}

bool JsonTree::removeChild(const std::string& key) {
    auto it = std::find_if(mChildren.begin(), mChildren.end(), [&](const auto& c) { return c->mKey == key; });
    if (it == mChildren.end())
        return false;
    mChildren.erase(it);
    return true;
}

std::string JsonTree::formatReal(double value) {
    char buf[32];
    return std::string(buf, formatRealTo(buf, value));
}

void JsonTree::throwNonConvertible(const char* typeName) const {
    std::string what = "Failed to convert node \"" + mKey + "\" to " + typeName;
    if (mNodeType == NodeType::Value)
        what += ": \"" + mValue + "\"";
    else
        what += mNodeType == NodeType::Object ? ": it is an object" : ": it is an array";
    throw ExcNonConvertible(what);
}

void JsonTree::requireValue(const char* typeName) const {
    if (mNodeType != NodeType::Value || mValueType == ValueType::Null)
        throwNonConvertible(typeName);
}

bool JsonTree::valueAsBool() const {
    requireValue("bool");
    bool v = false;
    if (!textAsBool(mValueType, mValue.c_str(), mValue.size(), v))
        throwNonConvertible("bool");
    return v;
}

double JsonTree::valueAsDouble(const char* typeName) const {
    requireValue(typeName);
    double v = 0;
    if (!textAsDouble(mValueType, mValue.c_str(), mValue.size(), v))
        throwNonConvertible(typeName);
    return v;
}

long long JsonTree::valueAsInt64(const char* typeName) const {
    requireValue(typeName);
    long long v = 0;
    if (!textAsInt64(mValueType, mValue.c_str(), mValue.size(), v))
        throwNonConvertible(typeName);
    return v;
}

unsigned long long JsonTree::valueAsUInt64(const char* typeName) const {
    requireValue(typeName);
    switch (mValueType) {
    case ValueType::Bool: return mValue == "true" ? 1 : 0;
    case ValueType::Real: {
        double v = valueAsDouble(typeName);
        if (!(v > -1.0 && v < 18446744073709551616.0))
            throwNonConvertible(typeName);
        return static_cast<unsigned long long>(v);
    }
    default: {
        const char* p = numberStart(mValue.c_str());
        if (*p == '-')
            throwNonConvertible(typeName);
        unsigned long long v = 0;
        auto res = std::from_chars(p, mValue.c_str() + mValue.size(), v);
        if (res.ec != std::errc())
            throwNonConvertible(typeName);
        return v;
    }
    }
}

namespace {

void appendIndent(std::string& out, int depth) {
    static const std::string blanks(300, ' ');
    std::size_t n = static_cast<std::size_t>(depth) * 3;
    while (n > 0) {
        const std::size_t step = std::min(n, blanks.size());
        out.append(blanks.data(), step);
        n -= step;
    }
}

} // namespace

void writeJsonNode(std::string& out, const JsonTree& node, int depth) {
    switch (node.mNodeType) {
    case JsonTree::NodeType::Value: {
        const std::string& text = node.mValue;
        switch (node.mValueType) {
        case JsonTree::ValueType::Null: out += "null"; break;
        case JsonTree::ValueType::String: appendQuoted(out, text); break;
        case JsonTree::ValueType::Real:
            // JSON has no NaN or infinity.
            if (text == "nan" || text == "inf" || text == "-inf") {
                out += "null";
            } else {
                out += text;
                if (text.find_first_of(".e") == std::string::npos)
                    out += ".0"; // stays a real when read back
            }
            break;
        default: out += text;
        }
        break;
    }
    case JsonTree::NodeType::Array: {
        if (node.mChildren.empty()) {
            out += "[]";
            break;
        }
        out += "[\r\n";
        const std::size_t n = node.mChildren.size();
        for (std::size_t i = 0; i < n; ++i) {
            appendIndent(out, depth + 1);
            writeJsonNode(out, *node.mChildren[i], depth + 1);
            out += i + 1 < n ? ",\r\n" : "\r\n";
        }
        appendIndent(out, depth);
        out += ']';
        break;
    }
    case JsonTree::NodeType::Object: {
        if (node.mChildren.empty()) {
            out += "{}";
            break;
        }
        const std::size_t n = node.mChildren.size();
        bool ordered = true;
        for (std::size_t i = 1; i < n && ordered; ++i)
            ordered = !(node.mChildren[i]->mKey < node.mChildren[i - 1]->mKey);
        std::vector<const JsonTree*> sorted;
        if (!ordered) {
            sorted.reserve(n);
            for (const auto& child : node.mChildren)
                sorted.push_back(child.get());
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const JsonTree* a, const JsonTree* b) { return a->mKey < b->mKey; });
        }
        out += "{\r\n";
        for (std::size_t i = 0; i < n; ++i) {
            const JsonTree& member = ordered ? *node.mChildren[i] : *sorted[i];
            appendIndent(out, depth + 1);
            appendQuoted(out, member.mKey);
            out += " : ";
            writeJsonNode(out, member, depth + 1);
            out += i + 1 < n ? ",\r\n" : "\r\n";
        }
        appendIndent(out, depth);
        out += '}';
        break;
    }
    }
}

void JsonTree::serializeTo(std::string& out, int depth) const { writeJsonNode(out, *this, depth); }

std::string JsonTree::serialize() const {
    std::string out;
    writeJsonNode(out, *this, 0);
    out += "\r\n";
    return out;
}

} // namespace platform
