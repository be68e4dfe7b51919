/*
 * Locks the tree only when its load control is not idle, and releases that lock at most once, by
 * unlock() or the destructor.
 */
#include "project/ProjectLockGuard.h"

#include "project/ProjectTree.h"

namespace gm {

ProjectLockGuard::ProjectLockGuard(std::shared_ptr<ProjectTree> tree_) : tree(std::move(tree_)) {
    if (!tree)
        return;
    int state = LoadControl::idle;
    {
        std::shared_ptr<LoadControl> control = tree->getLoadControl();
        // Released before the tree lock is taken, so this thread never waits for that lock while
        // holding it.
        std::lock_guard<std::mutex> lock(control->mutex);
        state = control->state;
    }
    if (state != LoadControl::idle) {
        tree->getTreeMutex().lock();
        locked = true;
    }
}

ProjectLockGuard::~ProjectLockGuard() { unlock(); }

void ProjectLockGuard::unlock() {
    if (locked)
        tree->getTreeMutex().unlock();
    locked = false;
}

} // namespace gm
