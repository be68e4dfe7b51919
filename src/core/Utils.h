#pragma once
// The whole helper library in one include.
#include "core/ColourUtils.h"
#include "core/FileUtils.h"
#include "core/GeometryUtils.h"
#include "core/TextUtils.h"
#include "core/TimeUtils.h"
#include "core/UseCount.h"
