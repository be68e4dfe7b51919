#pragma once
// A picture of the project's image store swept across time column by column: one column of
// the picture lights the segment's LEDs per pattern column. Sizing, flips, mirrors, offsets
// and colour adjustments are applied on the CPU for the export (renderPattern) and by the
// "imgAdjustment.frag" shader for the preview.
//
// renderPattern and the sizing arithmetic only read `image`, which the element shares with the
// store and with its clones; every surface the export changes is its own copy, so clones may be
// exported on worker threads. The store and the textures are touched only on the main thread.
#include <memory>
#include <string>
#include <utility>

#include "model/AbstractElement.h"

namespace platform {
class GlslProg;
}

namespace gm {

class ImageBuffer;

class ImgElement : public AbstractElement {
public:
    // No picture: the tile sets it with setImage.
    ImgElement();
    // Throws std::out_of_range when the store has no picture of that id.
    ImgElement(int imageId, bool lockSizing, ImageBuffer* imageBuffer, float scale, float spacing);
    ~ImgElement() override;

    static std::shared_ptr<ImgElement> getDefault();
    // The preview program ("default.vert", "imgAdjustment.frag"), made once per GL context.
    static std::shared_ptr<platform::GlslProg> getAdjustmentShader();

    // Throws std::out_of_range when the store has no picture of that id.
    void setImage(ImageBuffer* imageBuffer, int imageId);

    void setParameters(bool flipX, bool flipY, bool mirrorX, bool mirrorY, bool recolor, float repeatV,
                       float offsetTop, float offsetBottom, float contrast, float brightness, float saturation,
                       float hueShift, float recolorHue, bool fpsEnabled, double fpsLimitMicros);
    void resetSizing();
    void resetImageTransformations();
    void resetImageColorAdjustments();
    void resetFpsSettings();
    // Both keep the repeat count when lockSizing is on.
    void setOffsetTop(const DeviceSegment& segment, float offset);
    void setOffsetBottom(const DeviceSegment& segment, float offset);
    void markDirty() { renderPending = true; }

    // Single parameters for the option panels; each marks the element changed.
    void setRepeatV(double value);
    void setFlipX(bool value);
    void setFlipY(bool value);
    void setMirrorX(bool value);
    void setMirrorY(bool value);
    void setContrast(float value);
    void setBrightness(float value);
    void setSaturation(float value);
    void setHueShift(float value);
    void setRecolor(bool value);
    void setRecolorHue(float value);
    void setFpsEnabled(bool value);
    void setFpsLimitMicros(double value);

    int getImageId() const { return imageId; }
    ImageBuffer* getImageBuffer() const { return imageBuffer; }
    const std::shared_ptr<platform::Surface8u>& getImage() const { return image; }
    bool getKeepOriginalSize() const { return keepOriginalSize; }
    double getRepeatV() const { return adjRepeatV; }
    bool getFlipX() const { return adjFlipX; }
    bool getFlipY() const { return adjFlipY; }
    bool getMirrorX() const { return adjMirrorX; }
    bool getMirrorY() const { return adjMirrorY; }
    float getOffsetTop() const { return adjOffsetTop; }
    float getOffsetBottom() const { return adjOffsetBottom; }
    float getContrast() const { return adjContrast; }
    float getBrightness() const { return adjBrightness; }
    float getSaturation() const { return adjSaturation; }
    float getHueShift() const { return adjHueShift; }
    bool getRecolor() const { return adjRecolor; }
    float getRecolorHue() const { return adjRecolorHue; }
    bool isParametersChanged() const { return parametersChanged; }

    bool hasSizingChanges() const;
    bool hasTransformations() const;
    bool hasColorAdjustments() const;
    bool hasFpsOverride() const;
    bool hasImageChanges() const;

    // Relative height the picture keeps between the offsets; never 0.
    double getImageRelSize() const;
    // LED rows the picture occupies on the segment.
    int getDeviceRows(const DeviceSegment& segment) const;

