#pragma once
// A JSON document tree whose values are kept as text.
// Before a document is read, one pass over its tokens counts what the tree would hold, so
// that a document beyond its limits (JsonParseLimits) is refused without building anything.
// Documents are read by RapidJSON straight into the tree. Any document it does not take
// (comments, anything else beyond strict JSON, nesting near the depth limit, numbers beyond
// its range, NUL bytes and the raw control bytes 0x1A-0x1F) is read by jsoncpp, which alone
// says what else is valid, so that the two readers give one result. jsoncpp's tree is
// released part by part as it is converted, so the two trees are not held whole at once.
// Integers stay exact; floating-point values keep six significant digits, both when a
// tree is built and when a document is parsed. The written form is our own: indented three
// spaces, CR LF line ends, object members in ascending byte order.
// An empty object becomes an array when its first unnamed entry is pushed, so a list
// that never got an entry is written {}; readers see no children either way.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace Json {
class Value;
}

namespace platform {

// What a parsed document may hold. Our tree takes about 120 bytes a value and jsoncpp's about
// 100, released as ours grows, so the defaults keep a document and its trees below 1 GB.
struct JsonParseLimits {
    std::size_t maxBytes = std::size_t(256) << 20; // of text
    // Nodes, plus one for every 64 bytes of a string longer than fits in the node.
    std::size_t maxValues = 4000000;
    int maxDepth = 1000;
};

class JsonTree;
class JsonTreeBuilder;
class JsonDeferredDocument;
class JsonFlatBuilder;
void writeJsonNode(std::string& out, const JsonTree& node, int depth);

class JsonTree {
public:
    enum class NodeType { Object, Array, Value };
    // The kind of a value node's text; objects and arrays report Null.
    enum class ValueType { Null, Bool, Int, UInt, Real, String };

    class Exc : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    // A child looked up by key or index does not exist.
    class ExcChildNotFound : public Exc {
    public:
        using Exc::Exc;
    };
    // A node cannot be read as the asked type (an object read as a number, the text "x"
    // read as a float, 300 read as uint8_t ...).
    class ExcNonConvertible : public Exc {
    public:
        using Exc::Exc;
    };
    // The text given to parse() is not a JSON document whose root is an object or array.
    class ExcParseError : public Exc {
    public:
        using Exc::Exc;
    };
    // The document exceeds the limits it is read with (ParseLimits).
    class ExcTooLarge : public ExcParseError {
    public:
        using ExcParseError::ExcParseError;
    };
    // An operation that does not fit the node's type (pushBack on a value ...).
    class ExcWrongNodeType : public Exc {
    public:
        using Exc::Exc;
    };

    using ParseLimits = JsonParseLimits;

    // An empty object without a key.
    JsonTree();
    JsonTree(const std::string& key, bool value);
    JsonTree(const std::string& key, const std::string& value);
    JsonTree(const std::string& key, const char* value);
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    JsonTree(const std::string& key, T value) : mKey(key), mNodeType(NodeType::Value) {
        if constexpr (std::is_signed_v<T>) {
            mValueType = ValueType::Int;
            mValue = std::to_string(static_cast<long long>(value));
        } else {
            mValueType = ValueType::UInt;
            mValue = std::to_string(static_cast<unsigned long long>(value));
        }
    }
    template <typename T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
    JsonTree(const std::string& key, T value)
        : mKey(key), mNodeType(NodeType::Value), mValueType(ValueType::Real),
          mValue(formatReal(static_cast<double>(value))) {}

    JsonTree(const JsonTree& other);
    JsonTree& operator=(const JsonTree& other);
    JsonTree(JsonTree&&) noexcept = default;
    JsonTree& operator=(JsonTree&&) noexcept = default;
    ~JsonTree() = default;

