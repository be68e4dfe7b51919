#pragma once
// A button whose face is an icon, drawn inside the button inset by the format's image padding
// and repainted in the format's text colour at every draw. Pictures are asset names, loaded
// through the shared texture cache as white texture icons.
#include <functional>
#include <memory>
#include <string>

#include "widgets/Button.h"
#include "widgets/DrawableBase.h"

namespace gm {

class ImgButton : public Button {
public:
    // An empty picture name leaves the button without a face: it then draws background and label.
    ImgButton(Rectf& parentRect, Rectf& clipRect, const int& eventCode, const glm::vec2& offset,
              const std::string& picture, const Format& format);
    ImgButton(Rectf& parentRect, Rectf& clipRect, const int& eventCode, const glm::vec2& offset,
              const std::shared_ptr<DrawableBase>& face, const Format& format);
    ImgButton(Rectf& parentRect, Rectf& clipRect, std::function<void()> callback, const glm::vec2& offset,
              const std::string& picture, const Format& format);
    ImgButton(Rectf& parentRect, Rectf& clipRect, std::function<void()> callback, const glm::vec2& offset,
              const std::shared_ptr<DrawableBase>& face, const Format& format);
    ~ImgButton() override = default;

    void draw() override;

    const Rectf& getImageRect() const { return imageRect; }
    const std::shared_ptr<DrawableBase>& getFace() const { return face; }
    // The image rect in window coordinates.
    Rectf getImageScreenRect() const;

protected:
    void setImageRect(const Format& format);
    static std::shared_ptr<DrawableBase> pictureFace(const std::string& picture);
    void drawFace(DrawableBase* drawable);

    Rectf imageRect;
    std::shared_ptr<DrawableBase> face;
};

} // namespace gm
