/*
 * Drives SerialPort over pseudo terminals, so no serial hardware is needed: the test holds the
 * master end while the port opens the slave path like a device. Bytes put in at one end are
 * expected unchanged at the other, and closing the master stands for a device that goes away. The
 * remaining tests check how ports are found and described: the hardware id text, the port list and
 * the parser of the extra ports file. A pty is opened before its slave path is handed to the port.
 */
#include "platform/SerialPort.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

#include "PtyMaster.h"
#include "SimProcess.h"
#include "support/TestSupport.h"

using platform::SerialPort;
using platform::SerialPortError;
using platform::SerialPortInfo;

namespace {

// Gathers bytes until at least want have arrived, since one read may return only part of them. End
// of file and errors count as no data yet and lead to another try after a millisecond, so there is
// no time limit: want must not exceed what the other end sends.
std::string readAll(int fd, size_t want)
{
    std::string text;
    char buffer[256];
    while (text.size() < want) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, size_t(n));
        else
            usleep(1000);
    }
    return text;
}

// The result of the wait is not needed: when nothing came within 100 ms, read returns 0, the
// append adds nothing and the loop goes round again. A SerialPortError from the port leaves the
// loop.
std::string readFromPort(SerialPort& port, size_t want)
{
    std::string text;
    char buffer[256];
    while (text.size() < want) {
        port.waitReadable(std::chrono::milliseconds(100));
        text.append(buffer, port.read(buffer, sizeof buffer));
    }
    return text;
}

// The pointer refers into ports, or is null when no entry has that path. It dangles once the
// vector is reassigned or destroyed.
const SerialPortInfo* findPort(const std::vector<SerialPortInfo>& ports, const std::string& path)
{
    auto found = std::find_if(ports.begin(), ports.end(), [&](const SerialPortInfo& p) { return p.port == path; });
    return found == ports.end() ? nullptr : &*found;
}

} // namespace

TEST(SerialPort, OpensAPseudoTerminalRawAt115200EightNOne) {
    lwsim::PtyMaster pty;
    pty.open();
    SerialPort port;
    port.setPortName(pty.slavePath());
    port.setBaudRate(115200);
    port.open();
    ASSERT_TRUE(port.isOpen());

    // Terminal settings belong to the device and not to a descriptor, so a second descriptor on
    // the slave shows what the port has set. O_NOCTTY keeps the terminal from becoming the
    // controlling one of the test process.
    const int fd = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    ::close(fd);
    EXPECT_EQ(::cfgetispeed(&tio), speed_t(B115200));
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B115200));
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);

    // Non-blocking: nothing waiting reads as nothing at once.
    char byte;
    EXPECT_EQ(port.available(), 0u);
    EXPECT_EQ(port.read(&byte, 1), 0u);
}

TEST(SerialPort, CarriesBytesBothWaysUnchanged) {
    lwsim::PtyMaster pty;
    pty.open();
    SerialPort port;
    port.setPortName(pty.slavePath());
    port.open();

    // CR, LF and control bytes pass untouched in raw mode.
    const std::string toPort = std::string("v\r\nOK\r\n\x03\x00\xff", 10);
    // The length of 10 is given explicitly because the text holds a zero byte, which would
    // otherwise end it after 8 bytes.
    ASSERT_EQ(::write(pty.fd(), toPort.data(), toPort.size()), ssize_t(toPort.size()));
    EXPECT_EQ(readFromPort(port, toPort.size()), toPort);

    // With output processing on, the newline could reach the master as CR LF; 0x11 and 0x13 are
    // the XON and XOFF characters of software flow control.
    const std::string fromPort = std::string("cw ustr=Ab\n\x11\x13", 13);
    EXPECT_EQ(port.write(fromPort.data(), fromPort.size()), fromPort.size());
    EXPECT_EQ(readAll(pty.fd(), fromPort.size()), fromPort);
}

TEST(SerialPort, AClosedMasterIsAnErrorNotSilence) {
    lwsim::PtyMaster pty;
    pty.open();
    SerialPort port;
    port.setPortName(pty.slavePath());
    port.open();
    pty.close();

    char buffer[8];
    // A hang-up has to count as readable. Otherwise a caller that reads only after a successful
    // wait would never reach the read that throws.
    EXPECT_TRUE(port.waitReadable(std::chrono::seconds(5)));
    EXPECT_THROW(port.read(buffer, sizeof buffer), SerialPortError);
    EXPECT_THROW(port.write("v\n", 2), SerialPortError);
    EXPECT_THROW(port.available(), SerialPortError);
}

