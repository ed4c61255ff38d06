#include "devicelogic/logic/accesspoint/CAPCommandLog.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

constexpr char kSetPath[] = "queue set InternetGatewayDevice.LANDevice.1.WLANConfiguration.1";
constexpr char kPath[] = "InternetGatewayDevice.LANDevice.1.WLANConfiguration.1";

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CAPCommandLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/aplogXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
    CAPCommandLog m_log{[] { return std::string("2014:02:03-17:00:00"); }};
};

TEST_F(CAPCommandLogTest, RecordsInBothDirections)
{
    const fs::path file = m_dir / "APConfigCmdLog.log";
    m_log.LogAPTraffic(0xC0A80114, 8888, "dropped: no path yet\n", CAPCommandLog::eDirection::Sent);
    EXPECT_EQ(m_log.SetPath(""), 1);
    EXPECT_EQ(m_log.SetPath(file.string()), 1);
    m_log.LogAPTraffic(0xC0A80114, 8888, std::string("get ") + kPath + ".SSID\n", CAPCommandLog::eDirection::Sent);
    m_log.LogAPTraffic(0xC0A80114, 8888, std::string(kPath) + ".SSID = Net1\nREADY>\nrest",
                       CAPCommandLog::eDirection::Received);

    EXPECT_EQ(ReadAll(file), std::string("-->> Time: 2014:02:03-17:00:00\nAP Addr: 192.168.1.20, Port: 8888\n") +
                                 "get " + kPath + ".SSID\n\n" +
                                 "<<-- Time: 2014:02:03-17:00:00\nAP Addr: 192.168.1.20, Port: 8888 \n" + kPath +
                                 ".SSID = Net1\nREADY>\nrest\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CAPCommandLogTest, KeysAreMaskedBothWays)
{
    const struct
    {
        std::string text;
        std::string logged;
    } kCases[] = {
        {std::string(kSetPath) + ".KeyPassphrase secret phrase \n",
         std::string(kSetPath) + ".KeyPassphrase **** \n"},
        {std::string(kSetPath) + ".PreSharedKey.1.PreSharedKey " + std::string(64, 'a') + " \n",
         std::string(kSetPath) + ".PreSharedKey.1.PreSharedKey **** \n"},
        {std::string(kSetPath) + ".WEPKey.1.WEPKey 1A2B3C4D5E \n", std::string(kSetPath) + ".WEPKey.1.WEPKey **** \n"},
        {std::string(kPath) + ".KeyPassphrase = secret phrase\nREADY>\n",
         std::string(kPath) + ".KeyPassphrase = ****\nREADY>\n"},
        {std::string(kPath) + ".KeyPassphrase=secret\r\n", std::string(kPath) + ".KeyPassphrase=****\r\n"},
        {std::string(kPath) + ".WEPKey.1.WEPKey = abcde\n", std::string(kPath) + ".WEPKey.1.WEPKey = ****\n"},
        // Nothing to hide: get lines, empty values, other parameters.
        {std::string("get ") + kPath + ".KeyPassphrase\n", std::string("get ") + kPath + ".KeyPassphrase\n"},
        {std::string(kPath) + ".KeyPassphrase = \n", std::string(kPath) + ".KeyPassphrase = \n"},
        {std::string(kSetPath) + ".SSID Lab Net\n", std::string(kSetPath) + ".SSID Lab Net\n"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(CAPCommandLog::MaskSecrets(c.text), c.logged);
    }

    // A whole set block: only the key line changes.
    const std::string block = std::string("queue set x.RadioEnabled 1\n") + kSetPath + ".SSID Net\n" + kSetPath +
                              ".KeyPassphrase hunter2hunter2 \ngo \n";
    const std::string masked = CAPCommandLog::MaskSecrets(block);
    EXPECT_EQ(masked.find("hunter2"), std::string::npos);
    EXPECT_NE(masked.find(".SSID Net\n"), std::string::npos);
    EXPECT_TRUE(masked.ends_with(".KeyPassphrase **** \ngo \n"));

    const fs::path file = m_dir / "log";
    m_log.SetPath(file.string());
    m_log.LogAPTraffic(0x0A000001, 8888, block, CAPCommandLog::eDirection::Sent);
    m_log.LogAPTraffic(0x0A000001, 8888, std::string(kPath) + ".KeyPassphrase = hunter2hunter2\nREADY>\n",
                       CAPCommandLog::eDirection::Received);
    const std::string written = ReadAll(file);
    EXPECT_EQ(written.find("hunter2"), std::string::npos);
    EXPECT_NE(written.find("****"), std::string::npos);
}

TEST_F(CAPCommandLogTest, NeverWritesThroughALink)
{
    const fs::path victim = m_dir / "victim";
    std::ofstream(victim) << "keep";
    const fs::path file = m_dir / "APConfigCmdLog.log";
    fs::create_symlink(victim, file);
    m_log.SetPath(file.string());
    m_log.LogAPTraffic(1, 8888, "get x\n", CAPCommandLog::eDirection::Sent);
    EXPECT_EQ(ReadAll(victim), "keep");
}

TEST(CAPCommandLogFormatTest, AddressText)
{
    EXPECT_EQ(CAPCommandLog::IPToString(0xC0A80114), "192.168.1.20");
    EXPECT_EQ(CAPCommandLog::IPToString(0), "0.0.0.0");
    EXPECT_EQ(CAPCommandLog::IPToString(0xFFFFFFFF), "255.255.255.255");
}

} // namespace
