#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include "Tools/OEMPreferenceEditor/CMainFrame.h"
#include "Tools/OEMPreferenceEditor/COEMFormView.h"
#include "Tools/OEMPreferenceEditor/COEMPrefsFile.h"
#include "Tools/OEMPreferenceEditor/CUpDownCtrl.h"
#include "Tools/OEMPreferenceEditor/VestoryTestSupport.h"
#include "fixtures/TempDataHome.h"
#include "fixtures/TestEnv.h"

namespace {

namespace fs = std::filesystem;

// Every field set to a value of its own: reserved bytes, hidden small-logo
// numbers, a negative logo value, 499-unit texts with non-ASCII units and a
// surrogate pair. The editor must save it back byte for byte.
sOEMPrefs Marker()
{
    sOEMPrefs p{};
    p.scanInterval = 37;
    p.qualityType = 3;
    p.reserved1 = {0xDE, 0xAD, 0xBE, 0xEF};
    p.reserved2 = -77;
    p.showOnlyActive = 0;
    p.autoScan = 1;
    p.smLogoLeft = 101;
    p.smLogoTop = 102;
    p.smLogoHeight = 103;
    p.smLogoWidth = 104;
    p.lgLogoLeft = -5;
    p.lgLogoTop = 32767;
    p.lgLogoHeight = 0;
    p.lgLogoWidth = 1234;
    p.showRate = 0;
    p.showQuality = 1;
    p.timeFormatAMPM = 0;
    p.upgradeCapability = 1;
    p.apManagement = 1;
    const auto fill = [](std::span<char16_t> field, char16_t base) {
        std::u16string text;
        while (text.size() + 2 < field.size() - 1) {
            text += static_cast<char16_t>(base + text.size() % 40);
        }
        text += u"\U0001F600";  // the last two units: a surrogate pair
        SetOEMText(field, text);
    };
    fill(p.webAddress, u'\u00C0');
    fill(p.copyright, u'a');
    fill(p.appName, u'\u0410');
    fill(p.vendorName, u'\u4E00');
    SetOEMText(p.oui, u"0A:\u00DF:52\u00E9");
    return p;
}

class COEMFormViewTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_home.MakeDataFolder()); }

    fs::path PrefsPath() const { return m_home.DataFolder() / "OEMPrefs.dat"; }

    void WritePrefs(const sOEMPrefs& prefs) const
    {
        const auto bytes = EncodeOEMPrefs(prefs);
        WriteBytes(PrefsPath(), {bytes.begin(), bytes.end()});
    }

    // The main window as the program starts it (reading the file now).
    CMainFrame& Open()
    {
        m_frame = std::make_unique<CMainFrame>(m_prompt);
        return *m_frame;
    }

    template <class T>
    T* Find(const char* name)
    {
        return Child<T>(*m_frame, name);
    }

    void ClickSave() { QTest::mouseClick(Find<QPushButton>("save"), Qt::LeftButton); }

    void Retype(const char* edit, const QString& text)
    {
        QLineEdit* line = Find<QLineEdit>(edit);
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Backspace);
        QTest::keyClicks(line, text);
    }

    TempDataHome m_home;
    RecordingPrompt m_prompt;
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(COEMFormViewTest, WindowMenuAndControls)
{
    CMainFrame& frame = Open();
    EXPECT_EQ(frame.windowTitle(), "OEM Preference Editor");
    EXPECT_EQ(frame.size(), QSize(408, 500));
    EXPECT_EQ(frame.minimumSize(), frame.maximumSize());
    EXPECT_EQ(frame.findChild<QStatusBar*>(), nullptr);
    EXPECT_EQ(frame.findChild<QToolBar*>(), nullptr);
    const auto menus = frame.menuBar()->actions();
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0]->text(), "&About");
    ASSERT_EQ(menus[0]->menu()->actions().size(), 1);
    EXPECT_EQ(menus[0]->menu()->actions()[0], frame.AboutAction());
    EXPECT_EQ(frame.AboutAction()->text(), "About Vestory...");

    const QStringList kItems = {"Linear Rate",     "Text Rate",        "Binary Rate", "Dot Rate", "LED Rate",
                                "Percentage Rate", "Exact Percentage "};
    QComboBox* quality = Find<QComboBox>("qualityType");
    ASSERT_EQ(quality->count(), kItems.size());
    for (int i = 0; i < quality->count(); ++i) {
        EXPECT_EQ(quality->itemText(i), kItems[i]);
    }
    EXPECT_TRUE(Find<QLineEdit>("scanInterval")->isReadOnly());
    EXPECT_TRUE(Find<QPushButton>("save")->isDefault());
    for (const char* hidden : {"smLogoLeft", "smLogoTop", "smLogoWidth", "smLogoHeight"}) {
        EXPECT_TRUE(Find<QLineEdit>(hidden)->isHidden()) << hidden;
    }
    for (const char* shown : {"lgLogoLeft", "lgLogoTop", "lgLogoWidth", "lgLogoHeight", "vendorName", "oui",
                              "webAddress", "copyright", "appName"}) {
        EXPECT_FALSE(Find<QLineEdit>(shown)->isHidden()) << shown;
    }
    EXPECT_EQ(frame.findChildren<QCheckBox*>().size(), 7);
}

