// Access-point sessions, the read chain and the facade's read and write,
// against the fake access point's command port in-process on loopback.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <netinet/in.h>

#include <gtest/gtest.h>

#include "APFakes.h"
#include "ApCommandServer.h"
#include "ApSettings.h"
#include "ApSwitches.h"
#include "devicelogic/logic/accesspoint/CAPConfigClient.h"
#include "devicelogic/logic/accesspoint/CAPSessions.h"
#include "platform/CEvent.h"

namespace {

using namespace std::chrono_literals;
using aptest::IP;
using apsim::kWlan;

const _MacAddress kAp = aptest::Mac(0x00, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E);
const std::string kGet = "get " + std::string(kWlan);

class CAPSessionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_server.Start(INADDR_LOOPBACK, 0, error)) << error;
        char pattern[] = "/tmp/apsessionXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_log.SetPath(m_dir + "/APConfigCmdLog.log");
        m_sessions.emplace(m_apLock, m_interfaces, m_status, m_log,
                           sAPSessionSettings{m_server.Port(), 500, 500, 500});
        // The program's reply window: a reply that comes counts however busy
        // the machine is. The silence cases wait with a short one of their own.
        m_client.emplace(*m_sessions);
        m_client->RegisterAPRxCallback();
        AddAccessPoint(IP(127, 0, 0, 1));
    }
    void TearDown() override
    {
        m_client.reset();
        m_sessions.reset();
        m_server.Stop();
        std::filesystem::remove_all(m_dir);
    }

    void AddAccessPoint(uint32_t address)
    {
        sDeviceInfoEx record;
        record.apMac = kAp;
        record.deviceId = 0xAA55;
        record.telnet.apIp = address;
        record.telnet.apIpList = {address};
        record.telnet.nic = &m_nic;
        std::lock_guard lock(m_apLock);
        m_sessions->Insert(record);
    }

    sAPRequest Request() const
    {
        sAPRequest request;
        request.apMac = kAp;
        return request;
    }

    void Switch(const std::string& command)
    {
        std::string error;
        ASSERT_TRUE(m_switches.Apply(command, error)) << error;
    }
    void SetValue(const std::string& parameter, const std::string& value)
    {
        m_settings.Set(std::string(kWlan) + parameter, value);
    }

    // The lines the access point got since the last call.
    std::vector<std::string> NewLines()
    {
        auto all = m_settings.Lines();
        std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(m_linesSeen), all.end());
        m_linesSeen = all.size();
        return fresh;
    }

    bool Idle() { return m_sessions->GetAPState(kAp) == 0 && m_sessions->LiveLinks() == 0; }

    std::string LogText() const
    {
        std::ifstream in(m_dir + "/APConfigCmdLog.log");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    apsim::ApSettings m_settings;
    apsim::ApSwitches m_switches;
    apsim::ApCommandServer m_server{m_settings, m_switches};
    CExclusiveLock m_apLock;
    aptest::FakeInterfaceInfo m_interfaces;
    sNICInfoEx& m_nic = m_interfaces.Add(aptest::Mac(0, 0x1B, 0x21, 0x0A, 0, 0x10),
                                         aptest::Mac(2, 0x1B, 0x21, 0x0A, 0, 0x10), {IP(127, 0, 0, 1)},
                                         {IP(255, 0, 0, 0)});
    CStatusReporter m_status;
    aptest::TraceLog m_traces{m_status};
    CAPCommandLog m_log{[] { return std::string("2014:02:03-17:00:00"); }};
    std::optional<CAPSessions> m_sessions;
    std::optional<CAPConfigClient> m_client;
    std::string m_dir;
    size_t m_linesSeen = 0;
};

