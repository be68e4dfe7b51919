#pragma once
// Typed reads of project document members. Required members throw with a message naming the
// member and its node; optional ones fall back to their default and log a value they cannot
// read. Names taken from a document are cut down to one file name before any path is built.
#include <cstddef>
#include <string>

#include "core/Color.h"
#include "platform/JsonTree.h"

namespace gm::doc {

// The member, or ExcChildNotFound naming the member and the node that lacks it.
const platform::JsonTree& required(const platform::JsonTree& node, const std::string& key,
                                   const std::string& where);
// A member that must be an object.
const platform::JsonTree& requiredObject(const platform::JsonTree& node, const std::string& key,
                                         const std::string& where);
// A member that must be a list: an array, or an object without members (an empty list is
// written as {}). Anything else throws ExcNonConvertible.
const platform::JsonTree& requiredList(const platform::JsonTree& node, const std::string& key,
                                       const std::string& where);
// The same checks on a node already in hand.
void checkObject(const platform::JsonTree& node, const std::string& where);
void checkList(const platform::JsonTree& node, const std::string& where);

int requiredInt(const platform::JsonTree& node, const std::string& key, const std::string& where);
bool requiredBool(const platform::JsonTree& node, const std::string& key, const std::string& where);
float requiredFloat(const platform::JsonTree& node, const std::string& key, const std::string& where);
double requiredDouble(const platform::JsonTree& node, const std::string& key, const std::string& where);
std::string requiredString(const platform::JsonTree& node, const std::string& key, const std::string& where);
// A time in ms read as single precision and truncated toward zero; values outside the int
// range throw rather than overflow.
int requiredTime(const platform::JsonTree& node, const std::string& key, const std::string& where);

// Missing: the default. Present but unreadable: logged "Failed to read atribute in ..." and the
// default.
int optionalInt(const platform::JsonTree& node, const std::string& key, int defaultValue);
bool optionalBool(const platform::JsonTree& node, const std::string& key, bool defaultValue);
float optionalFloat(const platform::JsonTree& node, const std::string& key, float defaultValue);
double optionalDouble(const platform::JsonTree& node, const std::string& key, double defaultValue);
std::string optionalString(const platform::JsonTree& node, const std::string& key, const std::string& defaultValue);

// {"r", "g", "b"}, all required; each component is clamped to 0..1 (NaN reads as 0), since
// pattern bytes and device commands assume that range.
Color requiredColor(const platform::JsonTree& node, const std::string& key, const std::string& where);
platform::JsonTree colorToJson(const std::string& key, const Color& color);

// The members of one record, read by one piece of code from its tree or from a JsonFlatObject.
// The tree's reads throw or log as the functions above do, naming where.
class TreeFields {
public:
    TreeFields(const platform::JsonTree& node, const std::string& where) : node(node), where(where) {}
    int requiredInt(const char* key) const { return doc::requiredInt(node, key, where); }
    bool requiredBool(const char* key) const { return doc::requiredBool(node, key, where); }
    float requiredFloat(const char* key) const { return doc::requiredFloat(node, key, where); }
    double requiredDouble(const char* key) const { return doc::requiredDouble(node, key, where); }
    int requiredTime(const char* key) const { return doc::requiredTime(node, key, where); }
    Color requiredColor(const char* key) const { return doc::requiredColor(node, key, where); }
    bool optionalBool(const char* key, bool defaultValue) const { return doc::optionalBool(node, key, defaultValue); }
    float optionalFloat(const char* key, float defaultValue) const {
        return doc::optionalFloat(node, key, defaultValue);
    }
    double optionalDouble(const char* key, double defaultValue) const {
        return doc::optionalDouble(node, key, defaultValue);
    }

private:
    const platform::JsonTree& node;
    const std::string& where;
};

// Thrown by PlainFields wherever the tree's read would throw or log: the caller then reads the
// record from its tree, which gives the message or the log line.
struct NotPlain {};

// The same reads on a record parsed without a tree; they never throw anything but NotPlain,
// and every value they give is the one the tree's read gives.
class PlainFields {
public:
    explicit PlainFields(const platform::JsonFlatObject& record) : record(record) {}
    int requiredInt(const char* key) const { return required<int>(key); }
    bool requiredBool(const char* key) const { return required<bool>(key); }
    float requiredFloat(const char* key) const { return required<float>(key); }
    double requiredDouble(const char* key) const { return required<double>(key); }
    int requiredTime(const char* key) const;
    Color requiredColor(const char* key) const;
    bool optionalBool(const char* key, bool defaultValue) const { return optional(key, defaultValue); }
    float optionalFloat(const char* key, float defaultValue) const { return optional(key, defaultValue); }
    double optionalDouble(const char* key, double defaultValue) const { return optional(key, defaultValue); }

private:
    template <typename T>
    T required(const char* key, int parent = platform::JsonFlatObject::root) const {
        const int member = record.find(key, parent);
        T value{};
        if (member < 0 || !record.get(member, value))
            throw NotPlain();
        return value;
    }
    template <typename T>
    T optional(const char* key, T defaultValue) const {
        const int member = record.find(key);
        if (member < 0)
            return defaultValue;
        T value{};
        if (!record.get(member, value))
            throw NotPlain();
        return value;
    }
    const platform::JsonFlatObject& record;
};

// Group and view names are shown in lists and menus and written back with every save; a
// crafted document must not make them megabytes long.
constexpr size_t maxNameBytes = 1000;
// The name cut to at most maxNameBytes, between UTF-8 characters; a cut is logged with where.
std::string boundedName(std::string name, const std::string& where);

// The last path component of a name taken from a document, with both separators honoured;
// empty when nothing usable is left ("", ".", "..").
std::string safeFileName(const std::string& name);

} // namespace gm::doc
