/*
 * Lays out paragraphs line by line down the area inside the margins, then draws the pictures over
 * them. draw() reads the caller's text directly, so it shows the current state even if newRender()
 * has not run; newRender() compares that text with the stored copy and then brings the copy up to
 * date.
 */
#include "ui/FormatedPage.h"

#include "core/Draw.h"
#include "ui/PictureCache.h"

namespace gm {

namespace {

// A picture id is an index into this table, so reordering the entries changes the picture that
// existing ids show.
const char* const pictures[] = {
    "ufwimgRemote.png",          "ufwimgRemotePro.png",      "ufwimgSuccess.png",
    "ufwimgFailed.png",          "ufwimgRemoteConnect.png",  "ufwimgRemoteTurnOn.png",
    "ufwimgUnitTurnOn.png",      "ufwimgUnitMoveCloser.png", "ufwimgUnitAfterBouper.png",
    "ufwimgKpoiTurnOn.png",      "ufwimgKpoiAfterBouper.png", "ufwimgKpoiBootmode.png",
    "ufwimgCubeBootmode.png",
};
constexpr int pictureCount = int(sizeof(pictures) / sizeof(pictures[0]));

// 1 aligns right, 2 centres and other values align left: with left 10, area width 200 and width
// 50, x is 160, 85 or 10.
float alignedX(int alignment, float left, float areaWidth, float width) {
    if (alignment == 1) return left + areaWidth - width;
    if (alignment == 2) return left + (areaWidth - width) * 0.5f;
    return left;
}

} // namespace

FormatedPage::FormatedPage(Rectf& parentRect, Rectf& clipRect, const glm::vec2& margin, FormatedText* text)
    : UiComponent(parentRect, clipRect), source(text), copy(*text), margin(margin) {
    setSize({parentRect.getWidth(), parentRect.getHeight()});
    resize();
}

const char* FormatedPage::pictureAsset(int id) { return id >= 0 && id < pictureCount ? pictures[id] : nullptr; }

void FormatedPage::drawImage(int id, const Rectf& rect) {
    const char* asset = pictureAsset(id);
    if (!asset) return;
    if (const TextureRef& texture = PictureCache::get(asset)) Draw::textureTinted(texture, rect, ColorA(1.0f));
}

bool FormatedPage::newRender() {
    if (*source == copy) return false;
    copy = *source;
    return true;
}

void FormatedPage::draw() {
    if (!isVisible()) return;
    const Rectf area(rect.x1 + margin.x, rect.y1 + margin.y, rect.x2 - margin.x, rect.y2 - margin.y);
    const float width = area.getWidth();
    float cursor = 0.0f;
    bool firstLine = true;
    for (const FormatedText::Paragraph& p : source->paragraphs) {
        std::string line;
        for (size_t i = 0; i < p.text.size(); ++i) {
            line += p.text[i];
            // A line ends at a newline or at the paragraph's last character, so a trailing newline
            // adds no empty line and an empty paragraph takes no space.
            if (p.text[i] != '\n' && i + 1 != p.text.size()) continue;
            const glm::vec2 measured = Draw::measureText(line, p.fontSize);
            // The first line of the page sits one text height below the area's top.
            if (firstLine) {
                cursor += measured.y;
                firstLine = false;
            }
            const float x = alignedX(p.alignment, area.x1, width, measured.x) + p.offset;
            Draw::text(line, {x, area.y1 + cursor}, ColorA(p.color, 1.0f), p.fontSize);
            line.clear();
            // With text 14 high and a spacing of 20 the lines sit 14, 34 and 54 below the area's
            // top. The step after a paragraph's last line also places the next paragraph.
            cursor += p.spacing;
        }
    }
    for (const FormatedText::Image& image : source->images) {
        // Offsets count from the area and not from the text cursor, so longer text does not push
        // pictures down.
        const float x = alignedX(image.alignment, area.x1, width, image.size.x) + image.offset.x;
        const float y = area.y1 + image.offset.y;
        drawImage(image.pictureId, Rectf(x, y, x + image.size.x, y + image.size.y));
    }
}

} // namespace gm
