// The diagnostics page offscreen over the fake device logic, and the main
// window's report handlers behind it.

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "Tools/ZEM/pages/CDiagView.h"
#include "Tools/ZEM/widgets/CListCtrlEx.h"
#include "Tools/ZEM/CMainFrame.h"
#include "Tools/ZEM/CQtReportDialogs.h"
#include "Tools/ZEM/core/CDiagReport.h"
#include "Tools/ZEM/core/CUtilities.h"
#include "Tools/ZEM/core/FakePrintCommands.h"
#include "tests/Tools/ZEM/ListTextChecks.h"
#include "tests/Tools/ZEM/ZemWidgetFixture.h"
#include "fixtures/TestEnv.h"

// Readable failures.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using namespace zemtest;

constexpr int32_t kEttrin = 0x2E350F;
const char* const kPassword = "ABCD-EFGH-IJKL-MNOP";

class CDiagViewTest : public PageFixture
{
protected:
    // The OEM defaults show active devices only, in the 12-hour form.
    CDiagViewTest() { MakeDoc(Prefs(0, 0)); }
    static sOEMPrefs Prefs(int16_t activeOnly, int16_t twelveHour)
    {
        sOEMPrefs prefs = OEMDefaults();
        prefs.showOnlyActive = activeOnly;
        prefs.timeFormatAMPM = twelveHour;
        return prefs;
    }
    // The history and network of a scan of one local device that saw these stations.
    void Seen(std::vector<sRemoteDeviceInfo> stations)
    {
        ReadLocal({LocalDevice(1, kEttrin)});
        ReadNetwork(stations);
        history->UpdateFromNetwork(doc->CopyRemoteDeviceList(), "HomePlugAV", doc->GetNetworkKey());
    }
    static QStringList Macs(const CDiagView& page)
    {
        QStringList macs;
        for (int row = 0; row < page.HistoryList()->rowCount(); ++row) {
            macs << page.HistoryList()->GetItemText(row, kHistoryMacColumn);
        }
        return macs;
    }
    static void ClickRow(CDiagView& page, int row)
    {
        CListCtrlEx& list = *page.HistoryList();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(row, 0)).center());
    }
    static void Click(CDiagView& page, const char* name) { Child<QAbstractButton>(page, name)->click(); }
    // Device requests since the mark: the page must make none.
    size_t Mark() const { return logic.Calls().size(); }

    const QString kMac1 = "00:B0:52:00:02:01";
    const QString kMac2 = "00:B0:52:00:02:02";
    const QString kMac3 = "00:B0:52:00:02:03";
};

