#pragma once

namespace gm {
namespace utils {

// Value of the per-path save lock map: how many saves hold or wait for that path's lock.
struct UseCount {
    int count = 0;
};

} // namespace utils
} // namespace gm
