/*
 * Declares a panel that works on copies of an element's values: the widgets change the copies,
 * update() exchanges them with the element, and draw() reads them.
 */
#pragma once
// The option panel of dots elements: the colour and the spacing, shown one above the stored
// spacing (a spacing of 0 reads 1).
#include <memory>
#include <string>

#include "core/Color.h"
#include "effects/ZoDotsElement.h"
#include "options/ElementOptions.h"
#include "options/StripHeader.h"

namespace gm {

class ColorEdit;
template <typename T>
class Fader;

class ZoDotsOptions : public ElementOptions<ZoDotsElement> {
public:
    ZoDotsOptions(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList,
                  std::shared_ptr<Preview> preview);
    ~ZoDotsOptions() override;

    void update() override;
    void resize() override;
    void draw() override;

    const std::string& getLabel() const { return label; }
    const Color& getColor() const { return color; }
    float getSpacing() const { return spacing; }
    const StripHeader& getHeader() const { return header; }
    const std::shared_ptr<Fader<float>>& getSpacingFader() const { return spacingFader; }
    const std::shared_ptr<ColorEdit>& getColorEdit() const { return colorEdit; }

private:
    std::string label;
    Color color{0.0f}, lastColor{0.0f};
    // Both start at 1, the shown form of a stored 0, and being equal they hold no pending edit.
    float spacing = 1.0f, lastSpacing = 1.0f;
    std::shared_ptr<Fader<float>> spacingFader;
    std::shared_ptr<ColorEdit> colorEdit;
    // Not a child component, so resize() and draw() have to lay it out and paint it themselves.
    StripHeader header;
};

} // namespace gm
