#pragma once
// The helper library in one include. ScopedFboDraw stays apart: it brings in OpenGL.
#include "core/ChangeCheck.h"
#include "core/ColourUtils.h"
#include "core/ExtendedMouseEvent.h"
#include "core/FileUtils.h"
#include "core/GeometryUtils.h"
#include "core/TextUtils.h"
#include "core/TimeUtils.h"
#include "core/UseCount.h"