TEST(SerialPort, OpeningAMissingPathThrows) {
    SerialPort port;
    port.setPortName("/dev/lumaweave-no-such-port");
    EXPECT_THROW(port.open(), SerialPortError);
    EXPECT_FALSE(port.isOpen());
    char buffer[1];
    // A port that failed to open throws on read instead of returning 0, which would look like an
    // idle line.
    EXPECT_THROW(port.read(buffer, 1), SerialPortError);
}

TEST(SerialPort, ComposesUsbHardwareIds) {
    struct Case {
        int vid, pid;
        const char* serial;
        const char* expected;
    } cases[] = {
        {0x04D8, 0x00DF, "", "USB VID:PID=04D8:00DF"},                        // no serial: no SER part
        {0x1a86, 0x7523, "A1b2", "USB VID:PID=1A86:7523 SER=A1b2"},            // upper-case ids, serial as is
        {0x1669, 0xFFFF, "0001", "USB VID:PID=1669:FFFF SER=0001"},
        {0x0001, 0x0002, "", "USB VID:PID=0001:0002"},                        // four digits, leading zeros
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::composeUsbHardwareId(c.vid, c.pid, c.serial), c.expected) << c.expected;
}

TEST(SerialPort, ListsTheExtraPortsFileAndRereadsItAfterAReplace) {
    lwtest::TempDir dir;
    lwsim::PtyMaster pty;
    pty.open();
    const std::string link = (dir / "remote0").string();
    std::filesystem::create_symlink(pty.slavePath(), link);

    lwsim::ExtraPortsFile extra(dir / "extra-ports");
    extra.add({link, "Simulated remote", "USB VID:PID=04D8:00DF SER=SIM1"});
    // This path belongs to no pty made here, yet the list is expected to carry it: an entry need
    // not lead to a device that exists.
    extra.add({"/dev/pts/lumaweave-zo2", "Simulated ZO2", "USB VID:PID=1669:1026"});

    std::vector<SerialPortInfo> ports = platform::listSerialPorts();
    const SerialPortInfo* remote = findPort(ports, link);
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->description, "Simulated remote");
    EXPECT_EQ(remote->hardwareId, "USB VID:PID=04D8:00DF SER=SIM1");
    ASSERT_NE(findPort(ports, "/dev/pts/lumaweave-zo2"), nullptr);

    // The listed link opens like the device it points at.
    SerialPort port;
    port.setPortName(link);
    EXPECT_NO_THROW(port.open());

    extra.remove("/dev/pts/lumaweave-zo2");
    // The assignment replaces the vector that remote points into, so remote must not be used from
    // here on.
    ports = platform::listSerialPorts();
    EXPECT_NE(findPort(ports, link), nullptr);
    EXPECT_EQ(findPort(ports, "/dev/pts/lumaweave-zo2"), nullptr);
}

// Fields are separated by tabs, and those left out at the end of a line stay empty. Of the five
// lines, the comment and the blank one are skipped, which leaves three entries; the CR before the
// first entry's line end must not become part of its hardware id. A file that does not exist gives
// an empty list, not an error.
TEST(SerialPort, ReadsTheExtraPortsLineForm) {
    lwtest::TempDir dir;
    lwtest::writeFile(dir / "ports",
                      "# simulators\n"
                      "\n"
                      "/tmp/a\tA port\tUSB VID:PID=04B4:0102\r\n"
                      "/tmp/b\n"
                      "/tmp/c\tonly a description\n");
    const std::vector<SerialPortInfo> ports = platform::readExtraPorts(dir / "ports");
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].port, "/tmp/a");
    EXPECT_EQ(ports[0].description, "A port");
    EXPECT_EQ(ports[0].hardwareId, "USB VID:PID=04B4:0102");
    EXPECT_EQ(ports[1].port, "/tmp/b");
    EXPECT_EQ(ports[1].hardwareId, "");
    EXPECT_EQ(ports[2].description, "only a description");
    EXPECT_TRUE(platform::readExtraPorts(dir / "missing").empty());
}
