// The main window: its shape, timers, tree and page switching, and the
// core's calls arriving through the bridge from other threads.

#include <filesystem>
#include <thread>

#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTextLayout>
#include <QToolBar>

#include "Tools/ZEM/pages/CAboutView.h"
#include "Tools/ZEM/pages/CDefaultView.h"
#include "Tools/ZEM/pages/CDiagView.h"
#include "Tools/ZEM/widgets/CListCtrlEx.h"
#include "Tools/ZEM/pages/CDeviceSetupView.h"
#include "Tools/ZEM/CMainFrame.h"
#include "Tools/ZEM/COptionsView.h"
#include "Tools/ZEM/CQtUiBridge.h"
#include "Tools/ZEM/widgets/CStaticSplitter.h"
#include "Tools/ZEM/CZEMShell.h"
#include "Tools/ZEM/core/CDeviceServerLauncher.h"
#include "ZemWidgetFixture.h"
#include "Tools/ZEM/core/HistoryFile.h"
#include "fixtures/TestEnv.h"
#include "platform/FileIO.h"

namespace {

using namespace zemtest;

class CMainFrameTest : public PageFixture
{
protected:
    std::unique_ptr<CMainFrame> MakeFrame()
    {
        auto frame = std::make_unique<CMainFrame>(Context(), [this] { ++stops; });
        frame->OnCreate();
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        return frame;
    }
    static QStringList Items(const QTreeWidgetItem* parent)
    {
        QStringList texts;
        for (int i = 0; i < parent->childCount(); ++i) {
            texts << parent->child(i)->text(0);
        }
        return texts;
    }
    static QStringList TopItems(const QTreeWidget& tree)
    {
        QStringList texts;
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            texts << tree.topLevelItem(i)->text(0);
        }
        return texts;
    }

    int stops = 0;
};

TEST_F(CMainFrameTest, FixedWindowWithoutMenuOrBarsTitledOnce)
{
    const auto frame = MakeFrame();
    EXPECT_EQ(frame->size(), QSize(675, 530));
    EXPECT_EQ(frame->minimumSize(), frame->maximumSize());
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(frame->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(frame->menuWidget(), nullptr);
    EXPECT_TRUE(frame->findChildren<QToolBar*>().isEmpty());
    EXPECT_TRUE(frame->findChildren<QStatusBar*>().isEmpty());
    EXPECT_EQ(frame->windowTitle(), "");
    frame->OnRefreshViews();
    EXPECT_EQ(frame->windowTitle(), "Morvaine Lumenar");
    frame->setWindowTitle("Changed");
    frame->OnRefreshViews();
    EXPECT_EQ(frame->windowTitle(), "Changed");
}

TEST_F(CMainFrameTest, TimersPostScansAndPolls)
{
    const auto frame = MakeFrame();
    EXPECT_TRUE(frame->IsTimerActive(kScanTimer));
    EXPECT_TRUE(frame->IsTimerActive(kAPPollTimer));
    EXPECT_EQ(frame->TimerInterval(kScanTimer), 2000);
    EXPECT_EQ(frame->TimerInterval(kAPPollTimer), 2000);
    frame->OnTimer(kScanTimer);
    frame->OnTimer(kAPPollTimer);
    EXPECT_EQ(poster.Names(), (std::vector<std::string>{"Scan", "PollAPDevices"}));
    // Auto scan off: the next tick stops the scan timer; polls go on.
    doc->SetAutoScan(false);
    frame->OnTimer(kScanTimer);
    frame->OnTimer(kAPPollTimer);
    EXPECT_FALSE(frame->IsTimerActive(kScanTimer));
    EXPECT_TRUE(frame->IsTimerActive(kAPPollTimer));
    EXPECT_EQ(poster.Names(), (std::vector<std::string>{"Scan", "PollAPDevices", "PollAPDevices"}));
    frame->RestartTimer(kScanTimer, 7000);
    EXPECT_EQ(frame->TimerInterval(kScanTimer), 7000);
}

TEST_F(CMainFrameTest, TreeWithAndWithoutAccessPointManagement)
{
    for (const int16_t management : {0, 1, 2}) {
        SCOPED_TRACE(management);
        sOEMPrefs prefs = OEMDefaults();
        prefs.apManagement = management;
        MakeDoc(prefs);
        const auto frame = MakeFrame();
        const COptionsView& tree = *frame->Tree();
        const QStringList plc = {"Map View", "Detailed View", "Device Setup", "Advanced", "Options"};
        if (management == 1) {
            EXPECT_EQ(TopItems(tree), QStringList({"PLC Network", "WIFI Network", "About"}));
            EXPECT_EQ(Items(tree.topLevelItem(1)), QStringList({"Map View"}));
            EXPECT_TRUE(tree.topLevelItem(1)->isExpanded());
        } else {
            EXPECT_EQ(TopItems(tree), QStringList({"PLC Network", "About"}));
        }
        EXPECT_EQ(Items(tree.topLevelItem(0)), plc);
        EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());
    }
}