    static JsonTree makeObject(const std::string& key = "");
    static JsonTree makeArray(const std::string& key = "");
    // A null value node, as JSON null reads.
    static JsonTree makeNull(const std::string& key = "");
    // Parses a whole document (comments allowed). Throws ExcParseError with the reader's
    // message, ExcTooLarge (an ExcParseError) when the text exceeds the limits. The result's
    // key is empty.
    static JsonTree parse(const std::string& text);
    static JsonTree parse(const std::string& text, const ParseLimits& limits);
    // The same for a file, whose size is checked before it is read.
    static JsonTree parseFile(const std::filesystem::path& path);
    static JsonTree parseFile(const std::filesystem::path& path, const ParseLimits& limits);

    // The two readers parse uses, for comparing them; neither checks the size and value count
    // (parse does that first). parseFast answers false, leaving out unchanged, for every
    // document it leaves to parseReference.
    static bool parseFast(const std::string& text, const ParseLimits& limits, JsonTree& out);
    static JsonTree parseReference(const std::string& text, const ParseLimits& limits);

    const std::string& getKey() const { return mKey; }
    void setKey(const std::string& key) { mKey = key; }
    NodeType getNodeType() const { return mNodeType; }
    ValueType getValueType() const { return mNodeType == NodeType::Value ? mValueType : ValueType::Null; }
    bool isObject() const { return mNodeType == NodeType::Object; }
    bool isArray() const { return mNodeType == NodeType::Array; }
    bool isValue() const { return mNodeType == NodeType::Value; }

    // --- children ---
    bool hasChildren() const { return !mChildren.empty(); }
    std::size_t getNumChildren() const { return mChildren.size(); }
    std::size_t size() const { return mChildren.size(); }
    // Key lookup; with caseSensitive false, ASCII letters match either case (an exact
    // match is still preferred over one differing in case).
    bool hasChild(const std::string& key, bool caseSensitive = true) const;
    JsonTree& getChild(const std::string& key, bool caseSensitive = true);
    // The child of that key, or null.
    const JsonTree* findChild(const std::string& key, bool caseSensitive = true) const;
    const JsonTree& getChild(const std::string& key, bool caseSensitive = true) const;
    JsonTree& getChild(std::size_t index);
    const JsonTree& getChild(std::size_t index) const;
    // The same through a path of keys joined by separator ("visualization.type").
    bool hasChildAtPath(const std::string& path, bool caseSensitive = true, char separator = '.') const;
    const JsonTree& getChildAtPath(const std::string& path, bool caseSensitive = true, char separator = '.') const;
    JsonTree& getChildAtPath(const std::string& path, bool caseSensitive = true, char separator = '.');
    // Keys of the children in tree order.
    std::vector<std::string> getKeys() const;

    // Appends an unnamed entry. An empty object turns into an array first; pushing onto
    // an object with members or onto a value throws ExcWrongNodeType. Returns the entry.
    JsonTree& pushBack(const JsonTree& child);
    JsonTree& pushBack(JsonTree&& child);
    // Adds a member under the child's key, replacing a member of the same key. On an
    // array the child is appended. Throws ExcWrongNodeType on a value. Returns the member.
    JsonTree& addChild(const JsonTree& child);
    JsonTree& addChild(JsonTree&& child);
    template <typename T>
    JsonTree& addChild(const std::string& key, const T& value) { return addChild(JsonTree(key, value)); }
    // Removes the member of that key (exact match); false when there was none.
    bool removeChild(const std::string& key);

    // --- values ---
    // Reads a value node as T: std::string (the stored text of any value), bool,
    // any integral type or float/double. Numbers are bools when non-zero, bools are 1 and
    // 0, a string converts when it starts with a number (stream extraction: "12abc" is 12,
    // "1.5" as int is 1) or for bool when it is "true"/"false" in any case. Everything else
    // (objects, arrays, null, out-of-range numbers, "x" as a number) throws
    // ExcNonConvertible.
    template <typename T>
    T getValue() const;
    template <typename T>
    T getValueForKey(const std::string& key, bool caseSensitive = true) const {
        return getChild(key, caseSensitive).getValue<T>();
    }
    template <typename T>
    T getValueAtIndex(std::size_t index) const {
        return getChild(index).getValue<T>();
    }

