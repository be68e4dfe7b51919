/*
 * Starts the process with nothing focused and numbers widgets as they are constructed.
 */
#include "core/Focusable.h"

#include "core/TextUtils.h"

namespace gm {

int Focusable::focusedId = -1;

Focusable::Focusable() : focusId(utils::nextId()) {}

} // namespace gm
