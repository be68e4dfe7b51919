/*
 * Defines the four static hooks as empty std::function objects; calling one before it is assigned
 * throws std::bad_function_call.
 */
#include "project/ElementRecordHooks.h"

namespace gm {

ElementRecordHooks::MakeCrossfade ElementRecordHooks::makeCrossfade;
ElementRecordHooks::DescribeCrossfade ElementRecordHooks::describeCrossfade;
ElementRecordHooks::MakeGrouped ElementRecordHooks::makeGrouped;
ElementRecordHooks::DescribeGrouped ElementRecordHooks::describeGrouped;

} // namespace gm
