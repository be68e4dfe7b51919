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

// Group and view names are shown in lists and menus and written back with every save; a
// crafted document must not make them megabytes long.
constexpr size_t maxNameBytes = 1000;
// The name cut to at most maxNameBytes, between UTF-8 characters; a cut is logged with where.
std::string boundedName(std::string name, const std::string& where);

// The last path component of a name taken from a document, with both separators honoured;
// empty when nothing usable is left ("", ".", "..").
std::string safeFileName(const std::string& name);

} // namespace gm::doc
