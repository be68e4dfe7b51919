#pragma once
// The common row of the upload dialog's track and device lists: a status box at the left end,
// the editable name, an optional part number at the right end and, while an upload or a data
// generation runs, a progress bar in the target bank's colour that overdraws the row from the
// left. A double click (or Tab from the neighbouring row) opens the name for editing; Enter,
// Tab or a click elsewhere writes it back, Escape drops it. Main thread only.
#include <memory>
#include <string>

#include "core/Color.h"
#include "core/FocusGroup.h"
#include "core/Focusable.h"
#include "ui/UiComponent.h"
#include "widgets/SimpleText.h"
#include "widgets/TextArray.h"

namespace gm {

class UploadSelectHandle : public UiComponent, public Focusable {
public:
    struct Format {
        std::string firstStatusText;
        std::string tooltip;
        int maxLength = 32;
    };

    static constexpr float rowWidth = 198.0f;
    static constexpr float rowHeight = 19.0f;
    static constexpr float statusWidth = 27.0f;
    static constexpr float fontSize = 13.0f;

    UploadSelectHandle(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset);
    ~UploadSelectHandle() override = default;

    void setup(const Format& format);
    // Shows the model's name, shortened to the room beside the status box (and the number box).
    void updateName();
    // Not handled, shown, and over the row (edges included).
    bool isMouseInside(const MouseEvent& e) const;

    void update() override;
    void draw() override;
    void drawOverlay() override;
    void resize() override;
    void mouseMove(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void mouseUp(MouseEvent&) override {}
    void mouseDoubleClick(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;
    bool newRender() override;

    void focus() override;
    void unfocus() override;

    virtual bool isCurrent() = 0;
    virtual bool isSelected() = 0;
    virtual int getProgressBank() = 0;
    virtual int getProgress() = 0;
    virtual void activate() {}
    virtual void applyName() = 0;
    virtual std::string getName() = 0;
    virtual std::string getTypeText() = 0;
    virtual bool hasProgress() { return getProgress() >= 0; }
    virtual void drawStatus(const Color& textColour);
    virtual void getColors(Color& background, Color& statusBox, Color& text);

    // The colour of a bank's progress bar and tile: 1, 2 and 3 their own, anything else bank 0's.
    static Color bankColour(int bank);

    TextArray& getNameField() { return nameField; }
    bool isEditing() const { return nameField.isEditing(); }
    const std::string& getStatusText() const { return statusText; }
    const std::string& getNumberText() const { return numberText; }
    const Rectf& getStatusBox() const { return statusBox; }
    bool isHovered() const { return hovered; }

protected:
    void drawProgressBar();
    // A double click that opens the field for editing.
    void startNameEdit(MouseEvent& e);
    // The text cursor the field left over the row goes back to the arrow.
    static void resetTextCursor();
    void setStatusTextColour(const Color& colour);

    Color normalBackground{0.345f, 0.345f, 0.345f};
    Color normalStatusBox{0.0f, 0.0f, 0.0f};
    Color hoveredBackground{0.44f, 0.44f, 0.44f};
    Color selectedBackground{0.75f, 0.75f, 0.75f};
    Color currentBackground{1.0f, 1.0f, 1.0f};
    Color normalText{1.0f, 1.0f, 1.0f};
    Color darkText{0.0f, 0.0f, 0.0f};
    glm::vec2 size{rowWidth, rowHeight};
    std::string statusText;
    Rectf statusBox;
    std::unique_ptr<SimpleText> statusTextWidget;
    SimpleText::Format statusTextFormat;
    TextArray nameField;
    std::string numberText;
    Rectf numberBox;
    std::unique_ptr<SimpleText> numberTextWidget;
    bool hovered = false;
    int cachedProgress = -1;
};

} // namespace gm
