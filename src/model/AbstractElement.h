#pragma once
// The base of everything that lies on a lane: times with their committed copies, selection,
// size locking, scale and spacing, the preview frame buffer and the change listeners, and the
// arithmetic that maps pattern columns to device time.
//
// Patterns (renderPattern) and exports (getExportData) are CPU surfaces and never touch OpenGL,
// so they may run headless and on worker threads (on clones). The preview frame buffer is made
// only on the main thread while a GL context exists; without one getTexture returns an empty
// reference and drawing goes to the facades, which drop it when no backend is installed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "core/ElementType.h"
#include "core/Rect.h"
#include "core/TextureRef.h"
#include "platform/Surface.h"

namespace platform {
class Fbo;
}

namespace gm {

struct DeviceSegment;
struct ElementData;
struct PreviewKey;
class AbstractElement;
class ElementPreview;

using AbstractElementRef = std::shared_ptr<AbstractElement>;
using ElementDataRef = std::shared_ptr<ElementData>;

class AbstractElement {
public:
    using Listener = std::function<void()>;

    AbstractElement() = default;
    virtual ~AbstractElement();

    // ---- virtual operations, in slot order ----

    // A copy with its own (not yet made) frame buffer and the template flag cleared.
    virtual AbstractElementRef clone() const = 0;
    // Main thread; may use OpenGL (crossfade and grouped element render into frame buffers).
    virtual void prepareExport(const DeviceSegment& segment);
    // The pattern resampled to columns the device can show. No OpenGL; any thread.
    virtual ElementDataRef getExportData(const DeviceSegment& segment) const;
    // Same kind and exactly equal parameters; times are not compared.
    virtual bool isSameAs(const AbstractElement& other) const;
    virtual bool isLockSizing() const;
    virtual bool isRealtimeDrawing(const Rectf& rect, const DeviceSegment& segment);
    virtual Color getStartColor() const;
    virtual Color getEndColor() const;
    // Renders the look of the element into its preview frame buffer (main thread, GL context).
    virtual void refreshPreview();
    virtual void draw(const DeviceSegment& segment, const Rectf& laneRect, float offsetX, float alpha);
    // Whether draw paints each of the element's columns in one colour from top to bottom (no
    // icons, no picture with rows of its own): the lane can then be drawn as one row of pixels.
    virtual bool drawsUniformColumns(const DeviceSegment& segment, const Rectf& laneRect, float offsetX);
    // For elements being dragged.
    virtual void drawAt(const glm::vec2& origin, int timeOffset, const DeviceSegment& segment, float height,
                        float alpha, float grayscale);
    // The preview texture, brought up to date; empty without a GL context.
    virtual TextureRef getTexture() = 0;
    virtual TextureRef getTextureForMerge(bool forMerge);
    // columns x LEDs, 8-bit RGB, bytes made by truncation of c * 255. No OpenGL; any thread.
    virtual platform::Surface8u renderPattern(const DeviceSegment& segment) const = 0;
    // The element's block of ZO script text for one device part ("AB", "A" or "B").
    virtual std::string zoScript(const std::string& part) const = 0;
    virtual bool canDrawRealtime(const DeviceSegment& segment) const;
    virtual double getPatternWidth(const DeviceSegment& segment) const = 0;
    virtual double getVerticalScale(const DeviceSegment& segment) const;
    virtual void onDeviceSegmentChanged(const DeviceSegment& oldSegment, const DeviceSegment& newSegment);
    virtual double getHeightRatio(const DeviceSegment& segment) const;
    virtual int getColumnCount(const DeviceSegment& segment) const;
    virtual double getOutMicroS(const DeviceSegment& segment) const;
    virtual double getEffectivePatternWidth(const DeviceSegment& segment) const;
    virtual double getEffectiveSpacing(const DeviceSegment& segment) const;
    // Kinds with their own column time store the scale that gives it on this segment.
    virtual double columnScale(const DeviceSegment& segment) const;
    // Column time the pattern asks for (µs), not yet bounded by the device.
    virtual double getUnlimitedScaleMicroS(const DeviceSegment& segment) const;
    virtual double getScaleMicroSForMerge(const DeviceSegment& segment, bool forMerge) const;
    // Column time bounded to [limit, 62500] (a limit above 62500 wins).
    virtual double getScaleMicroS(const DeviceSegment& segment) const;
    virtual int getColumnsPer300ms(const DeviceSegment& segment) const;
    virtual double getRepeatsForDuration(const DeviceSegment& segment, int durationMs) const;
    virtual double getRepeats(const DeviceSegment& segment) const;
    virtual void setRepeats(const DeviceSegment& segment, double repeats);
    virtual void setLockSizing(bool lock);
    virtual void setKeepOrigSize(bool keep);
    // (texture width, 80); without a texture the width the frame buffer would have.
    virtual glm::ivec2 getTextureSize();
    // Copies changed values into their committed copies; runs the listeners and returns true
    // when anything differed.
    virtual bool commitChanges();
    virtual bool reservedFlag() const;
    virtual bool isFpsLimitEnabled() const;
    virtual double getFpsLimitMicros() const;
    virtual void checkNeighbors(const std::vector<AbstractElementRef>& laneElements);
    // Whether other holds exactly what this element holds, so that a copy of either restores
    // the same element: the same class, equal times with their committed copies, flags, scale,
    // spacing and every parameter; render state, previews and caches are left out. The undo
    // history shares its copy of an unchanged element between steps by this, and keeps an
    // unchanged live element (with its preview) through undo and redo. This base version
    // adds isSameAs to the base values, which suits the kinds whose isSameAs compares every
    // parameter they have.
    virtual bool hasSameState(const AbstractElement& other) const;
    // Whether checkNeighbors only links to elements that end where this one starts or start
    // where it ends: the lane then hands it just those, in lane order.
    virtual bool linksToTouchingOnly() const { return false; }
    // Drops what the element keeps only to be drawn or exported beside the live show (its
    // neighbours, export results). The undo history's stored copies are never drawn, and kept
    // they would hold elements the show has long replaced.
    virtual void dropRenderState() {}