TEST_F(CDiagViewTest, FormColumnsAndHostText)
{
    logic.nics = {};
    sNICInfo nic;
    const uint8_t nicBytes[6] = {0x00, 0x1B, 0x21, 0x0A, 0x00, 0x01};
    nic.nicMac = _MacAddress(nicBytes);
    std::snprintf(nic.description, sizeof nic.description, "%s", "Test card");
    logic.nics = {nic};
    ASSERT_EQ(doc->SinglePoll(), 0);
    ReadLocal({LocalDevice(1, kEttrin)});
    const size_t mark = Mark();
    const auto page = Open<CDiagView>();

    EXPECT_NE(page->findChild<QWidget*>("hostInfo"), nullptr);
    for (const char* name : {"delete", "saveReport", "printReport"}) {
        EXPECT_NE(page->findChild<QPushButton*>(name), nullptr) << name;
    }
    const QStringList groups = [&] {
        QStringList titles;
        for (const QGroupBox* box : page->findChildren<QGroupBox*>()) {
            titles << box->title();
        }
        return titles;
    }();
    EXPECT_EQ(groups, QStringList({"System Imformation", "Remote Device History (Log)"}));
    EXPECT_EQ(Child<QCheckBox>(*page, "activeOnly")->text(), "Show Active Device(s) Only");

    const CListCtrlEx& list = *page->HistoryList();
    ASSERT_EQ(list.columnCount(), 9);
    for (int column = 0; column < 9; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(list.horizontalHeaderItem(column)->text().toStdString(), kHistoryColumns[column].heading);
        EXPECT_GE(list.columnWidth(column), kHistoryColumns[column].width);
    }

    const std::string& host = page->HostText();
    for (const char* line : {"Application: Morvaine Lumenar Version: v7.3, Build 0009\r\n", "NIC #1\r\n",
                             "NIC MAC Address: 00:1B:21:0A:00:01\r\n", "NIC Descrpition: Test card\r\n",
                             "Local device MAC: 00:B0:52:00:01:01 \r\n", "Microprocessor: ", "Operating System: "}) {
        EXPECT_NE(host.find(line), std::string::npos) << line;
    }
    const QPlainTextEdit& edit = *Child<QPlainTextEdit>(*page, "hostInfo");
    EXPECT_TRUE(edit.isReadOnly());
    EXPECT_TRUE(edit.toPlainText().startsWith("Application: Morvaine Lumenar"));

    // The same text is not set again; a new interface list is.
    const int revision = edit.document()->revision();
    page->OnUpdate();
    EXPECT_EQ(edit.document()->revision(), revision);
    logic.nics.push_back(nic);
    logic.nics.back().nicMac = MacOf(0x09, 9);
    ASSERT_EQ(doc->SinglePoll(), 0);
    const size_t afterPoll = Mark();
    page->OnUpdate();
    EXPECT_NE(edit.document()->revision(), revision);
    EXPECT_NE(page->HostText().find("NIC #2\r\n"), std::string::npos);
    // The interfaces came from the document, never from a call of the page.
    EXPECT_EQ(Mark(), afterPoll);
    EXPECT_EQ(mark + 2, afterPoll);  // the test's own poll: interfaces, then the poll
}

TEST_F(CDiagViewTest, RowsShowMaskedPasswordsAndTheTwelveHourTime)
{
    MakeDoc(Prefs(0, 1));
    Seen({Station(1, 400, 300), Station(2)});
    history->SetPassword(kMac1.toStdString(), kPassword);
    history->SetLastSeen(kMac1.toStdString(), "13:05:09");
    history->Save();
    const auto page = Open<CDiagView>();
    const CListCtrlEx& list = *page->HistoryList();
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.GetItemText(0, 2), "****");
    EXPECT_EQ(list.GetItemText(1, 2), "--No Password Entered--");
    EXPECT_EQ(list.GetItemText(0, 3), "400");
    EXPECT_EQ(list.GetItemText(0, 4), "300");
    EXPECT_EQ(list.GetItemText(0, kHistoryLastSeenColumn), "1:05:09 PM");
    EXPECT_EQ(list.GetItemText(0, 8), "ST-1");
    EXPECT_EQ(list.item(0, 0)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(list.item(0, 0)->background().color(), CListCtrlEx::BackgroundColour(0));
}

// Times of the day as the history stores them that put at each place every
// digit it can take: every hour with every minute, the seconds alike or the
// leap second 60.
std::vector<std::string> TimesOfTheDay()
{
    std::vector<std::string> times;
    for (int hour = 0; hour < 24; ++hour) {
        for (int minute = 0; minute < 60; ++minute) {
            for (const int second : {minute, 60}) {
                char text[16];
                std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
                times.emplace_back(text);
            }
        }
    }
    return times;
}

// Rates a station can report that put at each place every digit it can
// take: each length, each first digit, the others alike.
std::vector<int> Rates()
{
    std::vector<int> rates;
    for (int length = 1; length <= 5; ++length) {
        for (int first = length == 1 ? 0 : 1; first <= 9; ++first) {
            for (int other = 0; other <= 9; ++other) {
                int rate = first;
                for (int place = 1; place < length; ++place) {
                    rate = rate * 10 + other;
                }
                if (rate <= kMaxStationRate) {
                    rates.push_back(rate);
                }
            }
        }
    }
    return rates;
}

