/*
 * Lays out and draws a group's header: the name, the device label and their backgrounds. The name
 * flows from the group's string through updateName into the text line and the editor, and
 * commitName writes the displayed text back. The editor comes from an installed factory and is
 * made on the first input event or when a focus group is set; until then the plain text line is
 * drawn. Changes to text, colours or hover set needsRedraw, which newRender hands out once.
 */
#include "model/TrackHandle.h"

#include "core/Draw.h"
#include "core/OptionsKey.h"
#include "core/TextUtils.h"
#include "model/DeviceConfig.h"

namespace gm {

namespace {

const Color defaultBackground{0.2421f, 0.2421f, 0.2578f};

struct FamilyColours {
    Color active, selected, hover;
};

// A family without colours of its own falls to the greys, so the header has a full set for any
// value.
FamilyColours coloursOf(DeviceFamily family) {
    switch (family) {
    case FAMILY_KPOI:
        return {{0.0f, 0.4f, 0.67f}, {0.0f, 0.36f, 0.6f}, {0.0f, 0.33f, 0.53f}};
    case FAMILY_ZO1:
        return {{0.6f, 0.02f, 0.49f}, {0.5f, 0.02f, 0.49f}, {0.45f, 0.02f, 0.3f}};
    case FAMILY_ZO2_PROP:
        return {{0.0f, 0.58f, 0.56f}, {0.0f, 0.5f, 0.5f}, {0.0f, 0.45f, 0.42f}};
    case FAMILY_ZO2_CUSTOM:
        return {{0.902f, 0.406f, 0.0f}, {0.855f, 0.351f, 0.0f}, {0.789f, 0.316f, 0.0f}};
    default:
        return {{0.38f, 0.38f, 0.38f}, {0.33f, 0.33f, 0.33f}, {0.3f, 0.3f, 0.3f}};
    }
}

// The static lives inside the function so that it is constructed on first use, whatever the order
// in which other files' statics are initialised. It is empty until a factory is installed.
TrackHandleEditorFactory& installedFactory() {
    static TrackHandleEditorFactory factory;
    return factory;
}

// getGroupName returns a reference, so the fallback for a header without a group name must outlive
// the call.
const std::string emptyName;

} // namespace

void setTrackHandleEditorFactory(TrackHandleEditorFactory factory) { installedFactory() = std::move(factory); }

const TrackHandleEditorFactory& getTrackHandleEditorFactory() { return installedFactory(); }

TrackHandle::TrackHandle(Rectf* groupBounds, Rectf* timelineView, std::string* groupName)
    : parentRect(groupBounds), clipRect(timelineView), groupName(groupName), nameText("", fontSize),
      labelText("", fontSize), focusGroup(FocusGroup::create()), focusId(utils::nextId()) {
    updateName();
    setPosition(parentRect ? parentRect->getUpperLeft() : glm::vec2(0.0f));
}

void TrackHandle::updateName() { showName(getGroupName()); }

const std::string& TrackHandle::getGroupName() const { return groupName ? *groupName : emptyName; }

void TrackHandle::showName(const std::string& text) {
    nameText.setText(text);
    if (editor) editor->setText(text);
    layoutTexts();
    needsRedraw = true;
}

// Writes straight into the group's string without calling its setName; the group notices when
// commitChanges compares the name with the committed one.
std::string TrackHandle::commitName() {
    if (!groupName) return getDisplayedName();
    *groupName = getDisplayedName();
    return *groupName;
}

// Changes only what is shown; the group's name stays whole, and updateName brings it back.
void TrackHandle::shortenDisplayedName() {
    const std::string& name = getGroupName();
    if (name.size() <= shortNameBytes) return;
    // Back to the first byte of the character the cut would split.
    size_t cut = shortNameBytes;
    // UTF-8 continuation bytes have the top bits 10. If the cut lands on the second byte of C3 A9,
    // A9 & C0 gives 80 and the cut steps back to C3, so the whole character is left out. The size
    // check above keeps name[cut] in range.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    showName(name.substr(0, cut) + "...");
}

void TrackHandle::resizeToName() {
    const int w = int(Draw::measureText(getDisplayedName(), fontSize).x);
    // The two cases meet without a jump: a text 63 wide gives 100, one 64 wide gives 101, and one
    // 120 wide gives 157.
    size = {w < 64 ? 100.0f : float(w) + 37.0f, height};
    setPosition(rect.getUpperLeft());
}

void TrackHandle::setDeviceConfig(const DeviceConfig& config) {
    deviceLabelText = config.getResolutionLabel();
    labelText.setText(deviceLabelText);
    const FamilyColours colours = coloursOf(config.getDeviceFamily());
    activeColor = colours.active;
    selectedColor = colours.selected;
    hoverColor = colours.hover;
    // A new label has a new width, so it has to be centred again.
    layoutTexts();
    needsRedraw = true;
}

// The rectangles come first because the texts are placed from them; the editor is laid out last,
// against the finished header.
void TrackHandle::setPosition(const glm::vec2& topLeft) {
    rect = Rectf(topLeft, topLeft + size);
    labelRect = Rectf(topLeft.x, topLeft.y, topLeft.x + labelWidth, topLeft.y + height);
    layoutTexts();
    if (editor) editor->layout();
}

void TrackHandle::layoutTexts() {
    // Text positions are baselines: a line box centred in the header, its baseline 3 px above
    // the box's bottom, as the labels of the widgets place theirs.
    auto baseline = [](float top, const TextLine& line) {
        const float lineHeight = Draw::measureText("0", line.getFontSize()).y;
        // With a height of 30 and a line height of 14, the box ends at top + 22 and the baseline
        // lies at top + 19.
        return top + (height + lineHeight) * 0.5f - 3.0f;
    };
    const glm::vec2 topLeft = rect.getUpperLeft();
    nameText.setPosition({topLeft.x + nameOffset + 3.0f, baseline(topLeft.y, nameText)});
    labelText.setPosition({labelRect.x1 + (labelWidth - labelText.getWidth()) * 0.5f, baseline(labelRect.y1, labelText)});
}

bool TrackHandle::isVisible() const {
    if (!clipRect) return true;
    // The comparisons are inclusive, so a header that just touches the edge still counts as
    // visible.
    return rect.x1 <= clipRect->x2 && rect.x2 >= clipRect->x1 && rect.y1 <= clipRect->y2 && rect.y2 >= clipRect->y1;
}

void TrackHandle::setHovered(bool h) {
    if (hovered == h) return;
    hovered = h;
    needsRedraw = true;
}

// The order is the precedence: active wins over selected, and selected over hovered.
Color TrackHandle::getBackgroundColor(bool selected, bool active) const {
    if (active) return activeColor;
    if (selected) return selectedColor;
    if (hovered) return hoverColor;
    return defaultBackground;
}

void TrackHandle::drawHandle(bool selected, bool active) {
    if (!isVisible()) return;
    const Color background = getBackgroundColor(selected, active);
    Draw::rect(rect, ColorA(background, 1.0f));
    if (editor)
        editor->draw();
    else
        Draw::textLine(nameText, {0.0f, 0.0f});
    // The label box shows the group's colour while the options window shows the track panel.
    const bool lit = hovered || (active && currentOptionsKey == trackOptionsKey);
    Draw::rect(labelRect, ColorA(lit ? background : Color(0.0f), 1.0f));
    // The offset is zero because layoutTexts already stored window positions in the text lines.
    Draw::textLine(labelText, {0.0f, 0.0f});
}

void TrackHandle::update() {
    if (editor && isVisible()) editor->update();
}

bool TrackHandle::newRender() {
    // When the header's own mark is set, the editor is not asked until the next call.
    if (needsRedraw) {
        needsRedraw = false;
        return true;
    }
    return editor && editor->newRender();
}

// Returns null while no factory is installed or when the factory makes nothing, and tries again on
// the next call. A new editor is given the displayed text and the focus group here, because
// earlier updates had no editor to reach.
TrackHandleEditor* TrackHandle::getEditor() {
    if (!editor) {
        if (const TrackHandleEditorFactory& factory = installedFactory()) {
            editor = factory(*this);
            if (editor) {
                editor->setText(nameText.getText());
                editor->joinFocusGroup(focusGroup);
            }
        }
    }
    return editor.get();
}

void TrackHandle::setFocusGroup(FocusGroupRef group) {
    // Stored before getEditor runs, so that a newly made editor joins this group and not the
    // previous one.
    focusGroup = std::move(group);
    if (editor)
        editor->joinFocusGroup(focusGroup);
    else
        getEditor(); // a new editor joins the group itself
}

// Like the other input handlers below, this makes the editor on demand, and the event is dropped
// if there is none.
void TrackHandle::mouseMove(platform::MouseEvent& e) {
    if (TrackHandleEditor* ed = getEditor()) ed->mouseMove(e);
}

void TrackHandle::mouseDrag(platform::MouseEvent& e) {
    if (TrackHandleEditor* ed = getEditor()) ed->mouseDrag(e);
}

void TrackHandle::mouseDown(platform::MouseEvent& e) {
    if (TrackHandleEditor* ed = getEditor()) ed->mouseDown(e);
}

void TrackHandle::mouseDoubleClick(platform::MouseEvent& e) {
    if (TrackHandleEditor* ed = getEditor()) ed->mouseDoubleClick(e);
}

void TrackHandle::keyDown(platform::KeyEvent& e) {
    if (TrackHandleEditor* ed = getEditor()) ed->keyDown(e);
}

// Does not create an editor: without one there is no edit to cancel, and the answer is false.
bool TrackHandle::cancelEditing() { return editor && editor->cancelEditing(); }

} // namespace gm
