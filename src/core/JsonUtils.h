#pragma once
// Typed reads of single JSON attributes that fall back to a default instead of throwing.
#include "platform/JsonTree.h"

#include <string>

namespace gm::utils {

// The value at key (a '.'-separated path) converted to T (int, double, float or std::string, which
// takes the text of any value), or
// defaultValue when the key is missing. A value that cannot be read is logged at error
// level and answered with the default. The tree is copied on purpose: callers hand in
// small nodes and keep theirs untouched.
template <typename T>
T safeGet(platform::JsonTree tree, const std::string& key, T defaultValue);

extern template int safeGet<int>(platform::JsonTree, const std::string&, int);
extern template double safeGet<double>(platform::JsonTree, const std::string&, double);
extern template float safeGet<float>(platform::JsonTree, const std::string&, float);
extern template std::string safeGet<std::string>(platform::JsonTree, const std::string&, std::string);

} // namespace gm::utils