// The application's font for a while.
class CAppFont
{
public:
    explicit CAppFont(const QFont& font) : m_kept(QApplication::font()) { QApplication::setFont(font); }
    ~CAppFont() { QApplication::setFont(m_kept); }
    CAppFont(const CAppFont&) = delete;
    CAppFont& operator=(const CAppFont&) = delete;

private:
    QFont m_kept;
};

// In the desktop's font and in another, every heading and every text the
// program writes shows whole (the list scrolls sideways, its columns are
// not cut): the password placeholder and mask, the name of an unknown
// network, the default vendor, and the widest MAC, rate and last-seen time
// of the day in either form, each found by trying every digit at every
// place, whatever the hour the test runs at.
TEST_F(CDiagViewTest, HeadingsAndTheProgramsTextsShowWhole)
{
    const std::vector<std::string> times = TimesOfTheDay();
    const std::vector<int> rates = Rates();
    QFont serif = QApplication::font();
    serif.setFamily("DejaVu Serif");
    for (const QFont& font : {QApplication::font(), serif}) {
        const int rate = rates[WidestOf(font, int(rates.size()), [&](int n) { return QString::number(rates[n]); })];
        const int byte = WidestOf(font, 256, [](int n) { return QString("%1").arg(n, 2, 16, QChar('0')).toUpper(); });
        for (const int16_t twelveHour : {0, 1}) {
            SCOPED_TRACE(font.toString().toStdString() + (twelveHour != 0 ? ", 12-hour" : ", 24-hour"));
            const CAppFont appFont(font);
            const auto shownTime = [&](int n) {
                return QString::fromStdString(twelveHour != 0 ? CDiagReport::FormatLastSeen(times[n]) : times[n]);
            };
            const int time = WidestOf(font, int(times.size()), shownTime);

            MakeDoc(Prefs(0, twelveHour));
            std::vector<sRemoteDeviceInfo> stations = {Station(1, rate, rate), Station(2)};
            const uint8_t widest[6] = {uint8_t(byte), uint8_t(byte), uint8_t(byte),
                                       uint8_t(byte), uint8_t(byte), uint8_t(byte)};
            stations[1].stationMac = _MacAddress(widest);
            Seen(stations);
            history->SetPassword(kMac1.toStdString(), kPassword);
            history->SetLastSeen(kMac1.toStdString(), times[time]);
            history->SetNetwork(kMac1.toStdString(), std::string(kUnknownNetworkName));
            history->SetLastSeen(stations[1].stationMac.ToString(), times[time]);
            history->Save();
            const auto frame = OpenFrame();
            frame->SwitchView(ePage::Detailed);
            auto* page = dynamic_cast<CDiagView*>(frame->Page());
            ASSERT_NE(page, nullptr);
            const CListCtrlEx& list = *page->HistoryList();
            ASSERT_EQ(list.font(), font);
            ASSERT_EQ(list.rowCount(), 2);
            const QStringList expected = {"****", "--No Password Entered--", "UnknownNetworkname", "Brasvold Selmaro",
                                          shownTime(time), QString::number(rate),
                                          QString::fromStdString(stations[1].stationMac.ToString())};
            QStringList shown;
            for (int row = 0; row < list.rowCount(); ++row) {
                for (int column = 0; column < list.columnCount(); ++column) {
                    shown << list.GetItemText(row, column);
                }
            }
            for (const QString& text : expected) {
                EXPECT_TRUE(shown.contains(text)) << text.toStdString();
            }
            EXPECT_EQ(CutTexts(list), "");
        }
    }
}

