#pragma once
// The image library's tile of one picture file: the left square of the picture (repeated to
// the right when narrower) with the file name under it and a badge with the picture's height
// in pixels. Dragged onto lanes it makes an image element whose picture goes into the
// project's image store; its right-click menu deletes the file or puts the picture into the
// selected elements. The tile keeps its loaded picture for its whole life and makes its
// texture on first use. Main thread only, except the constructor, which the library's
// loading thread runs.
#include <filesystem>
#include <memory>
#include <string>

#include <glm/vec2.hpp>

#include "core/Rect.h"
#include "core/TextLine.h"
#include "core/TextureRef.h"
#include "effects/Thumbnail.h"
#include "model/ImageFingerprint.h"
#include "platform/Surface.h"

namespace gm {

class ImgThumbnail : public Thumbnail, public std::enable_shared_from_this<ImgThumbnail> {
public:
    static constexpr float badgeFontSize = 10.0f;
    static constexpr int scaledHeight = 200;

    // surface: the decoded picture (premultiplied when it has alpha); never null.
    ImgThumbnail(Rectf* windowRect, const std::filesystem::path& path, std::shared_ptr<platform::Surface8u> surface);
    ~ImgThumbnail() override;

    void draw() override;
    void drawDragged() override;
    void mouseDown(platform::MouseEvent& event) override;
    // A new image element showing the picture, which goes into the store. Returns null, with a
    // status message naming the picture, when the store cannot take it: no element may refer
    // to a picture the store lacks.
    AbstractElementRef createElement(ImageBuffer& images) override;

    // "Delete image": asks first; the confirmed action is confirmDelete.
    void deleteImage();
    // Removes the file (one already gone counts as removed) and asks the library to drop the
    // tiles whose file is gone.
    void confirmDelete();
    static void removePicture(const std::filesystem::path& file);
    // "Replace selected": the track list replaces the selected elements by this picture.
    void replaceSelected();

    const TextureRef& getTexture();
    // Puts the tile's element maker into the track list's replacement; once per run is enough.
    static void installReplaceHook();
    // The text of the delete confirmation.
    static std::string deleteQuestion(const std::filesystem::path& path);

    const std::filesystem::path& getPath() const { return path; }
    const ImageFingerprint& getFingerprint() const { return fingerprint; }
    const glm::vec2& getPictureSize() const { return pictureSize; }
    const std::shared_ptr<platform::Surface8u>& getPicture() const { return picture; }
    const std::shared_ptr<platform::Surface8u>& getScaledPicture() const { return scaledPicture; }
    const Rectf& getDragRect() const { return dragRect; }
    const Area& getTileArea() const { return tileArea; }
    const Area& getDragArea() const { return dragArea; }
    const TextLine& getBadgeText() const { return badgeText; }
    const glm::vec2& getBadgeTextOffset();
    Rectf getBadgeRect() const;
    Rectf getDragDrawRect() const;

private:
    std::filesystem::path path;
    ImageFingerprint fingerprint;
    glm::vec2 pictureSize{0.0f, 0.0f};
    std::shared_ptr<platform::Surface8u> picture;
    std::shared_ptr<platform::Surface8u> scaledPicture;
    TextureRef texture;
    Rectf dragRect;
    Area tileArea;
    Area dragArea;
    TextLine badgeText;
    glm::vec2 badgeTextOffset{0.0f, 0.0f};
};

} // namespace gm
