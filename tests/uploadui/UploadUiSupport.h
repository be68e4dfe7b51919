#pragma once
// The upload dialog's world for the tests: simulated devices plugged in through the extra-ports
// file, a track list with groups, the upload manager, and the dialog driven through the dialog
// stack as the application drives it, drawn into a window-sized canvas and read back.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DiscoverySupport.h"
#include "TestAppWindow.h"
#include "TestWidgets.h"
#include "UiGlTest.h"
#include "comm/DeviceList.h"
#include "comm/KpoiDevice.h"
#include "comm/RemoteDevice.h"
#include "comm/SlaveList.h"
#include "comm/Zo2Device.h"
#include "core/EventQueue.h"
#include "core/Focusable.h"
#include "core/GlobalTextures.h"
#include "core/Globals.h"
#include "effects/ZoSolidElement.h"
#include "model/DeviceConfig.h"
#include "model/TrackList.h"
#include "support/KpoiNames.h"
#include "ui/DialogStack.h"
#include "upload/UploadDialog.h"
#include "upload/UploadManager.h"

namespace lwtest {

class UploadUiTest : public UiGlTest {
protected:
    static constexpr int width = 1000;
    static constexpr int height = 700;

    void SetUp() override
    {
        UiGlTest::SetUp();
        gm::loadGlobalTextures();
        gm::DialogStack::clear();
        gm::eventQueue = gm::EventQueue();
        gm::Focusable::focusedId = -1;
        gm::currentBank = 0;
        gm::connectedDevicesOnly = false;
        savedEndMark = gm::endMark;
    }
    void TearDown() override
    {
        gm::endMark = savedEndMark;
        gm::DialogStack::clear();
        dialog.reset();
        gm::Focusable::focusedId = -1;
        gm::connectedDevicesOnly = false;
        gm::currentBank = 0;
        if (devices)
            devices->stop();
        gm::releaseGlobalTextures();
        UiGlTest::TearDown();
    }

    // A group of one lane with one element, so that it has something to upload.
    gm::TrackGroupRef addGroup(const std::string& name, gm::DeviceTypeId type = 136)
    {
        gm::TrackGroupRef group = tracks->addGroup(gm::DeviceConfig(type), name);
        auto solid = gm::ZoSolidElement::getDefault()->clone();
        solid->setTimes(0, 2000);
        group->getTrack(0)->addElement(solid, false);
        // The show ends at the end mark: without one there is nothing to export.
        gm::endMark = std::max(gm::endMark, 2000);
        return group;
    }

    PluggedSim& plug(const std::string& name, const std::string& program, std::vector<std::string> args,
                     const std::string& hardwareId = usbDeviceId)
    {
        sims.push_back(std::make_unique<PluggedSim>(dir.path(), name));
        PluggedSim& sim = *sims.back();
        args.insert(args.begin(), "--no-pacing");
        EXPECT_TRUE(sim.start(program, args));
        ports.add({sim.port(), name, hardwareId});
        if (program == kpoiSimProgram())
            for (size_t i = 0; i + 1 < args.size(); ++i)
                if (args[i] == "--name")
                    kpoiNames[sim.port()] = args[i + 1];
        return sim;
    }

    // The plugged simulator on the port of the handle's device; none for a slave.
    PluggedSim* simOf(gm::DeviceHandle& handle)
    {
        std::shared_ptr<gm::SerialDevice> device = handle.getKpoiDevice();
        if (!device)
            device = handle.getZo2Device();
        for (const auto& sim : sims)
            if (device && device->mPort && device->mPort->getPortName() == sim->port())
                return sim.get();
        return nullptr;
    }

    // True once every initialised Kpoi on a plugged simulator reports the name the simulator
    // was given; one that does not is asked again.
    bool kpoiNamesRead() { return lwtest::kpoiNamesRead(devices->getKpoiDevices(), kpoiNames); }

    // Waits until the device list offers `count` targets, every USB device initialised and every
    // Kpoi showing its own name.
    bool waitForTargets(size_t count)
    {
        return waitFor([&] {
            // Counted first: devices only join the list, so each one counted is among those
            // checked below, and none is counted before its details are read.
            if (devices->getHandles().size() != count)
                return false;
            for (const auto& kpoi : devices->getKpoiDevices())
                if (!kpoi->isInitialized())
                    return false;
            for (const auto& zo2 : devices->getZo2Devices())
                if (!zo2->isInitialized())
                    return false;
            for (const auto& remote : devices->getRemotes())
                if (!remote->initialized.load())
                    return false;
            return kpoiNamesRead();
        });
    }

    void makeDialog()
    {
        dialog = std::make_shared<gm::UploadDialog>(devices, manager,
                                                    gm::Dialog::Format()
                                                        .setSize({50, 50})
                                                        .setMinSize({gm::UploadDialog::dialogWidth, 500})
                                                        .setFixedWidth()
                                                        .setCloseButtonOffset({12, 10}));
    }

    void open()
    {
        if (!dialog)
            makeDialog();
        dialog->show();
        frame();
    }

    // One application frame: the devices, the manager, then the open dialogs.
    gm::DialogStack::List frame()
    {
        devices->updateDevices();
        manager->update();
        auto list = gm::DialogStack::getOpenDialogs();
        gm::DialogStack::update(list);
        return list;
    }

    void click(float x, float y, unsigned modifiers = 0)
    {
        auto list = frame();
        gm::MouseEvent down = mouseAt(int(x), int(y), platform::MouseEvent::Left, modifiers);
        gm::DialogStack::mouseDown(list, down);
        gm::MouseEvent up = mouseAt(int(x), int(y), platform::MouseEvent::Left, modifiers);
        gm::DialogStack::mouseUp(list, up);
        frame();
    }

    void doubleClick(float x, float y)
    {
        click(x, y);
        auto list = frame();
        gm::MouseEvent e = mouseAt(int(x), int(y), platform::MouseEvent::Left);
        gm::DialogStack::mouseDoubleClick(list, e);
        frame();
    }

    void key(int code, uint32_t character = 0, unsigned modifiers = 0)
    {
        auto list = frame();
        gm::KeyEvent e(code, character, modifiers);
        gm::DialogStack::keyDown(list, e);
        frame();
    }

    void type(const std::string& text)
    {
        for (char c : text)
            key(int(c), uint32_t(c));
    }

    platform::Surface8u draw()
    {
        auto list = frame();
        return screen.frame([&] {
            gm::DialogStack::pollRender(list);
            gm::DialogStack::draw(list);
        });
    }

    // The middle of a rectangle given in window points.
    static glm::vec2 centre(const gm::Rectf& r) { return {(r.x1 + r.x2) / 2.0f, (r.y1 + r.y2) / 2.0f}; }

    int savedEndMark = 0;
    ScopedHome home;
    TempDir dir;
    lwsim::ExtraPortsFile ports{dir / "ports"};
    TestAppWindow appWindow{width, height};
    Screen screen{width, height};
    std::vector<std::unique_ptr<PluggedSim>> sims;
    std::map<std::string, std::string> kpoiNames; // a Kpoi simulator's port: its --name
    std::shared_ptr<gm::TrackList> tracks = std::make_shared<gm::TrackList>();
    std::shared_ptr<gm::DeviceList> devices = std::make_shared<gm::DeviceList>();
    std::shared_ptr<gm::UploadManager> manager = std::make_shared<gm::UploadManager>(devices, tracks);
    std::shared_ptr<gm::UploadDialog> dialog;
};

} // namespace lwtest