TEST_F(CDiagViewTest, ActiveOnlyHidesAbsentStationsAndUntickingAppendsThem)
{
    Seen({Station(1), Station(2), Station(3)});
    const auto page = Open<CDiagView>();
    EXPECT_EQ(Macs(*page), QStringList({kMac1, kMac2, kMac3}));
    EXPECT_FALSE(Child<QCheckBox>(*page, "activeOnly")->isChecked());

    ReadNetwork({Station(1), Station(3)});
    const size_t mark = Mark();
    Click(*page, "activeOnly");
    EXPECT_EQ(doc->GetShowOnlyActive(), 1);
    EXPECT_EQ(Macs(*page), QStringList({kMac1, kMac3}));
    Click(*page, "activeOnly");
    EXPECT_EQ(doc->GetShowOnlyActive(), 0);
    EXPECT_EQ(Macs(*page), QStringList({kMac1, kMac3, kMac2}));  // appended, never sorted
    EXPECT_EQ(page->HistoryList()->item(2, 0)->background().color(), CListCtrlEx::BackgroundColour(2));
    EXPECT_EQ(Mark(), mark);

    // The preference ticks the box of a new page.
    MakeDoc(Prefs(1, 0));
    ReadLocal({LocalDevice(1, kEttrin)});
    ReadNetwork({Station(3)});
    const auto second = Open<CDiagView>();
    EXPECT_TRUE(Child<QCheckBox>(*second, "activeOnly")->isChecked());
    EXPECT_EQ(Macs(*second), QStringList({kMac3}));
}

TEST_F(CDiagViewTest, SelectionFollowsTheDocumentAndEmptiesWhenItsRowGoes)
{
    Seen({Station(1), Station(2), Station(3)});
    const auto page = Open<CDiagView>();
    ClickRow(*page, 1);
    EXPECT_EQ(doc->GetSelectedHistoryMac(), kMac2.toStdString());
    page->OnUpdate();
    EXPECT_EQ(page->HistoryList()->GetSelectionMark(), 1);

    // Set by the document: a refresh selects its row.
    doc->SetSelectedHistoryMac(kMac3.toStdString());
    page->OnUpdate();
    EXPECT_EQ(page->HistoryList()->GetSelectionMark(), 2);

    // Its row goes: the selection is emptied.
    ReadNetwork({Station(1), Station(2)});
    Click(*page, "activeOnly");
    EXPECT_EQ(Macs(*page), QStringList({kMac1, kMac2}));
    EXPECT_EQ(doc->GetSelectedHistoryMac(), "");
    EXPECT_EQ(page->HistoryList()->GetSelectionMark(), -1);

    // A click below the rows empties it too.
    ClickRow(*page, 0);
    EXPECT_EQ(doc->GetSelectedHistoryMac(), kMac1.toStdString());
    CListCtrlEx& list = *page->HistoryList();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(5, list.viewport()->height() - 3));
    EXPECT_EQ(doc->GetSelectedHistoryMac(), "");
    EXPECT_EQ(list.GetSelectionMark(), -1);
}

TEST_F(CDiagViewTest, DeleteNeedsASelectionAndRemovesTheRecordFromTheFileAtOnce)
{
    Seen({Station(1), Station(2), Station(3)});
    const auto page = Open<CDiagView>();
    Click(*page, "delete");
    EXPECT_EQ(prompt.boxes,
              std::vector<RecordingPrompt::Box>({{"Please select an entry.", "Diagnostics", QMessageBox::Information}}));
    EXPECT_EQ(page->HistoryList()->rowCount(), 3);

    ClickRow(*page, 1);
    Click(*page, "delete");
    EXPECT_EQ(prompt.boxes.size(), 1u);  // no question asked
    EXPECT_EQ(Macs(*page), QStringList({kMac1, kMac3}));
    EXPECT_EQ(page->HistoryList()->item(1, 0)->background().color(), CListCtrlEx::BackgroundColour(1));
    CDeviceHistory fromFile(history->FilePath(), log);
    CDevHistory record;
    EXPECT_FALSE(fromFile.Lookup(kMac2.toStdString(), record));
    EXPECT_TRUE(fromFile.Lookup(kMac1.toStdString(), record));

    // Seen again, it comes back at the end.
    page->OnUpdate();
    EXPECT_EQ(Macs(*page), QStringList({kMac1, kMac3, kMac2}));
}

