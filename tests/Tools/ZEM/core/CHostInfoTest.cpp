#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tools/ZEM/core/CHostInfo.h"
#include "Tools/ZEM/core/CUtilities.h"
#include "fixtures/TempFolder.h"

namespace {

sNICInfo Nic(uint8_t last, const char* description)
{
    sNICInfo nic;
    const uint8_t bytes[6] = {0x00, 0x1B, 0x21, 0x0A, 0x00, last};
    nic.nicMac = _MacAddress(bytes);
    std::snprintf(nic.description, sizeof nic.description, "%s", description);
    return nic;
}

sHostFactSources Injected(std::vector<std::string> osReleaseFiles)
{
    sHostFactSources s;
    s.computerName = [] { return std::string("bench-pc"); };
    s.userName = [] { return std::string("tech"); };
    s.machine = [] { return std::string("aarch64"); };
    s.kernelRelease = [] { return std::string("6.1.0-18-arm64"); };
    s.processors = [] { return 8L; };
    s.osReleaseFiles = std::move(osReleaseFiles);
    return s;
}

TEST(CHostInfoTest, PrettyNameOfOSReleaseFiles)
{
    const struct {
        const char* content;
        const char* name;
    } kCases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Single Quoted'\n", "Single Quoted"},
        {"PRETTY_NAME=Plain\r\n", "Plain"},
        {"PRETTY_NAME=\"Say \\\"hi\\\" \\\\ \\$HOME\"\n", "Say \"hi\" \\ $HOME"},
        {"# PRETTY_NAME=\"comment\"\nID=x\n", "Linux"},  // none: os-release's default
        {"PRETTY_NAME=\"First\"\nPRETTY_NAME=\"Last\"", "Last"},
        {"", "Linux"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(CHostInfo::PrettyNameOf(c.content), c.name);
    }
}

TEST(CHostInfoTest, FactsFromInjectedSourcesAndTheFirstReadableFile)
{
    TempFolder dir("hostinfo");
    const std::string second = dir.Path() + "/usr-lib-os-release";
    std::ofstream(second) << "PRETTY_NAME=\"Test OS 1.0\"\n";
    const sHostFacts facts = CHostInfo::ReadHostFacts(Injected({dir.Path() + "/missing", second}));
    EXPECT_EQ(facts.computerName, "bench-pc");
    EXPECT_EQ(facts.userName, "tech");
    EXPECT_EQ(facts.machine, "aarch64");
    EXPECT_EQ(facts.processors, 8);
    EXPECT_EQ(facts.operatingSystem, "Test OS 1.0, kernel 6.1.0-18-arm64");

    EXPECT_EQ(CHostInfo::ReadHostFacts(Injected({dir.Path() + "/missing"})).operatingSystem,
              "Linux, kernel 6.1.0-18-arm64");
    EXPECT_EQ(CHostInfo::OperatingSystemText("Test OS", ""), "Test OS");
}

TEST(CHostInfoTest, TheSystemAnswers)
{
    const sHostFacts facts = CHostInfo::ReadHostFacts(sHostFactSources::System());
    EXPECT_FALSE(facts.computerName.empty());
    EXPECT_FALSE(facts.userName.empty());
    EXPECT_FALSE(facts.machine.empty());
    EXPECT_GE(facts.processors, 1);
    EXPECT_NE(facts.operatingSystem.find(", kernel "), std::string::npos);
}

TEST(CHostInfoTest, PageAndDialogTexts)
{
    sHostFacts facts{"bench-pc", "tech", "x86_64", 4, "Test OS, kernel 6.1"};
    const std::vector<sNICInfo> nics = {Nic(1, "First card"), Nic(2, "Second card")};
    std::vector<std::string> asked;
    const auto summary = [&asked](const std::string& mac) {
        asked.push_back(mac);
        return "Summary of " + mac + "\r\n";
    };
    const std::string dashes(37, '-');
    const std::string head = "Computer Name: bench-pc\r\nUser Name: tech\r\nMicroprocessor: x86_64\r\n"
                             "No. of Processors: 4\r\nOperating System: Test OS, kernel 6.1\r\n" +
                             dashes + "\r\n";
    const std::string release = CUtilities::GetReleaseText() + "\r\n";
    EXPECT_EQ(CHostInfo::BuildHostInfo(eHostInfoForm::Page, "Morvaine Lumenar", facts, nics, summary),
              "Application: Morvaine Lumenar Version: v7.3, Build 0009\r\n" + release + head +
                  "NIC #1\r\nNIC MAC Address: 00:1B:21:0A:00:01\r\nNIC Descrpition: First card\r\n"
                  "Summary of 00:1B:21:0A:00:01\r\n" +
                  dashes +
                  "\r\n"
                  "NIC #2\r\nNIC MAC Address: 00:1B:21:0A:00:02\r\nNIC Descrpition: Second card\r\n"
                  "Summary of 00:1B:21:0A:00:02\r\n" +
                  dashes + "\r\n");
    EXPECT_EQ(asked, (std::vector<std::string>{"00:1B:21:0A:00:01", "00:1B:21:0A:00:02"}));

    asked.clear();
    EXPECT_EQ(CHostInfo::BuildHostInfo(eHostInfoForm::Dialog, "Morvaine Lumenar", facts, nics, summary),
              "Application: \r\n" + release + head + "NIC #1\r\nNIC MAC Address: 00:1B:21:0A:00:01\r\n" + dashes +
                  "\r\nNIC #2\r\nNIC MAC Address: 00:1B:21:0A:00:02\r\n" + dashes + "\r\n");
    EXPECT_TRUE(asked.empty());

    // No interfaces from the last scan: the text ends after the first dashes.
    EXPECT_EQ(CHostInfo::BuildHostInfo(eHostInfoForm::Page, "A", facts, {}, summary),
              "Application: A Version: v7.3, Build 0009\r\n" + release + head);
}

}  // namespace
