// Port listing through libserialport (names, descriptions and USB ids) and the port itself
// through termios. libserialport's own open and read are not used: termios serves
// pseudo-terminals too, which the device simulators need.
#include "platform/SerialPort.h"

#include <fcntl.h>
#include <libserialport.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace platform {

namespace {

// Takes the error number as an argument because callers may have to close a descriptor first,
// which can overwrite errno.
std::string errnoText(const std::string& what, const std::string& port, int error)
{
    return what + " " + port + ": " + std::strerror(error);
}

// A rate outside the table selects B115200 without an error: 14400, for instance, opens the port
// at 115200.
speed_t speedFor(int baud)
{
    switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B115200;
    }
}

} // namespace

std::string composeUsbHardwareId(int vendorId, int productId, const std::string& serialNumber)
{
    char text[32];
    // The masks keep each id to four hex digits, so the text is 21 characters plus the terminator
    // and fits the buffer. An id of 0x104D8 prints as 04D8.
    std::snprintf(text, sizeof text, "USB VID:PID=%04X:%04X", unsigned(vendorId) & 0xFFFF,
                  unsigned(productId) & 0xFFFF);
    std::string id = text;
    if (!serialNumber.empty())
        id += " SER=" + serialNumber;
    return id;
}

std::filesystem::path extraPortsFile()
{
    const char* value = std::getenv("LUMAWEAVE_EXTRA_PORTS");
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

std::vector<SerialPortInfo> readExtraPorts(const std::filesystem::path& file)
{
    std::vector<SerialPortInfo> ports;
    if (file.empty())
        return ports;
    std::ifstream in(file);
    std::string line;
    // A file that could not be opened fails the first getline, which leaves the list empty.
    while (std::getline(in, line)) {
        // Files with CRLF line ends leave a carriage return here; without this it would end up in
        // the last field, and blank lines would not count as empty.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        SerialPortInfo info;
        const size_t first = line.find('\t');
        info.port = line.substr(0, first);
        if (first != std::string::npos) {
            // For "/dev/x", "Sim" and "ID" separated by tabs, first is 6 and second is 10, so the
            // description is the 3 characters from 7 and the hardware id starts at 11. Any further
            // tabs stay in the hardware id.
            const size_t second = line.find('\t', first + 1);
            info.description = line.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                                   : second - first - 1);
            if (second != std::string::npos)
                info.hardwareId = line.substr(second + 1);
        }
        // A line that starts with a tab has no path and is dropped.
        if (!info.port.empty())
            ports.push_back(info);
    }
    return ports;
}

std::vector<SerialPortInfo> listSerialPorts()
{
    std::vector<SerialPortInfo> ports;
    sp_port** list = nullptr;
    if (sp_list_ports(&list) == SP_OK && list) {
        // The library ends the list with a null pointer.
        for (sp_port** p = list; *p; ++p) {
            SerialPortInfo info;
            const char* name = sp_get_port_name(*p);
            const char* description = sp_get_port_description(*p);
            info.port = name ? name : "";
            info.description = description ? description : "";
            int vid = 0, pid = 0;
            if (sp_get_port_transport(*p) == SP_TRANSPORT_USB && sp_get_port_usb_vid_pid(*p, &vid, &pid) == SP_OK) {
                const char* serial = sp_get_port_usb_serial(*p);
                info.hardwareId = composeUsbHardwareId(vid, pid, serial ? serial : "");
            }
            ports.push_back(info);
        }
    }
    // The names belonged to the list, but each was copied into a std::string above, so the list
    // can go.
    if (list)
        sp_free_port_list(list);
    // Appended without comparing paths: a port that is both listed by the system and named in the
    // file appears twice.
    for (SerialPortInfo& extra : readExtraPorts(extraPortsFile()))
        ports.push_back(std::move(extra));
    return ports;
}

// close() can throw, and an exception leaving a destructor would end the program, so it is
// swallowed. The wake-up descriptor is released only here, since close() keeps it for the next
// open.
SerialPort::~SerialPort()
{
    try {
        close();
    } catch (...) {
    }
    if (mWakeFd >= 0)
        ::close(mWakeFd);
}

// Works on a local descriptor and stores it in mFd only after every step succeeded. Each failure
// closes the local one, so a failed open leaves the object closed, including any port it held
// before.
void SerialPort::open()
{
    if (mFd >= 0)
        close();
    // O_NOCTTY keeps the port from becoming the controlling terminal of the process, and O_CLOEXEC
    // keeps child programs from inheriting it.
    const int fd = ::open(mName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // A terminal that another open has put into exclusive mode refuses with EBUSY.
        if (error == EBUSY)
            throw SerialPortBusyError(errnoText("in use by another program:", mName, error));
        throw SerialPortError(errnoText("cannot open", mName, error));
    }
    // The advisory lock holds against every program that asks for it, root included; the
    // exclusive mode keeps out those that do not (except root).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            throw SerialPortBusyError(errnoText("in use by another program:", mName, error));
        throw SerialPortError(errnoText("cannot lock", mName, error));
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        const int error = errno;
        ::close(fd);
        throw SerialPortError(errnoText("not a serial port:", mName, error));
    }
    ::cfmakeraw(&tio);
    // CSIZE is a field of several bits, so it is cleared before CS8 is set. CLOCAL ignores the
    // modem control lines and CREAD enables the receiver.
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS | CSIZE);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // VMIN 1 with O_NONBLOCK: no byte waiting reads as EAGAIN, so that a read of 0 can only
    // mean the other side hung up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speedFor(mBaud));
    ::cfsetospeed(&tio, speedFor(mBaud));
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        const int error = errno;
        ::close(fd);
        throw SerialPortError(errnoText("cannot configure", mName, error));
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        const int error = errno;
        ::close(fd);
        throw SerialPortError(errnoText("cannot make exclusive", mName, error));
    }
    // Created at the first open and reused by later ones. If creation fails it stays negative, and
    // pollPort() then watches the port alone.
    if (mWakeFd < 0)
        mWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    mFd = fd;
}

