#pragma once
// The modal check list of track groups, optionally with a name: creating and editing track
// views, and choosing what a project import brings in (there, leading option rows for the
// audio, the markers and the views come before the groups). The caller adds the rows and the
// callbacks and shows it; confirming a valid choice hands every callback a FilterResult and
// closes the dialog. Not reused after it closes. Main thread only.
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "ui/Content.h"
#include "ui/Dialog.h"

namespace gm {

class Button;
class CheckBox;
class TextArray;

struct FilterResult {
    std::string name;            // empty without a name field
    std::vector<bool> selection; // one per row, option rows included, in row order
};

class FilterDialog : public Dialog {
public:
    struct Format {
        glm::vec2 sizeFraction{0.0f, 0.5f}; // of the application window
        glm::vec2 minSize{380.0f, 500.0f};
        std::string title = "Title";
        std::string listLabel = "Select tracks";
        std::string confirmLabel = "Confirm";
        bool hasNameField = false;
        std::string nameLabel;

        Format& setSizeFraction(const glm::vec2& v) { sizeFraction = v; return *this; }
        Format& setMinSize(const glm::vec2& v) { minSize = v; return *this; }
        Format& setTitle(const std::string& v) { title = v; return *this; }
        Format& setListLabel(const std::string& v) { listLabel = v; return *this; }
        Format& setConfirmLabel(const std::string& v) { confirmLabel = v; return *this; }
        Format& setNameField(bool v) { hasNameField = v; return *this; }
        Format& setNameLabel(const std::string& v) { nameLabel = v; return *this; }
    };

    explicit FilterDialog(const Format& format);
    ~FilterDialog() override;

    void resize() override;
    void draw() override;
    void onShow() override;
    void onClose() override;

    void addItem(const std::string& name, bool checked);
    void addItems(const std::vector<std::pair<std::string, bool>>& items);
    void addCallback(std::function<void(FilterResult)> callback);
    // The name field's label, and its text and default text.
    void setName(const std::string& label, const std::string& name);
    FilterResult getResult() const;
    // A row at or after the option rows is checked.
    bool hasSelection() const;
    // Checks the inputs and, when they are valid, hands the result on and closes; the confirm
    // button and Enter run it.
    void confirm();
    void selectAll();
    void deselectAll();

    const std::shared_ptr<Content>& getListContent() const { return listContent; }
    const std::shared_ptr<Content>& getMainContent() const { return mainContent; }
    TextArray* getNameField() const { return nameField.get(); }
    Button* getSelectAllButton() const { return selectAllButton.get(); }
    Button* getDeselectAllButton() const { return deselectAllButton.get(); }
    Button* getConfirmButton() const { return confirmButton.get(); }
    Button* getCancelButton() const { return cancelButton.get(); }
    CheckBox* getRowBox(size_t row) const { return row < rowBoxes.size() ? rowBoxes[row].get() : nullptr; }
    const Rectf& getListRect() const { return listRect; }
    size_t getRowCount() const { return rows.size(); }
    bool isChecked(size_t row) const;

    // Leading rows that are options rather than tracks; Select All and Deselect All leave them.
    int optionRowCount = 0;

private:
    struct Row {
        bool checked = false;
        std::string name;
    };

    void onRowClicked(int row, bool shift, bool checked);
    void updateSelectButtons();

    Format format;
    Rectf mainRect;
    Rectf listRect;
    float headerHeight = 0.0f;
    std::shared_ptr<Content> mainContent;
    std::shared_ptr<Content> listContent;
    std::shared_ptr<TextArray> nameField;
    std::shared_ptr<Button> selectAllButton;
    std::shared_ptr<Button> deselectAllButton;
    std::shared_ptr<Button> confirmButton;
    std::shared_ptr<Button> cancelButton;
    std::vector<std::function<void(FilterResult)>> callbacks;
    // A list, so that each check box keeps the address of its row's flag.
    std::list<Row> rows;
    std::vector<std::shared_ptr<CheckBox>> rowBoxes;
    int anchorRow = -1;
    int lastRow = -1;
    bool anchorChecked = false;
};

} // namespace gm