// Every window shown on the display while it lives, by class and object name.
class ShownWindows : public QObject
{
public:
    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show && object->isWidgetType() && static_cast<QWidget*>(object)->isWindow()) {
            names += (names.empty() ? "" : ", ") + std::string(object->metaObject()->className()) + " " +
                     object->objectName().toStdString();
        }
        return false;
    }
    std::string names;
};

// The main window is the program's only window: a control shown before it
// sits in the form is mapped on the display as a window of its own, for a
// moment, as the program starts.
TEST_F(COEMFormViewTest, OnlyTheMainWindowIsShown)
{
    ShownWindows shown;
    CMainFrame& frame = Open();
    frame.show();
    frame.OnFileNew();
    EXPECT_EQ(shown.names, "CMainFrame mainFrame");
}

TEST_F(COEMFormViewTest, ScanIntervalSpinShowsItsStep)
{
    const struct {
        int start;
        int delta;
        const char* shown;
    } kCases[] = {
        {1, -1, "1"}, {60, 1, "60"}, {45, 1, "46"}, {45, -1, "44"}, {0, -1, "1"}, {0, 1, "2"}, {99, 1, "60"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.start);
        sOEMPrefs prefs = OEMDefaults();
        prefs.scanInterval = c.start;
        WritePrefs(prefs);
        Open();
        EXPECT_EQ(Find<QLineEdit>("scanInterval")->text(), QString::number(c.start));  // shown as stored
        auto* spin = Find<CUpDownCtrl>("scanIntervalSpin");
        QTest::mouseClick(Child<QToolButton>(*spin, c.delta > 0 ? "up" : "down"), Qt::LeftButton);
        EXPECT_EQ(Find<QLineEdit>("scanInterval")->text(), c.shown);
    }
    // The arrow keys step too, and the position stays within 1 to 60.
    auto* spin = Find<CUpDownCtrl>("scanIntervalSpin");
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(Find<QLineEdit>("scanInterval")->text(), "60");
    EXPECT_EQ(spin->GetPos(), 60);
    QTest::keyClick(spin, Qt::Key_Down);
    EXPECT_EQ(Find<QLineEdit>("scanInterval")->text(), "59");
    ClickSave();
    sOEMPrefs saved{};
    COEMPrefsFile::Read(PrefsPath(), saved);
    EXPECT_EQ(saved.scanInterval, 59);
}

TEST_F(COEMFormViewTest, QualityComboAndItsExample)
{
    sOEMPrefs prefs = OEMDefaults();
    prefs.qualityType = 9;
    prefs.showRate = 2;
    prefs.apManagement = -1;
    WritePrefs(prefs);
    Open();
    QComboBox* quality = Find<QComboBox>("qualityType");
    EXPECT_EQ(quality->currentIndex(), 0);
    EXPECT_TRUE(Find<QCheckBox>("showRate")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("apManagement")->isChecked());
    EXPECT_EQ(Find<QLabel>("qualityExample")->text(), "");  // untouched until the user picks

    QTest::keyClick(quality, Qt::Key_End);
    EXPECT_EQ(quality->currentIndex(), 6);
    EXPECT_EQ(Find<QLabel>("qualityExample")->text(), "e.g. -, 25%, 52%, 86%, 100%");
    QTest::keyClick(quality, Qt::Key_Home);
    EXPECT_EQ(Find<QLabel>("qualityExample")->text(), "e.g. -, |, ||, |||, |||||, |||||");
    QTest::keyClick(quality, Qt::Key_Down);
    QTest::keyClick(quality, Qt::Key_Down);
    EXPECT_EQ(Find<QLabel>("qualityExample")->text(), "e.g. -, Bad , Good");
}

