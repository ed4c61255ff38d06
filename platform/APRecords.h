#pragma once
// Access-point records: the command-session state, the wireless settings and
// the access-point record of the device logic, with their copy and reset rules.

#include <cstdint>
#include <string>
#include <vector>

#include "SharedRecords.h"

class CEvent;
struct sNICInfoEx;

// eAPSessionState
inline constexpr uint16_t AP_SESSION_IDLE = 1;   // no socket
inline constexpr uint16_t AP_SESSION_WAIT = 2;
inline constexpr uint16_t AP_SESSION_READY = 3;  // prompt seen
// eAPCommandMode
inline constexpr uint16_t AP_MODE_NONE = 0;
inline constexpr uint16_t AP_MODE_GET = 1;
inline constexpr uint16_t AP_MODE_SET = 2;

inline constexpr uint16_t kAPCommandPort = 8888;

// State of the text-command session with one access point. Other names:
// pendingCommandSize = commandLength, result = status.
struct sTelnetInfo
{
    uint32_t apIp = 0;                // host byte order, 0 until assigned
    uint32_t pendingCommandSize = 0;  // buffer size of pendingCommand incl. its NUL
    int32_t pendingLines = 0;         // reply blocks still expected
    int32_t result = -1;              // -1 none/failed, 0 queued
    uint32_t lastSeen = 0;            // calendar seconds of the last announcement
    int32_t socket = 0;               // 0 = none (descriptors 0-2 stay open)
    uint16_t port = kAPCommandPort;
    uint16_t state = AP_SESSION_IDLE;
    uint16_t mode = AP_MODE_NONE;
    char* pendingCommand = nullptr;   // owned by the session code, not by this record
    std::vector<uint32_t> apIpList;   // management addresses of the announcement
    CEvent* done = nullptr;           // not owned
    sNICInfoEx* nic = nullptr;        // not owned

    sTelnetInfo() = default;
    sTelnetInfo(const sTelnetInfo&) = default;
    sTelnetInfo& operator=(const sTelnetInfo&) = default;
    // Puts the defaults back and releases apIpList; the socket, the pending
    // command and the event are the session code's and are left alone.
    ~sTelnetInfo() { Reset(); }

    void Reset();
};

// Wireless settings of one access point, as zero-padded texts. Other name:
// authParameter = authMode.
struct sAPConfigInfo
{
    char ssid[255] = {};
    char authType[255] = {};    // beacon type name
    char passPhrase[255] = {};  // secret: never log or show it in the clear
    char authParameter[25] = {};

    // Zeroes all bytes of the four texts.
    void Clear();
};

// One access point (the device logic's list element). Copies never carry a
// queued command or a session state; see the copy operations.
struct sDeviceInfoEx
{
    sDeviceInfo head;        // constructed empty, never copied
    _MacAddress apMac;       // list key is its text
    _MacAddress nicMac;      // interface it was heard on
    int32_t textLength = 0;  // valid bytes of text
    int32_t deviceId = -1;
    char text[kRecordTextSize] = {};  // identity text of the announcement
    sTelnetInfo telnet;
    sAPConfigInfo config;

    sDeviceInfoEx() = default;
    // Copies MACs, id, text (textLength bytes, the rest zero), the settings
    // and of the session socket, port, apIpList, lastSeen, apIp, nic, done.
    // The head and the other session fields stay at their defaults.
    sDeviceInfoEx(const sDeviceInfoEx& other);
    // Same fields as the copy; the others keep the destination's values.
    sDeviceInfoEx& operator=(const sDeviceInfoEx& other);
    ~sDeviceInfoEx();

    std::string Text() const;
};