TEST_F(CAPSessionsTest, ReadChainPerMode)
{
    const struct
    {
        const char* mode;
        std::vector<std::pair<std::string, std::string>> values;
        std::vector<std::string> asked; // parameters asked for, in order
        std::string authType;
        std::string authParameter;
        std::string key;
    } kCases[] = {
        {"Open", {{".BeaconType", "None"}}, {".SSID", ".BeaconType"}, "Open", "", ""},
        {"WPA2-PSK",
         {{".BeaconType", "11i"}, {".IEEE11iAuthenticationMode", "PSKAuthentication"}, {".KeyPassphrase", "hunter22"}},
         {".SSID", ".BeaconType", ".IEEE11iAuthenticationMode", ".KeyPassphrase"},
         "WPA2-PSK",
         "PSKAuthentication",
         "hunter22"},
        {"WPA2-PSK, key in the PreSharedKey",
         {{".BeaconType", "11i"},
          {".IEEE11iAuthenticationMode", "PSKAuthentication"},
          {".KeyPassphrase", ""},
          {".PreSharedKey.1.PreSharedKey", std::string(64, 'b')}},
         {".SSID", ".BeaconType", ".IEEE11iAuthenticationMode", ".KeyPassphrase", ".PreSharedKey.1.PreSharedKey"},
         "WPA2-PSK",
         "PSKAuthentication",
         std::string(64, 'b')},
        {"WPA-Enterprise",
         {{".BeaconType", "WPA"}, {".WPAAuthenticationMode", "EAPAuthentication"}},
         {".SSID", ".BeaconType", ".WPAAuthenticationMode"},
         "WPA-Enterprise",
         "EAPAuthentication",
         ""},
        {"WAPI-PSK",
         {{".BeaconType", "WAPI"}, {".WAPIAuthenticationMode", "PSKAuthentication"}},
         {".SSID", ".BeaconType", ".WAPIAuthenticationMode"},
         "WAPI-PSK",
         "PSKAuthentication",
         ""},
        {"WEP",
         {{".BeaconType", "Basic"}, {".BasicAuthenticationMode", "None"}, {".WEPKey.1.WEPKey", "abcde"}},
         {".SSID", ".BeaconType", ".BasicAuthenticationMode", ".WEPKey.1.WEPKey"},
         "WEP",
         "None",
         "abcde"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        for (const auto& [parameter, value] : c.values) {
            SetValue(parameter, value);
        }
        sAPConfigInfo config;
        EXPECT_EQ(m_client->GetTelnetSocketDataFrmDevice(Request(), config), 0);
        EXPECT_STREQ(config.ssid, "Net1");
        EXPECT_EQ(std::string(config.authType), c.authType);
        EXPECT_EQ(std::string(config.authParameter), c.authParameter);
        EXPECT_EQ(std::string(config.passPhrase), c.key);
        std::vector<std::string> expected;
        for (const auto& parameter : c.asked) {
            expected.push_back(kGet + parameter);
        }
        expected.push_back("quit");
        EXPECT_TRUE(aptest::Eventually([&] { return m_settings.Lines().size() >= m_linesSeen + expected.size(); }));
        EXPECT_EQ(NewLines(), expected);
        EXPECT_TRUE(aptest::Eventually([&] { return Idle(); }));
    }
}

TEST_F(CAPSessionsTest, WriteThenReadBackAndTheLogHoldsNoKey)
{
    const sAPConfigParam settings{"Lab Net", "correct horse", "WPA-PSK"};
    EXPECT_EQ(m_client->SetAPConfigData(Request(), settings), 0);
    // The write counts its replies, says "quit" and the "BYE" ends the session.
    EXPECT_TRUE(aptest::Eventually([&] { return Idle(); }));
    const auto lines = NewLines();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines.back(), "quit");
    EXPECT_EQ(lines[7], "go ");
    EXPECT_EQ(m_settings.Get(std::string(kWlan) + ".KeyPassphrase"), "correct horse");

    sAPConfigInfo config;
    EXPECT_EQ(m_client->GetTelnetSocketDataFrmDevice(Request(), config), 0);
    EXPECT_STREQ(config.ssid, "Lab Net");
    EXPECT_STREQ(config.authType, "WPA-PSK");
    EXPECT_STREQ(config.passPhrase, "correct horse");
    EXPECT_TRUE(aptest::Eventually([&] { return Idle(); }));

    const std::string log = LogText();
    EXPECT_EQ(log.find("correct horse"), std::string::npos);
    EXPECT_NE(log.find(".KeyPassphrase **** \n"), std::string::npos);
    EXPECT_NE(log.find(".KeyPassphrase = ****\n"), std::string::npos);
    EXPECT_NE(log.find("<<-- Time: 2014:02:03-17:00:00\nAP Addr: 127.0.0.1, Port: "), std::string::npos);
    for (const auto& line : m_traces.Lines()) {
        EXPECT_EQ(line.find("correct horse"), std::string::npos) << line;
    }
}

