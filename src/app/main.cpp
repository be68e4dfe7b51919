// Starts the application: the window opens as the borderless splash and the application
// object takes it through the start-up stages.
#include "app/Lumaweave3App.h"

#include <memory>

int main(int argc, char** argv) {
    return platform::App::launch(argc, argv, gm::Lumaweave3App::prepareSettings,
                                 [] { return std::make_unique<gm::Lumaweave3App>(); });
}
