#pragma once
// The model reaches a few kind-specific operations through hooks, since the element kinds
// live above it. installModelHooks fills them; the application calls it once at start-up.
namespace gm {

void installModelHooks();

} // namespace gm
