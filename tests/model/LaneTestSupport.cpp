/*
 * Appends drawn text to the recorder's list and points the global draw backend at the recorder
 * while its scope object lives.
 */
#include "LaneTestSupport.h"

#include "core/Draw.h"
#include "core/TextLine.h"

namespace lwtest {

void RecordingDraw::textLine(const gm::TextLine& line, const glm::vec2&) { texts.push_back(line.getText()); }

ScopedRecordingDraw::ScopedRecordingDraw() { gm::Draw::setBackend(&draw); }

ScopedRecordingDraw::~ScopedRecordingDraw() { gm::Draw::setBackend(nullptr); }

} // namespace lwtest
