/*
 * Holds the body of safeGet and instantiates it for the four types that callers may use.
 */
#include "core/JsonUtils.h"

#include "platform/Log.h"

namespace gm::utils {

template <typename T>
T safeGet(platform::JsonTree tree, const std::string& key, T defaultValue) {
    try {
        // Tested first so that a missing key is answered silently; only a value that fails to
        // convert reaches the log.
        if (!tree.hasChildAtPath(key))
            return defaultValue;
        return tree.getChildAtPath(key).getValue<T>();
    } catch (const platform::JsonTree::Exc& e) {
        LW_LOG_EXC("Failed to read atribute in " + tree.serialize(), e);
        return defaultValue;
    }
}

// Another type needs a line here and its extern twin in the header, or callers will not link.
template int safeGet<int>(platform::JsonTree, const std::string&, int);
template double safeGet<double>(platform::JsonTree, const std::string&, double);
template float safeGet<float>(platform::JsonTree, const std::string&, float);
template std::string safeGet<std::string>(platform::JsonTree, const std::string&, std::string);

} // namespace gm::utils
