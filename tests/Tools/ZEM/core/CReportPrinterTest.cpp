#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "Tools/ZEM/core/CReportPrinter.h"
#include "Tools/ZEM/core/FakePrintCommands.h"
#include "fixtures/TempFolder.h"

namespace {

using namespace std::chrono_literals;
using zemtest::FakePrintCommands;

TEST(CReportPrinterTest, DefaultDestinationLine)
{
    const struct {
        const char* output;
        const char* name;  // nullptr: none
    } kCases[] = {
        {"system default destination: Office_Laser\n", "Office_Laser"},
        {"system default destination: Office_Laser/duplex\r\n", "Office_Laser/duplex"},
        {"scheduler is running\nsystem default destination: Lab\n", "Lab"},
        {"no system default destination\n", nullptr},
        {"system default destination: \n", nullptr},
        {"system default destination: two words\n", nullptr},
        {"system default destination: -o evil\n", nullptr},
        {"system default destination: tab\there\n", nullptr},
        {"", nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.output);
        const auto name = CReportPrinter::ParseDefaultDestination(c.output);
        if (c.name == nullptr) {
            EXPECT_FALSE(name.has_value()) << *name;
        } else {
            EXPECT_EQ(name.value_or("<none>"), c.name);
        }
    }
}

class CReportPrinterRunTest : public ::testing::Test
{
protected:
    TempFolder m_dir{"printer"};
    FakePrintCommands m_fake{m_dir.Path()};
};

TEST_F(CReportPrinterRunTest, PrintsTheFileOnTheDefaultDestination)
{
    m_fake.Lpstat("system default destination: Office_Laser\n");
    m_fake.Lp(0, "request id is Office_Laser-7 (1 file(s))");
    const std::string file = m_dir.Path() + "/a report; rm -rf x.txt";
    const sPrintResult result = CReportPrinter(m_fake.Commands()).Print(file);
    EXPECT_EQ(result.outcome, ePrintOutcome::Printed);
    EXPECT_EQ(m_fake.Args("lpstat"), "-d\n");
    EXPECT_EQ(m_fake.Args("lp"), "-d\nOffice_Laser\n--\n" + file + "\n");
}

TEST_F(CReportPrinterRunTest, OutcomesOfTheHelpers)
{
    const struct {
        const char* name;
        bool lpstatThere;
        const char* lpstatOutput;
        int lpstatExit;
        bool lpstatHangs;
        bool lpThere;
        int lpExit;
        ePrintOutcome outcome;
        bool lpRuns;
    } kCases[] = {
        {"no default", true, "no system default destination\n", 0, false, true, 0, ePrintOutcome::NoPrinter, false},
        {"lpstat fails", true, "lpstat: No destinations added.\n", 1, false, true, 0, ePrintOutcome::NoPrinter, false},
        {"no lpstat", false, "", 0, false, true, 0, ePrintOutcome::NoPrinter, false},
        {"no lp", true, "system default destination: P\n", 0, false, false, 0, ePrintOutcome::NoPrinter, false},
        {"lp fails", true, "system default destination: P\n", 0, false, true, 1, ePrintOutcome::Failed, true},
        {"lpstat hangs", true, "system default destination: P\n", 0, true, true, 0, ePrintOutcome::NoPrinter, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder dir("printer-case");
        FakePrintCommands fake(dir.Path());
        if (c.lpstatThere) {
            fake.Lpstat(c.lpstatOutput, c.lpstatExit, c.lpstatHangs);
        }
        if (c.lpThere) {
            fake.Lp(c.lpExit, "lp: The printer or class does not exist.");
        }
        const sPrintResult result = CReportPrinter(fake.Commands(300ms)).Print(dir.Path() + "/Diagnostics.txt");
        EXPECT_EQ(result.outcome, c.outcome) << result.detail;
        EXPECT_EQ(!fake.Args("lp").empty(), c.lpRuns);
    }
}

}  // namespace
