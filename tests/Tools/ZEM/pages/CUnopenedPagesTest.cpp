// The pages and dialogs nothing in the program opens, offscreen.

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "Tools/OEMPreferenceEditor/CUpDownCtrl.h"
#include "Tools/ZEM/pages/CAPOptionsView.h"
#include "Tools/ZEM/pages/CDiagnosticsDlg.h"
#include "Tools/ZEM/widgets/CListCtrlEx.h"
#include "Tools/ZEM/pages/CPreferenceView.h"
#include "Tools/ZEM/dialogs/CPrivacySetting.h"
#include "tests/Tools/ZEM/ZemWidgetFixture.h"

namespace {

using namespace zemtest;

class CUnopenedPagesTest : public PageFixture
{
};

TEST_F(CUnopenedPagesTest, AccessPointOptionsSpinStopsAt2And60)
{
    const struct {
        int seconds;
        int key;
        const char* shown;
        int interval;  // the document's afterwards, ms
    } kCases[] = {
        {2, Qt::Key_Down, "2", 2000},
        {60, Qt::Key_Up, "60", 60000},
        {45, Qt::Key_Up, "46", 46000},
        {45, Qt::Key_Down, "44", 44000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.seconds);
        doc->SetAPPollInterval(c.seconds * 1000);
        doc->SetAPManagement(1);
        const auto page = Open<CAPOptionsView>();
        QTest::keyClick(Child<CUpDownCtrl>(*page, "spin"), static_cast<Qt::Key>(c.key));
        EXPECT_EQ(Child<QLineEdit>(*page, "interval")->text(), c.shown);
        EXPECT_EQ(doc->GetAPPollInterval(), c.interval);
    }
}

TEST_F(CUnopenedPagesTest, AccessPointOptionsBoxStartsAndStopsPolling)
{
    doc->SetAPPollInterval(5000);
    const auto page = Open<CAPOptionsView>();  // the preference is off
    EXPECT_EQ(timers.events, std::vector<std::string>{"stop 2"});
    EXPECT_FALSE(Child<CUpDownCtrl>(*page, "spin")->isEnabled());
    EXPECT_EQ(logic.Count("StopPollingForLocalAPDevices"), 1);

    Child<QCheckBox>(*page, "autoScan")->click();
    EXPECT_EQ(doc->GetAPManagement(), 1);
    EXPECT_EQ(timers.events.back(), "restart 2 5000");
    EXPECT_EQ(logic.Count("StartTimerThread"), 1);
    EXPECT_TRUE(Child<CUpDownCtrl>(*page, "spin")->isEnabled());
}

TEST_F(CUnopenedPagesTest, PrivacySettingTakes24Characters)
{
    CPrivacySetting dialog;
    dialog.SetNetworkName("Stored");
    dialog.OnInitDialog();
    QLineEdit* edit = Child<QLineEdit>(dialog, "networkName");
    EXPECT_EQ(edit->text(), "Stored");
    edit->clear();
    QTest::keyClicks(edit, "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(dialog.ReadNameEdit(), "abcdefghijklmnopqrstuvwx");  // the 25th is refused
    dialog.reject();
    EXPECT_EQ(dialog.GetNetworkName(), "abcdefghijklmnopqrstuvwx");
    dialog.EnableControls(false);
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(dialog, "setAll")->isEnabled());
}

TEST_F(CUnopenedPagesTest, DiagnosticsDialogHasTheShortHostTextAndAnEmptyReport)
{
    sNICInfo nic;
    nic.nicMac = MacOf(0x09, 1);
    std::snprintf(nic.description, sizeof nic.description, "%s", "Card");
    logic.nics = {nic};
    ASSERT_EQ(doc->SinglePoll(), 0);
    CDiagnosticsDlg dialog(*doc, *history, prompt, reports);
    dialog.OnInitDialog();
    const QString text = dialog.HostInfo()->toPlainText();
    EXPECT_TRUE(text.startsWith("Application: \n"));
    EXPECT_TRUE(text.contains("NIC #1\nNIC MAC Address: 00:B0:52:00:09:01\n---"));
    EXPECT_FALSE(text.contains("Descrpition"));
    ASSERT_EQ(dialog.HistoryList()->columnCount(), 9);
    // The dialog's own widths, wider only where the font needs it (a MAC
    // needs more than its 75).
    EXPECT_EQ(dialog.HistoryList()->columnWidth(0), 75);
    EXPECT_GT(dialog.HistoryList()->columnWidth(1), 75);
    EXPECT_EQ(dialog.HistoryList()->rowCount(), 0);

    Child<QPushButton>(dialog, "delete")->click();
    EXPECT_EQ(prompt.boxes.size(), 1u);
    Child<QPushButton>(dialog, "saveReport")->click();
    Child<QPushButton>(dialog, "printReport")->click();
    EXPECT_EQ(reports.saved, std::vector<QString>{QString()});
    EXPECT_EQ(reports.printed, std::vector<QString>{QString()});
}

TEST_F(CUnopenedPagesTest, PreferencePageShowsTheStatusLine)
{
    doc->SetStatusText("Scanning...");
    const auto page = Open<CPreferenceView>();
    EXPECT_EQ(page->StatusLabel()->text(), "Scanning...");
    page->OnStatusText("Done");
    EXPECT_EQ(page->StatusLabel()->text(), "Done");
}

}  // namespace
