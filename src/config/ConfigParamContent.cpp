/*
 * Builds the parameter page from top to bottom with a moving cursor, then keeps it current each
 * frame without rebuilding it. Most controls are bound straight to members of the model, whose own
 * update() carries changed values on to the device settings. setComponents decides which controls
 * exist, depending on whether parameters are loaded and complete; update() refreshes texts, shows
 * or hides the date row and the brightness warning, and measures the listing again when it
 * changes. The listing is no component: draw() paints it where the cursor stopped, so cursor,
 * listingText and pageHeight have to stay in step.
 */
#include "config/ConfigParamContent.h"

#include <algorithm>
#include <ctime>

#include "comm/ZoFactorySettings.h"
#include "config/ConfigParamControl.h"
#include "config/ConfigStatusIndicator.h"
#include "core/Developer.h"
#include "core/Draw.h"
#include "core/TextUtils.h"
#include "widgets/Button.h"
#include "widgets/CheckBox.h"
#include "widgets/Combobox.h"
#include "widgets/Fader.h"
#include "widgets/ImgButton.h"
#include "widgets/SimpleText.h"
#include "widgets/TextArray.h"
#include "widgets/TextArrayNumeric.h"

namespace gm {

namespace {

const ColorA pageBackground(0.159f, 0.159f, 0.159f, 1.0f);

TextArray::Format fieldFormat() {
    TextArray::Format format;
    format.setAlign(0)
        .setVerticalAlign(0)
        .setColorBackground(ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f))
        .setColorFocusBackground(ColorA(0.0f, 0.0f, 0.0f, 1.0f));
    return format;
}

TextArray::Format dateFieldFormat(const std::string& tooltip, float width, int maxLength) {
    TextArray::Format format;
    format.setTooltip(tooltip)
        .setSize({width, 20.0f})
        .setMaxLength(maxLength)
        .setAlign(0)
        .setVerticalAlign(0)
        .setTextAlign(2)
        .setColorBackground(ColorA(0.08f, 0.08f, 0.08f, 1.0f))
        .setColorFocusBackground(ColorA(0.0f, 0.0f, 0.0f, 1.0f));
    return format;
}

ToolbarMenu::Format dropdownFormat() {
    ToolbarMenu::Format format;
    format.align = 0;
    format.verticalAlign = 0;
    format.text = "";
    format.width = -1.0f;
    format.height = 20.0f;
    format.setColor(Color(0.2421f, 0.2421f, 0.2578f)).setHoverColor(Color(0.442f, 0.442f, 0.458f)).setIconWidth(4.0f);
    format.submenuPlacement = 1;
    return format;
}

const char brightnessWarning[] = "Large number of LEDs used - increasing\n\t\t\t\tthe brightness setting might overload\n"
                                 "\t\t\t\tthe chip and shut it down.";

} // namespace

// The status indicator is created once here and added again by each setComponents call, so a
// rebuild moves it but does not replace it. Its zero offset is only a start value until then.
ConfigParamContent::ConfigParamContent(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<ConfigParamControl> model_)
    : ConfigPage(parentRect, clipRect), model(std::move(model_)) {
    setBackgroundColor(pageBackground);
    ConfigStatusIndicator::Format format;
    format.align = 0;
    format.verticalAlign = 0;
    format.lineCount = 5;
    format.lineHeight = 18.0f;
    format.width = 200.0f;
    format.drawBackground = false;
    format.background = pageBackground;
    statusIndicator =
        std::make_shared<ConfigStatusIndicator>(parentRect, clipRect, glm::vec2(0.0f), model->messageQueue, format);
}

ConfigParamContent::~ConfigParamContent() = default;

