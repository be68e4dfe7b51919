#pragma once
// Immediate drawing of a whole texture into a rectangle under the current matrices
// (MatrixStack), for what is drawn outside the batched renderers (the splash picture).
// Uses the blending state in effect; the texture shows upright (see GlTexture.h).
#include "platform/GlTexture.h"

namespace platform {

// Does nothing for an empty reference.
void drawTexture(const Texture2dRef& texture, const glm::vec2& upperLeft, const glm::vec2& lowerRight);

} // namespace platform
