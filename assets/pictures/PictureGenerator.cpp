// Build step: draws every picture the application loads by name into the asset folder.
// Usage: PictureGenerator <output folder>. Writes "pictures.stamp" last, so an
// interrupted run is repeated by the next build. With --library it draws the pictures of the
// default image library instead, which the build packs into "defaultLib.zip".
#include "Picture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

using namespace pictures;

int main(int argc, char** argv) {
    const bool library = argc == 3 && std::string(argv[1]) == "--library";
    if (argc != 2 && !library) {
        std::fprintf(stderr, "usage: %s <output folder>\n       %s --library <output folder>\n", argv[0], argv[0]);
        return 2;
    }
    std::filesystem::path folder = argv[library ? 2 : 1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }
    std::vector<Picture> all;
    if (library) {
        all = libraryPictures();
    } else {
        for (auto group : {buttonPictures, statusPictures, cursorPictures, scenePictures, wizardPictures}) {
            std::vector<Picture> part = group();
            all.insert(all.end(), part.begin(), part.end());
        }
    }
    std::ofstream stamp;
    std::string list;
    for (const Picture& picture : all) {
        Canvas canvas(picture.width, picture.height, picture.scale);
        picture.draw(canvas);
        std::filesystem::path path = folder / picture.name;
        if (!canvas.writePng(path.string())) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        list += picture.name + " " + std::to_string(picture.width) + "x" + std::to_string(picture.height) + "\n";
    }
    stamp.open(folder / "pictures.stamp", std::ios::binary | std::ios::trunc);
    stamp << list;
    return stamp.good() ? 0 : 1;
}
