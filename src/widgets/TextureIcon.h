#pragma once
// A picture tinted with the colour of its state, drawn as the largest square flush with the
// bottom-right corner of the rect: the face of image buttons.
#include <string>

#include "core/TextureRef.h"
#include "widgets/DrawableBase.h"

namespace gm {

class TextureIcon : public DrawableBase {
public:
    // The picture comes from the asset folder through the shared texture cache.
    TextureIcon(const std::string& assetName, const Color& normalColor);
    TextureIcon(TextureRef texture, const Color& normalColor);
    ~TextureIcon() override = default;

    void draw(bool enabled, bool hovered, Rectf rect) override;
    glm::vec2 getSize() override { return {24.0f, 0.0f}; }

    const TextureRef& getTexture() const { return texture; }

private:
    TextureRef texture;
};

} // namespace gm
