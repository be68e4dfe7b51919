// TrackList: the developer aid that writes the main element's texture to a picture file.
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/Draw.h"
#include "core/DrawStack.h"
#include "core/Globals.h"
#include "core/ScopedFboDraw.h"
#include "model/TrackList.h"
#include "platform/Files.h"
#include "platform/GlFbo.h"
#include "platform/GlTexture.h"
#include "platform/ImageIo.h"
#include "platform/Log.h"

namespace gm {

namespace {

// Measures from the origin, so a width of 640 and a height of 360 give "(0, 0)-(640, 360)".
std::string areaText(int width, int height) {
    return "(0, 0)-(" + std::to_string(width) + ", " + std::to_string(height) + ")";
}

} // namespace

// Draws the texture into an Fbo of the same size, reads the pixels back and saves them. Without a
// main element, a texture or the target folder the work just stops early; only an exception is
// logged as a failure.
void TrackList::debugSaveMainElementTexture() {
    try {
        if (AbstractElementRef element = getMainElement()) {
            LW_LOG_I("Create Fbo");
            // Without an OpenGL context there is no texture and nothing to render.
            if (TextureRef texture = element->getTexture()) {
                const int width = texture->getWidth();
                const int height = texture->getHeight();
                platform::FboRef fbo = platform::Fbo::create(width, height);
                LW_LOG_I("Render");
                {
                    // The inner block destroys this scope before the pixels are read back below.
                    utils::ScopedFboDraw scope(fbo);
                    DrawStack::push(glm::vec2(float(width), float(height)), glm::vec2(0.0f));
                    Draw::clear(Color(0.0f, 0.0f, 0.0f));
                    Draw::texture(texture, Rectf(0.0f, 0.0f, float(width), float(height)));
                    DrawStack::pop();
                }
                const platform::Surface8u surface = fbo->readPixels8u(false);
                LW_LOG_I("Fbo size " << areaText(fbo->getWidth(), fbo->getHeight()));
                LW_LOG_I("testSurface size " << areaText(surface.getWidth(), surface.getHeight()));
                // The global folder wins when it is set; the platform's folder is only the
                // fallback.
                const std::filesystem::path dataDir = appDataDir.empty() ? platform::appDataDir() : appDataDir;
                const std::filesystem::path folder = dataDir / "debugKpoi";
                std::error_code error;
                // With the error code argument a missing folder gives false instead of an
                // exception, so saving is skipped. The folder is not created here.
                if (std::filesystem::is_directory(folder, error)) {
                    LW_LOG_I("Save");
                    platform::saveImage(surface, folder / "texture.png");
                }
            }
        }
    } catch (const std::exception& e) {
        LW_LOG_EXC("Failed to save the main element's texture", e);
    }
    // Reached on every path, also after a caught exception, so it does not show that a picture was
    // saved.
    LW_LOG_I("Ahoj");
}

} // namespace gm
