/*
 * Reads typed members out of a parsed JSON tree. A required member that is missing or of the wrong
 * kind throws an exception naming the member and its place, while an optional one falls back to
 * the caller's default and is logged if present but unreadable. The required readers all find
 * their member through one lookup and then convert or check it; the PlainFields readers throw
 * NotPlain, without a message, instead. The remaining functions write colours and cut down names.
 */
#include "project/DocumentFields.h"

#include <cmath>
#include <limits>

#include "platform/Log.h"

using platform::JsonTree;

namespace gm::doc {

namespace {

// An empty place stands for the top level, so messages then end in "the document".
std::string describe(const std::string& where) {
    return where.empty() ? std::string("the document") : where;
}

template <typename T>
T readRequired(const JsonTree& node, const std::string& key, const std::string& where) {
    // Looked up outside the try: a missing member keeps its own exception and message, and only a
    // failed conversion is reworded below.
    const JsonTree& child = required(node, key, where);
    try {
        return child.getValue<T>();
    } catch (const JsonTree::ExcNonConvertible& e) {
        throw JsonTree::ExcNonConvertible("Member \"" + key + "\" of " + describe(where) + " has the wrong type (" +
                                          e.what() + ")");
    }
}

// An absent member gives the default silently; one that is present but cannot be converted gives
// it too, after a log entry.
template <typename T>
T readOptional(const JsonTree& node, const std::string& key, T defaultValue) {
    const JsonTree* child = node.findChild(key);
    if (!child)
        return defaultValue;
    try {
        return child->getValue<T>();
    } catch (const JsonTree::Exc& e) {
        LW_LOG_EXC("Failed to read atribute in " + node.serialize(), e);
        return defaultValue;
    }
}

float clampComponent(float value) {
    // Negated because NaN fails every comparison: a plain value < 0 test would let it through to
    // the colour. -0.2 gives 0 and 1.7 gives 1.
    if (!(value >= 0.0f))
        return 0.0f; // also NaN
    return value > 1.0f ? 1.0f : value;
}

} // namespace

const JsonTree& required(const JsonTree& node, const std::string& key, const std::string& where) {
    // A plain value is not searched for members; it is reported like an object lacking the key.
    // The result is a reference, not a copy, so the tree must outlive its use.
    const JsonTree* child = node.isValue() ? nullptr : node.findChild(key);
    if (!child)
        throw JsonTree::ExcChildNotFound("Missing member \"" + key + "\" in " + describe(where));
    return *child;
}

void checkObject(const JsonTree& node, const std::string& where) {
    if (!node.isObject())
        throw JsonTree::ExcNonConvertible(describe(where) + " must be an object");
}

void checkList(const JsonTree& node, const std::string& where) {
    // An object without members passes as an empty list, so {} is accepted like []; an object with
    // members is refused.
    if (node.isArray() || (node.isObject() && !node.hasChildren()))
        return;
    throw JsonTree::ExcNonConvertible(describe(where) + " must be a list");
}

// The messages are made only for a member that fails: records are read by the hundred thousand.
const JsonTree& requiredObject(const JsonTree& node, const std::string& key, const std::string& where) {
    const JsonTree& child = required(node, key, where);
    if (!child.isObject())
        checkObject(child, "member \"" + key + "\" of " + describe(where));
    return child;
}

const JsonTree& requiredList(const JsonTree& node, const std::string& key, const std::string& where) {
    const JsonTree& child = required(node, key, where);
    // Not being an array is not yet a failure: checkList returns normally for an empty object,
    // which is then handed back as the list.
    if (!child.isArray())
        checkList(child, "member \"" + key + "\" of " + describe(where));
    return child;
}

int requiredInt(const JsonTree& node, const std::string& key, const std::string& where) {
    return readRequired<int>(node, key, where);
}

bool requiredBool(const JsonTree& node, const std::string& key, const std::string& where) {
    return readRequired<bool>(node, key, where);
}

float requiredFloat(const JsonTree& node, const std::string& key, const std::string& where) {
    return readRequired<float>(node, key, where);
}

double requiredDouble(const JsonTree& node, const std::string& key, const std::string& where) {
    return readRequired<double>(node, key, where);
}

std::string requiredString(const JsonTree& node, const std::string& key, const std::string& where) {
    const JsonTree& child = required(node, key, where);
    // Checked before reading, so a number or boolean is refused whatever getValue could make of
    // it.
    if (child.getValueType() != JsonTree::ValueType::String)
        throw JsonTree::ExcNonConvertible("Member \"" + key + "\" of " + describe(where) + " must be a text");
    return child.getValue<std::string>();
}

int requiredTime(const JsonTree& node, const std::string& key, const std::string& where) {
    const float value = readRequired<float>(node, key, where);
    // +-2^31 are exact floats; every float in between fits an int after truncation.
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        throw JsonTree::ExcNonConvertible("Member \"" + key + "\" of " + describe(where) + " is out of range");
    // Truncates towards zero: 1500.9 gives 1500 and -1500.9 gives -1500. The test above must come
    // first, since converting a NaN or an out-of-range float to int is undefined.
    return static_cast<int>(value);
}

int optionalInt(const JsonTree& node, const std::string& key, int defaultValue) {
    return readOptional<int>(node, key, defaultValue);
}

bool optionalBool(const JsonTree& node, const std::string& key, bool defaultValue) {
    return readOptional<bool>(node, key, defaultValue);
}

float optionalFloat(const JsonTree& node, const std::string& key, float defaultValue) {
    return readOptional<float>(node, key, defaultValue);
}

double optionalDouble(const JsonTree& node, const std::string& key, double defaultValue) {
    return readOptional<double>(node, key, defaultValue);
}

std::string optionalString(const JsonTree& node, const std::string& key, const std::string& defaultValue) {
    if (!node.findChild(key))
        return defaultValue;
    const JsonTree& child = *node.findChild(key);
    // Stricter than readOptional: a value of another type is not converted but logged and replaced
    // by the default.
    if (child.getValueType() != JsonTree::ValueType::String) {
        LW_LOG_E("Failed to read atribute in " << node.serialize() << ", exception type: "
                                                << "platform::JsonTree::ExcNonConvertible"
                                                << ", what: member \"" << key << "\" is not a text");
        return defaultValue;
    }
    return child.getValue<std::string>();
}

Color requiredColor(const JsonTree& node, const std::string& key, const std::string& where) {
    const JsonTree& colour = requiredObject(node, key, where);
    const auto read = [&colour](const std::string& colourWhere) {
        return Color(clampComponent(requiredFloat(colour, "r", colourWhere)),
                     clampComponent(requiredFloat(colour, "g", colourWhere)),
                     clampComponent(requiredFloat(colour, "b", colourWhere)));
    };
    // The first attempt passes this empty place, so a colour that reads well costs no text. If "g"
    // is missing from "fill", the first exception speaks of the document and is dropped; the
    // second says: in colour "fill" of its place.
    static const std::string unnamed;
    try {
        return read(unnamed);
    } catch (const JsonTree::Exc&) {
        // Read again for the message that names the colour; reading has no side effects.
        return read("colour \"" + key + "\" of " + describe(where));
    }
}

int PlainFields::requiredTime(const char* key) const {
    const float value = requiredFloat(key);
    // Same range and truncation as the free requiredTime, so the same float gives the same int by
    // either way; NaN fails here too.
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        throw NotPlain();
    return static_cast<int>(value);
}

Color PlainFields::requiredColor(const char* key) const {
    const int colour = record.find(key);
    // A negative index means the key was not found, and must be ruled out before isObject is asked
    // about it.
    if (colour < 0 || !record.isObject(colour))
        throw NotPlain();
    return Color(clampComponent(required<float>("r", colour)), clampComponent(required<float>("g", colour)),
                 clampComponent(required<float>("b", colour)));
}

// Components are written unclamped; 1.5 would come back as 1 through requiredColor.
JsonTree colorToJson(const std::string& key, const Color& color) {
    JsonTree node = JsonTree::makeObject(key);
    node.addChild("r", color.r);
    node.addChild("g", color.g);
    node.addChild("b", color.b);
    return node;
}

// Keeps only what follows the last separator: "a/b\c.wav" gives "c.wav". An empty result means no
// usable name, as for "music/" or "music/..", and callers must expect it.
std::string safeFileName(const std::string& name) {
    // A document written on another system may use either separator.
    const size_t cut = name.find_last_of("/\\");
    std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
    if (last == "." || last == "..")
        return {};
    // A NUL would cut the name short in every system call.
    if (last.find('\0') != std::string::npos)
        return {};
    return last;
}

std::string boundedName(std::string name, const std::string& where) {
    if (name.size() <= maxNameBytes)
        return name;
    size_t cut = maxNameBytes;
    // name[cut] is the first byte to be dropped. While it is a UTF-8 continuation byte (10xxxxxx)
    // its character began earlier, so the cut moves back to that character's first byte. A
    // three-byte character starting one byte before the limit is dropped whole, leaving
    // maxNameBytes - 1 bytes.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    LW_LOG_W("Name of " << where << " is " << name.size() << " bytes long; cut to " << cut);
    name.resize(cut);
    return name;
}

} // namespace gm::doc
