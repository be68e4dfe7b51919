#pragma once
// One generated picture: its asset name, its pixel size and its drawing.
#include "Canvas.h"

#include <functional>
#include <string>
#include <vector>

namespace pictures {

struct Picture {
    std::string name;
    int width;   // pixels
    int height;  // pixels
    float scale; // pixels per design unit; the drawing works in design units
    std::function<void(Canvas&)> draw;
};

// The groups, each in its own file.
std::vector<Picture> buttonPictures();
std::vector<Picture> statusPictures();
std::vector<Picture> cursorPictures();
std::vector<Picture> scenePictures();
std::vector<Picture> wizardPictures();
// Not application assets: the pictures packed into the default library archive.
std::vector<Picture> libraryPictures();

} // namespace pictures
