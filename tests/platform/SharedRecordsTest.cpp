#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/APRecords.h"
#include "platform/SharedRecords.h"

namespace {

TEST(MacAddressTest, TextFormAndEquality)
{
    const struct {
        uint8_t bytes[6];
        const char* text;
    } kCases[] = {
        {{0, 0, 0, 0, 0, 0}, "00:00:00:00:00:00"},
        {{0x00, 0xB0, 0x52, 0x00, 0x00, 0x01}, "00:B0:52:00:00:01"},
        {{0xff, 0xab, 0x0c, 0xd0, 0x01, 0xfe}, "FF:AB:0C:D0:01:FE"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        const _MacAddress mac(c.bytes);
        EXPECT_EQ(mac.ToString(), c.text);
        _MacAddress copy;
        copy = mac;
        EXPECT_EQ(copy, mac);
        copy.addr[5] ^= 0x01;  // differ only in the last byte
        EXPECT_NE(copy, mac);
    }
    EXPECT_TRUE(_MacAddress().IsZero());
}

TEST(SharedRecordsTest, DeviceInfoCopiesOnlyVersionLengthBytes)
{
    const struct {
        const char* name;
        int32_t length;
        size_t expectedBytes;  // bytes of the source text that carry over
    } kCases[] = {
        {"short text, junk after it", 3, 3},
        {"empty", 0, 0},
        {"full field, no terminator", 255, 255},
        {"length beyond the field", 300, 255},
        {"negative length", -5, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        sDeviceInfo source;
        std::memset(source.version, 'x', sizeof source.version);
        source.versionLength = c.length;
        source.deviceId = 0x2C97FC;
        source.deviceMac.addr[0] = 0x02;

        sDeviceInfo assigned;
        std::memset(assigned.version, 'y', sizeof assigned.version);  // old text must not survive
        assigned = source;
        const sDeviceInfo constructed(source);

        for (const sDeviceInfo* copy : {static_cast<const sDeviceInfo*>(&assigned), &constructed}) {
            EXPECT_EQ(copy->versionLength, c.length);
            EXPECT_EQ(copy->deviceId, 0x2C97FC);
            EXPECT_EQ(copy->deviceMac, source.deviceMac);
            for (size_t i = 0; i < sizeof copy->version; ++i) {
                ASSERT_EQ(copy->version[i], i < c.expectedBytes ? 'x' : '\0') << "byte " << i;
            }
        }
    }
}

TEST(SharedRecordsTest, DefaultsAndReset)
{
    const sDeviceInfo device;
    EXPECT_EQ(device.deviceId, -1);
    EXPECT_EQ(device.versionLength, 0);
    EXPECT_EQ(sNICInfo().index, -1);
    const sDeviceSelection selection;
    EXPECT_EQ(selection.deviceId, -1);
    EXPECT_TRUE(selection.tagStations);
    const sAPRequest request;
    EXPECT_EQ(request.deviceId, -1);
    EXPECT_EQ(request.mode, 0);
    EXPECT_EQ(sRemoteDeviceInfo().chipId, -1);

    sMMEParams params;
    params.operation = 5;
    params.session = 77;
    params.readTotal = 1024;
    params.commitFlags[2] = 1;
    params.Init();
    EXPECT_EQ(params.operation, -1);
    EXPECT_EQ(params.session, -1);
    EXPECT_EQ(params.chipId, -1);
    EXPECT_EQ(params.readTotal, 0u);
    EXPECT_EQ(params.commitFlags[2], 0);

    sTelnetInfo telnet;
    telnet.socket = 9;
    telnet.state = AP_SESSION_READY;
    telnet.apIpList = {1, 2};
    telnet.Reset();
    EXPECT_EQ(telnet.port, 8888);
    EXPECT_EQ(telnet.state, AP_SESSION_IDLE);
    EXPECT_EQ(telnet.result, -1);
    EXPECT_EQ(telnet.socket, 0);
    EXPECT_TRUE(telnet.apIpList.empty());
}

// An access point whose session has a queued command and a live state.
sDeviceInfoEx BusyAccessPoint(CEvent* done, char* command)
{
    sDeviceInfoEx ap;
    ap.apMac.addr[5] = 0x42;
    ap.nicMac.addr[5] = 0x07;
    ap.deviceId = 0xAA55;
    std::memset(ap.text, 'a', sizeof ap.text);
    ap.textLength = 4;
    ap.head.deviceId = 12;  // the head is never copied
    std::strcpy(ap.config.ssid, "lab");
    std::strcpy(ap.config.authParameter, "3");
    ap.telnet.socket = 17;
    ap.telnet.port = 9000;
    ap.telnet.apIpList = {0x0A000001, 0x0A000002};
    ap.telnet.lastSeen = 1234;
    ap.telnet.apIp = 0x0A000001;
    ap.telnet.done = done;
    ap.telnet.pendingCommand = command;
    ap.telnet.pendingCommandSize = 8;
    ap.telnet.pendingLines = 2;
    ap.telnet.result = 0;
    ap.telnet.state = AP_SESSION_READY;
    ap.telnet.mode = AP_MODE_SET;
    return ap;
}

void ExpectCarriedFields(const sDeviceInfoEx& copy, const sDeviceInfoEx& source)
{
    EXPECT_EQ(copy.apMac, source.apMac);
    EXPECT_EQ(copy.nicMac, source.nicMac);
    EXPECT_EQ(copy.deviceId, source.deviceId);
    EXPECT_EQ(copy.Text(), "aaaa");
    EXPECT_EQ(copy.text[4], '\0');  // bytes after textLength never carry over
    EXPECT_STREQ(copy.config.ssid, "lab");
    EXPECT_STREQ(copy.config.authParameter, "3");
    EXPECT_EQ(copy.telnet.socket, 17);
    EXPECT_EQ(copy.telnet.port, 9000);
    EXPECT_EQ(copy.telnet.apIpList, source.telnet.apIpList);
    EXPECT_EQ(copy.telnet.lastSeen, 1234u);
    EXPECT_EQ(copy.telnet.apIp, 0x0A000001u);
    EXPECT_EQ(copy.telnet.done, source.telnet.done);
}

TEST(SharedRecordsTest, AccessPointCopyNeverCarriesASession)
{
    char command[] = "get x\n";
    const sDeviceInfoEx source = BusyAccessPoint(reinterpret_cast<CEvent*>(0x1000), command);

    const sDeviceInfoEx copy(source);
    ExpectCarriedFields(copy, source);
    EXPECT_EQ(copy.head.deviceId, -1);
    EXPECT_EQ(copy.telnet.pendingCommand, nullptr);
    EXPECT_EQ(copy.telnet.pendingCommandSize, 0u);
    EXPECT_EQ(copy.telnet.pendingLines, 0);
    EXPECT_EQ(copy.telnet.result, -1);
    EXPECT_EQ(copy.telnet.state, AP_SESSION_IDLE);
    EXPECT_EQ(copy.telnet.mode, AP_MODE_NONE);

    // Assignment copies the same fields and keeps the destination's session.
    char own[] = "set y\n";
    sDeviceInfoEx target;
    target.telnet.pendingCommand = own;
    target.telnet.state = AP_SESSION_WAIT;
    target.telnet.result = 0;
    target.head.deviceId = 3;
    target = source;
    ExpectCarriedFields(target, source);
    EXPECT_EQ(target.telnet.pendingCommand, own);
    EXPECT_EQ(target.telnet.state, AP_SESSION_WAIT);
    EXPECT_EQ(target.telnet.result, 0);
    EXPECT_EQ(target.head.deviceId, 3);
}

} // namespace
