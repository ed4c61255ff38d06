// The real Quillon at production pacing against one adapter: labelled
// "pacing" in CTest, since it takes over a minute.
#include "QuillonEndToEnd.h"

// The real program at production pacing (about 70 s for the device), run
// as a user runs it: with no arguments.
TEST_F(QuillonEndToEndTest, OneDeviceAtProductionPacing)
{
    AddDevice(5, CHIP_ETTRIN, "QFW-Ettrin", true, 3s);
    AddImages(kFamilies[4]);
    WriteIni();
    Install(fx::BinDir() + "/Quillon");
    StartSimulator();

    ASSERT_EQ(Run({}), 0);
    const std::string page = Text("ZEMAutomationResult.html");
    EXPECT_EQ(fx::CheckHtmlTags(page), std::nullopt);
    const auto entries = Entries(page);
    ASSERT_EQ(entries.size(), 6u + 14);
    for (const Entry& e : entries) EXPECT_TRUE(e.green) << e.title << ": " << e.status;
    const auto lines = ConsoleLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Checking device has restarted. Trying 1..."), 5);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Checking device has restarted. Trying 2..."), 0);
}