    // ---- non-virtual members ----

    // Names the element's state (what hasSameState compares): every change of it gives a new
    // version and a copy keeps it, so two elements with the same version other than 0 hold the
    // same state. 0 for kinds that do not keep one; those are compared field by field.
    uint64_t getStateVersion() const { return stateVersion; }
    // hasSameState; when true, this element takes other's version, so that the next check of
    // the pair compares versions only.
    bool matchState(const AbstractElement& other);

    bool isSameAs(const AbstractElementRef& other) const { return other && isSameAs(*other); }

    ElementType getType() const { return type; }
    bool isType(ElementType t) const { return type == t; }

    int getStartTime() const { return startTime; }
    int getEndTime() const { return endTime; }
    int getCommittedStartTime() const { return committedStartTime; }
    int getCommittedEndTime() const { return committedEndTime; }
    void normalizeTimes();
    // Both keep the repeat count when lockSizing is on; neither makes the element zero-length.
    void setStartTime(int ms, const DeviceSegment& segment);
    void setEndTime(int ms, const DeviceSegment& segment);
    // Plain store with no repeat rules; the committed copies are left alone, so the next
    // commitChanges reports the new times.
    void setTimes(int start, int end);
    void moveTo(int ms);
    int getDuration() const;

    bool isInView() const;
    bool isUnderMouse() const;
    bool containsCursor() const;

    Rectf getRect(const Rectf& laneRect, float offsetX) const;
    Rectf getRectAt(const glm::vec2& origin, int timeOffset, float height) const;
    void drawRealtime(const DeviceSegment& segment, const Rectf& rect, float alpha);
    void drawIcons(const Rectf& rect, bool lock, bool keepOriginalSize, bool fps);

