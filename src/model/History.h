#pragma once
// Undo and redo of the show editor: a ring of complete snapshots of the show. A step is
// recorded when the track list reports a change after an edit and the show differs from the
// current step (a step that would restore what is shown is none); undo and redo move the head
// through the ring and rebuild the whole show from the snapshot under it. Steps share the
// stored copies of unchanged elements (and whole unchanged lanes), and a rebuild keeps the live
// elements that equal their stored copies, so both cost what the edit changed. It also keeps the
// project-saved flag right while the user moves through the steps, and counts the steps that
// made the project unsaved for the autosave rule.
//
// Main thread only, no lock of its own (the image store's lock is held while its list is
// copied in or out).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/HistorySnapshot.h"
#include "model/TrackList.h"

namespace gm {

class History;
using HistoryRef = std::shared_ptr<History>;

class History {
public:
    static constexpr int32_t ringCapacity = 200;

    // Subscribes snapshotNow to historySnapshotAction and dropNewestStep to
    // historyDropStepAction.
    History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // Keeps the list and records its state as the current step.
    void setup(TrackListRef list);
    // A new project, or right before a project file is loaded: no steps, the current state
    // as the only one. Leaves a pending step (dirty) pending.
    void reset();
    // Once per frame: takes event code 26, records a due step, then carries out the requested
    // undo and redo (in that order).
    void update();
    // After every mouse-up.
    void noteChanges();
    // After every key-up: checked by the frame's update, after the parts of the frame that
    // carry out what the key asked for (a press and its release can come in one frame).
    void noteChangesInUpdate() { changeCheckDue = true; }
    // After a project file has been read into the show: the step this records is the file's
    // show, which keeps the saved flag. Every other step that modifies the show clears it.
    void noteLoad();
    // Before input that may start an edit (a press, a key): the step due from an edit before it
    // is taken now. A slow frame hands on a release and the next gesture together, and what
    // that gesture changes must not join the step of the edit before it.
    void takeDueStep() { snapshotIfDirty(); }
    // Carried out by the next update.
    void requestUndo() { undoRequested = true; }
    void requestRedo() { redoRequested = true; }
    // Records a step at once (vertical resizing on the timeline).
    void snapshotNow();
    // Forgets the newest step; the show is left as it is.
    void dropNewestStep();

    // Steps that made the project unsaved since the last save or autosave.
    int32_t getUnsavedChangeCount() const { return unsavedChangeCount; }
    void clearUnsavedChangeCount() { unsavedChangeCount = 0; }

    int32_t getChangeCount() const { return changeCount; }
    // Rises whenever the current snapshot becomes another one: a new step, an undo, a redo, a
    // reset. Tells whether a save started earlier wrote the show shown now.
    uint64_t getSnapshotVersion() const { return snapshotVersion; }
    int32_t getUndoCount() const { return undoCount; }
    int32_t getRedoCount() const { return redoCount; }
    int32_t getHead() const { return head; }
    bool isDirty() const { return dirty; }
    // The snapshot of the state the user sees after the last step, undo or redo.
    const HistorySnapshot& getCurrentSnapshot() const { return ring[size_t(head)]; }

    // The steps with the position in them: taken before an open that clears the show, given
    // back when the open fails, so the user's steps outlive it.
    struct Steps {
        std::vector<HistorySnapshot> ring;
        int32_t head = 0;
        int32_t undoCount = 0;
        int32_t redoCount = 0;
        int32_t changeCount = 0;
        int32_t unsavedChangeCount = 0;
    };
    Steps getSteps() const;
    // Leaves no step pending; the show itself is the caller's to rebuild.
    void setSteps(Steps steps);

    // Runs at the end of every undo and redo (the timeline scrolls to the selection).
    std::function<void()> afterRestore;

    // A complete copy of the list's show with the process-wide marks, time cursor and
    // markers. Unchanged elements share their clones with previous when given.
    static HistorySnapshot captureShow(TrackList& list, const HistorySnapshot* previous = nullptr);
    // Rebuilds the list's show (groups, views, pictures, marks, markers) from s and commits
    // the change. A live element equal to its stored copy (hasSameState) stays on its lane as
    // it is, with its preview; the others are cloned from s. The saved flag and the window
    // title are left alone.
    static void rebuildShow(TrackList& list, const HistorySnapshot& s);

private:
    void takeChanges();
    void snapshotIfDirty();
    void saveState();
    HistorySnapshot makeSnapshot() const;
    // Clones of the lane's elements; an element equal to its counterpart in previous (the
    // same lane of the snapshot before: the same state version, else hasSameState) shares that
    // clone instead, and a lane equal throughout shares the whole list.
    static HistoryTrack copyTrack(const Track& track, const HistoryTrack* previous);
    void undo();
    void redo();
    void restore();

    int32_t unsavedChangeCount = 0;
    int32_t changeCount = 0;
    TrackListRef trackList;
    std::vector<HistorySnapshot> ring;
    int32_t ringSize = ringCapacity;
    int32_t head = 0;
    int32_t undoCount = 0;
    int32_t redoCount = 0;
    uint64_t snapshotVersion = 0;
    bool dirty = false;
    bool loadStepPending = false; // the next recorded step is a project file's show
    bool modifiedPending = false; // the last check that found a change found the show modified
    bool redoRequested = false;
    bool changeCheckDue = false;
    bool undoRequested = false;
    // The global action lists never drop a callback; theirs check this token so that a
    // destroyed history is never called.
    std::shared_ptr<int> aliveToken = std::make_shared<int>(0);
};

} // namespace gm
