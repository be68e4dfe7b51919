/*
 * Rebuilds a column of controls from the model's outputs and their ranges, moving a cursor down as
 * it goes and taking the final cursor as the page height. The controls receive references to, or
 * addresses of, members of the model's Output and Segment records, so once
 * ConfigParamControl::reload has replaced those records, setComponents has to run before the old
 * controls are used again. Edits land in the records directly; callbacks then correct the values
 * or ask the model to add or remove something. The callbacks hold the model and its records
 * weakly, so a control keeps none of them alive.
 */
#include "config/ConfigOutputContent.h"

#include "comm/ZoFactorySettings.h"
#include "config/BufferAbIndicator.h"
#include "config/BufferSegmentIndicator.h"
#include "config/BufferSizeIndicator.h"
#include "config/ConfigParamControl.h"
#include "core/Draw.h"
#include "widgets/Button.h"
#include "widgets/ImgButton.h"
#include "widgets/SimpleText.h"
#include "widgets/TextArrayNumeric.h"

namespace gm {

namespace {

// Serves both as the highest value of a single field and as the most LEDs that the ranges of one
// output may count together.
constexpr int outputLedLimit = 600;

} // namespace

ConfigOutputContent::ConfigOutputContent(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<ConfigParamControl> model)
    : ConfigPage(parentRect, clipRect), model(std::move(model)) {
    setBackgroundColor(ColorA(0.159f, 0.159f, 0.159f, 1.0f));
}

ConfigOutputContent::~ConfigOutputContent() = default;

void ConfigOutputContent::setComponents() {
    children.clear();
    cursor = glm::vec2(20.0f, 20.0f);
    Rectf& area = getLayoutRect();
    Rectf& clip = getParentRect();
    auto settings = model->factorySettings;

    // Until a complete parameter set is loaded the page holds no controls, and the cursor ends at
    // 20 + 20 = 40.
    if (settings->paramsLoaded.load() && settings->hasRequiredParams()) {
        TextArray::Format rangeFormat;
        rangeFormat.setSize({45.0f, 20.0f})
            .setAlign(1)
            .setVerticalAlign(0)
            .setTextAlign(2)
            .setMaxLength(3)
            .setColorBackground(ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f))
            .setColorFocusBackground(ColorA(0.0f, 0.0f, 0.0f, 1.0f));
        Button::Format smallFormat;
        smallFormat.setAlign(1)
            .setVerticalAlign(0)
            .setSize({16.0f, 16.0f})
            .setColorBackground(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
            .setColorHoverBackground(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
            .setColorPressedBackground(ColorA(0.159f, 0.159f, 0.159f, 1.0f));
        const SimpleText::Format rightLabel(ColorA(1.0f, 1.0f, 1.0f, 1.0f), 1, 0, 0, -1, false, false, 13.0f);
        const SimpleText::Format leftLabel;
        BufferIndicator::Format barFormat;
        barFormat.align = 0;
        barFormat.verticalAlign = 0;
        barFormat.width = 442.0f;

        addChild(std::make_shared<BufferSizeIndicator>(area, clip, cursor, &model->bufferSize, &hueOffset, barFormat));
        cursor.y += 64.0f;
        addChild(std::make_shared<BufferAbIndicator>(area, clip, cursor, &model->bufferSize, &model->abSplitPoint,
                                                     &model->abType, barFormat));
        cursor.y += 80.0f;

        std::weak_ptr<ConfigParamControl> weakModel = model;
        for (auto& output : model->outputs) {
            addChild(std::make_shared<SimpleText>(area, clip, cursor, &output->name, leftLabel));
            for (auto& segment : output->segments) {
                std::weak_ptr<ConfigParamControl::Output> weakOutput = output;
                std::weak_ptr<ConfigParamControl::Segment> weakSegment = segment;
                // A range may run backwards. With start 99 and end 0, lower refers to end and
                // higher to start, so the two fields keep their places by value while each still
                // edits the right member.
                const bool reversed = segment->end < segment->start;
                int& lower = reversed ? segment->end : segment->start;
                int& higher = reversed ? segment->start : segment->end;
                auto endField = [&](int& bound, const std::string& label, float x) {
                    TextArray::Format format = rangeFormat;
                    format.setLabel(label).setValueOffset(1);
                    auto field = std::make_shared<TextArrayNumeric<int>>(area, clip, cursor + glm::vec2(x, -3.0f), bound,
                                                                         format, 1, outputLedLimit);
                    // This points into the segment itself, so it may be read only while the
                    // segment is alive. The callback therefore locks the segment before it uses
                    // the pointer.
                    int* value = &bound;
                    field->onEditEnd = [weakModel, weakSegment, weakOutput, value] {
                        auto m = weakModel.lock();
                        auto s = weakSegment.lock();
                        auto o = weakOutput.lock();
                        if (!m || !s || !o) return;
                        // The value goes in by reference: the model may lower it, and may move the
                        // other end of the range, to keep the output within its LED limit.
                        m->updateSegmentRange(s, o, *value);
                    };
                    addChild(field);
                };
                // The label follows the member behind the field. For a range from 99 to 0 this
                // field holds the 0 and reads "End #:", while the one for the higher value holds
                // the 99 and reads "Start #:".
                endField(lower, reversed ? "End #:" : "Start #:", 270.0f);
                // The segment's callback refers to its segment by a plain pointer, which this copy
                // does not keep alive; hence the weak reference captured beside it.
                std::function<void()> swap = segment->swapCallback;
                addChild(std::make_shared<ImgButton>(
                    area, clip,
                    [swap, weakSegment] {
                        // The callback works on its segment: nothing once the page let go of it.
                        if (weakSegment.lock() && swap) swap();
                    },
                    cursor + glm::vec2(238.0f, -1.0f), std::string("bSwapCols.png"), smallFormat));
                endField(higher, reversed ? "Start #:" : "End #:", 132.0f);

                if (model->showAdvanced) {
                    TextArray::Format countFormat = rangeFormat;
                    countFormat.setLabel("LEDs:").setUnitLabel("").setValueOffset(0);
                    auto count = std::make_shared<TextArrayNumeric<int>>(area, clip, cursor + glm::vec2(17.0f, -3.0f),
                                                                         segment->ledCount, countFormat, 0,
                                                                         outputLedLimit);
                    // Whatever exceeds the limit is taken off the range just edited, and the
                    // others keep their counts. With another range at 400, an entry of 300 makes
                    // 700, so 100 comes off and 200 remains.
                    count->onEditEnd = [weakOutput, weakSegment] {
                        auto o = weakOutput.lock();
                        auto s = weakSegment.lock();
                        if (!o || !s) return;
                        int sum = 0;
                        for (const auto& each : o->segments) sum += each->ledCount;
                        if (sum > outputLedLimit) s->ledCount -= sum - outputLedLimit;
                    };
                    addChild(count);
                } else {
                    addChild(std::make_shared<SimpleText>(area, clip, cursor + glm::vec2(63.0f, 1.0f),
                                                          std::string("LEDs:"), rightLabel));
                    addChild(std::make_shared<SimpleText>(area, clip, cursor + glm::vec2(37.0f, 1.0f),
                                                          &segment->countText, rightLabel));
                }
                if (model->showAdvanced) {
                    const int outputIndex = output->index;
                    // Only the last range offers "+", because addSegment appends after the last
                    // range and takes its LED count as the pattern.
                    if (segment->index == int(output->segments.size()) - 1) {
                        Button::Format plus = smallFormat;
                        plus.setLabel("+");
                        addChild(std::make_shared<Button>(
                            area, clip,
                            [weakModel](int n) {
                                if (auto m = weakModel.lock()) m->addSegment(n);
                            },
                            outputIndex, cursor + glm::vec2(-1.0f, 0.0f), plus));
                    }
                    // The first range has no "-", so the buttons here cannot take an output's only
                    // range. The callback passes just the output's index, and the model picks the
                    // last range of that output.
                    if (segment->index > 0) {
                        Button::Format minus = smallFormat;
                        minus.setLabel("-");
                        addChild(std::make_shared<Button>(
                            area, clip,
                            [weakModel](int n) {
                                if (auto m = weakModel.lock()) m->removeLastSegment(n);
                            },
                            outputIndex, cursor + glm::vec2(-17.0f, 0.0f), minus));
                    }
                }
                cursor.y += 23.0f;
                // The bar is given the addresses of the live values instead of copies, in the
                // range's own direction and not as lower and higher.
                addChild(std::make_shared<BufferSegmentIndicator>(area, clip, cursor, &model->bufferSize,
                                                                  &segment->start, &segment->end, segment->index,
                                                                  &hueOffset, barFormat));
                cursor.y += 30.0f;
            }
            if (model->showAdvanced) {
                addChild(std::make_shared<SimpleText>(area, clip, cursor + glm::vec2(63.0f, 1.0f),
                                                      std::string("Total LEDs:"), rightLabel));
                addChild(std::make_shared<SimpleText>(area, clip, cursor + glm::vec2(37.0f, 1.0f), &output->totalText,
                                                      rightLabel));
                cursor.y += 30.0f;
            }
            cursor.y += 10.0f;
        }

        Button::Format outputFormat;
        outputFormat.setAlign(0)
            .setVerticalAlign(0)
            .setSize({74.0f, 20.0f})
            .setColorBackground(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
            .setColorHoverBackground(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
            .setColorPressedBackground(ColorA(0.159f, 0.159f, 0.159f, 1.0f));
        // Two outputs are the most this page offers: below that it shows the button to add one,
        // otherwise the button to remove the last.
        if (model->outputs.size() < 2) {
            outputFormat.setLabel("+ Add output").setTooltip("Add digital output");
            addChild(std::make_shared<Button>(
                area, clip,
                [weakModel] {
                    if (auto m = weakModel.lock()) m->addOutput();
                },
                cursor, outputFormat));
        } else {
            outputFormat.setLabel("- Remove").setTooltip("Remove digital output").setSize({57.0f, 20.0f});
            addChild(std::make_shared<Button>(
                area, clip,
                [weakModel] {
                    if (auto m = weakModel.lock()) m->removeLastOutput();
                },
                cursor + glm::vec2(388.0f, 0.0f), outputFormat));
        }
    }
    cursor.y += 20.0f;
    // The cursor now holds the full content height. One output with one range in the basic view
    // gives 20 + 64 + 80 + 23 + 30 + 10 + 20 = 247; the advanced view adds 30 for the total line.
    pageHeight = cursor.y;
    // The page is laid out again here only when its height really changed, for instance after a
    // range was added.
    if (pageHeight != getHeight()) resize();
    redraw = true;
}

} // namespace gm
