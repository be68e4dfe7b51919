/*
 * Opens a pseudo-terminal pair, sets the slave end raw at 115200 baud and the master end
 * non-blocking, and closes both again. open() first drops a pair it already holds, so the
 * descriptor and path must be fetched anew after it. When it throws, the object is left closed.
 */
#include "PtyMaster.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace lwsim {

PtyMaster::~PtyMaster()
{
    close();
}

void PtyMaster::open()
{
    close();
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        throw std::runtime_error(std::string("posix_openpt: ") + std::strerror(errno));
    char name[128] = {};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        throw std::runtime_error(std::string("pseudo-terminal setup: ") + std::strerror(errno));
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (slave < 0 || ::tcgetattr(slave, &tio) != 0) {
        ::close(master);
        if (slave >= 0)
            ::close(slave);
        throw std::runtime_error(std::string("pseudo-terminal slave: ") + std::strerror(errno));
    }
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    ::tcsetattr(slave, TCSANOW, &tio);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    mMaster = master;
    mSlave = slave;
    mSlavePath = name;
}

void PtyMaster::close()
{
    if (mSlave >= 0)
        ::close(mSlave);
    if (mMaster >= 0)
        ::close(mMaster);
    // Marks both as gone, so that a later close() does not hit descriptor numbers the system has
    // since given to other files.
    mSlave = mMaster = -1;
}

} // namespace lwsim
