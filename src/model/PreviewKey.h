#pragma once
// What an element's preview looks like, as numbers: the element kind, the picture size and the
// parameters its look depends on. Two elements with equal keys show the same preview, so they
// can share it; a key that changes means the look changed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#include <glm/vec2.hpp>

namespace gm {

struct PreviewKey {
    static constexpr size_t maxValues = 20;

    int kind = -1;
    glm::ivec2 size{0, 0};
    // What the look is made from beyond the numbers (a picture's texture), compared by identity.
    const void* source = nullptr;
    std::array<float, maxValues> values{};
    size_t count = 0;

    PreviewKey& add(float v) {
        if (count < maxValues) values[count++] = v;
        return *this;
    }

    bool operator==(const PreviewKey& o) const {
        return kind == o.kind && size == o.size && source == o.source && count == o.count &&
            std::memcmp(values.data(), o.values.data(), count * sizeof(float)) == 0;
    }
    bool operator!=(const PreviewKey& o) const { return !(*this == o); }

    size_t hash() const {
        // FNV-1a over the bytes that take part in the comparison.
        uint64_t h = 1469598103934665603ull;
        auto mix = [&h](const void* data, size_t bytes) {
            const auto* p = static_cast<const unsigned char*>(data);
            for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
        };
        mix(&kind, sizeof kind);
        mix(&size, sizeof size);
        mix(&source, sizeof source);
        mix(values.data(), count * sizeof(float));
        return size_t(h);
    }
};

struct PreviewKeyHash {
    size_t operator()(const PreviewKey& k) const { return k.hash(); }
};

} // namespace gm