// The formatted local time splits into six numbers: year, month, day, hour, minute and second. The
// first three are used. If formatting fails or another number of pieces comes out, the date fields
// stay as they were.
void ConfigParamContent::setTodayDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct, where localtime would use a buffer shared by the
    // whole process.
    localtime_r(&now, &local);
    char text[64];
    if (std::strftime(text, sizeof text, "%F %T", &local) == 0) return;
    const auto pieces = utils::split(text, " -:");
    if (pieces.size() != 6) return;
    year = utils::safeStoi(pieces[0], year);
    month = utils::safeStoi(pieces[1], month);
    day = utils::safeStoi(pieces[2], day);
}

void ConfigParamContent::setComponents() {
    children.clear();
    dateComponents.clear();
    // These pointers are set again only when the parameter set is complete. They have to be
    // dropped along with the children, since update() takes a null pointer to mean that the
    // control is not on the page.
    nameField.reset();
    warningButton.reset();
    brightnessFader.reset();
    cursor = glm::vec2(40.0f, 20.0f);

    Rectf& area = getLayoutRect();
    Rectf& clip = getParentRect();
    auto settings = model->factorySettings;
    const SimpleText::Format textFormat;
    const bool loaded = settings->paramsLoaded.load();
    // There are three states: nothing loaded, loaded but incomplete, and complete. Only the last
    // gets the editing controls; the run time, the product date and the lines below them appear in
    // all three.
    const bool complete = loaded && settings->hasRequiredParams();

    if (complete) {
        TextArray::Format nameFormat = fieldFormat();
        nameFormat.setLabel("Device name:").setSize({60.0f, 20.0f}).setTextAlign(0).setMaxLength(32);
        nameField = std::make_shared<TextArray>(area, clip, cursor + glm::vec2(3.0f, 0.0f), nameFormat);
        // The name is copied into the field, unlike the bound numbers below, so the model learns
        // of an edit only through onEditEnd.
        nameField->setText(model->deviceName);
        std::weak_ptr<ConfigParamControl> weakModel = model;
        // The callback is stored in the field itself, so a shared pointer captured here would make
        // the field own itself and never be freed.
        TextArray* field = nameField.get();
        nameField->onEditEnd = [weakModel, field] {
            if (auto m = weakModel.lock()) m->deviceName = field->getText();
        };
        addChild(nameField);
        cursor.y += 30.0f;

        addChild(std::make_shared<SimpleText>(area, clip, cursor + glm::vec2(26.0f, 4.0f), std::string("LED strip:"),
                                              textFormat));
        auto strip = std::make_shared<Combobox<int>>(area, clip, cursor + glm::vec2(90.0f, 0.0f), model->ledStripType,
                                                     dropdownFormat());
        // The numbers, not the order of the options, are what ends up in ledStripType, and the
        // model's update() writes that value to every output.
        strip->addOption("APA102", 3, true);
        strip->addOption("WS2812", 1, true);
        strip->addOption("WS2812-invRG", 4, true);
        strip->addOption("WS2812-GBR", 5, true);
        strip->addOption("WS2813", 2, true);
        addChild(strip);
        cursor.y += 30.0f;

        addChild(std::make_shared<SimpleText>(area, clip, cursor + glm::vec2(34.0f, 4.0f), std::string("AB type:"),
                                              textFormat));
        auto abType =
            std::make_shared<Combobox<int>>(area, clip, cursor + glm::vec2(90.0f, 0.0f), model->abType, dropdownFormat());
        // The chosen number is stored by the model in the upper half of "ab-pos"; the split point
        // below goes into the lower half.
        abType->addOption("A|B", 0, true);
        abType->addOption("BA|AB", 1, true);
        abType->addOption("AB|BA", 2, true);
        abType->addOption("AB|AB", 3, true);
        addChild(abType);
        cursor.y += 30.0f;

        TextArray::Format splitFormat = fieldFormat();
        splitFormat.setLabel("AB split point:")
            .setUnitLabel("px")
            .setSize({45.0f, 20.0f})
            .setTextAlign(2)
            .setMaxLength(3)
            .setValueOffset(0);
        auto split = std::make_shared<TextArrayNumeric<int>>(area, clip, cursor + glm::vec2(3.0f, 0.0f),
                                                             model->abSplitPoint, splitFormat, 0, 600);
        split->onEditEnd = [weakModel] {
            auto m = weakModel.lock();
            if (!m) return;
            // The split has to fall inside the buffer and be at least 1. With a buffer of 144, an
            // entry of 200 becomes 143 and an entry of 0 becomes 1; a buffer of 0 or 1 also gives
            // 1.
            const int v = std::min(m->abSplitPoint, m->bufferSize - 1);
            m->abSplitPoint = v >= 2 ? v : 1;
        };
        addChild(split);
        cursor.y += 30.0f;

        Fader<double>::Format faderFormat;
        faderFormat.setSize({200.0f, 32.0f})
            .setLabel("Brightness:")
            .setUnitLabel("%")
            .setTextMinMax(0.0f, 100.0f)
            .setRoundingPrecision(0)
            .setScaleBreakpoints({0.0f, 100.0f})
            .setColorHandle(Color(0.0f, 0.4765f, 0.7968f))
            .setColorHoverHandle(Color(0.0784f, 0.5882f, 0.8745f))
            .setColorFocusHandle(Color(0.0784f, 0.5882f, 0.8745f))
            .setTextHorizontalOffset(16.0f)
            .setIncrementVals(1.0, 10.0);
        brightnessFader = std::make_shared<Fader<double>>(area, clip, cursor, model->brightness, faderFormat);
        addChild(brightnessFader);
        Button::Format warningFormat;
        warningFormat.setSize({18.0f, 18.0f})
            .setColorHoverBackground(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
            .setColorText(ColorA(1.0f, 0.752f, 0.0f, 1.0f))
            .setTooltip(brightnessWarning);
        // Whether this button is visible is decided in update(), from the LED total alone. A click
        // lowers the brightness to what that total allows.
        warningButton = std::make_shared<ImgButton>(
            area, clip,
            [weakModel] {
                if (auto m = weakModel.lock()) m->limitBrightness();
            },
            cursor + glm::vec2(179.0f, 13.0f), std::string("warning.png"), warningFormat);
        addChild(warningButton);
        cursor.y += 45.0f;

        CheckBox::Format boxFormat;
        boxFormat.setLabel("Advanced:");
        // The box only flips the model's flag. The model's update() compares it with the last
        // value it saw and requests the rebuild that switches the view.
        addChild(std::make_shared<CheckBox>(area, clip, cursor + glm::vec2(21.0f, 0.0f), model->showAdvanced, boxFormat));
        cursor.y += 30.0f;
    }

    // The labels get the addresses of these two members, so update() can change the text shown by
    // assigning to the member.
    runTimeText = settings->getRunTimeText();
    productDateText = settings->getProductDateText();
    addChild(std::make_shared<SimpleText>(area, clip, cursor + glm::vec2(27.0f, 4.0f), &runTimeText,
                                          textFormat));
    cursor.y += 30.0f;

    // This has to come before the date fields, which are bound to year, month and day. It also
    // means that a rebuild puts today's date back over one typed but not yet set.
    setTodayDate();
    addChild(std::make_shared<SimpleText>(area, clip, cursor + glm::vec2(5.0f, 4.0f), &productDateText,
                                          textFormat));
    auto yearField = std::make_shared<TextArrayNumeric<int>>(area, clip, cursor + glm::vec2(140.0f, 0.0f), year,
                                                             dateFieldFormat("Year", 40.0f, 4), 2000, 2099);
    auto monthField = std::make_shared<TextArrayNumeric<int>>(area, clip, cursor + glm::vec2(115.0f, 0.0f), month,
                                                              dateFieldFormat("Month", 20.0f, 2), 1, 12);
    auto dayField = std::make_shared<TextArrayNumeric<int>>(area, clip, cursor + glm::vec2(90.0f, 0.0f), day,
                                                            dateFieldFormat("Day", 20.0f, 2), 1, 31);
    Button::Format setFormat;
    setFormat.setLabel("Set")
        .setSize({25.0f, 20.0f})
        .setColorBackground(ColorA(0.22f, 0.22f, 0.22f, 1.0f))
        .setColorHoverBackground(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
        .setColorPressedBackground(ColorA(0.159f, 0.159f, 0.159f, 1.0f));
    std::weak_ptr<ZoFactorySettings> weakSettings = settings;
    // The date is read from the page when the button is clicked, so edits made after this point
    // count. The button refers to the page by a plain pointer and must not outlive it.
    auto setButton = std::make_shared<Button>(
        area, clip,
        [this, weakSettings] {
            if (auto s = weakSettings.lock()) s->writeProductDate(year, month, day);
        },
        cursor + glm::vec2(185.0f, 0.0f), setFormat);
    for (const std::shared_ptr<UiComponent>& c :
         std::vector<std::shared_ptr<UiComponent>>{yearField, monthField, dayField, setButton}) {
        addChild(c);
        dateComponents.push_back(c);
        // The row starts hidden, and update() reveals it once parameters are loaded and the device
        // reports no product date.
        c->hide();
    }
    cursor.y += 30.0f;

    addChild(std::make_shared<SimpleText>(area, clip, cursor + glm::vec2(21.0f, 4.0f), &model->configFileText,
                                          textFormat));
    cursor.y += 30.0f;

    // With parameters loaded, these are the cases in which the model fills listingText, so the
    // status lines move into the column above the listing. Otherwise they sit at a fixed distance
    // from the bottom: in a clip 600 high, at 479.
    if ((Developer::configShowParams && model->showAdvanced) || (loaded && !settings->hasRequiredParams())) {
        statusIndicator->setOffset(cursor);
        cursor.y += 154.0f;
    } else {
        statusIndicator->setOffset({40.0f, clip.getHeight() - 121.0f});
    }
    addChild(statusIndicator);

    // The cursor must be final by now, because the listing begins there and its height is added to
    // it.
    measureListing();
    if (pageHeight != getHeight()) resize();
    redraw = true;
}

// The text is copied so that the string measured is the one drawn, and so that update() has
// something to compare with. The 30 points are a margin below the last line.
void ConfigParamContent::measureListing() {
    listingText = model->listingText;
    listingHeight = Draw::measureMultilineText(listingText, 13.0f).y + 30.0f;
    pageHeight = listingHeight + cursor.y;
}

void ConfigParamContent::update() {
    if (!visible) return;
    // The model composes its listing anew on each update, so comparing the text avoids measuring
    // and laying out the page when nothing changed.
    if (model->listingText != listingText) {
        measureListing();
        resize();
    }
    auto settings = model->factorySettings;
    runTimeText = settings->getRunTimeText();
    productDateText = settings->getProductDateText();
    // A date that is already set hides the row. A missing date shows it only after a load; before
    // that the row stays as it is.
    if (!settings->isProductDateNotSet()) {
        for (const auto& c : dateComponents) c->hide();
    } else if (settings->paramsLoaded.load()) {
        for (const auto& c : dateComponents) c->show();
    }
    const bool overloaded = model->isBrightnessOverloaded();
    if (warningButton) {
        if (overloaded)
            warningButton->show();
        else
            warningButton->hide();
    }
    if (brightnessFader) brightnessFader->updateWarning(overloaded);
    Content::update();
}

void ConfigParamContent::draw() {
    if (!visible) return;
    ConfigPage::draw();
    const Rectf& area = getLayoutRect();
    // This must use the font size that measureListing measured with, or the page height would no
    // longer fit the text.
    Draw::text(listingText, {area.x1 + cursor.x, area.y1 + cursor.y}, ColorA(1.0f, 1.0f, 1.0f, 1.0f), 13.0f);
}

} // namespace gm