TEST_F(CAPSessionsTest, FailureRepliesGiveMinusOne)
{
    // The failure code alone, with text after it, indented, or in an error line.
    for (const char* failText : {"FAIL 9002", "FAIL 9002 Invalid parameter value", "FAIL 9002 Invalid parameter name",
                                 "  FAIL 9002", "ERROR: FAIL 9002"}) {
        SCOPED_TRACE(failText);
        Switch(std::string("fail-text ") + failText);
        Switch("fail 1");
        sAPConfigInfo config;
        EXPECT_EQ(m_client->GetTelnetSocketDataFrmDevice(Request(), config), -1);
        // The read stopped at the failure with "quit".
        EXPECT_EQ(NewLines(), (std::vector<std::string>{kGet + ".SSID", "quit"}));
        EXPECT_TRUE(aptest::Eventually([&] { return Idle(); }));

        EXPECT_EQ(m_client->SetAPConfigData(Request(), {"", "", "Open"}), -1);
        EXPECT_TRUE(aptest::Eventually([&] { return Idle(); }));
        // Every line of the block was still counted before "quit".
        EXPECT_EQ(NewLines().size(), 4u);
        Switch("fail 0");
    }
}

TEST_F(CAPSessionsTest, FailureCodeInsideAValueIsAValue)
{
    for (const char* ssid : {"FAIL 9002", "FAIL 9002 Invalid value", "ERROR: FAIL 9002"}) {
        SCOPED_TRACE(ssid);
        EXPECT_EQ(m_client->SetAPConfigData(Request(), {ssid, "", "Open"}), 0);
        EXPECT_TRUE(aptest::Eventually([&] { return Idle(); }));
        sAPConfigInfo config;
        EXPECT_EQ(m_client->GetTelnetSocketDataFrmDevice(Request(), config), 0);
        EXPECT_STREQ(config.ssid, ssid);
        EXPECT_TRUE(aptest::Eventually([&] { return Idle(); }));
    }
}

TEST_F(CAPSessionsTest, SilenceTimesOutAndEndsTheSession)
{
    CAPConfigClient quick(*m_sessions, 1500);
    Switch("silent 1");
    sAPConfigInfo config;
    EXPECT_EQ(quick.GetTelnetSocketDataFrmDevice(Request(), config), 38);
    // Not left busy: the session is closed, idle, mode none.
    EXPECT_TRUE(aptest::Eventually([&] { return Idle(); }));
    Switch("silent 0");
    EXPECT_EQ(m_client->GetTelnetSocketDataFrmDevice(Request(), config), 0);
    EXPECT_STREQ(config.ssid, "Net1");
    EXPECT_TRUE(aptest::Eventually([&] { return Idle(); }));
    Switch("silent 1");
    EXPECT_EQ(quick.SetAPConfigData(Request(), {"", "", "Open"}), 38);
    EXPECT_TRUE(aptest::Eventually([&] { return Idle(); }));
}