void SerialPort::close()
{
    if (mFd < 0)
        return;
    const int fd = mFd;
    // Cleared before anything can fail, so the object counts as closed even when this method
    // throws.
    mFd = -1;
    // The exclusive mode outlives this descriptor while another one keeps the terminal (a
    // simulator's end does): released, so that a later open of ours is not refused. A port
    // that hung up refuses it, harmlessly.
    ::ioctl(fd, TIOCNXCL);
    // On Linux the descriptor is already released when close reports EINTR. Calling it again could
    // close an unrelated descriptor that another thread has just been given.
    if (::close(fd) != 0 && errno != EINTR)
        throw SerialPortError(errnoText("cannot close", mName, errno));
}

std::size_t SerialPort::available() const
{
    if (mFd < 0)
        throw SerialPortError("port " + mName + " is not open");
    int count = 0;
    if (::ioctl(mFd, FIONREAD, &count) != 0)
        throw SerialPortError(errnoText("cannot query", mName, errno));
    return count > 0 ? std::size_t(count) : 0;
}

std::size_t SerialPort::read(char* buffer, std::size_t size)
{
    if (mFd < 0)
        throw SerialPortError("port " + mName + " is not open");
    if (size == 0)
        return 0;
    for (;;) {
        const ssize_t n = ::read(mFd, buffer, size);
        if (n > 0)
            return std::size_t(n);
        if (n == 0)
            throw SerialPortError("port " + mName + " hung up");
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        throw SerialPortError(errnoText("cannot read", mName, errno));
    }
}

// May take only part of the data; the caller has to send the rest, starting at the returned count.
std::size_t SerialPort::write(const char* data, std::size_t size)
{
    if (mFd < 0)
        throw SerialPortError("port " + mName + " is not open");
    if (size == 0)
        return 0;
    for (;;) {
        const ssize_t n = ::write(mFd, data, size);
        if (n >= 0)
            return std::size_t(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        throw SerialPortError(errnoText("cannot write", mName, errno));
    }
}

// The result counts ready descriptors, the wake-up one included: 0 is a time-out, negative a
// failure. A caller that must know whether the port itself was ready has to look at revents.
int SerialPort::pollPort(short events, std::chrono::microseconds timeout, int fd, short* revents) const
{
    pollfd p[2] = {{fd >= 0 ? fd : mFd, events, 0}, {mWakeFd, POLLIN, 0}};
    timespec ts{};
    // A zero or negative timeout leaves ts at zero, which checks once without waiting. Otherwise
    // 1500000 microseconds become 1 s and 500000000 ns.
    if (timeout.count() > 0) {
        ts.tv_sec = timeout.count() / 1000000;
        ts.tv_nsec = (timeout.count() % 1000000) * 1000;
    }
    for (;;) {
        const int n = ::ppoll(p, mWakeFd >= 0 ? 2 : 1, &ts, nullptr);
        if (n < 0 && errno == EINTR)
            continue;
        if (revents)
            *revents = p[0].revents;
        return n;
    }
}

// True means "stop waiting", not "ready": a closed port, a poll failure and interrupt() give it as
// well. The read or write that follows may therefore return 0 or throw.
bool SerialPort::waitFor(short events, std::chrono::microseconds timeout) const
{
    if (mFd < 0)
        return true;
    return pollPort(events, timeout) != 0;
}

bool SerialPort::waitReadable(std::chrono::microseconds timeout) const
{
    return waitFor(POLLIN, timeout);
}

bool SerialPort::waitWritable(std::chrono::microseconds timeout) const
{
    return waitFor(POLLOUT, timeout);
}

std::size_t SerialPort::outputQueued() const
{
    if (mFd < 0)
        throw SerialPortError("port " + mName + " is not open");
    int count = 0;
    if (::ioctl(mFd, TIOCOUTQ, &count) != 0)
        throw SerialPortError(errnoText("cannot query", mName, errno));
    return count > 0 ? std::size_t(count) : 0;
}

void SerialPort::discardOutput()
{
    if (mFd < 0)
        throw SerialPortError("port " + mName + " is not open");
    if (::tcflush(mFd, TCOFLUSH) != 0)
        throw SerialPortError(errnoText("cannot discard the output of", mName, errno));
}

// With no port open the descriptor is -1, which ppoll skips, so this still sleeps and interrupt()
// still ends it.
bool SerialPort::nap(std::chrono::microseconds timeout) const
{
    // No events asked of the port: only its hang-up or failure wakes the sleep early.
    return pollPort(0, timeout) == 0;
}

bool SerialPort::isHungUp() const
{
    if (mFd < 0)
        return false;
    // Hang-up and error flags are reported even when no events are asked for, so waiting data does
    // not affect the answer.
    pollfd p{mFd, 0, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Adds one to the eventfd counter. Nothing here reads the counter back, so the descriptor stays
// readable and later waits return at once, even after close() and a new open().
void SerialPort::interrupt()
{
    if (mWakeFd >= 0) {
        const uint64_t one = 1;
        // The result can be ignored when the counter is full, since it is then readable already.
        [[maybe_unused]] const ssize_t n = ::write(mWakeFd, &one, sizeof one);
    }
}

} // namespace platform
