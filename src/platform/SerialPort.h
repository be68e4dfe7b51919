#pragma once
// Serial ports: the list of ports with their hardware ids (libserialport, plus the extra ports
// named in the file given by LUMAWEAVE_EXTRA_PORTS), and one open port through POSIX termios,
// which serves USB ports and pseudo-terminals alike. Always raw 115200 8N1 without flow
// control and non-blocking; nothing here waits longer than the caller asks. Failures throw
// SerialPortError; a port that vanished reads as an error (EIO or hang-up), not as silence.
#include "platform/Exception.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

class SerialPortError : public Exception {
public:
    using Exception::Exception;
};

// The port is open in another program (or by another open in this one).
class SerialPortBusyError : public SerialPortError {
public:
    using SerialPortError::SerialPortError;
};

struct SerialPortInfo {
    std::string port;        // device path, possibly a symbolic link
    std::string description;
    std::string hardwareId;  // "USB VID:PID=04D8:00DF SER=123" for USB ports
};

// "USB VID:PID=%04X:%04X", then " SER=" and the serial number when there is one.
std::string composeUsbHardwareId(int vendorId, int productId, const std::string& serialNumber);

// The ports the system lists, then the extra ports; the extra-ports file is read anew at every
// call, so that a simulator listed or removed there appears or vanishes at the next listing.
std::vector<SerialPortInfo> listSerialPorts();

// The extra-ports file: one port a line, path, description and hardware id separated by tabs;
// blank lines and lines starting with '#' are skipped, a missing file lists nothing.
std::vector<SerialPortInfo> readExtraPorts(const std::filesystem::path& file);
// The file named by LUMAWEAVE_EXTRA_PORTS, or an empty path when the variable is unset.
std::filesystem::path extraPortsFile();

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    void setPortName(const std::string& name) { mName = name; }
    const std::string& getPortName() const { return mName; }
    // Taken at the next open; only 115200 is offered by the devices, others are passed on.
    void setBaudRate(int baud) { mBaud = baud; }
    int getBaudRate() const { return mBaud; }

    // Opens the named port raw, 8N1, no flow control, non-blocking, and for this object alone:
    // the terminal is made exclusive and the device file locked, so that a second program
    // cannot share the device's replies. Throws SerialPortBusyError when another holds it, and
    // SerialPortError when it cannot be opened or configured.
    void open();
    // Harmless when not open.
    void close();
    bool isOpen() const { return mFd >= 0; }

    // Bytes waiting to be read. Throws when the port is gone.
    std::size_t available() const;
    // Up to size bytes that are already waiting; 0 when none. Throws on EIO or hang-up.
    std::size_t read(char* buffer, std::size_t size);
    // As many bytes as the port takes now, 0 when it takes none. Throws on EIO or hang-up.
    std::size_t write(const char* data, std::size_t size);
    // Wait at most timeout for bytes to read, or for room to write; false on time-out.
    // Both return true on an error condition, so that the next read or write reports it.
    bool waitReadable(std::chrono::microseconds timeout) const;
    bool waitWritable(std::chrono::microseconds timeout) const;
    // Bytes written and still held by the system's driver for the port. A pseudo-terminal
    // reports none: what its other side has not read yet is not counted. Throws when the port
    // is gone.
    std::size_t outputQueued() const;
    // Drops what was written and not sent yet, so that it cannot reach the device after the
    // writer gave up. Throws when the port is gone.
    void discardOutput();
    // Sleeps at most timeout; false when woken early by interrupt() or a hang-up.
    bool nap(std::chrono::microseconds timeout) const;
    // The other side hung up or the port failed, judged without reading; never waits.
    bool isHungUp() const;
    // Wakes every wait, now and later, at once; from any thread. The port is not used again.
    void interrupt();

private:
    bool waitFor(short events, std::chrono::microseconds timeout) const;
    // ppoll on fd (the port unless given) and the wake-up pipe; its result, after
    // interruptions, with fd's events in revents.
    int pollPort(short events, std::chrono::microseconds timeout, int fd = -1, short* revents = nullptr) const;

    std::string mName;
    int mBaud = 9600;
    int mFd = -1;
    // Readable once interrupt() was called; polled beside the port by every wait.
    int mWakeFd = -1;
};

} // namespace platform
