#pragma once
// Starts SDL's video subsystem once for the process (displays, windows, clipboard).
// Throws std::runtime_error with SDL's reason when it cannot start.
namespace platform {

void ensureSdlVideo();

// Before the first OpenGL context of the process: Mesa's software renderer wakes one thread per
// core for every picture it draws, and the application's frames are mostly a small part of the
// window (the turning prop), where waking eight threads costs more than drawing. Two draw a
// whole window within a frame. A count the user set (LP_NUM_THREADS) is kept; other drivers
// ignore it.
void limitSoftwareRendererThreads();

} // namespace platform
