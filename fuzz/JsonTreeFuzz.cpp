// Parses the input as a JSON document, reads every node as each value type, and checks
// that the written form reads back to the same text, that tighter limits only ever refuse
// it as too large, that a document RapidJSON takes reads the same with jsoncpp, and that a
// document read with lists left out gives the same tree once their entries are put back.
#include "platform/JsonTree.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

void walk(const platform::JsonTree& node) {
    using Tree = platform::JsonTree;
    try { node.getValue<std::string>(); } catch (const Tree::ExcNonConvertible&) {}
    try { node.getValue<bool>(); } catch (const Tree::ExcNonConvertible&) {}
    try { node.getValue<int>(); } catch (const Tree::ExcNonConvertible&) {}
    try { node.getValue<uint8_t>(); } catch (const Tree::ExcNonConvertible&) {}
    try { node.getValue<double>(); } catch (const Tree::ExcNonConvertible&) {}
    for (const Tree& child : node.getChildren()) {
        node.hasChild(child.getKey(), false);
        walk(child);
    }
}

bool same(const platform::JsonTree& a, const platform::JsonTree& b) {
    if (a.getKey() != b.getKey() || a.getNodeType() != b.getNodeType() || a.getValueType() != b.getValueType() ||
        a.size() != b.size())
        return false;
    if (a.isValue() && a.getValueType() != platform::JsonTree::ValueType::Null &&
        a.getValue<std::string>() != b.getValue<std::string>())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same(a.getChild(i), b.getChild(i)))
            return false;
    return true;
}

platform::JsonTree rebuilt(const platform::JsonDeferredDocument& deferred, const platform::JsonTree& node) {
    using Tree = platform::JsonTree;
    if (node.isValue())
        return node;
    Tree copy = node.isArray() ? Tree::makeArray(node.getKey()) : Tree::makeObject(node.getKey());
    for (const Tree& child : node) {
        if (node.isArray())
            copy.pushBack(rebuilt(deferred, child));
        else
            copy.addChild(rebuilt(deferred, child));
    }
    for (std::size_t k = 0; k < deferred.getDeferredCount(node); ++k)
        copy.pushBack(deferred.getDeferredEntry(node, k));
    return copy;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Tree = platform::JsonTree;
    Tree tree;
    try {
        tree = Tree::parse(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const Tree::ExcParseError&) {
        return 0;
    }
    // Tight limits refuse a document as too large, for no other reason.
    platform::JsonParseLimits tight;
    tight.maxBytes = 4096;
    tight.maxValues = 200;
    try {
        Tree::parse(std::string(reinterpret_cast<const char*>(data), size), tight);
    } catch (const Tree::ExcTooLarge&) {
    }
    // The two readers must agree wherever the fast one answers.
    Tree fast;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (Tree::parseFast(text, Tree::ParseLimits(), fast)) {
        try {
            if (!same(fast, Tree::parseReference(text, Tree::ParseLimits())))
                std::abort();
        } catch (const Tree::ExcParseError&) {
            std::abort();
        }
    }
    // Lists of the root list's entries, of "a" and of "a" in them, from memory and from a file.
    static const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                              ("lw-fuzz-json-" + std::to_string(::getpid()) + ".json");
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size()));
    for (bool fromFile : {false, true}) {
        platform::JsonDeferredDocument deferred;
        const std::vector<platform::JsonDeferredDocument::Path> paths{{"*"}, {"a"}, {"*", "*"}, {"a", "*", "a"}};
        try {
            if (fromFile)
                deferred.parseFile(file, Tree::ParseLimits(), paths);
            else
                deferred.parse(text, Tree::ParseLimits(), paths);
            if (!same(rebuilt(deferred, deferred.getRoot()), tree))
                std::abort();
        } catch (const Tree::Exc&) {
            std::abort();
        }
    }
    walk(tree);
    const std::string written = tree.serialize();
    // What we write must read back as itself; anything else loses data between saves.
    if (Tree::parse(written).serialize() != written)
        std::abort();
    return 0;
}
