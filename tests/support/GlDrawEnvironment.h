#pragma once
// The GL environment of the test programs that draw: one hidden context, the installed OpenGL
// renderer and the drawing globals, from the first test to the end of the program (building
// the renderer's programs once keeps the suites quick under the software renderer).
#include <functional>

#include "draw/GlDrawBackend.h"

namespace lwtest {

// Registers the environment with GoogleTest, once per program however often it is called;
// beforeTeardown (when given) runs at the end, before the renderer goes, for what a program's
// tests left holding GL objects. Call it from a static initialiser, before the tests run.
bool addGlDrawEnvironment(std::function<void()> beforeTeardown = {});

// The renderer installed for the program; null until the environment is set up.
gm::GlDrawBackend* installedGlDrawBackend();

// For a fixture's SetUp: fails when there is no renderer, else makes it the current one.
void useInstalledGlDrawBackend();

// For a fixture's TearDown: pops whatever drawing frames a test left and flushes.
void unwindDrawStack();

} // namespace lwtest
