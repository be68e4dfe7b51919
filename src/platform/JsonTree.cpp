#include "platform/JsonTree.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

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
const char* numberStart(const std::string& text) {
    const char* p = text.c_str();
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

// A recursive-descent reader of JSON text with the rules the files of this program were
// always read with: comments allowed, a root that is an object or an array, nothing but blanks
// and comments after it, object members in ascending byte order of their keys (the last of
// equal keys wins), and at most maxDepth levels. It builds the tree in one pass and keeps count
// of what it holds, so that a document that would take more memory than its limits allow is
// refused before it does.
class JsonTree::Parser {
public:
    Parser(const char* text, std::size_t size, const ParseLimits& limits)
        : begin(text), p(text), end(text + size), limits(limits) {}

    JsonTree parseDocument() {
        if (std::size_t(end - begin) > limits.maxBytes)
            throw ExcTooLarge("Failed to parse JSON: the document is larger than " + describeBytes(limits.maxBytes));
        if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
            p += 3;
        // What the document will cost at least (a value per comma between values, long strings
        // as charged below) is counted before any of it is built, so that a dense list is
        // refused in one pass over the text. The exact count runs only when a quick upper
        // bound of it is high enough to matter.
        const std::size_t quick = std::size_t(std::count(p, end, ',')) + std::size_t(end - p) / 64;
        if (quick >= limits.maxValues && leastCharge() > limits.maxValues)
            tooManyValues();
        skipBlanks();
        if (p == end || (*p != '{' && *p != '['))
            fail("A valid JSON document must be either an array or an object value.");
        JsonTree root = parseValue(std::string(), 0);
        skipBlanks();
        if (p != end)
            fail("Extra non-whitespace after JSON value.");
        return root;
    }

private:
    [[noreturn]] void fail(const std::string& message) const {
        int line = 1;
        const char* lineStart = begin;
        for (const char* c = begin; c < p && c < end; ++c)
            if (*c == '\n') {
                ++line;
                lineStart = c + 1;
            }
        throw ExcParseError("Failed to parse JSON: * Line " + std::to_string(line) + ", Column " +
                            std::to_string(p - lineStart + 1) + "\n  " + message + "\n");
    }

public:
    static std::string describeLimit(std::size_t bytes) { return describeBytes(bytes); }

private:
    static std::string describeBytes(std::size_t bytes) {
        return bytes % (1u << 20) == 0 ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
    }

    // Every node counts one, a key or text too long to stay inside its node one more per 64
    // bytes it keeps on the heap (charged before it is built).
    void charge(std::size_t units = 1) {
        used += units;
        if (used > limits.maxValues)
            tooManyValues();
    }

    [[noreturn]] void tooManyValues() const {
        throw ExcTooLarge("Failed to parse JSON: the document holds more than " + std::to_string(limits.maxValues) +
                          " values");
    }

    // One for the root, one for every comma outside strings and comments, and what every
    // string is charged: never more than the reader will charge for a well-formed document.
    std::size_t leastCharge() const {
        const std::size_t n = std::size_t(end - p);
        std::size_t total = 1;
        for (std::size_t i = 0; i < n; ++i) {
            const char c = p[i];
            if (c == ',') {
                ++total;
            } else if (c == '"') {
                const std::size_t start = i + 1;
                for (++i; i < n && p[i] != '"'; ++i)
                    if (p[i] == '\\')
                        ++i;
                const std::size_t length = std::min(i, n) - start;
                if (length > 15)
                    total += length / 64 + 1;
            } else if (c == '/' && i + 1 < n && p[i + 1] == '*') {
                for (i += 2; i + 1 < n && !(p[i] == '*' && p[i + 1] == '/'); ++i) {
                }
                ++i;
            } else if (c == '/' && i + 1 < n && p[i + 1] == '/') {
                while (i < n && p[i] != '\n' && p[i] != '\r')
                    ++i;
            }
        }
        return total;
    }

    void skipBlanks() {
        for (;;) {
            while (p != end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
                ++p;
            if (p == end || *p != '/')
                return;
            if (end - p < 2)
                fail("Syntax error: value, object or array expected.");
            if (p[1] == '*') {
                const char* close = nullptr;
                for (const char* c = p + 2; c + 1 < end; ++c)
                    if (c[0] == '*' && c[1] == '/') {
                        close = c;
                        break;
                    }
                if (!close)
                    fail("Missing '*/' to close comment");
                p = close + 2;
            } else if (p[1] == '/') {
                p += 2;
                while (p != end && *p != '\n' && *p != '\r')
                    ++p;
            } else {
                fail("Syntax error: value, object or array expected.");
            }
        }
    }

    bool literal(const char* word, std::size_t length) {
        if (std::size_t(end - p) < length || std::memcmp(p, word, length) != 0)
            return false;
        p += length;
        return true;
    }

    JsonTree parseValue(std::string key, int depth) {
        if (depth >= limits.maxDepth)
            fail("Exceeded stackLimit in readValue().");
        skipBlanks();
        if (p == end)
            fail("Syntax error: value, object or array expected.");
        switch (*p) {
        case '{': return parseObject(std::move(key), depth);
        case '[': return parseArray(std::move(key), depth);
        case '"': {
            ++p;
            std::string text = parseString();
            charge();
            JsonTree node;
            node.mKey = std::move(key);
            node.mNodeType = NodeType::Value;
            node.mValueType = ValueType::String;
            node.mValue = std::move(text);
            return node;
        }
        case 't':
        case 'f':
        case 'n': {
            JsonTree node;
            if (literal("true", 4))
                node = JsonTree(key, true);
            else if (literal("false", 5))
                node = JsonTree(key, false);
            else if (literal("null", 4))
                node = makeNull(key);
            else
                fail("Syntax error: value, object or array expected.");
            charge();
            return node;
        }
        default:
            if (*p == '-' || (*p >= '0' && *p <= '9')) {
                charge();
                return parseNumber(std::move(key));
            }
            fail("Syntax error: value, object or array expected.");
        }
    }

    JsonTree parseObject(std::string key, int depth) {
        ++p;
        charge();
        JsonTree node = makeObject();
        node.mKey = std::move(key);
        const std::size_t base = scratch.size();
        skipBlanks();
        if (p != end && *p == '}') {
            ++p;
            return node;
        }
        for (;;) {
            skipBlanks();
            if (p == end || *p != '"')
                fail("Missing '}' or object member name");
            ++p;
            std::string name = parseString();
            skipBlanks();
            if (p == end || *p != ':')
                fail("Missing ':' after object member name");
            ++p;
            scratch.push_back(std::make_unique<JsonTree>(parseValue(std::move(name), depth + 1)));
            skipBlanks();
            if (p != end && *p == ',') {
                ++p;
                continue;
            }
            if (p != end && *p == '}') {
                ++p;
                break;
            }
            fail("Missing ',' or '}' in object declaration");
        }
        auto byKey = [](const std::unique_ptr<JsonTree>& a, const std::unique_ptr<JsonTree>& b) {
            return a->mKey < b->mKey;
        };
        Container members = takeScratch(base);
        bool ordered = true;
        for (std::size_t i = 1; i < members.size() && ordered; ++i)
            ordered = members[i - 1]->mKey < members[i]->mKey;
        if (!ordered) {
            std::stable_sort(members.begin(), members.end(), byKey);
            // The last of equal keys stays, as a reader that assigns member by member leaves it.
            Container unique;
            unique.reserve(members.size());
            for (std::size_t i = 0; i < members.size(); ++i)
                if (i + 1 == members.size() || members[i]->mKey != members[i + 1]->mKey)
                    unique.push_back(std::move(members[i]));
            members.swap(unique);
        }
        node.mChildren = std::move(members);
        return node;
    }

    JsonTree parseArray(std::string key, int depth) {
        ++p;
        charge();
        JsonTree node = makeArray();
        node.mKey = std::move(key);
        skipBlanks();
        if (p != end && *p == ']') {
            ++p;
            return node;
        }
        const std::size_t base = scratch.size();
        for (;;) {
            scratch.push_back(std::make_unique<JsonTree>(parseValue(std::string(), depth + 1)));
            skipBlanks();
            if (p != end && *p == ',') {
                ++p;
                continue;
            }
            if (p != end && *p == ']') {
                ++p;
                break;
            }
            fail("Missing ',' or ']' in array declaration");
        }
        node.mChildren = takeScratch(base);
        return node;
    }

    // The children parsed since base, in a list of their own size; the scratch list is shared
    // by every level so that no list grows entry by entry.
    Container takeScratch(std::size_t base) {
        Container children;
        children.reserve(scratch.size() - base);
        for (std::size_t i = base; i < scratch.size(); ++i)
            children.push_back(std::move(scratch[i]));
        scratch.resize(base);
        return children;
    }

    static int hexDigit(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    unsigned readHex4() {
        if (end - p < 4)
            fail("Bad unicode escape sequence in string: four digits expected.");
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(*p++);
            if (digit < 0)
                fail("Bad unicode escape sequence in string: hexadecimal digit expected.");
            value = value * 16 + unsigned(digit);
        }
        return value;
    }

    static void appendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    // After the opening quote; leaves p after the closing one.
    std::string parseString() {
        const char* close = p;
        while (close != end && *close != '"')
            close += *close == '\\' && close + 1 != end ? 2 : 1;
        // The text is never longer than its escaped form.
        const std::size_t length = std::size_t(close - p);
        if (length > 15)
            charge(length / 64 + 1);
        std::string out;
        for (;;) {
            const char* run = p;
            while (p != end && *p != '"' && *p != '\\')
                ++p;
            out.append(run, std::size_t(p - run));
            if (p == end)
                fail("Missing '\"' to close the string");
            if (*p++ == '"')
                return out;
            if (p == end)
                fail("Missing '\"' to close the string");
            const char escape = *p++;
            switch (escape) {
            case '"': out += '"'; break;
            case '/': out += '/'; break;
            case '\\': out += '\\'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned cp = readHex4();
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (end - p < 6 || p[0] != '\\' || p[1] != 'u')
                        fail("expecting another \\u token to begin the second half of a unicode surrogate pair");
                    p += 2;
                    cp = 0x10000 + ((cp & 0x3FF) << 10) + (readHex4() & 0x3FF);
                }
                appendUtf8(out, cp);
                break;
            }
            default: fail("Bad escape sequence in string");
            }
        }
    }

    JsonTree parseNumber(std::string key) {
        const char* start = p;
        const bool negative = *p == '-';
        if (negative)
            ++p;
        const char* digits = p;
        while (p != end && *p >= '0' && *p <= '9')
            ++p;
        if (p == digits)
            fail("Syntax error: value, object or array expected.");
        bool integer = true;
        if (p != end && *p == '.') {
            integer = false;
            ++p;
            while (p != end && *p >= '0' && *p <= '9')
                ++p;
        }
        if (p != end && (*p == 'e' || *p == 'E')) {
            integer = false;
            ++p;
            if (p != end && (*p == '+' || *p == '-'))
                ++p;
            const char* exponent = p;
            while (p != end && *p >= '0' && *p <= '9')
                ++p;
            if (p == exponent)
                fail("'" + std::string(start, p) + "' is not a number.");
        }
        if (integer) {
            unsigned long long magnitude = 0;
            bool overflow = false;
            for (const char* c = digits; c != p; ++c) {
                const unsigned digit = unsigned(*c - '0');
                if (magnitude > (std::numeric_limits<unsigned long long>::max() - digit) / 10) {
                    overflow = true;
                    break;
                }
                magnitude = magnitude * 10 + digit;
            }
            if (!overflow) {
                if (!negative && magnitude > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
                    return JsonTree(key, magnitude);
                if (!negative)
                    return JsonTree(key, static_cast<long long>(magnitude));
                if (magnitude <= static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
                    return JsonTree(key, -static_cast<long long>(magnitude));
                if (magnitude == static_cast<unsigned long long>(std::numeric_limits<long long>::max()) + 1)
                    return JsonTree(key, std::numeric_limits<long long>::min());
            }
        }
        // Reals, and integers beyond 64 bits, are doubles: overflow reads as infinity,
        // underflow as the nearest small value.
        double value = 0.0;
        const auto result = std::from_chars(start, p, value);
        if (result.ec == std::errc::result_out_of_range)
            value = std::strtod(std::string(start, p).c_str(), nullptr);
        else if (result.ec != std::errc() || result.ptr != p)
            fail("'" + std::string(start, p) + "' is not a number.");
        return JsonTree(key, value);
    }

    const char* begin;
    const char* p;
    const char* end;
    ParseLimits limits;
    std::size_t used = 0;
    Container scratch;
};

JsonTree JsonTree::parse(const std::string& text) { return parse(text, ParseLimits()); }

JsonTree JsonTree::parse(const std::string& text, const ParseLimits& limits) {
    return Parser(text.data(), text.size(), limits).parseDocument();
}

JsonTree JsonTree::parseFile(const std::filesystem::path& path) { return parseFile(path, ParseLimits()); }

JsonTree JsonTree::parseFile(const std::filesystem::path& path, const ParseLimits& limits) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        throw ExcParseError("Failed to parse JSON: can't read " + path.string() + ": " + ec.message());
    if (size > limits.maxBytes)
        throw ExcTooLarge("Failed to parse JSON: " + path.filename().string() + " is larger than " +
                          Parser::describeLimit(limits.maxBytes));
    std::ifstream in(path, std::ios::binary);
    // Not cleared first: every byte is read over.
    const std::unique_ptr<char[]> text(new char[std::max<std::uintmax_t>(size, 1)]);
    if (!in || !in.read(text.get(), static_cast<std::streamsize>(size)) ||
        in.peek() != std::char_traits<char>::eof())
        throw ExcParseError("Failed to parse JSON: can't read " + path.string() + " whole");
    return Parser(text.get(), static_cast<std::size_t>(size), limits).parseDocument();
}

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
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    std::string text(buf, res.ptr);
    if (text == "-0")
        text = "0";
    return text;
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
    switch (mValueType) {
    case ValueType::Bool: return mValue == "true";
    case ValueType::String:
        if (equalsIgnoringAsciiCase(mValue, "true"))
            return true;
        if (equalsIgnoringAsciiCase(mValue, "false"))
            return false;
        return valueAsDouble("bool") != 0.0;
    default: return valueAsDouble("bool") != 0.0;
    }
}

double JsonTree::valueAsDouble(const char* typeName) const {
    requireValue(typeName);
    if (mValueType == ValueType::Bool)
        return mValue == "true" ? 1.0 : 0.0;
    const char* p = numberStart(mValue);
    const char* end = mValue.c_str() + mValue.size();
    double v = 0;
    auto res = std::from_chars(p, end, v);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity, underflow as zero, like strtod.
        v = std::strtod(p, nullptr);
    } else if (res.ec != std::errc()) {
        throwNonConvertible(typeName);
    }
    return v;
}

long long JsonTree::valueAsInt64(const char* typeName) const {
    requireValue(typeName);
    switch (mValueType) {
    case ValueType::Bool: return mValue == "true" ? 1 : 0;
    case ValueType::Real: {
        double v = valueAsDouble(typeName);
        if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0))
            throwNonConvertible(typeName);
        return static_cast<long long>(v);
    }
    default: {
        const char* p = numberStart(mValue);
        long long v = 0;
        auto res = std::from_chars(p, mValue.c_str() + mValue.size(), v);
        if (res.ec != std::errc())
            throwNonConvertible(typeName);
        return v;
    }
    }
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
        const char* p = numberStart(mValue);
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