// In the fixed window, at the default font: each quality example shows
// whole to the right of the combo (broken onto more lines where needed), the
// combo shows each of its items whole, no other text is cut and no control is
// squeezed, and the text fields show their texts from the start.
TEST_F(COEMFormViewTest, TextsShowWholeInTheFixedWindow)
{
    CMainFrame& frame = Open();
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // The default copyright is longer than its edit.
    QLineEdit* copyright = Find<QLineEdit>("copyright");
    ASSERT_GT(copyright->fontMetrics().horizontalAdvance(copyright->text()), copyright->width());
    for (const char* name : {"vendorName", "oui", "webAddress", "copyright", "appName"}) {
        EXPECT_EQ(Find<QLineEdit>(name)->cursorPosition(), 0) << name;
    }

    QComboBox* quality = Find<QComboBox>("qualityType");
    QLabel* example = Find<QLabel>("qualityExample");
    for (int index = 0; index < quality->count(); ++index) {
        SCOPED_TRACE(index);
        // Chosen by the user: only that shows the example.
        QTest::keyClick(quality, Qt::Key_End);
        QTest::keyClick(quality, Qt::Key_Home);
        for (int step = 0; step < index; ++step) {
            QTest::keyClick(quality, Qt::Key_Down);
        }
        // The layouts follow the new example one level at a time; the
        // example gets the height its lines need.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return example->height() >= example->heightForWidth(example->width()); }, 2000));
        ASSERT_FALSE(example->text().isEmpty());

        const QRect room = example->contentsRect();
        const QRect needed = example->fontMetrics().boundingRect(
            room, static_cast<int>(example->alignment()) | Qt::TextWordWrap, example->text());
        EXPECT_TRUE(room.contains(needed)) << example->text().toStdString() << " needs " << needed.width() << "x"
                                           << needed.height() << " in " << room.width() << "x" << room.height();
        EXPECT_LT(example->x(), quality->x() + quality->width() + 20) << "the example stays to the right of the combo";
        EXPECT_EQ(example->y() <= quality->y() + quality->height(), true);

        // The combo's label is drawn in its edit field, less a pixel each side.
        QStyleOptionComboBox option;
        option.initFrom(quality);
        option.currentText = quality->currentText();
        const QRect field =
            quality->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, quality);
        // (A trailing blank draws nothing.)
        EXPECT_LE(quality->fontMetrics().horizontalAdvance(quality->currentText().trimmed()), field.width() - 2)
            << quality->currentText().toStdString();

        for (QWidget* control : frame.findChildren<QWidget*>()) {
            // The spin's arrows have their own small size.
            if (!control->isVisible() || control == example || qobject_cast<CUpDownCtrl*>(control->parent()) ||
                !(qobject_cast<QLabel*>(control) || qobject_cast<QAbstractButton*>(control) ||
                  qobject_cast<QComboBox*>(control) || qobject_cast<QLineEdit*>(control))) {
                continue;
            }
            const QSize least = qobject_cast<QLineEdit*>(control) != nullptr ? control->minimumSizeHint()
                                                                            : control->sizeHint();
            EXPECT_GE(control->width(), least.width()) << control->objectName().toStdString();
            EXPECT_GE(control->height(), control->minimumSizeHint().height()) << control->objectName().toStdString();
        }
        const std::string dir = halvex::test::ArtefactDir();
        if (!dir.empty()) {
            frame.grab().save(QString::fromStdString(dir + "/vestory_quality_" + std::to_string(index) + ".png"));
        }
    }
}

