#pragma once
// What the playback clock needs of the connected devices: start or stop the show on every one
// of them, in list order. The device list (comm/DeviceList) implements it; its discovery thread
// changes the list meanwhile, so an implementation must walk it under its own lock or on a
// copy made under it. Each device queues the command and returns at once; device failures do
// not come back here.

namespace gm {

class PlaybackDevices {
public:
    virtual ~PlaybackDevices() = default;

    virtual void playShowOnDevices() = 0;
    virtual void stopShowOnDevices() = 0;
};

} // namespace gm
