#pragma once
// Files dropped on the window together, with the drop position in window points.
#include <filesystem>
#include <glm/glm.hpp>
#include <vector>

namespace platform {

class FileDropEvent {
public:
    FileDropEvent() = default;
    FileDropEvent(std::vector<std::filesystem::path> files, const glm::ivec2& pos)
        : mFiles(std::move(files)), mPos(pos) {}

    const std::vector<std::filesystem::path>& getFiles() const { return mFiles; }
    size_t getNumFiles() const { return mFiles.size(); }
    const glm::ivec2& getPos() const { return mPos; }

    bool isHandled() const { return mHandled; }
    void setHandled(bool handled = true) { mHandled = handled; }

private:
    std::vector<std::filesystem::path> mFiles;
    glm::ivec2 mPos{0, 0};
    bool mHandled = false;
};

} // namespace platform