TEST_F(COEMFormViewTest, TypedInputIsBounded)
{
    Open();
    Retype("vendorName", QString(600, 'v'));
    EXPECT_EQ(Find<QLineEdit>("vendorName")->text().size(), 499);
    Retype("oui", "00:11:22:33");
    EXPECT_EQ(Find<QLineEdit>("oui")->text(), "00:11:22:");

    const struct {
        const char* typed;
        const char* kept;
    } kLogo[] = {{"-", ""}, {"40000", "4000"}, {"32767", "32767"}, {"12a3", "123"}, {"+5", "5"}};
    for (const auto& c : kLogo) {
        SCOPED_TRACE(c.typed);
        Retype("lgLogoLeft", c.typed);
        EXPECT_EQ(Find<QLineEdit>("lgLogoLeft")->text(), c.kept);
    }
    Retype("oui", "");
    ClickSave();
    const auto bytes = ReadBytes(PrefsPath());
    ASSERT_EQ(bytes.size(), 4062u);
    EXPECT_TRUE(std::all_of(bytes.begin() + 2042, bytes.begin() + 2062, [](uint8_t b) { return b == 0; }));
    sOEMPrefs saved{};
    COEMPrefsFile::Read(PrefsPath(), saved);
    EXPECT_EQ(OEMTextView(saved.vendorName), std::u16string(499, u'v'));
    EXPECT_EQ(saved.lgLogoLeft, 5);
}

TEST_F(COEMFormViewTest, SaveReportsItsOutcome)
{
    Open();
    ClickSave();
    ASSERT_EQ(m_prompt.boxes.size(), 1u);
    EXPECT_EQ(m_prompt.boxes[0].text, "Preferences saved.");
    EXPECT_EQ(m_prompt.boxes[0].caption, "Success");
    EXPECT_EQ(m_prompt.boxes[0].icon, QMessageBox::NoIcon);

    // Enter in an edit presses the default button.
    QTest::keyClick(Find<QLineEdit>("appName"), Qt::Key_Return);
    EXPECT_EQ(m_prompt.boxes.size(), 2u);
}

