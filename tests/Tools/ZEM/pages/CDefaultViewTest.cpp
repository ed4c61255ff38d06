// The map page offscreen over the fake device logic.

#include <functional>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Tools/ZEM/widgets/CDakEdit.h"
#include "Tools/ZEM/pages/CDefaultView.h"
#include "Tools/ZEM/widgets/CListCtrlEx.h"
#include "tests/Tools/ZEM/ListTextChecks.h"
#include "tests/Tools/ZEM/ZemWidgetFixture.h"

namespace {

using namespace zemtest;

constexpr int32_t kEttrin = 0x2E350F;
constexpr int32_t kCaldra = 0x2C97FC;

class CDefaultViewTest : public PageFixture
{
protected:
    QString Label(const CDefaultView& page, const char* name) { return Child<QLabel>(page, name)->text(); }
    bool Enabled(const CDefaultView& page, const char* name) { return Child<QPushButton>(page, name)->isEnabled(); }
    static QStringList Column(const CListCtrlEx& list, int column)
    {
        QStringList texts;
        for (int row = 0; row < list.rowCount(); ++row) {
            texts << list.GetItemText(row, column);
        }
        return texts;
    }
};

// No device, one device with two stations, two devices: rows, labels and buttons.
TEST_F(CDefaultViewTest, StatesGiveRowsLabelsAndButtons)
{
    const struct {
        const char* name;
        std::vector<sDeviceInfo> local;
        std::vector<sRemoteDeviceInfo> stations;
        int localRows, remoteRows;
        const char* selected;
        bool addDevice, rename;
    } kCases[] = {
        {"no device", {}, {}, 0, 0, "No Device Selected", false, false},
        {"one device, two stations", {LocalDevice(1, kEttrin)}, {Station(1, 400), Station(2, 90)}, 1, 2,
         "Selected: Ettrin - 00:B0:52:00:01:01", true, true},
        {"two devices, no stations", {LocalDevice(2, kCaldra), LocalDevice(1, kEttrin)}, {}, 2, 0,
         "Selected: Caldra - 00:B0:52:00:01:02", true, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MakeDoc();
        ReadLocal(c.local);
        ReadNetwork(c.stations);
        const auto page = Open<CDefaultView>();
        EXPECT_EQ(page->LocalList()->rowCount(), c.localRows);
        EXPECT_EQ(page->RemoteList()->rowCount(), c.remoteRows);
        EXPECT_EQ(Label(*page, "selectedDevice"), c.selected);
        if (c.localRows > 0) {
            EXPECT_EQ(Label(*page, "localCount"), QString("No.of Local Devices = %1").arg(c.localRows));
        }
        EXPECT_EQ(Label(*page, "autoScan"), "Auto Scan enabled.");
        EXPECT_EQ(Enabled(*page, "addDevice"), c.addDevice);
        EXPECT_EQ(Enabled(*page, "rename"), c.rename);
        EXPECT_EQ(Enabled(*page, "enterPassword"), c.rename);
        EXPECT_TRUE(Enabled(*page, "scan"));
        EXPECT_TRUE(poster.posted.empty()) << "a refill posts nothing";
    }
}

TEST_F(CDefaultViewTest, LocalRowsByMacWithHiddenColumnsAndRowColours)
{
    ReadLocal({LocalDevice(2, kCaldra, 7), LocalDevice(1, kEttrin, 5), LocalDevice(3, 3, 9)});
    const auto page = Open<CDefaultView>();
    const CListCtrlEx& list = *page->LocalList();
    EXPECT_EQ(Column(list, 1), QStringList({"00:B0:52:00:01:01", "00:B0:52:00:01:02", "00:B0:52:00:01:03"}));
    EXPECT_EQ(Column(list, 0), QStringList({"Ettrin", "Caldra", "Oskel"}));
    EXPECT_EQ(Column(list, 2), QStringList({"FW-1", "FW-2", "FW-3"}));
    // Hidden, locked, still readable.
    EXPECT_TRUE(list.isColumnHidden(3));
    EXPECT_TRUE(list.isColumnHidden(4));
    EXPECT_TRUE(list.IsColumnLocked(3));
    EXPECT_EQ(Column(list, 3), QStringList({"3028239", "2922492", "3"}));
    EXPECT_EQ(Column(list, 4), QStringList({"00:1B:21:0A:00:05", "00:1B:21:0A:00:07", "00:1B:21:0A:00:09"}));
    // Rows 0 and 2 alike, row 1 differs.
    for (int row = 0; row < 3; ++row) {
        const QTableWidgetItem* cell = list.item(row, 1);
        EXPECT_EQ(cell->foreground().color(), row == 1 ? QColor(0, 0, 0) : QColor(128, 37, 0));
        EXPECT_EQ(cell->background().color(), row == 1 ? QColor(196, 238, 254) : QColor(253, 241, 249));
    }
    // The first device read became the selection, and its row shows it.
    EXPECT_EQ(list.GetSelectionMark(), 1);

    // The same MACs in another order leave the rows (and the selection) alone.
    list.item(0, 2)->setText("marker");
    ReadLocal({LocalDevice(3, 3, 9), LocalDevice(1, kEttrin, 5), LocalDevice(2, kCaldra, 7)});
    page->RefreshView();
    EXPECT_EQ(list.GetItemText(0, 2), "marker");
    // A duplicate MAC: the later device replaces the earlier one.
    sDeviceInfo again = LocalDevice(1, kEttrin, 6);
    again.SetVersion("FW-NEW");
    ReadLocal({LocalDevice(1, kEttrin, 5), again});
    page->RefreshView();
    EXPECT_EQ(Column(list, 2), QStringList({"FW-NEW"}));
    EXPECT_TRUE(poster.posted.empty());
}

TEST_F(CDefaultViewTest, StationRowsNamesMaskedPasswordsQualityAndRate)
{
    ReadLocal({LocalDevice(1, kEttrin)});
    history->SetPassword(Station(1).stationMac.ToString(), "ABCD-EFGH-JKLM-NPQR");
    ReadNetwork({Station(1, 400), Station(2, 0)});
    const auto page = Open<CDefaultView>();
    const CListCtrlEx& list = *page->RemoteList();
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(Column(list, 4), QStringList({"00:B0:52:00:02:01", "00:B0:52:00:02:02"}));
    EXPECT_EQ(Column(list, 1), QStringList({"****", "--No Password Entered--"}));
    // Hovering shows the text too, and the password stays masked there.
    EXPECT_EQ(list.item(0, 1)->toolTip(), "****");
    EXPECT_EQ(list.item(1, 1)->toolTip(), "--No Password Entered--");
    EXPECT_EQ(Column(list, 2), QStringList({QString(8, '|'), "-"}));  // 400 of 1000 in 21 bars
    EXPECT_EQ(Column(list, 3), QStringList({"400", "0"}));
    EXPECT_FALSE(Column(list, 0)[0].isEmpty());
    EXPECT_EQ(Label(*page, "remoteCount"), "No.of Remote Devices = 2");
    EXPECT_EQ(Label(*page, "networkType"), "Network Type: Public");
    EXPECT_TRUE(list.IsColumnLocked(2));

    // A changed rate refills the rows; the selected station stays selected.
    page->RemoteList()->SelectItem(1);
    ReadNetwork({Station(1, 400), Station(2, 50)});
    page->RefreshView();
    EXPECT_EQ(Column(list, 3), QStringList({"400", "50"}));
    EXPECT_EQ(list.GetSelectionMark(), 1);

    // Another key: private; the line keeps its text while no name was read.
    logic.isDefault = 0;
    doc->GetNetworkworkName();
    page->RefreshView();
    EXPECT_EQ(Label(*page, "networkType"), "Network Type: Private");
}

// In the fixed window, at the default font, every heading and every text
// the program writes shows whole, and neither list scrolls sideways: in each
// quality style, with the widest MAC texts, the name of a chip the table
// lacks, the password placeholder, and more rows than the lists show at once.
TEST_F(CDefaultViewTest, HeadingsAndTheProgramsTextsShowWholeInTheWindow)
{
    const auto mac = [](uint8_t digits) {
        const uint8_t bytes[6] = {digits, digits, digits, digits, digits, digits};
        return _MacAddress(bytes);
    };
    // Rates of an Ettrin (nominal maximum 1000) that give every text of a style.
    constexpr int kRates[] = {1000, 850, 650, 450, 250, 100, 0, 999};
    constexpr uint8_t kDigits[] = {0xDD, 0xCC, 0xBB, 0xAA, 0x00, 0x88, 0xEE, 0xFF};
    for (int style = 0; style <= 6; ++style) {
        SCOPED_TRACE("quality style " + std::to_string(style));
        sOEMPrefs prefs = OEMDefaults();
        prefs.qualityType = static_cast<int16_t>(style);
        MakeDoc(prefs);
        std::vector<sDeviceInfo> local = {LocalDevice(1, kEttrin), LocalDevice(2, 0x7777)};  // "Unknown Device"
        local[0].deviceMac = mac(0xDD);
        ReadLocal(local);
        std::vector<sRemoteDeviceInfo> stations;
        for (size_t n = 0; n < std::size(kRates); ++n) {
            stations.push_back(Station(static_cast<uint8_t>(n + 1), kRates[n]));
            stations.back().stationMac = mac(kDigits[n]);
        }
        ReadNetwork(stations);
        history->SetPassword(stations[0].stationMac.ToString(), "ABCD-EFGH-JKLM-NPQR");
        const auto frame = OpenFrame();
        auto* page = dynamic_cast<CDefaultView*>(frame->Page());
        ASSERT_NE(page, nullptr);
        // A name the user typed, of two words.
        history->SetDeviceName(stations[1].stationMac.ToString(), "Kitchen Plug");
        history->Save();
        page->RefreshView();
        QCoreApplication::processEvents();

        const CListCtrlEx& remote = *page->RemoteList();
        ASSERT_EQ(remote.rowCount(), 8);
        EXPECT_TRUE(remote.verticalScrollBar()->isVisible()) << "more rows than the list shows";
        EXPECT_EQ(Column(remote, 0)[1], "Kitchen Plug");
        EXPECT_TRUE(Column(remote, 1).contains("--No Password Entered--"));
        EXPECT_EQ(CutTexts(remote), "");
        EXPECT_TRUE(FitsItsWidth(remote));
        const CListCtrlEx& localList = *page->LocalList();
        ASSERT_EQ(localList.rowCount(), 2);
        EXPECT_TRUE(Column(localList, 0).contains("Unknown Device"));
        EXPECT_EQ(CutTexts(localList), "");
        EXPECT_TRUE(FitsItsWidth(localList)) << "two adapters need no sideways scroll bar";

        // More adapters than the local list shows at once.
        ReadLocal({local[0], local[1], LocalDevice(3, kCaldra), LocalDevice(4, 3), LocalDevice(5, 5)});
        page->RefreshView();
        QCoreApplication::processEvents();
        EXPECT_TRUE(localList.verticalScrollBar()->isVisible());
        EXPECT_EQ(CutTexts(localList), "");
        EXPECT_TRUE(FitsItsWidth(localList));
    }
}

TEST_F(CDefaultViewTest, HiddenQualityAndRateColumns)
{
    sOEMPrefs prefs = OEMDefaults();
    prefs.showQuality = 0;
    prefs.showRate = 0;
    MakeDoc(prefs);
    const auto page = Open<CDefaultView>();
    EXPECT_TRUE(page->RemoteList()->isColumnHidden(2));
    EXPECT_TRUE(page->RemoteList()->isColumnHidden(3));
    EXPECT_FALSE(page->RemoteList()->isColumnHidden(4));
}

TEST(QualityTest, Vectors)
{
    const struct {
        int style;
        int32_t chip;
        int32_t rate;
        std::string text;
    } kCases[] = {
        {5, 0x2C97FC, 101, "1-20%"},  {5, 0x2C97FC, 105, "21-40%"}, {5, 0x2C97FC, 205, "41-60%"},
        {5, 0x2C97FC, 0, "-"},        {5, 0x2C97FC, 500, "81-100%"}, {1, 3, 0, "Offline"},
        {1, 3, 161, "Very Good"},     {1, 3, 162, "Excellent"},     {1, 3, 80, "Fair"}, {1, 3, 82, "Good"},
        {0, 3, 9, "-"},               {0, 3, 10, "|"},              {0, 3, 200, std::string(21, '|')},
        {0, 3, 400, std::string(42, '|')}, {6, 0x2A637C, 22, "200%"}, {6, 0x2A63DC, 11, "100%"},
        {2, 3, 0, "-"},               {2, 3, 102, "Good"},          {2, 3, 101, "Bad"},
        {3, 0x2E3500, 1000, std::string(9, 'o')}, {4, 0x0F002B46, 250, "===="}, {4, 0x0F002B46, 50, "-"},
        {7, 3, 100, "-"},             {-1, 3, 100, "-"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(CDefaultView::FormatQuality(c.style, c.chip, c.rate), c.text)
            << "style " << c.style << " chip " << c.chip << " rate " << c.rate;
    }
    EXPECT_EQ(CDefaultView::MaxRate(0x12345), 200);  // not in the table
    EXPECT_EQ(CDefaultView::MaxRate(-1), 200);
    EXPECT_EQ(CDefaultView::MaxRate(0x5E00), 500);
}

// Only the user's choice of another local row posts: one scan, one access-point poll.
TEST_F(CDefaultViewTest, AnotherLocalRowPostsOneScanAndOnePoll)
{
    ReadLocal({LocalDevice(1, kEttrin), LocalDevice(2, kCaldra)});
    ReadNetwork({Station(1)});
    const auto page = Open<CDefaultView>();
    CListCtrlEx& list = *page->LocalList();
    const QRect second = list.visualItemRect(list.item(1, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(poster.Names(), (std::vector<std::string>{"Scan", "PollAPDevices"}));
    EXPECT_EQ(doc->GetSelectedLocalMac(), "00:B0:52:00:01:02");
    EXPECT_TRUE(doc->CopyRemoteDeviceList().stations.empty());
    EXPECT_EQ(Label(*page, "selectedDevice"), "Selected: Caldra - 00:B0:52:00:01:02");
    // The same row again: nothing more.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(poster.posted.size(), 2u);

    // The selected device goes away: the first row takes over, and nothing is posted.
    ReadLocal({LocalDevice(1, kEttrin), LocalDevice(3, 3)});
    page->RefreshView();
    EXPECT_EQ(list.GetSelectionMark(), 0);
    EXPECT_EQ(doc->GetSelectedLocalMac(), "00:B0:52:00:01:01");
    EXPECT_EQ(poster.posted.size(), 2u);
}

TEST_F(CDefaultViewTest, ButtonsOnEmptyListsAnswerWithBoxes)
{
    ReadLocal({LocalDevice(1, kEttrin)});
    ReadNetwork({Station(1)});
    const auto page = Open<CDefaultView>();
    // The last device goes: both lists empty, the buttons keep their state.
    logic.localReads = {{}};
    doc->GetLocalDeviceList();
    page->RefreshView();
    EXPECT_EQ(page->LocalList()->rowCount(), 0);
    EXPECT_EQ(page->RemoteList()->rowCount(), 0);
    EXPECT_EQ(Label(*page, "localCount"), "No.of Local Devices = 0");
    EXPECT_EQ(Label(*page, "remoteCount"), "No.of Remote Devices = 0");
    EXPECT_TRUE(Enabled(*page, "addDevice"));
    EXPECT_TRUE(Enabled(*page, "rename"));
    QTest::mouseClick(Child<QPushButton>(*page, "addDevice"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(*page, "rename"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(*page, "enterPassword"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(*page, "scan"), Qt::LeftButton);
    const std::vector<RecordingPrompt::Box> expected = {
        {"No local devices found.", "Add Device", QMessageBox::Warning},
        {"No remote devices found.", "Rename Device", QMessageBox::Warning},
        {"Please select a remote device and try again.", "Enter Password", QMessageBox::Information},
    };
    EXPECT_EQ(prompt.boxes, expected);
    EXPECT_EQ(poster.Names(), (std::vector<std::string>{"Scan"}));
}

TEST_F(CDefaultViewTest, RenameEnterPasswordAndAddDeviceThroughTheirDialogs)
{
    ReadLocal({LocalDevice(1, kEttrin)});
    ReadNetwork({Station(1), Station(2)});
    const auto page = Open<CDefaultView>();
    page->OnRename();
    EXPECT_EQ(prompt.boxes.back().text, "Please select a remote device.");

    page->RemoteList()->SelectItem(1);
    const std::string mac = Station(2).stationMac.ToString();
    OnNextDialog([](QWidget& dialog) {
        QTest::keyClicks(Child<QLineEdit>(dialog, "newName"), "Kitchen");
        QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
    });
    page->OnRename();
    EXPECT_EQ(page->RemoteList()->GetItemText(1, 0), "Kitchen");
    std::string name;
    ASSERT_TRUE(history->GetDeviceName(mac, name));
    EXPECT_EQ(name, "Kitchen");

    OnNextDialog([](QWidget& dialog) {
        EXPECT_EQ(Child<QLineEdit>(dialog, "device")->text(), "Kitchen");
        QTest::keyClicks(Child<CDakEdit>(dialog, "password"), "QW3TPL7MZN4DHV2C");
        QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
    });
    page->OnEnterPassword();
    ASSERT_EQ(poster.Names(), (std::vector<std::string>{"EnterPassword"}));
    EXPECT_EQ(poster.Last<ui::EnterPassword>().remoteMac, mac);
    EXPECT_EQ(poster.Last<ui::EnterPassword>().password, "QW3T-PL7M-ZN4D-HV2C");

    OnNextDialog([](QWidget& dialog) {
        QTest::keyClicks(Child<QLineEdit>(dialog, "name"), "  Garage  ");
        QTest::keyClicks(Child<CDakEdit>(dialog, "password"), "AAAABBBBCCCCDDDD");
        QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
    });
    page->OnAddDevice();
    ASSERT_EQ(poster.Names().back(), "AddDevice");
    EXPECT_EQ(poster.Last<ui::AddDevice>().deviceName, "Garage");
    EXPECT_EQ(poster.Last<ui::AddDevice>().password, "AAAA-BBBB-CCCC-DDDD");

    // Cancel posts nothing.
    OnNextDialog([](QWidget& dialog) { QTest::mouseClick(Child<QPushButton>(dialog, "cancel"), Qt::LeftButton); });
    page->OnAddDevice();
    EXPECT_EQ(poster.posted.size(), 2u);
}

// Dialogs act on the station they were opened for: scans refill the rows
// while one is open, and a station that has left the list by OK gets nothing.
TEST_F(CDefaultViewTest, StationDialogsActOnTheStationTheyWereOpenedFor)
{
    ReadLocal({LocalDevice(1, kEttrin)});
    const std::string named = Station(1).stationMac.ToString();
    const auto typePassword = [](QWidget& dialog) {
        QTest::keyClicks(Child<CDakEdit>(dialog, "password"), "QW3TPL7MZN4DHV2C");
    };
    const auto typeName = [](QWidget& dialog) { QTest::keyClicks(Child<QLineEdit>(dialog, "newName"), "Kitchen"); };
    const struct {
        const char* name;
        void (CDefaultView::*open)();
        std::function<void(QWidget&)> type;
        std::vector<sRemoteDeviceInfo> meanwhile;  // the stations of the refill while it is open
        bool acted;
    } kCases[] = {
        {"password, station moved down", &CDefaultView::OnEnterPassword, typePassword,
         {Station(3), Station(1), Station(2)}, true},
        {"password, station gone", &CDefaultView::OnEnterPassword, typePassword, {Station(3), Station(2)}, false},
        {"password, list empty", &CDefaultView::OnEnterPassword, typePassword, {}, false},
        {"rename, station gone", &CDefaultView::OnRename, typeName, {Station(3), Station(2)}, false},
        {"rename, station moved down", &CDefaultView::OnRename, typeName, {Station(3), Station(1), Station(2)}, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ReadNetwork({Station(1), Station(2)});
        const auto page = Open<CDefaultView>();
        CListCtrlEx& list = *page->RemoteList();
        ASSERT_EQ(list.GetItemText(0, 4), QString::fromStdString(named));
        const QString name = list.GetItemText(0, 0);
        list.SelectItem(0);
        prompt.boxes.clear();
        poster.posted.clear();
        OnNextDialog([&](QWidget& dialog) {
            ReadNetwork(c.meanwhile);
            page->RefreshView();
            c.type(dialog);
            QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
            if (dialog.isVisible()) {
                ADD_FAILURE() << "OK left the dialog open";
                static_cast<QDialog&>(dialog).reject();
            }
        });
        (page.get()->*c.open)();

        std::string stored;
        ASSERT_TRUE(history->GetDeviceName(named, stored));
        const bool rename = c.open == &CDefaultView::OnRename;
        if (c.acted) {
            EXPECT_TRUE(prompt.boxes.empty());
            if (rename) {
                EXPECT_EQ(stored, "Kitchen");
                EXPECT_EQ(list.GetItemText(1, 0), "Kitchen");
                EXPECT_NE(list.GetItemText(0, 0), "Kitchen") << "the row the dialog was opened from";
            } else {
                ASSERT_EQ(poster.Names(), (std::vector<std::string>{"EnterPassword"}));
                EXPECT_EQ(poster.Last<ui::EnterPassword>().remoteMac, named);
            }
            continue;
        }
        EXPECT_TRUE(poster.posted.empty()) << "nothing sent, no empty MAC";
        EXPECT_EQ(stored, name.toStdString());
        const QString said = rename ? "It was not renamed." : "The password was not sent.";
        const RecordingPrompt::Box box{
            QString("%1 (%2) is no longer in the list of remote devices. %3").arg(name, QString::fromStdString(named), said),
            rename ? "Rename Device" : "Enter Password", QMessageBox::Warning};
        EXPECT_EQ(prompt.boxes, std::vector<RecordingPrompt::Box>{box});
    }
}

// Add Device adds through the local device selected when it was opened.
TEST_F(CDefaultViewTest, AddDeviceGoesThroughTheLocalDeviceItWasOpenedFor)
{
    const struct {
        const char* name;
        std::vector<sDeviceInfo> meanwhile;
        bool posted;
    } kCases[] = {
        {"another device came", {LocalDevice(1, kEttrin), LocalDevice(2, kCaldra), LocalDevice(3, 3)}, true},
        {"the selected device went", {LocalDevice(2, kCaldra)}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MakeDoc();
        ReadLocal({LocalDevice(1, kEttrin), LocalDevice(2, kCaldra)});
        const auto page = Open<CDefaultView>();
        ASSERT_EQ(doc->GetSelectedLocalMac(), "00:B0:52:00:01:01");
        prompt.boxes.clear();
        poster.posted.clear();
        OnNextDialog([&](QWidget& dialog) {
            ReadLocal(c.meanwhile);
            page->RefreshView();
            QTest::keyClicks(Child<QLineEdit>(dialog, "name"), "Garage");
            QTest::keyClicks(Child<CDakEdit>(dialog, "password"), "AAAABBBBCCCCDDDD");
            QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
            if (dialog.isVisible()) {
                ADD_FAILURE() << "OK left the dialog open";
                static_cast<QDialog&>(dialog).reject();
            }
        });
        page->OnAddDevice();
        if (c.posted) {
            EXPECT_EQ(poster.Names(), (std::vector<std::string>{"AddDevice"}));
            EXPECT_TRUE(prompt.boxes.empty());
        } else {
            EXPECT_TRUE(poster.posted.empty());
            const RecordingPrompt::Box box{"The local device 00:B0:52:00:01:01 is no longer in the list. No device was added.",
                                           "Add Device", QMessageBox::Warning};
            EXPECT_EQ(prompt.boxes, std::vector<RecordingPrompt::Box>{box});
        }
    }
}

// Clicking the empty part of the local list, or Ctrl+click on the selected
// row, leaves the device selected; quality is always its chip's.
TEST_F(CDefaultViewTest, TheSelectedLocalDeviceStaysSelectedUntilAnotherIsChosen)
{
    ReadLocal({LocalDevice(1, kEttrin), LocalDevice(2, 3)});
    ReadNetwork({Station(1, 700)});
    const auto page = Open<CDefaultView>();
    CListCtrlEx& list = *page->LocalList();
    ASSERT_EQ(list.GetSelectionMark(), 0);
    EXPECT_EQ(Column(*page->RemoteList(), 2), QStringList({QString(14, '|')}));  // 700 of 1000 in 21 bars

    const QRect first = list.visualItemRect(list.item(0, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, first.center());
    EXPECT_EQ(list.GetSelectionMark(), 0) << "Ctrl+click on the selected row";
    const QPoint below(first.center().x(), list.viewport()->height() - 4);
    ASSERT_FALSE(list.indexAt(below).isValid());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(list.GetSelectionMark(), 0) << "click on the empty part";
    EXPECT_EQ(Label(*page, "selectedDevice"), "Selected: Ettrin - 00:B0:52:00:01:01");
    EXPECT_EQ(doc->GetSelectedLocalMac(), "00:B0:52:00:01:01");

    // The next refill's quality is the selected chip's, and Add Device opens.
    ReadNetwork({Station(1, 701)});
    page->RefreshView();
    EXPECT_EQ(Column(*page->RemoteList(), 2), QStringList({QString(14, '|')}));
    OnNextDialog([](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    page->OnAddDevice();
    EXPECT_TRUE(prompt.boxes.empty());
    EXPECT_TRUE(poster.posted.empty());
}

} // namespace