    bool isSelected() const { return selected; }
    void setSelected(bool value) {
        if (selected != value) selectionChanged();
        assignState(selected, value);
    }
    bool isMain() const { return main; }
    void setMain(bool value) {
        if (main != value) selectionChanged();
        assignState(main, value);
    }
    // Moves on whenever an element is made, copied or assigned, or one's selected flag, main
    // flag or start time changes (any thread). The lanes keep their selection answers until it
    // moves, so that the per-frame queries do not walk the whole show.
    static uint64_t getSelectionRevision();
    // Moves on whenever one's end time changes (any thread). With the selection revision it
    // tells whether any element was made or moved since a lane last looked.
    static uint64_t getEndTimeRevision();
    bool isTemplate() const { return templateFlag; }
    void setTemplate(bool value) { templateFlag = value; }
    bool isTemplateOverride() const { return templateOverride; }
    void setTemplateOverride(bool value) { assignState(templateOverride, value); }
    bool getLockSizing() const { return lockSizing; }
    double getScale() const { return scale; }
    void setScale(double value) { assignState(scale, value); }
    double getSpacing() const { return spacing; }
    void setSpacing(double value) { assignState(spacing, value); }

    void requestRebuild() { rebuildRequested = true; }
    bool consumeRebuildFlag();
    bool isRecreateFbo() const { return recreateFbo; }
    void setRecreateFbo() { recreateFbo = true; }
    bool isRenderPending() const { return renderPending; }
    void setRenderPending() { renderPending = true; }
    // The frame buffer the preview texture comes from: the shared one of the element's look for
    // the kinds that share previews, else the element's own.
    std::shared_ptr<platform::Fbo> getFbo() const;
    glm::ivec2 getFboSize() const { return fboSize; }
    // The shared preview of the element's look (kinds that share previews; null before first
    // use). Clones share it until their look changes.
    const std::shared_ptr<ElementPreview>& getPreview() const { return preview; }

    void addListener(Listener listener) { listeners.push_back(std::move(listener)); }
    void clearListeners() { listeners.clear(); }
    const std::vector<Listener>& getListeners() const { return listeners; }

    // Makes the preview frame buffer at fboSize (clamped to [1, maxTextureSize]). Without a GL
    // context only the size is clamped and no frame buffer is made. The kinds that share
    // previews make it in the preview cache at their next use instead.
    void createFbo();

protected:
    AbstractElement(const AbstractElement&) = default;
    AbstractElement& operator=(const AbstractElement&) = default;

    // The part of hasSameState every kind shares: the same class and equal base values. Inline:
    // the undo history compares every element of the show at every step.
    bool hasSameBaseState(const AbstractElement& other) const {
        return typeid(*this) == typeid(other) && type == other.type && startTime == other.startTime &&
               endTime == other.endTime && committedStartTime == other.committedStartTime &&
               committedEndTime == other.committedEndTime && selected == other.selected && main == other.main &&
               templateOverride == other.templateOverride && lockSizing == other.lockSizing &&
               scale == other.scale && spacing == other.spacing;
    }
    // Every write of a value hasSameState compares goes through these (or is followed by
    // stateChanged): a write that skipped them would let the undo history take the changed
    // element for its stored copy and lose the edit on undo.
    void stateChanged() const {
        if (stateVersion != 0) stateVersion = newStateVersion();
    }
    template <typename T>
    void assignState(T& field, const T& value) {
        if (!(field == value)) stateChanged();
        field = value;
    }
    // The kinds that keep a state version call this in their constructors.
    void keepStateVersion() { stateVersion = newStateVersion(); }
    static uint64_t newStateVersion();
    // Runs every listener once, in list order.
    void notifyListeners();
    // Whether OpenGL work can be done now (a context exists).
    static bool hasGlContext();
    // The preview frame buffer's colour texture, or an empty reference.
    TextureRef fboTexture() const;
    // Kinds with a frame buffer of their own: the one at fboSize (clamped), kept or made anew
    // (renderPending is then set), and marked as used. Null without a GL context.
    std::shared_ptr<platform::Fbo> ownTarget();
    // Whether a rectangle lies wholly outside the registered application window (never when
    // no window is registered).
    static bool isOutsideWindow(const Rectf& rect);
    // The texture area a preview shows over a rectangle: (0, 0)-(width * factor / 80 * 200, 200).
    static Area previewArea(const Rectf& rect, float factor);
    // Pattern bytes are trunc(c * 255); components outside 0-1 are clamped first.
    static uint8_t patternByte(float component);
    // Paints every LED of column x.
    static void fillPatternColumn(platform::Surface8u& surface, int x, const Color& colour);

