#pragma once
// The redraw checks of the panels: keep the value last seen, and say when it moved on.
namespace gm::utils {

// Stores current in last and returns true when they differed.
template <typename T>
bool updateIfChanged(T& last, const T& current) {
    if (last == current) return false;
    last = current;
    return true;
}

} // namespace gm::utils