TEST_F(CDiagViewTest, TheDeviceLogicIsNeverCalledFromTheGuiThread)
{
    // The scans run on a thread of their own, as the worker's do; the page
    // only reads what they left in the document, whatever the user does.
    const std::thread::id gui = std::this_thread::get_id();
    const size_t mark = Mark();
    sNICInfo nic;
    nic.nicMac = LocalDevice(1, kEttrin).nicMac;
    logic.nics = {nic};
    const auto scan = [this](std::vector<sRemoteDeviceInfo> stations) {
        std::thread([&] {
            EXPECT_EQ(doc->SinglePoll(), 0);
            Seen(std::move(stations));
        }).join();
    };
    scan({Station(1), Station(2), Station(3)});
    const auto page = Open<CDiagView>();
    ClickRow(*page, 0);
    Click(*page, "activeOnly");
    scan({Station(1), Station(3)});
    page->OnUpdate();
    Click(*page, "activeOnly");
    ClickRow(*page, 1);
    Click(*page, "delete");
    Click(*page, "saveReport");
    Click(*page, "printReport");
    EXPECT_EQ(Macs(*page), QStringList({kMac1, kMac2}));
    EXPECT_NE(page->HostText().find("Local device MAC: 00:B0:52:00:01:01"), std::string::npos);

    const auto calls = logic.Calls();
    ASSERT_GT(calls.size(), mark);
    for (size_t i = mark; i < calls.size(); ++i) {
        EXPECT_NE(calls[i].thread, gui) << calls[i].name;
    }
}

TEST_F(CDiagViewTest, SaveAndPrintHandTheReportOfTheListToTheFrame)
{
    Seen({Station(1), Station(2)});
    history->SetPassword(kMac1.toStdString(), kPassword);
    history->Save();
    const auto page = Open<CDiagView>();
    Click(*page, "saveReport");
    Click(*page, "printReport");
    ASSERT_EQ(reports.saved.size(), 1u);
    ASSERT_EQ(reports.printed.size(), 1u);
    const std::string report = reports.saved.front().toStdString();
    const auto fromHost = [](const std::string& text) { return text.substr(text.find("Host Computer")); };
    EXPECT_EQ(fromHost(report), fromHost(page->BuildReport()));  // all but the date
    EXPECT_TRUE(report.starts_with("Diagnostic Report:\r\n\r\n"));
    EXPECT_NE(report.find("Host Computer Information: \r\n" + page->HostText()), std::string::npos);
    EXPECT_NE(report.find(kMac1.toStdString()), std::string::npos);
    EXPECT_NE(report.find(kMac2.toStdString()), std::string::npos);
    EXPECT_NE(report.find("****"), std::string::npos);
    EXPECT_EQ(report.find(kPassword), std::string::npos);
    EXPECT_TRUE(report.ends_with("=\r\n"));

    const std::string dir = halvex::test::ArtefactDir();
    if (!dir.empty()) {
        EXPECT_TRUE(page->grab().save(QString::fromStdString(dir + "/zem_detailed_view.png")));
    }
}

// The frame's handlers: the page's report, saved and printed through the
// dialogs and print commands the test gives.
class ReportFrameTest : public CDiagViewTest
{
protected:
    struct ScriptedDialogs : IReportDialogs
    {
        std::optional<std::string> ChooseReportFile() override { return chosen; }
        void Show(const sMessageBox& box) override { shown.push_back(box); }
        bool Ask(const sMessageBox& box) override
        {
            asked.push_back(box);
            return false;
        }
        std::optional<std::string> chosen;
        std::vector<sMessageBox> shown;
        std::vector<sMessageBox> asked;
    };
};