    // The indented document text (see the top of this file). The root's key is not written.
    std::string serialize() const;
    // This node's value as serialize() writes it when the node stands depth levels deep,
    // appended to out (its key is not written).
    void serializeTo(std::string& out, int depth) const;

    // The six-significant-digit text of a floating-point value, as stored in the tree.
    static std::string formatReal(double value);

    // --- iteration over the children ---
    template <typename Node, typename Base>
    class ChildIterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = JsonTree;
        using difference_type = std::ptrdiff_t;
        using pointer = Node*;
        using reference = Node&;
        ChildIterator() = default;
        explicit ChildIterator(Base it) : mIt(it) {}
        Node& operator*() const { return **mIt; }
        Node* operator->() const { return mIt->get(); }
        ChildIterator& operator++() { ++mIt; return *this; }
        ChildIterator operator++(int) { ChildIterator t = *this; ++mIt; return t; }
        ChildIterator& operator--() { --mIt; return *this; }
        ChildIterator operator--(int) { ChildIterator t = *this; --mIt; return t; }
        bool operator==(const ChildIterator& o) const { return mIt == o.mIt; }
        bool operator!=(const ChildIterator& o) const { return mIt != o.mIt; }

    private:
        Base mIt {};
    };
    using Container = std::vector<std::unique_ptr<JsonTree>>;
    using iterator = ChildIterator<JsonTree, Container::iterator>;
    using const_iterator = ChildIterator<const JsonTree, Container::const_iterator>;
    iterator begin() { return iterator(mChildren.begin()); }
    iterator end() { return iterator(mChildren.end()); }
    const_iterator begin() const { return const_iterator(mChildren.begin()); }
    const_iterator end() const { return const_iterator(mChildren.end()); }

    template <typename It>
    struct Range {
        It first, last;
        std::size_t count;
        It begin() const { return first; }
        It end() const { return last; }
        std::size_t size() const { return count; }
        bool empty() const { return count == 0; }
    };
    // The children in tree order: insertion order for built trees; for parsed documents
    // array order, and ascending key order for object members.
    Range<iterator> getChildren() { return {begin(), end(), mChildren.size()}; }
    Range<const_iterator> getChildren() const { return {begin(), end(), mChildren.size()}; }

private:
    static JsonTree parseText(const char* text, std::size_t size, const ParseLimits& limits);
    // The file's size, checked against the limits.
    static std::size_t checkFileSize(const std::filesystem::path& path, const ParseLimits& limits);
    // The file's bytes, its size checked against the limits first, with extra bytes of room after them.
    static std::unique_ptr<char[]> readFile(const std::filesystem::path& path, const ParseLimits& limits,
                                            std::size_t& size, std::size_t extra = 0);
    // Throws ExcTooLarge when the text (after a byte order mark, which begin skips) exceeds the limits.
    static const char* checkLimits(const char* text, std::size_t size, const ParseLimits& limits);
    // With deferred given, the entries of the lists under its paths are left to it.
    static bool parseWithRapidJson(const char* begin, const char* end, int maxDepth, JsonTree& out,
                                   JsonDeferredDocument* deferred = nullptr);
    // The same on a text without NUL bytes but its last, followed by readPadding more bytes;
    // the reading changes it.
    static constexpr std::size_t readPadding = 16;
    static bool parseInPlace(char* text, int maxDepth, JsonTree& out, JsonDeferredDocument* deferred = nullptr);
    // The same from a file, from where it stands, leaving lists to deferred.
    static bool parseStream(std::FILE* file, int maxDepth, JsonTree& out, JsonDeferredDocument& deferred);
    static JsonTree parseWithJsoncpp(const char* text, std::size_t size, const ParseLimits& limits);
    friend class JsonTreeBuilder;
    friend class JsonDeferredDocument;
    friend class JsonFlatObject;
    static JsonTree fromJsonValue(std::string key, Json::Value& value);
    friend void writeJsonNode(std::string& out, const JsonTree& node, int depth);
    void requireValue(const char* typeName) const;
    [[noreturn]] void throwNonConvertible(const char* typeName) const;
    bool valueAsBool() const;
    long long valueAsInt64(const char* typeName) const;
    unsigned long long valueAsUInt64(const char* typeName) const;
    double valueAsDouble(const char* typeName) const;

