// The main program end to end, offscreen: the shell as the program puts it
// together runs in the device namespace of a test network, starts the real
// Halvex there and lists the simulated adapters of the peer end (two local
// devices of different chips, stations with rates) and the fake access
// point beside them. A killed Halvex comes back and the scans resume; once
// the program has closed, Halvex ends. The diagnostics page lists the
// stations and a joined one, its cells whole at fixed local times of the
// history's clock (whatever the hour the test runs at), and its saved
// report keeps no password. Every page and dialog is kept as a screenshot
// for review.

// The device logic first: a member of it is named like a Qt keyword macro.
#include "ZemInNamespace.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include <unistd.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include "ApSimProcess.h"
#include "SimKeys.h"
#include "SimRunner.h"
#include "Tools/OEMPreferenceEditor/COEMPrefsFile.h"
#include "Tools/ZEM/pages/CAccessPointView.h"
#include "Tools/ZEM/pages/CDefaultView.h"
#include "Tools/ZEM/pages/CDiagView.h"
#include "Tools/ZEM/widgets/CListCtrlEx.h"
#include "Tools/ZEM/COptionsView.h"
#include "Tools/ZEM/core/CDiagReport.h"
#include "ListTextChecks.h"
#include "ZemWidgetFixture.h"
#include "devicelogic/comm/EndToEndTimings.h"
#include "fixtures/TempDataHome.h"
#include "fixtures/TempRuntimeDir.h"
#include "fixtures/FileBytes.h"
#include "fixtures/TestEnv.h"
#include "fixtures/TextSearch.h"
#include "fixtures/netns/CTestNetwork.h"
#include "fixtures/netns/TestNetworkOrSkip.h"

using namespace std::chrono_literals;
namespace fx = halvex::test;

namespace {

using namespace zemtest;

constexpr int32_t kEttrin = 0x2E350F;
constexpr int32_t kCaldra = 0x2C97FC;
constexpr int kWait = 60000;  // ms: generous for a sanitizer build on a loaded machine

plcsim::Mac Adapter(uint8_t n) { return {0x00, 0xB0, 0x52, 0x00, 0x15, n}; }
plcsim::Mac StationMac(uint8_t n) { return {0x02, 0x54, 0x00, 0x00, 0x15, n}; }
QString StationText(uint8_t n) { return QString("02:54:00:00:15:%1").arg(n, 2, 10, QChar('0')); }
// The password of the station outside the network, as the add dialog passes it on.
const std::string kJoinerPassword = "JOIN-JOIN-JOIN-JOIN";

// A local time of day in seconds and as the history stores it.
constexpr int TimeOfDay(int hour, int minute, int second) { return (hour * 60 + minute) * 60 + second; }
std::string StoredTime(int time)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", time / 3600, time / 60 % 60, time % 60);
    return text;
}
// The history's clock stands at this time unless a test moves it: a morning
// hour, whose "AM" texts are the widest of the day at the default font.
constexpr int kMorning = TimeOfDay(10, 30, 0);

// The device servers this process started.
std::set<pid_t> OwnHalvexes()
{
    return netns::RunningChildren(::getpid(), "Halvex");
}

class ZemEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HALVEX_TEST_NETWORK_OR_SKIP(m_network, 1);
        const auto& pair = m_network->Pairs()[0];
        ASSERT_EQ(netns::RunCommand({netns::FindIp(), "-n", m_network->DutNamespace(), "addr", "add",
                                     "192.168.77.1/24", "dev", pair.dutInterface}),
                  0);

        // Two adapters of different chips; the first sees three stations.
        plcsim::SimDeviceConfig ettrin;
        ettrin.port = pair.peerInterface;
        ettrin.mac = Adapter(1);
        ettrin.chipId = kEttrin;
        ettrin.version = "E2E-ETTRIN-1";
        for (uint8_t n = 1; n <= 3; ++n) {
            plcsim::SimStation station;
            station.mac = StationMac(n);
            station.txRate = static_cast<uint16_t>(100 * n + 50);
            station.rxRate = static_cast<uint16_t>(100 * n);
            station.version = "E2E-STATION-" + std::to_string(n);
            ettrin.stations.push_back(station);
        }
        // Outside the network (never listed) until added with its password.
        plcsim::SimStation joiner;
        joiner.mac = StationMac(4);
        joiner.nmk = plcsim::NmkFromName("Some other network");
        joiner.dak = plcsim::DakFromPassword(kJoinerPassword);
        joiner.txRate = 450;
        joiner.rxRate = 400;
        joiner.version = "E2E-STATION-4";
        ettrin.stations.push_back(joiner);
        plcsim::SimDeviceConfig caldra;
        caldra.port = pair.peerInterface;
        caldra.mac = Adapter(2);
        caldra.chipId = kCaldra;
        caldra.version = "E2E-CALDRA-2";
        m_sim.AddDevice(ettrin);
        m_sim.AddDevice(caldra);
        std::string error;
        bool started = false;
        ASSERT_TRUE(m_network->RunInNamespace(m_network->PeerNamespace(), [&] { started = m_sim.Start(error); }));
        ASSERT_TRUE(started) << error;
        m_ap.emplace(*m_network, fx::BinDir() + "/apsim", 300ms);
        ASSERT_TRUE(m_ap->Ready());

        // Access-point management on, through the OEM file of the data folder.
        // The diagnostics page lists every station the history holds: a scan
        // leaves out a station whose version answer comes later than its
        // 200 ms, which on a loaded machine would take the row away again.
        ASSERT_TRUE(m_home.MakeDataFolder());
        sOEMPrefs prefs = OEMDefaults();
        prefs.apManagement = 1;
        prefs.showOnlyActive = 0;
        ASSERT_TRUE(COEMPrefsFile::Write((m_home.DataFolder() / "OEMPrefs.dat").string(), prefs));

        // The device server ZEM starts takes its runtime folder from the
        // environment; the program's own (see QtTestMain) comes back after.
        ASSERT_TRUE(m_runtime.Ok());
        if (const char* before = getenv("XDG_RUNTIME_DIR")) {
            m_runtimeBefore = before;
        }
        setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);

        sShellOptions options;
        options.programFolder = fx::BinDir();  // Halvex, the logo and the notices are there
        // A try waits 300 + 1000 ms, then up to the pipe wait for the new
        // server's pipe. A busy machine may take longer than four tries to
        // start Halvex, so the launcher tries for as long as the test waits
        // on anything else; tries cost nothing once one has connected.
        const auto perTry = 300ms + 1000ms + commtest::EndToEndIpcTimings().serverPipeWait;
        options.launcher = {300ms, 1000ms, static_cast<int>(std::chrono::milliseconds(kWait) / perTry) + 1};
        m_zem.emplace(m_network->DutNamespace(), options, [](logictest::LogicTestStack& stack) {
            // Every operation these tests run gets its answer: on a busy
            // machine a station list took up to 2.2 s to come back, past the
            // shortened 1-s window, and the scans then listed no stations.
            stack.programWindows = true;
            stack.Build({}, [](LogicTimings& t) {
                t.apReplyWaitMs = 4000;
                t.apSilenceS = 3;
            });
        },
        // The last-seen times the pages show come from this clock, not the machine's.
        [this] {
            const int time = m_timeOfDay;
            sLocalTime now;
            now.hour = time / 3600;
            now.minute = time / 60 % 60;
            now.second = time % 60;
            return now;
        });
        ASSERT_TRUE(m_zem->Entered());
        m_zem->Start();
    }

    void TearDown() override
    {
        m_zem.reset();
        if (m_runtimeBefore) {
            setenv("XDG_RUNTIME_DIR", m_runtimeBefore->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        m_ap.reset();
        m_sim.Stop();
    }

    CMainFrame& Frame() { return *m_zem->Shell().MainFrame(); }
    CZEMDoc& Doc() { return *m_zem->Shell().Doc(); }
    template <class Page>
    Page* Shown()
    {
        return dynamic_cast<Page*>(Frame().Page());
    }
    void Choose(ePage page)
    {
        Frame().Tree()->setCurrentItem(Frame().Tree()->ItemOf(page));
        QCoreApplication::processEvents();
    }
    // The map page's local list holds both adapters.
    bool AdaptersListed()
    {
        auto* map = Shown<CDefaultView>();
        return map != nullptr && map->LocalList()->rowCount() == 2;
    }
    void Keep(QWidget& widget, const char* name)
    {
        const QPixmap shot = widget.grab();
        EXPECT_FALSE(shot.isNull()) << name;
        const std::string dir = fx::ArtefactDir();
        if (!dir.empty()) {
            std::filesystem::create_directories(dir + "/screenshots");
            EXPECT_TRUE(shot.save(QString::fromStdString(dir + "/screenshots/zem_" + name + ".png"), "PNG"));
        }
    }
    void KeepPage(ePage page, const char* name)
    {
        Choose(page);
        Frame().OnRefreshViews();
        EXPECT_EQ(Frame().grab().size(), QSize(675, 530)) << name;
        Keep(Frame(), name);
    }

    std::unique_ptr<netns::CTestNetwork> m_network;
    plcsim::SimRunner m_sim;
    std::optional<apsim::ApSimProcess> m_ap;
    TempDataHome m_home;
    TempRuntimeDir m_runtime{TempRuntimeDir::Layout::Xdg};
    std::optional<std::string> m_runtimeBefore;
    std::atomic<int> m_timeOfDay{kMorning};  // read by the history on the program's threads
    std::optional<ZemInNamespace> m_zem;
};

TEST_F(ZemEndToEndTest, StartsHalvexListsTheDevicesRelaunchesAndLetsHalvexEnd)
{
    // Started, connected and scanned: both adapters, the first one's stations.
    ASSERT_TRUE(QTest::qWaitFor([&] { return AdaptersListed(); }, kWait)) << "no device list";
    // A try that timed out has started a second Halvex, which ends once it
    // finds the first one running.
    EXPECT_TRUE(QTest::qWaitFor([&] { return OwnHalvexes().size() == 1; }, kWait)) << OwnHalvexes().size();
    auto* map = Shown<CDefaultView>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return map->RemoteList()->rowCount() == 3; }, kWait));
    const CListCtrlEx& local = *map->LocalList();
    EXPECT_EQ(local.GetItemText(0, 1), "00:B0:52:00:15:01");
    EXPECT_EQ(local.GetItemText(0, 0), "Ettrin");
    EXPECT_EQ(local.GetItemText(0, 2), "E2E-ETTRIN-1");
    EXPECT_EQ(local.GetItemText(1, 1), "00:B0:52:00:15:02");
    EXPECT_EQ(local.GetItemText(1, 0), "Caldra");
    const CListCtrlEx& remote = *map->RemoteList();
    std::set<QString> stations;
    for (int row = 0; row < 3; ++row) {
        stations.insert(remote.GetItemText(row, 4) + " " + remote.GetItemText(row, 3));
    }
    EXPECT_EQ(stations, (std::set<QString>{"02:54:00:00:15:01 150", "02:54:00:00:15:02 250",
                                           "02:54:00:00:15:03 350"}));
    EXPECT_EQ(Frame().windowTitle(), "Morvaine Lumenar");
    // The page as the screenshot shows it: nothing the program wrote is cut.
    EXPECT_EQ(CutTexts(local), "");
    EXPECT_EQ(CutTexts(remote), "");
    EXPECT_TRUE(FitsItsWidth(local));
    EXPECT_TRUE(FitsItsWidth(remote));
    Keep(Frame(), "map");

    // The access point: listed with an address, its settings read once it is ready.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const sDeviceInfoEx& ap : Doc().CopyAPDeviceList()) {
                if (ap.telnet.apIp != 0) return true;
            }
            return false;
        },
        kWait))
        << "apsim: " << m_ap->Address();
    Choose(ePage::APMap);
    ASSERT_NE(Shown<CAccessPointView>(), nullptr);
    auto* ssid = Child<QLineEdit>(*Shown<CAccessPointView>(), "ssid");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ssid->text() == "Net1"; }, kWait));
    KeepPage(ePage::APMap, "access_point");

    for (const auto& [page, name] : {std::pair{ePage::DeviceSetup, "device_setup"},
                                     std::pair{ePage::Advanced, "advanced"},
                                     std::pair{ePage::Options, "options"}, std::pair{ePage::About, "about"}}) {
        KeepPage(page, name);
    }

    // The dialogs of the map page.
    Choose(ePage::Map);
    map = Shown<CDefaultView>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return map->RemoteList()->rowCount() == 3; }, kWait));
    map->RemoteList()->SelectItem(0);
    for (const auto& [open, name] : {std::pair{&CDefaultView::OnAddDevice, "add_device"},
                                     std::pair{&CDefaultView::OnRename, "rename_device"},
                                     std::pair{&CDefaultView::OnEnterPassword, "set_device_password"}}) {
        OnNextDialog([this, name = name](QWidget& dialog) {
            Keep(dialog, name);
            static_cast<QDialog&>(dialog).reject();
        });
        (map->*open)();
    }

    // Halvex killed: the launcher starts another, and the scans find the devices again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return OwnHalvexes().size() == 1; }, kWait)) << OwnHalvexes().size();
    const std::set<pid_t> first = OwnHalvexes();
    ::kill(*first.begin(), SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto now = OwnHalvexes();
            return now.size() == 1 && *now.begin() != *first.begin();
        },
        kWait))
        << "no second Halvex";
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_zem->App().IsDeviceServerReady(); }, kWait));
    Doc().ClearLocalDeviceList();
    Frame().OnRefreshViews();
    EXPECT_EQ(map->LocalList()->rowCount(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return AdaptersListed(); }, kWait)) << "scans did not resume";

    // Closed: the work stops, and Halvex ends once its client has gone. The
    // window's close and the stop steps after the main loop stop access-point
    // polling once between them.
    const auto pollStops = [logFile = CUtilities::GetLogFilePath()] {
        const std::vector<uint8_t> log = ReadBytes(logFile);
        return Occurrences(std::string(log.begin(), log.end()), "---StopPollingForLocalAPDevices---");
    };
    const std::size_t stopsBefore = pollStops();
    const std::set<pid_t> second = OwnHalvexes();
    m_zem->Close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return OwnHalvexes().empty(); }, kWait)) << "Halvex still runs";
    EXPECT_EQ(pollStops(), stopsBefore + 1);
}

