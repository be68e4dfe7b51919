#pragma once

namespace gm {

// How the preview draws a prop. Stored in project files as its int value.
enum VisualizationType : int {
    VIS_POI = 1,
    VIS_HOOP = 2,
    VIS_BUUGENG = 3,
    VIS_CLUB = 4,
    VIS_CYR_WHEEL = 5,
    VIS_WAND = 6,
    VIS_STAFF = 7,
};

} // namespace gm
