/*
 * Tracks the archive entries that hold a picture's bytes, behind a mutex because several threads
 * share one object. Paths are normalised before they enter the list, which lets plain equality
 * find duplicates.
 */
#include "model/PictureOrigin.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace gm {

namespace fs = std::filesystem;

namespace {

// One spelling per file, so that a save to the same file adds no second location.
fs::path normalPath(const fs::path& path) {
    // The error_code overload does not throw; on failure the path is normalised as given.
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal();
}

} // namespace

PictureOrigin::PictureOrigin(Location first, const Bytes& bytes_) : bytes(bytes_) {
    first.archive = normalPath(first.archive);
    locations.push_back(std::move(first));
}

std::vector<PictureOrigin::Location> PictureOrigin::getLocations() const {
    std::lock_guard<std::mutex> lock(mutex);
    return locations;
}

void PictureOrigin::addLocation(Location location) {
    location.archive = normalPath(location.archive);
    std::lock_guard<std::mutex> lock(mutex);
    // Erasing first moves a known location to the front instead of listing it twice; a 17th
    // distinct one pushes out the last.
    locations.erase(std::remove(locations.begin(), locations.end(), location), locations.end());
    locations.insert(locations.begin(), std::move(location));
    if (locations.size() > maxLocations)
        locations.resize(maxLocations);
}

bool PictureOrigin::sameBytesAs(const PictureOrigin& other) const {
    if (this == &other)
        return true;
    if (!(bytes == other.bytes))
        return false;
    // Copied under the other object's lock, which is released before this one is taken. Two
    // threads comparing a pair in opposite directions therefore cannot deadlock.
    const std::vector<Location> theirs = other.getLocations();
    std::lock_guard<std::mutex> lock(mutex);
    for (const Location& location : locations)
        if (std::find(theirs.begin(), theirs.end(), location) != theirs.end())
            return true;
    return false;
}

void PictureOrigin::release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
}

bool PictureOrigin::isReleased() const {
    std::lock_guard<std::mutex> lock(mutex);
    return released;
}

} // namespace gm
