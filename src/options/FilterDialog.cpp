/*
 * Builds a modal check list in two windows, one for the title, the optional name field and the
 * buttons, the other for the scrolling rows. Each row is a flag held by the dialog with a check
 * box bound to it, so clicks, ranges and the select buttons work on the same flags and getResult
 * reads them out in row order. Confirming alerts and stays open when the result is not valid;
 * otherwise it runs the callbacks and closes. Set optionRowCount before adding rows, because
 * adding a row already decides which select button shows.
 */
#include "options/FilterDialog.h"

#include <algorithm>

#include "core/Draw.h"
#include "core/Palette.h"
#include "platform/KeyCodes.h"
#include "platform/Log.h"
#include "ui/ScrollableWindow.h"
#include "ui/SimpleWindow.h"
#include "widgets/Button.h"
#include "widgets/CheckBox.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/KeyShortcutListener.h"
#include "widgets/SimpleText.h"
#include "widgets/TextArray.h"

namespace gm {

namespace {

constexpr float sideMargin = 35.0f;
constexpr float bottomMargin = 65.0f;
constexpr float scrollBarThickness = 12.0f;

const ColorA buttonBackground(colGrey16, 1.0f);
const ColorA actionBackground(colGrey22, 1.0f);

Button::Format buttonFormat(const std::string& label, float width, int align, const ColorA& background) {
    Button::Format format;
    format.setLabel(label)
        .setAlign(align)
        .setVerticalAlign(1)
        .setSize({width, 20.0f})
        .setColorBackground(background)
        .setColorHoverBackground(ColorA(colGrey44, 1.0f))
        .setColorPressedBackground(ColorA(colGrey66, 1.0f));
    return format;
}

// Adds 20 px of padding to the measured text and widens short labels to 60 px: a 30 px text gives
// 60, a 55 px text gives 75.
float labelWidth(const std::string& label) { return std::max(Draw::measureText(label, 13.0f).x + 20.0f, 60.0f); }

} // namespace

FilterDialog::FilterDialog(const Format& format_) : Dialog(Dialog::Format()), format(format_) {
    // The size fraction and the minimum have to be in place before updateRect fixes rect, from
    // which both window rectangles are derived. A rect 380 px wide gives a mainRect of 310 px.
    relativeSize = format.sizeFraction;
    minSize = format.minSize;
    updateRect();
    mainRect = Rectf(rect.x1 + sideMargin, rect.y1, rect.x2 - sideMargin, rect.y2);

    auto mainWindow = std::make_shared<SimpleWindow>(mainRect);
    windows.push_back(mainWindow);
    mainContent = std::make_shared<Content>(mainWindow->getContentRect(), mainWindow->getViewRect());
    mainContent->setBackgroundColor(ColorA(colGrey16, 1.0f));
    mainWindow->addContent(mainContent);
    Rectf& area = mainWindow->getContentRect();
    Rectf& clip = mainWindow->getViewRect();

    // Enter confirms also while the name field is being edited: the listener is offered the key
    // before the field.
    mainContent->addChild(
        std::make_shared<KeyShortcutListener>(KeyShortcut(0, platform::Key::Return), [this] { confirm(); }));

    const SimpleText::Format titleFormat(ColorA(colWhite, 1.0f), 2, 0, 0, -1, false, false, 18.0f);
    // The text gets the address of the title in the member format, not in the constructor's
    // parameter, which may be gone once construction ends.
    mainContent->addChild(std::make_shared<SimpleText>(area, clip, glm::vec2(0.0f, 15.0f), &format.title, titleFormat));
    headerHeight = 60.0f;

    if (format.hasNameField) {
        TextArray::Format fieldFormat;
        fieldFormat.setLabel(format.nameLabel)
            .setSize({150.0f, 22.0f})
            .setMaxLength(25)
            .setColorBackground(ColorA(colGrey08, 1.0f))
            .setColorFocusBackground(ColorA(colBlack, 1.0f));
        nameField = std::make_shared<TextArray>(area, clip, glm::vec2(0.0f, 60.0f), fieldFormat);
        nameField->onEnter = [this] { confirm(); };
        mainContent->addChild(nameField);
        headerHeight += 36.0f;
    }

    const SimpleText::Format labelFormat(ColorA(colWhite, 1.0f), 0, 0, 0, -1, false, false, 13.0f);
    mainContent->addChild(
        std::make_shared<SimpleText>(area, clip, glm::vec2(0.0f, headerHeight), &format.listLabel, labelFormat));
    // headerHeight is now 90, or 126 with a name field (60 + 36 + 30). It does not change after
    // this, and resize uses it again to place the top of the list.
    headerHeight += 30.0f;

    const float cancelWidth = labelWidth("Cancel");
    cancelButton = std::make_shared<Button>(area, clip, [this] { close(); }, glm::vec2(0.0f, 20.0f),
                                            buttonFormat("Cancel", cancelWidth, 1, buttonBackground));
    mainContent->addChild(cancelButton);
    confirmButton = std::make_shared<Button>(
        area, clip, [this] { confirm(); }, glm::vec2(cancelWidth + 5.0f, 20.0f),
        buttonFormat(format.confirmLabel, labelWidth(format.confirmLabel), 1, actionBackground));
    mainContent->addChild(confirmButton);
    // Select All and Deselect All share one position, so one of them has to be hidden at any time;
    // updateSelectButtons takes care of that as rows are added and clicked.
    selectAllButton = std::make_shared<Button>(area, clip, [this] { selectAll(); }, glm::vec2(0.0f, 20.0f),
                                               buttonFormat("Select All", 80.0f, 0, actionBackground));
    mainContent->addChild(selectAllButton);
    deselectAllButton = std::make_shared<Button>(area, clip, [this] { deselectAll(); }, glm::vec2(0.0f, 20.0f),
                                                 buttonFormat("Deselect All", 80.0f, 0, actionBackground));
    mainContent->addChild(deselectAllButton);
    selectAllButton->setHidden(true);

    listRect = Rectf(rect.x1 + sideMargin, rect.y1 + headerHeight, rect.x2 - sideMargin, rect.y2 - bottomMargin);
    auto listWindow = std::make_shared<ScrollableWindow>(listRect);
    listWindow->setWheelScrollsVertical();
    ScrollBar::Format barFormat;
    barFormat.thickness = scrollBarThickness;
    listWindow->setScrollBarFormat(barFormat);
    listWindow->getHorizontalBar().disabled = true;
    windows.push_back(listWindow);
    listContent = std::make_shared<Content>(listWindow->getContentRect(), listWindow->getViewRect());
    listContent->setBackgroundColor(ColorA(colGrey16, 1.0f));
    // The width of the scroll bar is kept free: a list of 310 px leaves 298 px for the rows. The
    // lower bound of 1 keeps the width positive if the list is narrower than the bar.
    listContent->setSize(std::max(1.0f, listRect.getWidth() - scrollBarThickness), 0.0f);
    listWindow->addContent(listContent);
}

FilterDialog::~FilterDialog() = default;

void FilterDialog::resize() {
    updateRect();
    mainRect = Rectf(rect.x1 + sideMargin, rect.y1, rect.x2 - sideMargin, rect.y2);
    listRect = Rectf(rect.x1 + sideMargin, rect.y1 + headerHeight, rect.x2 - sideMargin, rect.y2 - bottomMargin);
    listContent->setSize(std::max(1.0f, listRect.getWidth() - scrollBarThickness), listContent->getHeight());
    // The rectangles and the list width are kept current even while the dialog is hidden; only the
    // layout of the windows is skipped.
    if (!visible)
        return;
    for (const auto& window : windows)
        window->resize();
    closeButton->resize();
}

void FilterDialog::draw() { Dialog::draw(); }

void FilterDialog::onShow() {
    if (nameField)
        nameField->focusWithoutSelection();
}

void FilterDialog::onClose() {
    if (nameField)
        nameField->cancelEdit();
    finished = true;
}

void FilterDialog::addItem(const std::string& name, bool checked) {
    rows.push_back({checked, name});
    // The index captured by the callback stays right because rows are only appended, never removed
    // or reordered.
    const int index = int(rows.size()) - 1;
    CheckBox::Format boxFormat;
    boxFormat.setLabel(name).setBoxSide(0);
    auto box = std::make_shared<CheckBox>(listContent->getLayoutRect(), listContent->getParentRect(),
                                          glm::vec2(0.0f, 0.0f), rows.back().checked, boxFormat);
    box->addCallback(
        [this, index](MouseEvent e, bool value) { onRowClicked(index, e.isShiftDown(), value); });
    listContent->stackComponent(box, 10.0f);
    rowBoxes.push_back(box);
    // A row added to an open dialog needs a layout pass at once.
    if (visible)
        resize();
    updateSelectButtons();
}

void FilterDialog::addItems(const std::vector<std::pair<std::string, bool>>& items) {
    for (const auto& item : items)
        addItem(item.first, item.second);
}

void FilterDialog::addCallback(std::function<void(FilterResult)> callback) { callbacks.push_back(std::move(callback)); }

void FilterDialog::setName(const std::string& label, const std::string& name) {
    if (!nameField)
        return;
    // Label and default text belong to the format, so the field is set up again in its old place
    // with a changed copy, and its text is set after that.
    TextArray::Format fieldFormat = nameField->getFormat();
    fieldFormat.setLabel(label).setDefaultText(name);
    nameField->setup(nameField->getParentRect(), nameField->getClipRect(), nameField->getOffset(), fieldFormat);
    nameField->setText(name);
}

FilterResult FilterDialog::getResult() const {
    FilterResult result;
    if (format.hasNameField && nameField)
        result.name = nameField->getText();
    for (const Row& row : rows)
        result.selection.push_back(row.checked);
    return result;
}

bool FilterDialog::isChecked(size_t row) const {
    if (row >= rows.size())
        return false;
    return std::next(rows.begin(), long(row))->checked;
}

bool FilterDialog::hasSelection() const {
    int i = 0;
    // The left operand advances the counter for each row before the flag is looked at. With
    // optionRowCount 3, rows 0 to 2 are passed over and row 3 is the first that can count.
    for (const Row& row : rows)
        if (i++ >= optionRowCount && row.checked)
            return true;
    return false;
}

void FilterDialog::updateSelectButtons() {
    const bool any = hasSelection();
    deselectAllButton->setHidden(!any);
    selectAllButton->setHidden(any);
}

void FilterDialog::onRowClicked(int row, bool shift, bool checked) {
    auto setRange = [this](int from, int to, bool value) {
        int i = 0;
        for (Row& r : rows) {
            if (i >= std::min(from, to) && i <= std::max(from, to))
                r.checked = value;
            ++i;
        }
    };
    // Example: a plain click checks row 2 and makes it the anchor. Shift-clicking row 5 checks 2
    // to 5. Shift-clicking row 3 next clears 2 to 5 and checks 2 to 3, so rows 4 and 5 end up
    // cleared. Undoing sets the old range to the opposite of the anchor's state, whatever the rows
    // held before the range was made.
    if (shift && anchorRow != -1) {
        // The previous range is undone, then the anchor's state spans the new one.
        setRange(anchorRow, lastRow, !anchorChecked);
        setRange(anchorRow, row, anchorChecked);
        lastRow = row;
    } else {
        anchorRow = lastRow = row;
        anchorChecked = checked;
    }
    LW_LOG_I(row << " checked, shift down: " << (shift ? 1 : 0));
    // A range changes flags of boxes that were not clicked themselves, so they are told to redraw.
    for (const auto& box : rowBoxes)
        box->requestRedraw();
    updateSelectButtons();
}

void FilterDialog::selectAll() {
    int i = 0;
    for (Row& row : rows)
        if (i++ >= optionRowCount)
            row.checked = true;
    updateSelectButtons();
}

void FilterDialog::deselectAll() {
    int i = 0;
    for (Row& row : rows)
        if (i++ >= optionRowCount)
            row.checked = false;
    updateSelectButtons();
}

void FilterDialog::confirm() {
    // The result is taken before the edit is cancelled, so it holds the name as typed, whatever
    // cancelling does to the field.
    const FilterResult result = getResult();
    if (nameField)
        nameField->cancelEdit();
    if (format.hasNameField && result.name.empty()) {
        ConfirmDialog::showAlert("Name is empty\n\nPlease provide a filter name.");
        return;
    }
    // Option rows count here, unlike in hasSelection, so one checked option row is enough. With no
    // rows at all none_of is true and the dialog cannot be confirmed.
    if (std::none_of(result.selection.begin(), result.selection.end(), [](bool b) { return b; })) {
        ConfirmDialog::showAlert("Nothing selected\n\nPlease select at least one track.");
        return;
    }
    // A callback may drop the last other holder of this dialog.
    const std::shared_ptr<Dialog> keep = weak_from_this().lock();
    for (const auto& callback : callbacks)
        callback(result);
    close();
}

} // namespace gm
