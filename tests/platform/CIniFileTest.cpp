#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "fixtures/TempRuntimeDir.h"
#include "platform/CIniFile.h"

namespace {

TEST(CIniFileTest, LooksUpWithoutRegardToCase)
{
    TempRuntimeDir dir;
    const std::string path = dir.Path() + "/Quillon.ini";
    {
        std::ofstream out(path);
        out << "; test settings\n"
               "[General]\n"
               "Adapter = eth1 \n"
               "Empty=\n"
               "[ Device ]\n"
               "# comment=ignored\n"
               "Password=\"two words\"\n"
               "password=second\n"
               "Long=" << std::string(300, 'z') << "\n"
               "[Other]\n"
               "Adapter=eth9\n";
    }
    const struct {
        const char* section;
        const char* key;
        std::string expected;
    } kCases[] = {
        {"general", "ADAPTER", "eth1"},
        {"GENERAL", "adapter", "eth1"},
        {"Device", "password", "two words"},  // first match, quotes removed
        {"device", "Long", std::string(260, 'z')},
        {"General", "Empty", ""},
        {"Other", "adapter", "eth9"},
        {"General", "comment", "<default>"},
        {"General", "Password", "<default>"},  // key of another section
        {"Missing", "Adapter", "<default>"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(CIniFile::ReadValue(path, c.section, c.key, "<default>"), c.expected);
    }
    const std::string marked = dir.Path() + "/marked.ini";
    std::ofstream(marked) << "\xEF\xBB\xBF[General]\r\nAdapter=eth2\r\n";
    EXPECT_EQ(CIniFile::ReadValue(marked, "general", "adapter"), "eth2");  // byte-order mark, CR LF

    // Not a regular file: the fallback, never a read that blocks or never ends.
    const std::string fifo = dir.Path() + "/fifo.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string endless = dir.Path() + "/endless.ini";
    ASSERT_EQ(symlink("/dev/zero", endless.c_str()), 0);
    for (const std::string& odd : {fifo, endless, dir.Path()}) {
        SCOPED_TRACE(odd);
        EXPECT_EQ(CIniFile::ReadValue(odd, "General", "Adapter", "<default>"), "<default>");
    }

    EXPECT_EQ(CIniFile::ReadValue(dir.Path() + "/absent.ini", "General", "Adapter", "<default>"), "<default>");
    EXPECT_EQ(CIniFile::ReadValue(dir.Path() + "/absent.ini", "General", "Adapter"), "");
}

} // namespace