    // Fetches the store's preview texture again (main thread).
    void reloadTexture();

    // ---- overridden operations ----
    AbstractElementRef clone() const override;
    bool isSameAs(const AbstractElement& other) const override;
    using AbstractElement::isSameAs;
    // isSameAs and also the sizing, repeat, frame-rate and committed values and the picture.
    bool hasSameState(const AbstractElement& other) const override;
    // isSameAs of an element known to be of this kind.
    bool sameParameters(const ImgElement& o) const;
    bool isLockSizing() const override;
    void refreshPreview() override;
    void draw(const DeviceSegment& segment, const Rectf& laneRect, float offsetX, float alpha) override;
    TextureRef getTexture() override;
    platform::Surface8u renderPattern(const DeviceSegment& segment) const override;
    std::string zoScript(const std::string& part) const override;
    bool canDrawRealtime(const DeviceSegment& segment) const override;
    double getPatternWidth(const DeviceSegment& segment) const override;
    double getVerticalScale(const DeviceSegment& segment) const override;
    void onDeviceSegmentChanged(const DeviceSegment& oldSegment, const DeviceSegment& newSegment) override;
    double getHeightRatio(const DeviceSegment& segment) const override;
    int getColumnCount(const DeviceSegment& segment) const override;
    double getOutMicroS(const DeviceSegment& segment) const override;
    int getColumnsPer300ms(const DeviceSegment& segment) const override;
    void setRepeats(const DeviceSegment& segment, double repeats) override;
    using AbstractElement::setLockSizing;
    // Keeps the repeat count when the picture is stacked (adjRepeatV not 1).
    void setLockSizing(bool lock, const DeviceSegment& segment);
    // Without a segment only the flag is stored; the option panel passes the lane's segment.
    void setKeepOrigSize(bool keep) override;
    // Switching on makes one picture pixel one LED (adjRepeatV = getHeightRatio).
    void setKeepOrigSize(bool keep, const DeviceSegment& segment);
    glm::ivec2 getTextureSize() override;
    bool commitChanges() override;
    bool isFpsLimitEnabled() const override;
    double getFpsLimitMicros() const override;

    // ---- the export pipeline, in the order renderPattern runs it ----
    // The picture fitted to the segment; the flag asks for the final resize to c x N.
    std::pair<platform::Surface8u, bool> scaleToDevice(const DeviceSegment& segment) const;
    void applyTransformations(platform::Surface8u& surface) const;
    void applyVerticalSpacing(platform::Surface8u& surface) const;
    void applyColorAdjustments(platform::Surface8u& surface) const;

protected:
    ImgElement(const ImgElement&) = default;
    bool previewKey(PreviewKey& key) const override;
    void placeholderColors(Color& left, Color& right) const override;

private:
    void parameterChanged();
    // The picture's width and height; (1, 1) without a picture, so the sizing never divides by 0.
    glm::ivec2 pictureSize() const;

    int imageId = 0;
    bool keepOriginalSize = false;
    double adjRepeatV = 1.0;
    bool adjFlipX = false;
    bool adjFlipY = false;
    bool adjMirrorX = false;
    bool adjMirrorY = false;
    float adjOffsetTop = 0.0f;
    float adjOffsetBottom = 0.0f;
    float adjContrast = 1.0f;
    float adjBrightness = 1.0f;
    float adjSaturation = 1.0f;
    float adjHueShift = 0.0f;
    bool adjRecolor = false;
    float adjRecolorHue = 0.0f;
    bool adjFpsEnabled = false;
    double adjFpsLimitMicros = -1.0;
    double committedScale = 1.0;
    double committedSpacing = 0.0;
    bool committedLockSizing = false;
    ImageBuffer* imageBuffer = nullptr; // not owned
    std::shared_ptr<platform::Surface8u> image;
    TextureRef texture;
    bool textureReload = true;
    bool parametersChanged = false;
};

} // namespace gm
