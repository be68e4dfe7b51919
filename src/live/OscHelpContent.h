#pragma once
// The lower page of the OSC console: examples of the messages the program understands, in the
// inline form (values in the address) and with typed arguments. A fixed 336 points high, so
// that its window scrolls when it is lower. Main thread only.
#include <memory>

#include "core/FormatedText.h"
#include "ui/Content.h"

namespace gm {

class FormatedPage;

class OscHelpContent : public Content {
public:
    static constexpr float pageHeight = 336.0f;

    OscHelpContent(Rectf& parentRect, Rectf& clipRect);
    ~OscHelpContent() override;

    void resize() override;
    void draw() override;

    const FormatedText& getText() const { return text; }

private:
    FormatedText text;
    std::shared_ptr<FormatedPage> page;
};

} // namespace gm
