/*
 * Draws one bank tile and turns clicks on it into uploads. update() polls the active device for
 * the bank's name each frame and caches it in full and shortened form; draw() paints from that
 * cache and from rectangles that resize() has already moved to window position. Mouse handlers
 * only change flags and request a redraw, which newRender() reports once. The Erase button is a
 * child that gets its own share of these calls.
 */
#include "upload/UploadSelectBank.h"

#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/Globals.h"
#include "core/TimeUtils.h"
#include "upload/UploadManager.h"
#include "widgets/Button.h"

namespace gm {

namespace {

constexpr float fontSize = 13.0f;
constexpr float tileHeight = 27.0f;
constexpr float eraseWidth = 60.0f;
// The Erase button's width and the gap before it.
constexpr float nameAreaCut = 80.0f;
const ColorA emptySquare(0.66f, 0.66f, 0.66f, 1.0f);

// All four edges count as inside. Whether the event was already handled is left to the callers.
bool inside(const Rectf& r, const MouseEvent& e)
{
    const float x = float(e.getX()), y = float(e.getY());
    return r.x1 <= x && x <= r.x2 && r.y1 <= y && y <= r.y2;
}

// Shifts a rectangle given relative to the tile into window coordinates, where drawing and hit
// tests take place.
Rectf placed(const Rectf& r, const glm::vec2& at)
{
    return Rectf(r.x1 + at.x, r.y1 + at.y, r.x2 + at.x, r.y2 + at.y);
}

} // namespace

UploadSelectBank::UploadSelectBank(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, int bank,
                                   const Color& colour, std::shared_ptr<UploadManager> uploadManager,
                                   std::shared_ptr<DeviceList> deviceList)
    : UiComponent(parentRect, clipRect, offset), bank(bank), bankColour(colour, 1.0f),
      uploadManager(std::move(uploadManager)), deviceList(std::move(deviceList))
{
    Button::Format format;
    format.setAlign(alignRight)
        .setVerticalAlign(alignCentre)
        .setTextAlign(alignCentre)
        .setSize({eraseWidth, tileHeight})
        .setColorBackground(ColorA(0.22f, 0.22f, 0.22f, 1.0f))
        .setColorHoverBackground(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
        .setColorPressedBackground(ColorA(0.66f, 0.66f, 0.66f, 1.0f))
        .setTooltip("Erase bank")
        .setLabel("Erase");
    // The callback holds the device list weakly, so the button does not keep it alive, and does
    // nothing once it is gone. The bank is copied so that the callback needs no pointer to the
    // tile.
    std::weak_ptr<DeviceList> devices = this->deviceList;
    const int tileBank = bank;
    eraseButton = std::make_shared<Button>(
        rect, clipRect,
        [devices, tileBank] {
            if (auto list = devices.lock())
                list->eraseBankOnAllDevices(tileBank);
        },
        glm::vec2(0.0f), format);
    // Must follow the creation of the button, because resize() lays it out too.
    resize();
    // Matches the empty bankName at the start: update() shows the button only when the name
    // changes to a non-empty one.
    eraseButton->hide();
}

UploadSelectBank::~UploadSelectBank() = default;

// Asks the device directly instead of the cached bankName.
bool UploadSelectBank::isBankEmpty() const
{
    const DeviceHandleRef handle = deviceList->getActiveHandle();
    return !handle || handle->getBankName(bank).empty();
}

void UploadSelectBank::resize()
{
    const Rectf& parent = getParentRect();
    // For a parent 400 wide the tile is 340 and the name area 260. The Erase button takes the last
    // 60, which leaves a gap of 20, so no click can hit both.
    size = {parent.x2 - parent.x1 - 60.0f, tileHeight};
    setSize(size);
    updatePosition();
    nameArea = Rectf(0.0f, 0.0f, size.x - nameAreaCut, tileHeight);
    placedNameArea = placed(nameArea, position);
    colourSquare = Rectf(4.0f, 4.0f, 23.0f, 23.0f);
    placedColourSquare = placed(colourSquare, position);
    // In the same example the text may be 225 wide. It starts at x = 33 and so ends at 258 at the
    // latest, just inside the name area.
    maxTextWidth = int(size.x - 27.0f - 8.0f - nameAreaCut);
    const float h = Draw::measureText("0", fontSize).y;
    textPosition = {position.x + 27.0f + 6.0f, position.y + (tileHeight - h) / 2.0f + h - 3.0f};
    eraseButton->resize();
    requestRedraw();
}

void UploadSelectBank::update()
{
    const DeviceHandleRef handle = deviceList->getActiveHandle();
    const std::string name = handle ? handle->getBankName(bank) : std::string();
    // Shortening has to measure text, so it runs only when the name differs from the last one.
    // Losing the active device gives an empty name and hides the button as well.
    if (name != bankName) {
        bankName = name;
        shortenedName = utils::truncateText(bankName, true, float(maxTextWidth), fontSize);
        hasName = !shortenedName.empty();
        if (name.empty())
            eraseButton->hide();
        else
            eraseButton->show();
        requestRedraw();
    }
    eraseButton->update();
}

void UploadSelectBank::draw()
{
    if (!isVisible())
        return;
    // Pressed wins over hovered, since the mouse is normally over the tile while it is held.
    const ColorA& background = pressed ? pressedBackground : hovered ? hoveredBackground : normalBackground;
    Draw::rect(placedNameArea, background);
    Draw::rect(placedColourSquare, isBankEmpty() ? emptySquare : bankColour);
    Draw::strokedRect(placedColourSquare, ColorA(0.0f, 0.0f, 0.0f, 1.0f), 1.0f);
    Draw::text(hasName ? shortenedName : std::string("Empty"), textPosition, ColorA(1.0f, 1.0f, 1.0f, 1.0f),
               fontSize);
    eraseButton->draw();
}

void UploadSelectBank::mouseMove(MouseEvent& e)
{
    if (!e.isHandled() && isVisible()) {
        const bool in = inside(placedNameArea, e);
        if (in && !hovered) {
            Cursor::setTooltip(bankName, placedNameArea);
            hovered = true;
            requestRedraw();
        } else if (in && shortenedName == bankName) {
            Cursor::setTooltip(bankName, placedNameArea);
        } else if (!in && hovered) {
            hovered = false;
            requestRedraw();
        }
    }
    eraseButton->mouseMove(e);
}

void UploadSelectBank::mouseDown(MouseEvent& e)
{
    if (e.isHandled() || !isVisible())
        return;
    if (inside(placedNameArea, e) && e.isLeft()) {
        // The upload call does not touch the global currentBank, so the tile switches it here
        // itself.
        uploadManager->uploadTrackToBank(unsigned(bank));
        currentBank = bank;
        pressed = true;
        requestRedraw();
    }
    eraseButton->mouseDown(e);
}

void UploadSelectBank::mouseUp(MouseEvent& e)
{
    // No hit test: releasing the button anywhere ends the pressed look, even if the mouse has left
    // the tile.
    if (pressed) {
        pressed = false;
        requestRedraw();
    }
    eraseButton->mouseUp(e);
}

bool UploadSelectBank::newRender()
{
    // Both flags are fetched before they are combined. Writing the call behind || could skip the
    // button and leave its request pending for another frame.
    const bool button = eraseButton->newRender();
    const bool own = redraw;
    redraw = false;
    return button || own;
}

} // namespace gm
