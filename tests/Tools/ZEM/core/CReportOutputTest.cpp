#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Tools/ZEM/core/CReportOutput.h"
#include "Tools/ZEM/core/CoreTestSupport.h"
#include "Tools/ZEM/core/FakePrintCommands.h"
#include "fixtures/TempFolder.h"

namespace {

using namespace std::chrono_literals;
using zemtest::FakePrintCommands;
using zemtest::ReadAll;

// The save dialog's choice and the answer to the question, set by the test;
// every box recorded.
class ScriptedDialogs : public IReportDialogs
{
public:
    std::optional<std::string> chosen;
    bool answerYes = false;
    std::vector<sMessageBox> shown;
    std::vector<sMessageBox> asked;

    std::optional<std::string> ChooseReportFile() override { return chosen; }
    void Show(const sMessageBox& box) override { shown.push_back(box); }
    bool Ask(const sMessageBox& box) override
    {
        asked.push_back(box);
        return answerYes;
    }
};

const std::string kReport = "Diagnostic Report:\r\n\r\n  Gerät Küche | \r\nlast";

class CReportOutputTest : public ::testing::Test
{
protected:
    CReportOutput Output(std::chrono::milliseconds bound = 10s)
    {
        return CReportOutput(m_dialogs, m_diagnostics, CReportPrinter(m_fake.Commands(bound)), nullptr);
    }

    TempFolder m_dir{"report"};
    std::string m_diagnostics = m_dir.Path() + "/data folder; x/Diagnostics.txt";
    FakePrintCommands m_fake{m_dir.Path()};
    ScriptedDialogs m_dialogs;
};

TEST_F(CReportOutputTest, SaveCases)
{
    const std::string lfReport = "Diagnostic Report:\n\n  Gerät Küche | \nlast";
    const std::string existing = m_dir.Path() + "/old.txt";
    const struct {
        const char* name;
        std::optional<std::string> chosen;
        bool exists;
        bool yes;
        int result;
        bool asked;
        std::optional<sMessageBox> box;
        std::optional<std::string> content;  // of the chosen file afterwards
    } kCases[] = {
        {"cancel", std::nullopt, false, false, -1, false, std::nullopt, std::nullopt},
        {"new file", m_dir.Path() + "/Bericht für Kunden.txt", false, false, 0, false, std::nullopt, lfReport},
        {"existing, No", existing, true, false, 1, true, std::nullopt, "old"},
        {"existing, Yes", existing, true, true, 0, true, std::nullopt, lfReport},
        {"folder missing", m_dir.Path() + "/no folder/r.txt", false, false, -1, false, kCannotCreateBox, std::nullopt},
        {"a folder chosen", m_dir.Path(), true, true, -1, true, kCannotCreateBox, std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.chosen && c.chosen != m_dir.Path()) {
            std::filesystem::remove(*c.chosen);
        }
        std::ofstream(existing) << "old";
        m_dialogs = ScriptedDialogs();
        m_dialogs.chosen = c.chosen;
        m_dialogs.answerYes = c.yes;
        const size_t filesBefore = std::distance(std::filesystem::directory_iterator(m_dir.Path()), {});

        EXPECT_EQ(Output().SaveReport(kReport), c.result);
        EXPECT_EQ(m_dialogs.asked, c.asked ? std::vector<sMessageBox>{kOverwriteBox} : std::vector<sMessageBox>{});
        EXPECT_EQ(m_dialogs.shown, c.box ? std::vector<sMessageBox>{*c.box} : std::vector<sMessageBox>{});
        if (c.content) {
            EXPECT_EQ(ReadAll(*c.chosen), *c.content);
        } else {
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.Path()), {}), filesBefore);
        }
    }
    EXPECT_EQ(m_fake.Args("lpstat"), "");
}

TEST_F(CReportOutputTest, PrintWritesThePrivateFileAndHandsItToLp)
{
    std::filesystem::create_directory(m_dir.Path() + "/data folder; x");
    m_fake.Lpstat("system default destination: Office_Laser\n");
    m_fake.Lp(0);
    EXPECT_EQ(Output().PrintReport(kReport), 0);
    EXPECT_TRUE(m_dialogs.shown.empty());
    EXPECT_EQ(m_fake.Args("lp"), "-d\nOffice_Laser\n--\n" + m_diagnostics + "\n");
    EXPECT_EQ(ReadAll(m_diagnostics), "Diagnostic Report:\n\n  Gerät Küche | \nlast");
    struct stat st {};
    ASSERT_EQ(::stat(m_diagnostics.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CReportOutputTest, PrintFailures)
{
    const struct {
        const char* name;
        bool folder;
        const char* lpstatOutput;
        bool lpstatHangs;
        int lpExit;
        int result;
        sMessageBox box;
        bool lpRuns;
    } kCases[] = {
        {"no default", true, "no system default destination\n", false, 0, 0, kNoPrinterBox, false},
        {"lpstat hangs", true, "system default destination: P\n", true, 0, 0, kNoPrinterBox, false},
        {"lp fails", true, "system default destination: P\n", false, 1, -1, kPrintErrorBox, true},
        {"file not written", false, "system default destination: P\n", false, 0, -1, kPrintErrorBox, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_dir.Path() + "/data folder; x");
        if (c.folder) {
            std::filesystem::create_directory(m_dir.Path() + "/data folder; x");
        }
        std::filesystem::remove(m_dir.Path() + "/lp.args");
        m_fake.Lpstat(c.lpstatOutput, 0, c.lpstatHangs);
        m_fake.Lp(c.lpExit);
        m_dialogs = ScriptedDialogs();
        EXPECT_EQ(Output(300ms).PrintReport(kReport), c.result);
        EXPECT_EQ(m_dialogs.shown, std::vector<sMessageBox>{c.box});
        EXPECT_EQ(!m_fake.Args("lp").empty(), c.lpRuns);
    }
    EXPECT_EQ(kNoPrinterBox.caption, "Attention");
    EXPECT_EQ(kNoPrinterBox.icon, eBoxIcon::Warning);
}

}  // namespace