    std::string mKey;
    NodeType mNodeType = NodeType::Object;
    ValueType mValueType = ValueType::Null;
    std::string mValue;
    Container mChildren;
};

// A document read with the entries of some lists left as text: the tree holds those lists
// without their entries, and each entry is built on its own when asked for, so that a long list
// is never held as trees all at once. Only strict JSON is read so (what parseFast takes);
// any other document is read whole, as JsonTree::parse reads it. The limits and errors are
// those of JsonTree::parse and parseFile; an entry built later is the node the whole
// document's tree would hold. parseFile never holds the whole text: it reads the file in
// pieces, and the entries again from the file, which stays open, list by list.
class JsonDeferredDocument {
public:
    // Keys from the root to a list whose entries are left out; "*" stands for every entry of
    // a list on the way ({"groups", "*", "items"}).
    using Path = std::vector<std::string>;
    using ParseLimits = JsonParseLimits;

    JsonDeferredDocument();
    ~JsonDeferredDocument();
    JsonDeferredDocument(const JsonDeferredDocument&) = delete;
    JsonDeferredDocument& operator=(const JsonDeferredDocument&) = delete;

    void parse(const std::string& text, const ParseLimits& limits, std::vector<Path> paths);
    void parseFile(const std::filesystem::path& path, const ParseLimits& limits, std::vector<Path> paths);

    const JsonTree& getRoot() const { return mRoot; }
    // Whether any entries were left out; false for a document read whole.
    bool isDeferred() const { return !mLists.empty(); }
    // The entries of list that the tree leaves out: 0 for every list it holds whole.
    std::size_t getDeferredCount(const JsonTree& list) const;
    // Entry index (below getDeferredCount) of such a list; its key is empty.
    JsonTree getDeferredEntry(const JsonTree& list, std::size_t index) const;
    // The text of that entry, without the blanks and comma before it, for reading it without
    // a tree (JsonFlatObject); valid until the next call.
    std::string_view getDeferredText(const JsonTree& list, std::size_t index) const;
    int getMaxDepth() const { return mMaxDepth; }

    // The lists whose entries are left out, in document order; findDeferredList answers the
    // number of list among them, getDeferredListCount() for a list held whole.
    std::size_t getDeferredListCount() const { return mLists.size(); }
    const JsonTree& getDeferredList(std::size_t list) const { return *mLists[list].first; }
    std::size_t findDeferredList(const JsonTree& list) const { return findList(list); }
    // The texts of every entry of deferred list number list, as getDeferredText gives them,
    // read into buffer when they come from the file. Unlike getDeferredText, threads may call
    // this at once, each with its own buffer; the texts are valid while buffer is unchanged.
    void readDeferredTexts(std::size_t list, std::vector<char>& buffer, std::vector<std::string_view>& texts) const;

private:
    friend class JsonTreeBuilder;
    friend class JsonTree;
    void start(const ParseLimits& limits, std::vector<Path> paths);
    static std::unique_ptr<char[]> paddedCopy(const char* text, std::size_t size);
    // The RapidJSON pass over text (changed by it); false, with nothing left out, when the
    // document is not one it takes.
    bool readDeferring(char* text);
    void beginList(const JsonTree& list);
    // An entry's text from begin to end, the blanks and comma before it included.
    void addEntry(std::size_t begin, std::size_t end);
    // The index of list in mLists; mLists.size() for a list held whole. Constant time: a
    // document may hold hundreds of thousands of such lists.
    std::size_t findList(const JsonTree& list) const;

