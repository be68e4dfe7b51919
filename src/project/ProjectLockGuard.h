#pragma once
// Holds the project model lock for a scope while a project open or import runs, so that the
// application's handlers, update and draw never see a half-inserted group. Whether to lock is
// decided once, at construction.
#include <memory>

namespace gm {

class ProjectTree;

class ProjectLockGuard {
public:
    explicit ProjectLockGuard(std::shared_ptr<ProjectTree> tree);
    ~ProjectLockGuard();
    ProjectLockGuard(const ProjectLockGuard&) = delete;
    ProjectLockGuard& operator=(const ProjectLockGuard&) = delete;

    bool isLocked() const { return locked; }
    // Releases the lock early (before ProjectTree::quit, which waits for the loading thread).
    void unlock();

private:
    std::shared_ptr<ProjectTree> tree;
    bool locked = false;
};

} // namespace gm