// The diagnostics page's rows as "MAC tx rx firmware".
std::set<QString> HistoryRows(const CDiagView& page)
{
    std::set<QString> rows;
    const CListCtrlEx& list = *page.HistoryList();
    for (int row = 0; row < list.rowCount(); ++row) {
        rows.insert(list.GetItemText(row, kHistoryMacColumn) + " " + list.GetItemText(row, 3) + " " +
                    list.GetItemText(row, 4) + " " + list.GetItemText(row, 8));
    }
    return rows;
}

TEST_F(ZemEndToEndTest, DetailedViewListsTheStationsAndItsSavedReportKeepsNoPassword)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return AdaptersListed(); }, kWait)) << "no device list";
    auto* map = Shown<CDefaultView>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return map->RemoteList()->rowCount() == 3; }, kWait));
    // A second scan reads the stations again.
    Doc().ClearRemoteDeviceList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Doc().CopyRemoteDeviceList().stations.size() == 3; }, kWait));

    // The stations with their rates and firmware, each once.
    Choose(ePage::Detailed);
    auto* page = Shown<CDiagView>();
    ASSERT_NE(page, nullptr);
    const std::set<QString> three = {StationText(1) + " 150 100 E2E-STATION-1",
                                     StationText(2) + " 250 200 E2E-STATION-2",
                                     StationText(3) + " 350 300 E2E-STATION-3"};
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            Frame().OnRefreshViews();
            return HistoryRows(*page) == three && page->HistoryList()->rowCount() == 3;
        },
        kWait))
        << HistoryRows(*page).size() << " rows";
    // The host text holds the adapters the scans found behind the interface:
    // a scan on a loaded machine may read the list before an adapter answered,
    // so it is the next scan's.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            Frame().OnRefreshViews();
            return page->HostText().find("Local device MAC: 00:B0:52:00:15:01 \r\n") != std::string::npos;
        },
        kWait))
        << page->HostText();

    // The station outside the network added with its password.
    Choose(ePage::Map);
    map = Shown<CDefaultView>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return map->LocalList()->rowCount() == 2; }, kWait));
    OnNextDialog([](QWidget& dialog) {
        QTest::keyClicks(Child<QLineEdit>(dialog, "name"), "Garage");
        QTest::keyClicks(Child<QLineEdit>(dialog, "password"), "JOINJOINJOINJOIN");
        QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
    });
    map->OnAddDevice();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QMessageBox* shown : Frame().findChildren<QMessageBox*>()) {
                if (shown->isVisible()) {
                    box = shown;
                }
            }
            return box != nullptr;
        },
        kWait))
        << "no answer to Add Device";
    EXPECT_EQ(box->text(), "Device added.");
    box->button(QMessageBox::Ok)->click();

    Choose(ePage::Detailed);
    page = Shown<CDiagView>();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            Frame().OnRefreshViews();
            return page->FindRowByMac(StationText(4)) >= 0;
        },
        kWait))
        << "the added station is not listed";
    const int added = page->FindRowByMac(StationText(4));
    EXPECT_EQ(page->HistoryList()->GetItemText(added, 0), "Garage");
    EXPECT_EQ(page->HistoryList()->GetItemText(added, kHistoryPasswordColumn), "****");
    EXPECT_EQ(page->HistoryList()->rowCount(), 4);

    // Saved through the real save dialog: every MAC, the password masked.
    const std::string reportPath = (m_home.Path() / "Report for the bench; 1.txt").string();
    OnNextDialog([&reportPath](QWidget& dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(&dialog);
        ASSERT_NE(chooser, nullptr);
        chooser->selectFile(QString::fromStdString(reportPath));
        static_cast<QDialog*>(chooser)->accept();  // the dialog's own checks run
    });
    Child<QPushButton>(*page, "saveReport")->click();
    const std::string report = ReadAll(reportPath);
    for (uint8_t n = 1; n <= 4; ++n) {
        EXPECT_NE(report.find(StationText(n).toStdString() + " |"), std::string::npos) << int(n);
    }
    EXPECT_NE(report.find("****"), std::string::npos);
    EXPECT_EQ(report.find(kJoinerPassword), std::string::npos);
    EXPECT_EQ(report.find("JOINJOINJOINJOIN"), std::string::npos);

    // Every row shows the time the history's clock gives, once the scans stamped it.
    const auto everyRowSeenAt = [&](int time) {
        const QString shown = QString::fromStdString(CDiagReport::FormatLastSeen(StoredTime(time)));
        return QTest::qWaitFor(
            [&] {
                Frame().OnRefreshViews();
                const CListCtrlEx& list = *page->HistoryList();
                for (int row = 0; row < list.rowCount(); ++row) {
                    if (list.GetItemText(row, kHistoryLastSeenColumn) != shown) {
                        return false;
                    }
                }
                return list.rowCount() == 4;
            },
            kWait);
    };
    EXPECT_TRUE(everyRowSeenAt(kMorning)) << "not all seen at 10:30:00 AM";
    KeepPage(ePage::Detailed, "detailed_view");
    EXPECT_EQ(CutTexts(*page->HistoryList()), "");
    // The columns scrolled out of view in the first screenshot.
    QScrollBar& sideways = *page->HistoryList()->horizontalScrollBar();
    sideways.setValue(sideways.maximum());
    Keep(Frame(), "detailed_view_scrolled");

    // At other fixed local times, whatever the hour the test runs at, the
    // scans stamp every row again and every cell stays whole.
    for (const int time : {TimeOfDay(0, 30, 0), TimeOfDay(11, 59, 59), TimeOfDay(19, 45, 0)}) {
        SCOPED_TRACE(StoredTime(time));
        m_timeOfDay = time;
        EXPECT_TRUE(everyRowSeenAt(time)) << "not all seen then";
        EXPECT_EQ(CutTexts(*page->HistoryList()), "");
    }
}

} // namespace
