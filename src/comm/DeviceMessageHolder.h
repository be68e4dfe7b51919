#pragma once
// The pending user message of a USB device: its workers set it, the window's handle reads it,
// takes it (marking it shown) and drops it once shown, so that each comes from its own thread.
#include <mutex>
#include <string>

#include "comm/SlaveDevice.h"

namespace gm {

class DeviceMessageHolder {
public:
    static constexpr const char* renameRefusedText = "The device is busy: the name was not changed";

    std::string getMessage()
    {
        std::lock_guard<std::mutex> lock(mMessageMutex);
        return mMessage.text;
    }

    std::string takeMessage()
    {
        std::lock_guard<std::mutex> lock(mMessageMutex);
        mMessage.shown = true;
        return mMessage.text;
    }

    // A message the user has seen goes when the device is deselected; an unseen one stays.
    void clearShownMessage()
    {
        std::lock_guard<std::mutex> lock(mMessageMutex);
        if (mMessage.shown)
            mMessage = DeviceMessage();
    }

    // Workers set it, and so does the upload when it leaves a device without an upload.
    void setMessage(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mMessageMutex);
        mMessage.text = text;
        mMessage.shown = false;
    }

private:
    std::mutex mMessageMutex;
    DeviceMessage mMessage;
};

} // namespace gm
