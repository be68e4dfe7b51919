#pragma once
// The one place the OpenGL API comes in: libepoxy loads the functions of the current
// context (3.3 core). Renderers include this header for raw GL calls; the object
// wrappers (textures, frame buffers, programs, buffers, scoped state) build on it.
#include <epoxy/gl.h>
#include <glm/glm.hpp>

#include <cstdint>
#include <string>

namespace platform {

// GL objects may outlive their context (static renderer tables are released at exit,
// after the window is gone). Each object remembers the token of the context it was made
// in and deletes its GL name only while that context is still alive; calling GL with no
// current context would abort inside the function loader.
uint64_t glContextToken();
bool glContextAlive(uint64_t token);
// Called by whoever creates and destroys the GL context (Window).
uint64_t glContextCreated();
void glContextDestroyed();

// Readable name of a glGetError code; "" for GL_NO_ERROR.
std::string glErrorName(GLenum error);
// Returns and clears the pending error flags as text, "" when there were none.
std::string glTakeErrors();

int glMaxTextureSize();
int glMaxTextureUnits();

// Clears the bound frame buffer's colour (and depth, when asked).
void glClearColorDepth(const glm::vec4& color, bool depth = true);

} // namespace platform
