#pragma once
// The redraw checks of the panels: keep the value last seen, and say when it moved on.
#include <cstddef>
#include <vector>

namespace gm::utils {

// Stores current in last and returns true when they differed.
template <typename T>
bool updateIfChanged(T& last, const T& current) {
    if (last == current) return false;
    last = current;
    return true;
}

// The same over a list: last holds what value gave for each item when last seen. Compares in
// place, so an unchanged list costs no copy.
template <typename T, typename Items, typename Value>
bool updateIfChanged(std::vector<T>& last, const Items& items, Value value) {
    bool same = last.size() == size_t(items.size());
    size_t i = 0;
    for (auto it = items.begin(); same && it != items.end(); ++it, ++i)
        same = last[i] == value(*it);
    if (same) return false;
    last.clear();
    for (const auto& item : items) last.push_back(value(item));
    return true;
}

} // namespace gm::utils