TEST_F(CMainFrameTest, ChoosingItemsSwitchesPagesOnlyWhenTheKindDiffers)
{
    const auto frame = MakeFrame();
    COptionsView& tree = *frame->Tree();
    CPageView* map = frame->Page();
    ASSERT_NE(dynamic_cast<CDefaultView*>(map), nullptr);
    tree.setCurrentItem(tree.ItemOf(ePage::Map));
    EXPECT_EQ(frame->Page(), map) << "the page shown is not made again";
    tree.setCurrentItem(tree.topLevelItem(0));  // "PLC Network"
    EXPECT_EQ(frame->Page(), map);
    tree.setCurrentItem(tree.ItemOf(ePage::Detailed));
    EXPECT_NE(dynamic_cast<CDiagView*>(frame->Page()), nullptr);
    tree.setCurrentItem(tree.ItemOf(ePage::DeviceSetup));
    EXPECT_NE(dynamic_cast<CDeviceSetupView*>(frame->Page()), nullptr);
    tree.setCurrentItem(tree.topLevelItem(1));  // "About" opens a page itself
    EXPECT_NE(dynamic_cast<CAboutView*>(frame->Page()), nullptr);
    EXPECT_TRUE(LogHas("\tDebug:- Option Changed...\r\n"));

    // The tree keeps its width; the divider is no handle to drag.
    auto* split = frame->findChild<CStaticSplitter*>();
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->Tree()->width(), 150);
    EXPECT_EQ(split->Tree()->minimumWidth(), split->Tree()->maximumWidth());
    EXPECT_TRUE(split->findChildren<QSplitterHandle*>().isEmpty());
    EXPECT_EQ(split->Tree()->width() + Child<QWidget>(*split, "divider")->width() + frame->Page()->width(),
              frame->width());
}

TEST_F(CMainFrameTest, BridgeCallsFromOtherThreadsReachThePage)
{
    const auto frame = MakeFrame();
    CQtUiBridge bridge;
    bridge.Attach(frame.get());
    ReadLocal({LocalDevice(1, 0x2E350F)});
    std::thread([&] {
        doc->SetStatusText("Scanning...");  // stores it, then the bridge shows it
        bridge.StatusText("Reading PIB from device...");
        bridge.RefreshViews();
    }).join();
    auto* status = Child<QLabel>(*frame->Page(), "status");
    EXPECT_EQ(status->text(), "");
    QCoreApplication::processEvents();
    EXPECT_EQ(status->text(), "Reading PIB from device...");
    EXPECT_EQ(static_cast<CDefaultView*>(frame->Page())->LocalList()->rowCount(), 1);
    EXPECT_EQ(frame->windowTitle(), "Morvaine Lumenar");

    // A worker's box: a box of the main window; its button answers.
    for (const bool yes : {true, false}) {
        auto answer = std::make_shared<CBoxAnswer>();
        std::thread([&] {
            bridge.ShowBox({"Do you Want to disable Target Isolation Support ?", "NNI Settings", eBoxIcon::Question,
                            true},
                           answer);
        }).join();
        QCoreApplication::processEvents();
        auto* box = frame->findChild<QMessageBox*>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Do you Want to disable Target Isolation Support ?");
        EXPECT_EQ(box->windowTitle(), "NNI Settings");
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        QTest::mouseClick(box->button(yes ? QMessageBox::Yes : QMessageBox::No), Qt::LeftButton);
        EXPECT_EQ(answer->Wait(), yes);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A plain box without a caption takes the program's name.
    auto plain = std::make_shared<CBoxAnswer>();
    bridge.ShowBox({"Failed to start Device Server.", "", eBoxIcon::None, false}, plain);
    QCoreApplication::processEvents();
    auto* box = frame->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "ZEM");
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(plain->Wait());

    // Asked for just before the window closed, and shown after: nothing is
    // shown (a box then would keep Qt from ending the program), and the box
    // is answered "No".
    auto afterClose = std::make_shared<CBoxAnswer>();
    bridge.ShowBox({"after", "x", eBoxIcon::Error, false}, afterClose);
    frame->close();
    QCoreApplication::processEvents();
    ASSERT_EQ(frame->findChild<QMessageBox*>(), nullptr);
    EXPECT_FALSE(afterClose->Wait());

    // Detached: nothing is shown, the box is answered "No" at once.
    bridge.Detach();
    auto late = std::make_shared<CBoxAnswer>();
    bridge.ShowBox({"late", "x", eBoxIcon::Error, false}, late);
    EXPECT_FALSE(late->Wait());
}