    struct Span {
        std::size_t begin, end;
    };
    struct Entries {
        std::size_t first = 0, count = 0;
    };
    JsonTree mRoot;
    int mMaxDepth = 0;
    std::vector<Path> mPaths;
    std::vector<Span> mSpans; // from the first byte after a byte order mark
    std::vector<std::pair<const JsonTree*, Entries>> mLists; // in document order
    std::unordered_map<const JsonTree*, std::size_t> mListIndex; // into mLists
    // The text of span, an entry of list index.
    const char* entryText(std::size_t index, const Span& span) const;
    // The text of list index from its first entry on: in the document's text, or read from the
    // file into buffer.
    const char* listText(std::size_t index, std::vector<char>& buffer) const;
    // The entries' text: the document (parse), or read again from the file list by list
    // (parseFile).
    std::unique_ptr<char[]> mText;
    std::filesystem::path mFile;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> mFileHandle{nullptr, nullptr};
    std::size_t mFileOffset = 0;
    mutable std::vector<char> mListText;
    mutable std::size_t mListTextIndex = std::size_t(-1);
    mutable std::vector<char> mScratch; // the text of the entry being built
};

// A small object read straight from its text without building a tree, for records read by
// the hundred thousand: its members are numbers, bools or objects of those (one level down).
// parse refuses every other text, which is then read as a tree; what it takes reads exactly as
// the tree of the same text reads (last of equal keys, numbers kept as the tree keeps them).
class JsonFlatObject {
public:
    static constexpr int root = -1;

    // False when text is no such object, or the tree of this entry of a list would stand
    // deeper than maxDepth allows.
    bool parse(std::string_view text, int maxDepth);
    // The member of key under parent (root or a member that is an object); -1 when none.
    int find(const char* key, int parent = root) const;
    bool isObject(int member) const { return mMembers[std::size_t(member)].object; }
    // The conversions of JsonTree::getValue; false where it throws (objects included).
    bool get(int member, bool& out) const;
    bool get(int member, int& out) const;
    bool get(int member, float& out) const;
    bool get(int member, double& out) const;

private:
    friend class JsonFlatBuilder;
    static constexpr std::size_t maxMembers = 64;
    static constexpr std::size_t maxValueLength = 31;
    struct Member {
        std::string_view key; // into mText
        int parent = root;
        bool object = false;
        JsonTree::ValueType type = JsonTree::ValueType::Null;
        std::uint8_t length = 0;
        char value[maxValueLength + 1]; // NUL-terminated
    };
    bool valueAsDouble(const Member& member, double& out) const;
    std::vector<char> mText; // the object's text, read in place
    std::vector<Member> mMembers;
};

template <typename T>
T JsonTree::getValue() const {
    if constexpr (std::is_same_v<T, std::string>) {
        requireValue("string");
        return mValue;
    } else if constexpr (std::is_same_v<T, bool>) {
        return valueAsBool();
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        long long v = valueAsInt64("integer");
        if (v < static_cast<long long>(std::numeric_limits<T>::min()) ||
            v > static_cast<long long>(std::numeric_limits<T>::max()))
            throwNonConvertible("integer in range");
        return static_cast<T>(v);
    } else if constexpr (std::is_integral_v<T>) {
        unsigned long long v = valueAsUInt64("unsigned integer");
        if (v > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
            throwNonConvertible("unsigned integer in range");
        return static_cast<T>(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        double v = valueAsDouble("number");
        if constexpr (sizeof(T) < sizeof(double)) {
            // Casting a finite double beyond float's range is undefined.
            if (v == v && (v > std::numeric_limits<T>::max() || v < std::numeric_limits<T>::lowest()) &&
                v <= std::numeric_limits<double>::max() && v >= std::numeric_limits<double>::lowest())
                throwNonConvertible("float in range");
        }
        return static_cast<T>(v);
    } else {
        static_assert(sizeof(T) == 0, "JsonTree::getValue: unsupported type");
    }
}

} // namespace platform
