#pragma once
// The row under the lanes that shows the music: the waveform in step with the time axis, the
// loading status, or the load button when there is no music. It opens the file dialog for a
// music file, removes the music, cancels a load on Escape, shows the audio option panel when
// clicked, seeks the play cursor by clicking or dragging, and runs the music player's
// per-frame work. Main thread only.
#include <memory>

#include "preview/Waveform.h"
#include "ui/Content.h"

namespace gm {

class Music : public Content {
public:
    // Key of the audio option panel in showOptionsAction.
    static constexpr int audioOptionsKey = 1002;
    // The file dialog's name for the long list of music extensions.
    static constexpr const char* musicFilterName = "Music files";

    // viewRect: the timeline window's content rect (left edge = x of time 0); rowRect: the
    // row's own rect. Both belong to the window and outlive the row.
    Music(Rectf& viewRect, Rectf& rowRect, std::shared_ptr<Waveform> waveform);
    ~Music() override;

    void update() override;
    void resize() override;
    void mouseMove(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    void show() override;
    void draw() override;
    void drawOverlay() override;
    bool newRender() override;

    // Takes a pending Escape code while music is loading and cancels the load. The window asks
    // before its contents' update: the track list takes every Escape for itself.
    bool cancelLoadOnEscape();

    bool isSeeking() const { return seeking; }

private:
    // The file dialog at the music folder; whatever it returns goes to the player, which
    // reports a cancelled dialog itself.
    void openMusicDialog();
    Rectf loadButtonArea() const;

    Rectf* viewRect;
    Rectf* rowRect;
    std::shared_ptr<Waveform> waveform;
    bool seeking = false;
};

} // namespace gm
