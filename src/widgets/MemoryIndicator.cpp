/*
 * Polls a device's memory size and bank usage in update and turns them into coloured segments
 * across a thin bar. New figures are compared with the last ones, and only a difference rebuilds
 * the segments and asks for a redraw. A memory size of -1 stands for no device, and then nothing
 * is drawn.
 */
#include "widgets/MemoryIndicator.h"

#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "core/Draw.h"

namespace gm {

namespace {

// A bank holding this much or less is only the bank's header: it gets no width.
constexpr int emptyBankUsage = 256;
// With fewer usage figures than this there are no segments, and draw leaves the plain background.
constexpr size_t bankCount = 4;

} // namespace

MemoryIndicator::MemoryIndicator(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset,
                                 std::shared_ptr<DeviceList> deviceList, const Format& format)
    : UiComponent(parentRect, clipRect, offset, format.align, format.verticalAlign),
      mDeviceList(std::move(deviceList)), mFormat(format)
{
    refreshHandle();
    mColours = {ColorA(1.0f, 0.0f, 0.71f, 1.0f), ColorA(0.0f, 0.63f, 1.0f, 1.0f), ColorA(0.1f, 0.9f, 0.11f, 1.0f),
                ColorA(1.0f, 0.36f, 0.0f, 1.0f), ColorA(0.442f, 0.442f, 0.458f, 1.0f)};
    // No figures have been read yet, so this sets the size and position but leaves the segment
    // list empty.
    resize();
}

void MemoryIndicator::refreshHandle()
{
    mHandle = mFormat.useDialogHandle ? mDeviceList->getDialogHandle() : mDeviceList->getActiveHandle();
}

void MemoryIndicator::update()
{
    refreshHandle();
    if (mHandle) {
        mMemorySize = mHandle->getMemorySize();
        mBankUsage = mHandle->getBankUsage();
    } else {
        mMemorySize = -1;
        mBankUsage.clear();
    }
    if (mMemorySize != mLastMemorySize || mBankUsage != mLastBankUsage) {
        buildSegments();
        mLastMemorySize = mMemorySize;
        mLastBankUsage = mBankUsage;
        requestRedraw();
    }
}

void MemoryIndicator::buildSegments()
{
    mSegments.clear();
    if (mMemorySize < 0 || mBankUsage.size() < bankCount)
        return;
    const float w = getWidth(), h = getHeight();
    float x = 0.0f;
    for (int used : mBankUsage) {
        // A size of 0 would divide by zero: such a device has no room to share.
        const float segment = used > emptyBankUsage && mMemorySize > 0 ? float(used) * (w / float(mMemorySize)) : 0.0f;
        // Empty banks get a segment too, so that index i still matches colour i. On a bar 100 wide
        // with a memory size of 2000, banks of 1000, 200 and 500 get widths 50, 0 and 25, and the
        // third starts at 50.
        mSegments.emplace_back(x, 0.0f, x + segment, h);
        x += segment;
    }
}

void MemoryIndicator::draw()
{
    if (!isVisible() || mMemorySize < 0)
        return;
    Draw::rect(rect, ColorA(mFormat.background.r, mFormat.background.g, mFormat.background.b, 1.0f));
    if (mBankUsage.size() < bankCount)
        return;
    // Both limits count: a bank beyond the colour list is not drawn.
    for (size_t i = 0; i < mSegments.size() && i < mColours.size(); ++i) {
        const Rectf& s = mSegments[i];
        if (s.getWidth() <= 0.0f)
            continue;
        Draw::rect(Rectf(rect.x1 + s.x1, rect.y1 + s.y1, rect.x1 + s.x2, rect.y1 + s.y2), mColours[i]);
    }
}

void MemoryIndicator::resize()
{
    // A parent 400 wide with a side margin of 30 gives a bar of 340.
    const float width =
        mFormat.fullWidth ? getParentRect().getWidth() - 2.0f * mFormat.sideMargin : mFormat.width;
    setSize({width, barHeight});
    updatePosition();
    // The segments scale with the bar.
    buildSegments();
    requestRedraw();
}

} // namespace gm