    // ---- shared previews (PreviewCache) ----
    // The look of the element as a key; false for kinds that keep a frame buffer of their own.
    virtual bool previewKey(PreviewKey& key) const;
    // Whether every row of the preview is alike: the timeline then draws it from the preview
    // atlas, made from previewRow.
    virtual bool hasUniformPreviewRows() const;
    // One row of the preview as RGBA bytes (kinds with uniform rows); false otherwise.
    virtual bool previewRow(std::vector<uint8_t>& rgba) const;
    // The two colours of the band drawn while the preview is not made yet.
    virtual void placeholderColors(Color& left, Color& right) const;
    // The shared preview of the current look, looked up again when the look changed.
    ElementPreview* currentPreview();
    // The frame buffer of the current look at fboSize (clamped), made when missing; fresh
    // tells that it is new and unpainted. Null without a GL context.
    std::shared_ptr<platform::Fbo> previewTarget(bool& fresh);
    std::shared_ptr<platform::Fbo> previewTarget();
    // getTexture of the kinds that share previews: the current look's texture, painted by
    // refreshPreview when new.
    TextureRef sharedPreviewTexture();
    // Whether the preview texture is there or may be made in this frame; false means the
    // frame's budget is spent and the caller draws the placeholder.
    bool previewAvailable();
    // The preview over rect, showing the texture columns [0, rect width x factor / 80 x 200)
    // (previewArea), from the atlas strip where the kind has one, else from getTexture; the
    // placeholder band while the frame's budget defers it.
    void drawPreviewArea(const Rectf& rect, float factor, float alpha, float grayscale);
    void drawPlaceholder(const Rectf& rect, float alpha, float grayscale) const;
    static void rgbaByte(std::vector<uint8_t>& rgba, const Color& colour);

    // Made, copied or assigned: the lanes' selection answers may be out of date.
    struct SelectionMark {
        SelectionMark() { selectionChanged(); }
        SelectionMark(const SelectionMark&) { selectionChanged(); }
        SelectionMark& operator=(const SelectionMark&) {
            selectionChanged();
            return *this;
        }
    };
    static void selectionChanged();
    void assignStartTime(int ms) {
        if (startTime != ms) selectionChanged();
        assignState(startTime, ms);
    }
    void assignEndTime(int ms);

    SelectionMark selectionMark;
    // Mutable: columnScale changes the scale, and so the version, of a const element.
    mutable uint64_t stateVersion = 0;
    ElementType type = groupedElement;
    std::vector<Listener> listeners;
    int startTime = 0;
    int committedStartTime = 0;
    int endTime = 0;
    int committedEndTime = 0;
    bool selected = false;
    bool main = false;
    bool templateFlag = true; // a template has no repeats (see getRepeatsForDuration)
    bool templateOverride = false;
    bool lockSizing = false;
    // Mutable: columnScale stores the scale that gives the kind's own column time.
    mutable double scale = 1.0;
    double spacing = 0.0;
    bool rebuildRequested = false;
    bool recreateFbo = false;
    bool renderPending = true;
    // The preview of the kinds without shared ones, in the preview cache under its budget:
    // the cache may release its frame buffer at any time, and the element paints a new one
    // when next asked. A copy never takes it over: it makes its own when drawn.
    struct OwnPreview {
        OwnPreview() = default;
        OwnPreview(const OwnPreview&) {}
        OwnPreview& operator=(const OwnPreview&) { return *this; }
        std::shared_ptr<ElementPreview> entry;
    };
    OwnPreview own;
    glm::ivec2 fboSize{0, 0};
    std::shared_ptr<ElementPreview> preview;
};

} // namespace gm