// The lines a label shows its text on, laid out in its font and width: its
// paragraphs, each broken where the text reaches the label's width when the
// label wraps. `height` is what the lines take together.
struct sShownLines
{
    QStringList lines;
    QList<qreal> widths;
    qreal height = 0;
};
sShownLines ShownLines(const QLabel& label)
{
    sShownLines shown;
    QTextOption option;
    option.setWrapMode(label.wordWrap() ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    for (const QString& paragraph : label.text().split('\n')) {
        QTextLayout layout(paragraph, label.font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(label.contentsRect().width());
            shown.lines << paragraph.mid(line.textStart(), line.textLength());
            shown.widths << line.naturalTextWidth();
            shown.height += line.height();
        }
        layout.endLayout();
    }
    return shown;
}

// Shows `shown` as the program shows its boxes and checks that it fits on
// the screen with its text whole (every line within the box, the whole
// message readable), then keeps a screenshot of it as `screenshot`.
void ExpectBoxFitsOnTheScreen(CMainFrame& frame, const sMessageBox& shown, const QString& title,
                              const std::string& screenshot)
{
    CQtUiBridge qtBridge;
    qtBridge.Attach(&frame);
    auto answer = std::make_shared<CBoxAnswer>();
    qtBridge.ShowBox(shown, answer);
    QCoreApplication::processEvents();
    auto* box = frame.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    EXPECT_EQ(box->windowTitle(), title);
    EXPECT_LE(box->width(), box->screen()->availableGeometry().width());
    const QString message = QString::fromStdString(shown.text);
    EXPECT_EQ(box->text(), message);
    const QLabel* label = nullptr;
    for (const QLabel* candidate : box->findChildren<QLabel*>()) {
        if (candidate->text() == message) {
            label = candidate;
        }
    }
    ASSERT_NE(label, nullptr) << "no label shows the message";
    EXPECT_TRUE(box->rect().contains(QRect(label->mapTo(box, QPoint(0, 0)), label->size())))
        << "the label reaches out of the box";
    const sShownLines lines = ShownLines(*label);
    for (qsizetype n = 0; n < lines.lines.size(); ++n) {
        EXPECT_LE(lines.widths[n], label->contentsRect().width()) << "cut at the right: " << lines.lines[n].toStdString();
    }
    EXPECT_LE(lines.height, label->contentsRect().height()) << "lines cut at the bottom";
    const std::string dir = halvex::test::ArtefactDir();
    if (!dir.empty()) {
        std::filesystem::create_directories(dir + "/screenshots");
        EXPECT_TRUE(box->grab().save(QString::fromStdString(dir + "/screenshots/" + screenshot)));
    }
    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(answer->Wait());
}

// The box of a history that cannot be saved, as the program shows it: the
// text names long paths, and the box must still fit on the screen, its
// text whole.
TEST_F(CMainFrameTest, TheUnsavedHistoryBoxFitsOnTheScreen)
{
    CDevHistory record;
    record.macAddress = u"00:B0:52:00:00:0A";
    std::vector<uint8_t> damaged = WriteHistoryFile(std::vector{record});
    damaged.resize(damaged.size() - 3);
    ASSERT_TRUE(ReplaceFile(history->FilePath(), damaged));
    for (int n = 0; n < 10; ++n) {
        ASSERT_TRUE(ReplaceFile(history->DamagedCopyPath(n), damaged));
    }
    history->Load();
    history->Save();
    const auto boxes = bridge.Boxes();
    ASSERT_EQ(boxes.size(), 1u);

    const auto frame = MakeFrame();
    ExpectBoxFitsOnTheScreen(*frame, boxes[0], "Device history", "zem_history_not_saved.png");
}

// The box after the last failed start of a device server that refused to
// serve, with the longest reason it gives: a group's copy refusing a user
// who is not in the group, with the hand-over commands that name its program
// file six times, quoted, and the group alternative; where the line came from
// follows. The box must still fit on the screen, its text whole.
TEST_F(CMainFrameTest, TheFailedStartBoxWithTheServersReasonFitsOnTheScreen)
{
    const std::string folder = "/opt/powerline-suite/bench-technicians/common";
    const std::string quoted = "'" + folder + "/Halvex'";
    const std::string grant = "setcap cap_net_raw+ep ";
    const std::string text =
        std::string(kServerFailedText) + "\n\nHalvex refuses to serve: " + folder +
        "/Halvex holds the raw-frame rights, which serve only its owner (root) and the members of its group "
        "(bench-technicians), and bench-apprentice is neither; it is the copy of the members of bench-technicians, "
        "and giving it to bench-apprentice would take it from them: for both, install one copy each in a folder "
        "only root can write, or one copy for a group of both; as root, run: d=$(mktemp -d '" + folder +
        "/.Halvex.XXXXXX') && install -o root -g bench-apprentice -m 0750 " + quoted + " \"$d/Halvex\" && " + grant +
        "\"$d/Halvex\" && mv \"$d/Halvex\" " + quoted + " && rmdir \"$d\" (to let a group of users use it instead, "
        "root keeping the file: chgrp GROUP " + quoted + " && chmod 0750 " + quoted + " && " + grant + quoted +
        ").\n\nFrom Halvex's standard error.";

    const auto frame = MakeFrame();
    ExpectBoxFitsOnTheScreen(*frame, {text, "", eBoxIcon::None, false}, "ZEM", "zem_device_server_refused.png");
}

// Each box that shows the server's words, paths and names shows them as
// they are: a folder named z4<b>BOLD</b> shows its tags, not bold text, so
// that a command shown is the command given.
TEST_F(CMainFrameTest, TheServersWordsShowAsPlainText)
{
    const std::string halvex = "/z4<b>BOLD</b>/common/Halvex";
    const std::string said = "Halvex refuses to serve: " + halvex + " holds the raw-frame rights; as root, run: "
                             "setcap cap_net_raw+ep '" + halvex + "'";
    const struct {
        const char* what;
        sMessageBox box;
    } kCases[] = {
        {"failed start", {std::string(kServerFailedText) + "\n\n" + said + ".\n\nFrom Halvex's standard error.", "",
                          eBoxIcon::None, false}},
        {"no interface", {kServerNoInterfaceText + said + ".\n\nIts log: /run/user/0/halvex/Halvex.log",
                          kServerNoInterfaceCaption, eBoxIcon::Warning, false}},
        {"passed over", {std::string(kServerMissingText) + "\n\n" + halvex + " was not started: /z4<b>BOLD</b> can "
                         "be changed by its owner, bob; a Halvex is started only where no user but root and you can "
                         "change it.",
                         kServerMissingCaption, eBoxIcon::Error, false}},
    };
    const auto frame = MakeFrame();
    CQtUiBridge qtBridge;
    qtBridge.Attach(frame.get());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto answer = std::make_shared<CBoxAnswer>();
        qtBridge.ShowBox(c.box, answer);
        QCoreApplication::processEvents();
        auto* box = frame->findChild<QMessageBox*>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        const QString message = QString::fromStdString(c.box.text);
        const QLabel* label = nullptr;
        for (const QLabel* candidate : box->findChildren<QLabel*>()) {
            if (candidate->text() == message) {
                label = candidate;
            }
        }
        ASSERT_NE(label, nullptr) << "no label shows the message";
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_TRUE(label->text().contains("<b>BOLD</b>"));
        box->button(QMessageBox::Ok)->click();
        EXPECT_TRUE(answer->Wait());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(CMainFrameTest, ClosingStopsTheTimersAndTheWorkOnce)
{
    const auto frame = MakeFrame();
    frame->close();
    EXPECT_FALSE(frame->IsTimerActive(kScanTimer));
    EXPECT_FALSE(frame->IsTimerActive(kAPPollTimer));
    EXPECT_EQ(stops, 1);
    frame->close();
    EXPECT_EQ(stops, 1);
}

// Before any window: libpcap too old, unreadable or missing gives the box
// (the program then ends with 1); 1.0 and later pass without one.
TEST(PcapCheckTest, OldOrMissingLibpcapGivesTheBox)
{
    const struct {
        std::optional<std::string> version;
        bool passes;
    } kCases[] = {
        {"libpcap version 1.10.3 (with TPACKET_V3)", true},
        {"libpcap version 1.0.0", true},
        {"libpcap version 0.9.8", false},
        {"garbled", false},
        {std::nullopt, false},
    };
    for (const auto& c : kCases) {
        RecordingPrompt prompt;
        EXPECT_EQ(CZEMShell::CheckPcap(c.version, prompt), c.passes) << c.version.value_or("none");
        const std::vector<RecordingPrompt::Box> box = {{kPcapMissingText, "ZEM", QMessageBox::Critical}};
        EXPECT_EQ(prompt.boxes, c.passes ? std::vector<RecordingPrompt::Box>{} : box);
    }
}

} // namespace
