/*
 * Hands its arguments to ValueSelector; derived pickers add cells through layOut.
 */
#include "widgets/FavoriteSelector.h"

namespace gm {

FavoriteSelector::FavoriteSelector(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, const Format& format)
    : ValueSelector(parentRect, clipRect, offset, format) {}

} // namespace gm