TEST_F(COEMFormViewTest, WithoutTheDataFolderSaveWarnsAndWritesNothing)
{
    fs::remove_all(m_home.Path() / "Brasvold Selmaro");
    Open();
    Retype("appName", "Kept In The Form");
    ClickSave();
    ASSERT_EQ(m_prompt.boxes.size(), 1u);
    EXPECT_EQ(m_prompt.boxes[0].text,
              "Error occurred while saving data. Please make sure you have sufficient privileges.");
    EXPECT_EQ(m_prompt.boxes[0].caption, "Save");
    EXPECT_EQ(m_prompt.boxes[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(fs::is_empty(m_home.Path()));  // no folder, no file
    EXPECT_EQ(Find<QLineEdit>("appName")->text(), "Kept In The Form");  // Save can be pressed again

    ASSERT_TRUE(m_home.MakeDataFolder());
    ClickSave();
    EXPECT_EQ(m_prompt.boxes.back().caption, "Success");
    sOEMPrefs saved{};
    COEMPrefsFile::Read(PrefsPath(), saved);
    EXPECT_EQ(OEMTextView(saved.appName), u"Kept In The Form");
}

TEST_F(COEMFormViewTest, NewDocumentReloadsAndDropsEdits)
{
    Open();
    m_frame->show();
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    Retype("appName", "Unsaved");
    QTest::mouseClick(Find<QCheckBox>("autoScan"), Qt::LeftButton);
    ASSERT_FALSE(Find<QCheckBox>("autoScan")->isChecked());
    sOEMPrefs prefs = OEMDefaults();
    SetOEMText(prefs.appName, u"From The File");
    WritePrefs(prefs);
    QTest::keyClick(m_frame.get(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(Find<QLineEdit>("appName")->text(), "From The File");
    EXPECT_TRUE(Find<QCheckBox>("autoScan")->isChecked());
    EXPECT_TRUE(m_prompt.boxes.empty());
}

TEST_F(COEMFormViewTest, SavedDefaultsGiveTheDefaultFile)
{
    Open();
    ClickSave();
    const auto bytes = ReadBytes(PrefsPath());
    const auto expected = EncodeOEMPrefs(OEMDefaults());
    ASSERT_EQ(bytes.size(), 4062u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin()));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{2, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 10, bytes.begin() + 12), (std::vector<uint8_t>{0x18, 0}));
    const std::u16string app = u"Morvaine Lumenar";
    for (std::size_t i = 0; i < 500; ++i) {
        const char16_t unit = static_cast<char16_t>(bytes[1042 + 2 * i] | bytes[1043 + 2 * i] << 8);
        ASSERT_EQ(unit, i < app.size() ? app[i] : u'\0') << "unit " << i;
    }
}

TEST_F(COEMFormViewTest, AFileItCanKeepSavesByteForByte)
{
    WritePrefs(Marker());
    const auto before = ReadBytes(PrefsPath());
    Open();
    EXPECT_EQ(Find<QLineEdit>("lgLogoLeft")->text(), "-5");
    EXPECT_EQ(Find<QLineEdit>("smLogoTop")->text(), "102");
    EXPECT_EQ(Find<QLineEdit>("appName")->text().size(), 499);
    ClickSave();
    EXPECT_EQ(ReadBytes(PrefsPath()), before);
}

TEST_F(COEMFormViewTest, FilesItCannotKeepAreSavedInTheirSoundForm)
{
    const auto marker = EncodeOEMPrefs(Marker());
    const std::vector<uint8_t> base(marker.begin(), marker.end());
    using Bytes = std::vector<uint8_t>;
    const auto put16 = [](Bytes& b, std::size_t at, uint16_t v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    const struct {
        const char* what;
        std::function<void(Bytes&)> file;      // the marker file changed so
        std::function<void(Bytes&)> expected;  // the marker file as saved then
    } kCases[] = {
        {"flag 2", [&](Bytes& b) { put16(b, 32, 2); }, [&](Bytes& b) { put16(b, 32, 1); }},
        {"flag -1", [&](Bytes& b) { put16(b, 40, 0xFFFF); }, [&](Bytes& b) { put16(b, 40, 1); }},
        {"qualityType 9", [&](Bytes& b) { put16(b, 4, 9); }, [&](Bytes& b) { put16(b, 4, 0); }},
        {"qualityType -1", [&](Bytes& b) { put16(b, 4, 0xFFFF); }, [&](Bytes& b) { put16(b, 4, 0); }},
        {"bytes after a terminator",
         [&](Bytes& b) { put16(b, 1042 + 2 * 5, 0); },
         [&](Bytes& b) { std::fill(b.begin() + 1042 + 2 * 5, b.begin() + 2042, 0); }},
        {"500-unit text",
         [&](Bytes& b) { put16(b, 3062 + 2 * 497, 'x'), put16(b, 3062 + 2 * 498, 'y'), put16(b, 3062 + 2 * 499, 'z'); },
         [&](Bytes& b) { put16(b, 3062 + 2 * 497, 'x'), put16(b, 3062 + 2 * 498, 'y'); }},
        {"10-unit OUI",
         [&](Bytes& b) { put16(b, 2042 + 2 * 8, '8'), put16(b, 2042 + 2 * 9, '9'); },
         [&](Bytes& b) { put16(b, 2042 + 2 * 8, '8'); }},
        {"42 bytes", [](Bytes& b) { b.resize(42); }, [](Bytes& b) { std::fill(b.begin() + 42, b.end(), 0); }},
        {"5000 bytes", [](Bytes& b) { b.resize(5000, 0xAB); }, [](Bytes&) {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Bytes file = base;
        c.file(file);
        WriteBytes(PrefsPath(), file);
        Bytes expected = base;
        c.expected(expected);
        Open();
        ClickSave();
        const Bytes saved = ReadBytes(PrefsPath());
        ASSERT_EQ(saved.size(), expected.size());
        for (std::size_t i = 0; i < saved.size(); ++i) {
            ASSERT_EQ(saved[i], expected[i]) << "byte " << i;
        }
    }
}

TEST_F(COEMFormViewTest, ScreenshotOfTheWindow)
{
    CMainFrame& frame = Open();
    frame.show();
    const QImage shot = frame.grab().toImage();
    EXPECT_EQ(shot.size(), QSize(408, 500) * shot.devicePixelRatio());
    const std::string dir = halvex::test::ArtefactDir();
    if (!dir.empty()) {
        EXPECT_TRUE(shot.save(QString::fromStdString(dir + "/vestory_window.png"), "PNG"));
    }
}

} // namespace
