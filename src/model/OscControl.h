#pragma once
// What the settings and the menus keep of the OSC receiver: its local UDP port and the
// switch-on. The receiver itself (UDP socket, address table) lives above the model and
// derives from this; whether OSC is on is the process-wide oscEnabled (core/Globals.h).

namespace gm {

class OscControl {
public:
    virtual ~OscControl() = default;

    // Opens the UDP receiver on localPort; sets oscEnabled on success.
    virtual void setOscOn() = 0;

    int localPort = 65535;
};

} // namespace gm
