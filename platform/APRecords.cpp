#include "APRecords.h"

#include <cstring>

void sTelnetInfo::Reset()
{
    apIp = 0;
    pendingCommandSize = 0;
    pendingLines = 0;
    result = -1;
    lastSeen = 0;
    socket = 0;
    port = kAPCommandPort;
    state = AP_SESSION_IDLE;
    mode = AP_MODE_NONE;
    pendingCommand = nullptr;
    std::vector<uint32_t>().swap(apIpList);
    done = nullptr;
    nic = nullptr;
}

void sAPConfigInfo::Clear()
{
    std::memset(ssid, 0, sizeof ssid);
    std::memset(authType, 0, sizeof authType);
    std::memset(passPhrase, 0, sizeof passPhrase);
    std::memset(authParameter, 0, sizeof authParameter);
}

sDeviceInfoEx::sDeviceInfoEx(const sDeviceInfoEx& other)
{
    *this = other;
}

sDeviceInfoEx& sDeviceInfoEx::operator=(const sDeviceInfoEx& other)
{
    if (this == &other) {
        return *this;
    }
    apMac = other.apMac;
    nicMac = other.nicMac;
    deviceId = other.deviceId;
    textLength = other.textLength;
    CopyRecordText(text, other.text, other.textLength);
    config = other.config;

    telnet.socket = other.telnet.socket;
    telnet.port = other.telnet.port;
    telnet.apIpList = other.telnet.apIpList;
    telnet.lastSeen = other.telnet.lastSeen;
    telnet.apIp = other.telnet.apIp;
    telnet.nic = other.telnet.nic;
    telnet.done = other.telnet.done;
    return *this;
}

sDeviceInfoEx::~sDeviceInfoEx()
{
    textLength = 0;
    config.Clear();
    // sTelnetInfo's own destructor puts the session fields back.
}

std::string sDeviceInfoEx::Text() const
{
    return RecordText(text, textLength);
}