TEST_F(CAPSessionsTest, AQuitNeverAnsweredStillEndsTheSession)
{
    // The write is done when its replies are counted; the access point then ignores "quit".
    Switch("ignore-quit 1");
    EXPECT_EQ(m_client->SetAPConfigData(Request(), {"", "", "Open"}), 0);
    EXPECT_NE(m_sessions->GetAPState(kAp), 0);
    // Ended after the wait for "BYE" (500 ms here), not left busy.
    EXPECT_TRUE(aptest::Eventually([&] { return Idle(); }));
    Switch("ignore-quit 0");
    sAPConfigInfo config;
    EXPECT_EQ(m_client->GetTelnetSocketDataFrmDevice(Request(), config), 0);
}

TEST_F(CAPSessionsTest, ShapesOfTheStreamThatMustNotConfuseIt)
{
    const struct
    {
        const char* what;
        std::vector<std::string> switches;
        int result;
        const char* ssid;
    } kCases[] = {
        {"close without BYE", {"close-without-bye 1"}, 0, "Net1"},
        {"prompt in two segments", {"split-prompt 1"}, 0, "Net1"},
        {"markers inside values", {"noise  GOODBYE .SSID = x FAIL 9002 READY>"}, 0,
         "Net1 GOODBYE .SSID = x FAIL 9002 READY>"},
        // The banner is taken as the reply, which answers no question: the read ends at once.
        {"banner", {"banner Welcome\n"}, 1, ""},
        {"a reply longer than the buffer", {"noise " + std::string(1700, 'n')}, 1, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        for (const auto& s : c.switches) {
            Switch(s);
        }
        sAPConfigInfo config;
        EXPECT_EQ(m_client->GetTelnetSocketDataFrmDevice(Request(), config), c.result);
        EXPECT_STREQ(config.ssid, c.ssid);
        EXPECT_TRUE(aptest::Eventually([&] { return Idle(); }));
        for (const auto& s : c.switches) {
            Switch(s.substr(0, s.find(' ')) + (s.starts_with("banner") || s.starts_with("noise") ? "" : " 0"));
        }
    }
}

TEST_F(CAPSessionsTest, SubmissionRefusals)
{
    std::string gotLines;
    // Not listed.
    sAPRequest other = Request();
    other.apMac = aptest::Mac(0, 0, 0, 0, 0, 1);
    EXPECT_EQ(m_sessions->GetTelnetSocketDataFrmDevice(other, kGet + ".SSID\n", nullptr), 1);
    EXPECT_TRUE(m_traces.Has("CZEMOperation::GetTelnetSocketDataFrmDevice - No Device available"));
    EXPECT_EQ(m_sessions->GetAPState(other.apMac), 0);
    // No command.
    EXPECT_EQ(m_sessions->GetTelnetSocketDataFrmDevice(Request(), "", nullptr), 1);
    // A command with a control character other than the line end.
    EXPECT_EQ(m_sessions->GetTelnetSocketDataFrmDevice(Request(), "get x\r\nquit\n", nullptr), 1);
    EXPECT_EQ(m_sessions->GetTelnetSocketDataFrmDevice(Request(), "get\tx\n", nullptr), 1);
    EXPECT_EQ(m_server.Accepted(), 0);

    // Settings refused by the builder: nothing is sent at all.
    EXPECT_EQ(m_client->SetAPConfigData(Request(), {"Lab\nNet", "", "Open"}), 1);
    EXPECT_EQ(m_client->SetAPConfigData(Request(), {"Lab", "short", "WPA2-PSK"}), 1);
    EXPECT_EQ(m_server.Accepted(), 0);

    // No address yet: 1, and the access point is not left busy.
    {
        std::lock_guard lock(m_apLock);
        m_sessions->Find(kAp)->record.telnet.apIp = 0;
    }
    sAPConfigInfo config;
    EXPECT_EQ(m_client->GetTelnetSocketDataFrmDevice(Request(), config), 1);
    EXPECT_EQ(m_sessions->GetAPState(kAp), 0);
    // Nobody listening: the connect fails.
    m_server.Stop();
    {
        std::lock_guard lock(m_apLock);
        m_sessions->Find(kAp)->record.telnet.apIp = IP(127, 0, 0, 1);
    }
    EXPECT_EQ(m_client->GetTelnetSocketDataFrmDevice(Request(), config), 1);
    EXPECT_EQ(m_sessions->GetAPState(kAp), 0);
}

TEST_F(CAPSessionsTest, StateQueriesAndAnAccessPointDroppedMidSession)
{
    EXPECT_EQ(m_sessions->GetAPState(kAp), 0);
    Switch("silent 1");
    auto done = std::make_shared<CEvent>();
    sAPRequest get = Request();
    get.mode = AP_MODE_GET;
    ASSERT_EQ(m_sessions->GetTelnetSocketDataFrmDevice(get, kGet + ".SSID\n", done), 0);
    // Connected, no prompt yet: busy with the request's mode.
    EXPECT_EQ(m_sessions->GetAPState(kAp), AP_MODE_GET);
    EXPECT_EQ(m_sessions->GetTelnetSocketDataFrmDevice(get, kGet + ".SSID\n", nullptr), 1);
    EXPECT_EQ(m_sessions->SetAPMode(kAp, 0x10002), 0);
    EXPECT_EQ(m_sessions->GetAPState(kAp), 2);

    // Discovery drops the access point while its receive thread waits.
    {
        std::lock_guard lock(m_apLock);
        m_sessions->Erase(CAPSessions::FormatMACAddress(kAp));
    }
    EXPECT_EQ(done->Wait(2000), 0); // its caller is woken
    EXPECT_TRUE(aptest::Eventually([&] { return m_sessions->LiveLinks() == 0; }));
    sAPConfigInfo config;
    std::strcpy(config.ssid, "kept");
    EXPECT_EQ(m_sessions->GetTelnetConfigInfo(kAp, config), 1);
    EXPECT_STREQ(config.ssid, "kept");
    EXPECT_TRUE(m_traces.Has("MAC Address not found... Failed."));
    int status = 7;
    EXPECT_EQ(m_sessions->GetTelnetStatus(kAp, status), 1);
    EXPECT_EQ(status, 7);
}

TEST_F(CAPSessionsTest, AddressMatch)
{
    uint32_t ap = 0;
    uint32_t nic = 0;
    const std::vector<uint32_t> announced = {IP(10, 0, 0, 5), IP(192, 168, 1, 20)};
    EXPECT_TRUE(m_sessions->CheckForIPMatch(IP(192, 168, 1, 10), IP(255, 255, 255, 0), announced, ap, nic));
    EXPECT_EQ(ap, IP(192, 168, 1, 20));
    EXPECT_EQ(nic, IP(192, 168, 1, 10));
    ap = nic = 9;
    EXPECT_FALSE(m_sessions->CheckForIPMatch(IP(192, 168, 1, 10), IP(255, 255, 255, 0), {}, ap, nic));
    EXPECT_EQ(ap, 9u);
    EXPECT_EQ(nic, 9u);
    EXPECT_TRUE(m_sessions->CheckForIPMatch({IP(172, 16, 0, 1), IP(10, 1, 2, 3)}, {IP(255, 255, 0, 0), IP(255, 0, 0, 0)},
                                            announced, ap, nic));
    EXPECT_EQ(ap, IP(10, 0, 0, 5));
    EXPECT_EQ(nic, IP(10, 1, 2, 3));
    EXPECT_TRUE(m_traces.Has("CZEMOperation::CheckForIPMatch - Entering, Input Nic IP: 3232235786"));
    EXPECT_EQ(CAPSessions::FormatMACAddress(kAp), "00:0A:1B:2C:3D:4E");
}

} // namespace
