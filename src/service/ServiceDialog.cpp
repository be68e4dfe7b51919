/*
 * Lays out four windows side by side under a header and fills them from the device list. Tabs and
 * rows never rebuild anything themselves: they set a flag, and the next update() calls
 * setWindowsContent(), as it does when the list's hash changes. That call recreates tabs and
 * lines, releases all five detail panes and initialises the one that fits the selected handle. The
 * panes share one rect and one title string, which they write and draw() prints above the detail
 * area.
 */
#include "service/ServiceDialog.h"

#include "comm/DeviceList.h"
#include "core/Draw.h"
#include "core/DrawStack.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Focusable.h"
#include "platform/Log.h"
#include "service/ServiceDetailEmpty.h"
#include "service/ServiceDetailKpoi.h"
#include "service/ServiceDetailMaster.h"
#include "service/ServiceDetailSlave.h"
#include "service/ServiceDetailZo2.h"
#include "service/ServiceFilterContent.h"
#include "service/ServiceHeaderContent.h"
#include "service/ServiceListContent.h"
#include "ui/ScrollableWindow.h"
#include "ui/SimpleWindow.h"

namespace gm {

namespace {

// These split the dialog: at a width of 1035 the filter column takes 0 to 35, the list 35 to 835
// and the detail pane the last 200.
constexpr float headerHeight = 60.0f;
constexpr float bottomGap = 35.0f;
constexpr float filterWidth = 35.0f;
constexpr float listRight = 835.0f;

ScrollBar::Format barFormat()
{
    ScrollBar::Format format;
    format.normalColor = Color(0.345f, 0.345f, 0.345f);
    format.trackColor = Color(0.159f, 0.159f, 0.159f);
    format.hoverColor = Color(0.44f, 0.44f, 0.44f);
    format.pressedColor = Color(0.442f, 0.442f, 0.458f);
    format.thickness = 12.0f;
    return format;
}

} // namespace

Dialog::Format ServiceDialog::defaultFormat()
{
    return Dialog::Format().setMinSize({dialogWidth, minHeight}).setFixedWidth().setCloseButtonOffset({12.0f, 10.0f});
}

ServiceDialog::ServiceDialog(std::shared_ptr<DeviceList> deviceList_, Dialog::Format format)
    : Dialog(format), deviceList(std::move(deviceList_))
{
    // The windows below are constructed from these rects, so the rects must be computed first.
    updateRect();
    computeRects();
    // Only sets a flag, because the caller may be a tab handling its own click, and a rebuild at
    // that moment would clear the tab out of its parent while its code still runs.
    auto refresh = [this] { refreshRequested = true; };
    // Created before slavePane is assigned, hence the null check; a hidden pane needs no redraw.
    auto slavePaneRedraw = [this] {
        if (slavePane && slavePane->isVisible())
            slavePane->requestRedraw();
    };

    auto filterWindow = std::make_shared<SimpleWindow>(filterRect);
    filterContent = std::make_shared<ServiceFilterContent>(filterWindow->getContentRect(), filterWindow->getViewRect(),
                                                           deviceList, refresh);
    filterWindow->addContent(filterContent);

    listWindow = std::make_shared<ScrollableWindow>(listRect);
    listWindow->setWheelScrollsVertical();
    listWindow->getHorizontalBar().disabled = true;
    listWindow->getVerticalBar().reserved = true;
    listWindow->setScrollBarFormat(barFormat());
    listContent = std::make_shared<ServiceListContent>(listWindow->getContentRect(), listWindow->getViewRect(),
                                                       deviceList, refresh, slavePaneRedraw);
    listWindow->addContent(listContent);

    detailWindow = std::make_shared<ScrollableWindow>(detailRect);
    detailWindow->setWheelScrollsVertical();
    detailWindow->getHorizontalBar().disabled = true;
    detailWindow->setScrollBarFormat(barFormat());
    Rectf& paneRect = detailWindow->getContentRect();
    Rectf& visibleRect = detailWindow->getViewRect();
    emptyPane = std::make_shared<ServiceDetailEmpty>(paneRect, visibleRect, deviceList, &detailTitle);
    kpoiPane = std::make_shared<ServiceDetailKpoi>(paneRect, visibleRect, deviceList, &detailTitle);
    slavePane = std::make_shared<ServiceDetailSlave>(paneRect, visibleRect, deviceList, &detailTitle);
    masterPane = std::make_shared<ServiceDetailMaster>(paneRect, visibleRect, deviceList, &detailTitle);
    zo2Pane = std::make_shared<ServiceDetailZo2>(paneRect, visibleRect, deviceList, &detailTitle);
    // The order of these calls must match the indices in getPane(), since setWindowsContent()
    // passes the same index to selectContent() and getPane().
    detailWindow->addContent(emptyPane);
    detailWindow->addContent(kpoiPane);
    detailWindow->addContent(slavePane);
    detailWindow->addContent(masterPane);
    detailWindow->addContent(zo2Pane);

    auto headerWindow = std::make_shared<SimpleWindow>(headerRect);
    headerContent = std::make_shared<ServiceHeaderContent>(headerWindow->getContentRect(), headerWindow->getViewRect());
    headerWindow->addContent(headerContent);

    windows = {filterWindow, listWindow, detailWindow, headerWindow};
    setWindowsContent();
}

ServiceDialog::~ServiceDialog() = default;

void ServiceDialog::computeRects()
{
    const float x = rect.x1, y = rect.y1;
    // Height left for the three columns: a dialog 530 high gives 530 - 60 - 35 = 435, so they run
    // from 60 to 495 below its top edge.
    const float h = rect.getHeight() - headerHeight - bottomGap;
    filterRect = Rectf(x, y + headerHeight, x + filterWidth, y + headerHeight + h);
    listRect = Rectf(x + filterWidth, y + headerHeight, x + listRight, y + headerHeight + h);
    detailRect = Rectf(x + listRight, y + headerHeight, x + dialogWidth, y + headerHeight + h);
    headerRect = Rectf(x, y, x + dialogWidth, y + headerHeight);
}

void ServiceDialog::resize()
{
    updateRect();
    computeRects();
    // The rects are kept current even while hidden; windows and close button are resized only when
    // visible.
    if (!visible)
        return;
    for (const auto& window : windows)
        window->resize();
    closeButton->resize();
}

std::shared_ptr<ServiceDetailContent> ServiceDialog::getPane(int index) const
{
    switch (index) {
    case 0: return emptyPane;
    case 1: return kpoiPane;
    case 2: return slavePane;
    case 3: return masterPane;
    case 4: return zo2Pane;
    default: return nullptr;
    }
}

// Rebuilds everything that depends on the devices. Tabs and list come first, then the old pane is
// taken down before the new one is chosen.
void ServiceDialog::setWindowsContent()
{
    ++rebuildCount;
    filterContent->createButtons();
    listContent->createLines();
    listWindow->updateContentRect();
    detailWindow->getContents().hideAll();
    // Releases all five panes, not just the shown one, so that no hidden pane keeps buttons bound
    // to a former device.
    for (int i = 0; i < 5; ++i)
        getPane(i)->release();
    DeviceHandleRef handle = deviceList->getDialogHandle();
    auto select = [this](int index, const char* message) {
        shownPane = index;
        detailWindow->selectContent(index);
        getPane(index)->init();
        LW_LOG_I(message);
    };
    if (!handle) {
        select(0, "EMPTY CONTENT");
        return;
    }
    // The four tests are independent, not an else chain: if a handle passed more than one, each
    // matching pane would be initialised and shownPane would name the last.
    bool any = false;
    if (handle->isKpoiHandle()) {
        select(1, "USB KPOI CONTENT");
        any = true;
    }
    if (handle->isSlaveHandle()) {
        select(2, "SLAVE CONTENT");
        any = true;
    }
    if (handle->isMasterHandle()) {
        select(3, "MASTER CONTENT");
        any = true;
    }
    if (handle->isZo2Handle()) {
        select(4, "ZO2 CONTENT");
        any = true;
    }
    if (!any)
        select(0, "EMPTY CONTENT");
}

void ServiceDialog::update()
{
    if (!visible)
        return;
    // The stored number starts at 0 and the constructor leaves it so, which makes the first
    // visible update() rebuild once more unless the hash is 0 too.
    if (lastServiceListNumber != deviceList->getServiceListHash()) {
        setWindowsContent();
        lastServiceListNumber = deviceList->getServiceListHash();
    }
    if (refreshRequested) {
        setWindowsContent();
        refreshRequested = false;
    }
    // Returns at once after closing, so the windows get no update in that frame.
    if (consumeEvent(EventCode::escape)) {
        close();
        return;
    }
    for (const auto& window : windows)
        window->update();
}

void ServiceDialog::draw()
{
    if (!visible)
        return;
    const glm::vec2 window(getWindowSize());
    DrawStack::push(window, {0.0f, 0.0f});
    // Dims the whole application window at half opacity; the dialog's own background then covers
    // the dimming inside its rect.
    Draw::rect(Rectf(0.0f, 0.0f, window.x, window.y), ColorA(0.0f, 0.0f, 0.0f, 0.5f));
    Draw::rect(rect, ColorA(0.159f, 0.159f, 0.159f, 1.0f));
    for (const auto& w : windows)
        w->draw();
    if (showCloseButton)
        closeButton->draw();
    const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);
    // Captions sit 13 above the columns, inside the header band (60 - 13 = 47 below the dialog's
    // top), so they are drawn after the windows or the header could paint over them.
    Draw::text("Name", {listRect.x1 + 7.0f, listRect.y1 - 13.0f}, white, 13.0f);
    // The captions take their places from the list's own column rects, numbered from 1: index 0
    // reads "Show 1".
    const auto& columns = listContent->getBankColumns();
    for (size_t i = 0; i < columns.size(); ++i)
        Draw::text("Show " + std::to_string(i + 1), {columns[i].x1 + 7.0f, columns[i].y1 - 13.0f}, white, 13.0f);
    Draw::text(detailTitle, {detailRect.x1 + 7.0f, detailRect.y1 - 13.0f}, white, 13.0f);
    DrawStack::pop();
}

void ServiceDialog::onShow()
{
    for (const auto& window : windows)
        window->getContents().requestRedrawAll();
    // update() does nothing while hidden, so changes from that time are picked up here.
    setWindowsContent();
    // Paired with setClosedDialog() in onClose().
    deviceList->setOpenedDialog();
}

void ServiceDialog::onClose()
{
    // No name field keeps the keyboard: the timeline's keys wait for a free focus.
    Focusable::focusedId = -1;
    deviceList->setClosedDialog();
}

} // namespace gm