TEST_F(ReportFrameTest, TheDiagnosticsPageSavesAndPrintsThroughTheFrame)
{
    Seen({Station(1)});
    CMainFrame frame(Context(), [] {});
    frame.OnCreate();
    ScriptedDialogs dialogs;
    FakePrintCommands print(m_dir.Path());
    print.Lpstat("system default destination: Office_Laser\n");
    print.Lp(0);
    const std::string diagnostics = m_dir.Path() + "/Diagnostics.txt";
    frame.SetReportOutput(dialogs, print.Commands(), diagnostics);
    ASSERT_TRUE(frame.SwitchView(ePage::Detailed));
    auto* page = dynamic_cast<CDiagView*>(frame.Page());
    ASSERT_NE(page, nullptr);

    dialogs.chosen = m_dir.Path() + "/report.txt";
    Click(*page, "saveReport");
    const std::string saved = ReadAll(*dialogs.chosen);
    EXPECT_NE(saved.find(kMac1.toStdString() + " |"), std::string::npos);
    EXPECT_EQ(saved.find('\r'), std::string::npos);
    Click(*page, "saveReport");  // now it exists: asked, kept
    EXPECT_EQ(dialogs.asked, std::vector<sMessageBox>{kOverwriteBox});
    EXPECT_EQ(ReadAll(*dialogs.chosen), saved);

    Click(*page, "printReport");
    EXPECT_EQ(print.Args("lp"), "-d\nOffice_Laser\n--\n" + diagnostics + "\n");
    EXPECT_NE(ReadAll(diagnostics).find(kMac1.toStdString()), std::string::npos);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ReportFrameTest, TheRealDialogsAskOnlyOnce)
{
    QWidget owner;
    CQtReportDialogs dialogs(&owner);
    const auto save = dialogs.MakeSaveDialog();
    EXPECT_EQ(save->windowTitle(), "Select Diagnostic Information File Path");
    EXPECT_EQ(save->nameFilters(), QStringList({"Diagnostic Information (*.txt)"}));
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(save->fileMode(), QFileDialog::AnyFile);
    EXPECT_TRUE(save->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(save->defaultSuffix(), "txt");
    EXPECT_EQ(save->directory().absolutePath(), QDir(CQtReportDialogs::StartFolder()).absolutePath());

    const auto question = dialogs.MakeBox(kOverwriteBox);
    EXPECT_EQ(question->windowTitle(), "File exists");
    EXPECT_EQ(question->text(), "File already exists. Do you want to overwrite?");
    EXPECT_EQ(question->icon(), QMessageBox::Warning);
    EXPECT_EQ(question->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(question->defaultButton(), question->button(QMessageBox::No));
    const auto plain = dialogs.MakeBox(kCannotCreateBox);
    EXPECT_EQ(plain->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(plain->standardButtons(), QMessageBox::Ok);
    // A path chosen by the user shows as it is, never as markup.
    EXPECT_EQ(dialogs.MakeBox({"/home/z4<b>BOLD</b>/report.txt", "x", eBoxIcon::None, false})->textFormat(),
              Qt::PlainText);
}

TEST_F(ReportFrameTest, TheSaveDialogStartsOnTheDesktopElseAtHome)
{
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    const std::string home = m_dir.Path() + "/home";
    std::filesystem::create_directories(home);
    qputenv("HOME", QByteArray::fromStdString(home));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home + "/.config"));
    EXPECT_EQ(CQtReportDialogs::StartFolder(), QString::fromStdString(home));
    std::filesystem::create_directories(home + "/Desktop");
    EXPECT_EQ(CQtReportDialogs::StartFolder(), QString::fromStdString(home + "/Desktop"));
    qputenv("HOME", savedHome);
    if (savedConfig.isEmpty()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", savedConfig);
    }
}

}  // namespace
