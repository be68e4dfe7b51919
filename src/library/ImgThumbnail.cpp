/*
 * Turns one decoded picture into a library tile and carries it from there into the project. The
 * constructor prepares what can be done off the main thread: the fingerprint, a copy 200 px high
 * and the areas to cut from it; the texture follows at the first getTexture(). draw() and
 * drawDragged() show pieces of that scaled copy, while createElement() hands the full picture to
 * the image store. The menu actions hold the tile weakly, and a confirmed deletion works on the
 * path alone, so neither depends on the tile still being there.
 */
#include "library/ImgThumbnail.h"

#include <exception>
#include <system_error>

#include "core/Actions.h"
#include "core/Draw.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/GeometryUtils.h"
#include "core/Globals.h"
#include "core/Palette.h"
#include "core/StatusMessages.h"
#include "core/TextUtils.h"
#include "core/TimeUtils.h"
#include "effects/ImgElement.h"
#include "model/ImageBuffer.h"
#include "model/ReplaceElementHooks.h"
#include "platform/GlTexture.h"
#include "platform/Log.h"
#include "platform/MouseEvent.h"
#include "platform/SurfaceOps.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/Menu.h"

namespace gm {

namespace fs = std::filesystem;

namespace {

const Rectf badgeRect(0.0f, 0.0f, 18.0f, 12.0f);

Rectf moved(const Rectf& rect, const glm::vec2& offset) {
    return Rectf(rect.x1 + offset.x, rect.y1 + offset.y, rect.x2 + offset.x, rect.y2 + offset.y);
}

} // namespace

ImgThumbnail::ImgThumbnail(Rectf* windowRect, const fs::path& path_, std::shared_ptr<platform::Surface8u> surface)
    : Thumbnail(windowRect), path(path_), picture(std::move(surface)) {
    elementType = imageElement;
    name = path.filename().string();
    fingerprint = computeImageFingerprint(*picture);
    pictureSize = {float(picture->getWidth()), float(picture->getHeight())};
    scaledPicture = std::make_shared<platform::Surface8u>(
        platform::toRgb(utils::resizeSurfaceToHeight(picture, scaledHeight)));
    // The drag picture keeps the proportions, 80 units standing for 200 scaled pixels: a copy 300
    // px wide gives d = 120 and an area 300 px wide. A narrow one of 150 px gives 60, is raised to
    // 80 and takes an area of 200 px, beyond its own edge.
    int d = int(double(scaledPicture->getWidth()) / 200.0 * 80.0);
    if (d < 81) d = 80;
    dragRect = Rectf(0.0f, 0.0f, float(d), tileSize);
    dragArea = Area(0, 0, int(double(d) / 80.0 * 200.0), scaledHeight);
    tileArea = Area(0, 0, scaledHeight, scaledHeight);
}

ImgThumbnail::~ImgThumbnail() { texture.reset(); }

const TextureRef& ImgThumbnail::getTexture() {
    // Repeat wrapping is needed because the areas may be wider than the copy: with 150 px of
    // picture in a 200 px area, the last 50 px show its left edge again.
    if (!texture)
        texture = platform::Texture2d::create(*scaledPicture, platform::TextureFormat().wrap(GL_REPEAT));
    return texture;
}

Rectf ImgThumbnail::getBadgeRect() const { return moved(badgeRect, position); }

const glm::vec2& ImgThumbnail::getBadgeTextOffset() {
    // The text must be set before the offset is worked out, since centring needs its width. It
    // shows the height of the decoded picture, not the 200 px of the copy.
    if (badgeText.getText().empty()) {
        badgeText.setSize(badgeFontSize);
        badgeText.setText(std::to_string(int(pictureSize.y)));
    }
    // A zero offset means not worked out yet; the result has y = 10, so it can't be mistaken for
    // that and is computed once.
    if (badgeTextOffset == glm::vec2(0.0f, 0.0f))
        badgeTextOffset = {(badgeRect.getWidth() - badgeText.getWidth()) * 0.5f, 10.0f};
    return badgeTextOffset;
}

void ImgThumbnail::draw() {
    if (!isVisible()) return;
    Draw::textureArea(getTexture(), placedTileRect(), tileArea);
    drawName();
    Draw::rect(getBadgeRect(), ColorA(colGrey16, 0.5f));
    const glm::vec2 offset = getBadgeTextOffset();
    Draw::textLine(badgeText, position + offset);
}

Rectf ImgThumbnail::getDragDrawRect() const {
    // The left edge follows the time under the mouse, so the dragged picture stands where that
    // time lies on the timeline; only the height comes from the drag position.
    const float x = timelineOffsetX + utils::msToPixels(timeUnderMouse);
    return moved(dragRect, glm::vec2(x, dragPosition.y));
}

void ImgThumbnail::drawDragged() {
    if (!pressed) return;
    Draw::textureAreaTinted(getTexture(), getDragDrawRect(), dragArea, ColorA(1.0f, 1.0f, 1.0f, highlightAlpha));
}

void ImgThumbnail::mouseDown(platform::MouseEvent& event) {
    if (event.isHandled()) return;
    // The base class sees the press first, whichever button it is; only a right press over this
    // tile goes on to the menu.
    Thumbnail::mouseDown(event);
    if (!event.isRight() || !isMouseOver(event)) return;
    std::shared_ptr<Menu> menu = Menu::create();
    // A reload may drop the tile while its menu is open.
    std::weak_ptr<ImgThumbnail> self = weak_from_this();
    menu->addItem("Delete image", [self] {
        if (auto tile = self.lock()) tile->deleteImage();
    });
    menu->addItem("Replace selected", [self] {
        if (auto tile = self.lock()) tile->replaceSelected();
    });
    menu->show(glm::vec2(event.getPos()));
    // Marks the press as taken, so the tiles after this one in the library's loop return at their
    // first check.
    event.setHandled();
}

AbstractElementRef ImgThumbnail::createElement(ImageBuffer& images) {
    auto element = std::make_shared<ImgElement>();
    try {
        // The store gets the full picture with the texture of the scaled copy. An exception from
        // making the texture ends in the same catch as one from the store.
        const int id = images.addImage(path.string(), picture, getTexture(), fingerprint);
        element->setImage(&images, id);
    } catch (const std::exception& e) {
        LW_LOG_EXC("Failed to add the picture to the project: " + path.string(), e);
        postStatusMessage("The image " + utils::replaceNonAscii(name, '?') + " could not be added to the project",
                          false);
        return nullptr;
    }
    return element;
}

std::string ImgThumbnail::deleteQuestion(const fs::path& path) {
    return "The image will be deleted permanently.\n\nDelete \"" + utils::pathToAscii(path, '_') + "\"?";
}

void ImgThumbnail::deleteImage() {
    const fs::path file = path;
    // The tile may be gone when the answer comes: the action keeps only the path.
    ConfirmDialog::showConfirm(deleteQuestion(file), "Delete", [file] { removePicture(file); });
}

void ImgThumbnail::confirmDelete() { removePicture(path); }

void ImgThumbnail::removePicture(const fs::path& file) {
    std::error_code ec;
    // Removing a file that doesn't exist sets no error code, so it passes without a message. The
    // refresh is posted after a failure too.
    fs::remove(file, ec);
    if (ec) {
        LW_LOG_E("Failed to delete image: " << file.string() << ", " << ec.message());
        postStatusMessage("The image could not be deleted: " + ec.message(), false);
    }
    postEvent(EventCode::refreshLibrary);
}

// The action gets a bare pointer; the menu entry's locked shared pointer keeps the tile alive
// during the call.
void ImgThumbnail::replaceSelected() { replaceSelectedAction.invoke(this); }

void ImgThumbnail::installReplaceHook() {
    setTileElementFunction([](ImgThumbnail* tile, ImageBuffer& images) -> AbstractElementRef {
        return tile ? tile->createElement(images) : nullptr;
    });
}

} // namespace gm
