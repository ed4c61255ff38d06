// The access-point page: the checks of what the user enters, the read
// cycle, which access point's settings it shows, and what it saves.

#include <cstring>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "Tools/ZEM/pages/CAccessPointView.h"
#include "tests/Tools/ZEM/ZemWidgetFixture.h"

namespace {

using namespace zemtest;

// Indexes of the type combo.
constexpr int kNone = -1;
constexpr int kOpen = 0;
constexpr int kWEP = 1;
constexpr int kWPA2 = 3;
constexpr int k8021X = 5;

const char* const kSsidLong = "Given SSID exceeds the Maximum allowed length(32)";
const char* const kSsidChars = "Special characters are not allowed";
const char* const kWepText = "Given Phassphrase can be entered as 5 or 13 ASCII characters (or) 10 or 26 HEX characters";
const char* const kWpaText = "Given Phassphrase can be entered as 8 to 63 ASCII characters (or) 64 HEX characters";
const char* const kNoType = "Authentication Type is not selected.";
const char* const kCantType = "Selected Authentication Type Cant be configured.";

TEST(APValidationTest, Vectors)
{
    const QString hex64 = QString(64, 'a');
    const struct {
        QString ssid;
        QString pass;
        int type;
        std::vector<QString> failures;
    } kCases[] = {
        {"net", "abcde", kWEP, {}},
        {"net", "abcdefghijklm", kWEP, {}},
        {"net", "0123456789", kWEP, {}},
        {"net", "0123456789abcdefABCDEF0123", kWEP, {}},
        {"net", "012345678g", kWEP, {kWepText}},
        {"net", "abcdefghijkl", kWEP, {kWepText}},
        {"net", "1234567", kWPA2, {kWpaText}},
        {"net", "12345678", kWPA2, {}},
        {"net", QString(63, 'z'), kWPA2, {}},
        {"net", hex64, kWPA2, {}},
        {"net", QString(63, 'a') + "g", kWPA2, {kWpaText}},
        {"net", QString(65, 'a'), kWPA2, {kWpaText}},
        {"net", "anything at all", kOpen, {}},
        {"net", "12345678", kNone, {kWpaText, kNoType}},
        {"net", "", k8021X, {kCantType}},
        {QString(32, 's'), "12345678", kWPA2, {}},
        {QString(33, 's'), "12345678", kWPA2, {kSsidLong}},
        {"a:b", "12345678", kWPA2, {kSsidChars}},
        {"", "", kOpen, {}},
        {QString(33, '*'), "", kNone, {kSsidLong, kWpaText, kNoType}},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(CAccessPointView::ValidationFailures(c.ssid, c.pass, c.type), c.failures)
            << c.ssid.toStdString() << " / " << c.pass.toStdString() << " / " << c.type;
    }
    EXPECT_EQ(CAccessPointView::LookupAuthType("wpa2-psk").code, 4);
    EXPECT_EQ(CAccessPointView::LookupAuthType("Mystery").code, 11);
}

sDeviceInfoEx AccessPoint(uint8_t n, uint32_t ip, const char* ssid, const char* type, const char* pass)
{
    sDeviceInfoEx ap;
    ap.apMac = MacOf(0x03, n);
    ap.telnet.apIp = ip;
    std::strncpy(ap.config.ssid, ssid, sizeof ap.config.ssid - 1);
    std::strncpy(ap.config.authType, type, sizeof ap.config.authType - 1);
    std::strncpy(ap.config.passPhrase, pass, sizeof ap.config.passPhrase - 1);
    return ap;
}

class CAccessPointViewTest : public PageFixture
{
protected:
    CAccessPointViewTest()
    {
        sOEMPrefs prefs = OEMDefaults();
        prefs.apManagement = 1;
        MakeDoc(prefs);
    }
    void ReadAPs(std::vector<sDeviceInfoEx> aps)
    {
        logic.aps = std::move(aps);
        doc->GetLocalAPDeviceList();
    }
    int Reads() const
    {
        const std::vector<std::string> names = poster.Names();
        return static_cast<int>(std::count(names.begin(), names.end(), "ReadAPConfig"));
    }
};

// No access point, one, two: the combo, the fields and the reads posted
// once the first refresh has chosen the access point.
TEST_F(CAccessPointViewTest, StatesGiveTheComboFieldsAndReads)
{
    const struct {
        const char* name;
        std::vector<sDeviceInfoEx> aps;
        const char* selected;
        int entries;
        bool fields;
        int reads;
    } kCases[] = {
        {"no access point", {}, "", 0, false, 0},
        {"one without an address", {AccessPoint(1, 0, "", "", "")}, "", 1, false, 0},
        {"one with an address", {AccessPoint(1, 0x0A000001, "", "", "")}, "", 1, true, 1},
        {"two, the chosen one without an address",
         {AccessPoint(1, 0x0A000001, "", "", ""), AccessPoint(2, 0, "", "", "")}, "00:B0:52:00:03:02", 2, false, 0},
        {"two, the chosen one with an address",
         {AccessPoint(1, 0, "", "", ""), AccessPoint(2, 0x0A000002, "", "", "")}, "00:B0:52:00:03:02", 2, true, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        sOEMPrefs prefs = OEMDefaults();
        prefs.apManagement = 1;
        MakeDoc(prefs);
        poster.posted.clear();
        ReadAPs(c.aps);
        doc->SetSelectedAPMac(c.selected);
        const auto page = Open<CAccessPointView>();
        page->RefreshAPView();
        EXPECT_EQ(Child<QComboBox>(*page, "accessPoint")->count(), c.entries);
        EXPECT_EQ(Child<QComboBox>(*page, "accessPoint")->isEnabled(), c.entries > 0);
        for (const char* name : {"authType", "ssid", "passPhrase", "refresh", "save", "link", "readable"}) {
            EXPECT_EQ(Child<QWidget>(*page, name)->isEnabled(), c.fields) << name;
        }
        EXPECT_EQ(Reads(), c.reads);
        EXPECT_EQ(poster.posted.size(), static_cast<size_t>(c.reads)) << "nothing else is posted";
    }

    // Shown settings go once the access point loses its address.
    ReadAPs({AccessPoint(1, 0x0A000001, "net", "WEP", "abcde")});
    doc->SetSelectedAPMac("00:B0:52:00:03:01");
    const auto page = Open<CAccessPointView>();
    page->OnAPConfigReady();
    EXPECT_EQ(Child<QLineEdit>(*page, "ssid")->text(), "net");
    ReadAPs({AccessPoint(1, 0, "net", "WEP", "abcde")});
    page->RefreshAPView();
    EXPECT_EQ(Child<QLineEdit>(*page, "ssid")->text(), "");
    EXPECT_EQ(Child<QLineEdit>(*page, "passPhrase")->text(), "");
    EXPECT_EQ(Child<QComboBox>(*page, "authType")->currentIndex(), -1);
}

TEST_F(CAccessPointViewTest, OneAutomaticReadPerReadyPeriod)
{
    ReadAPs({AccessPoint(1, 0, "", "", "")});
    const auto page = Open<CAccessPointView>();
    EXPECT_EQ(Child<QComboBox>(*page, "accessPoint")->count(), 1);
    EXPECT_EQ(doc->GetSelectedAPMac(), "00:B0:52:00:03:01");
    EXPECT_EQ(Reads(), 0) << "no address yet: not ready";
    EXPECT_FALSE(Child<QLineEdit>(*page, "ssid")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(*page, "save")->isEnabled());

    ReadAPs({AccessPoint(1, 0xC0A80102, "", "", "")});
    page->RefreshAPView();
    EXPECT_EQ(Reads(), 1);
    EXPECT_TRUE(Child<QPushButton>(*page, "save")->isEnabled());
    page->RefreshAPView();
    page->RefreshAPView();
    EXPECT_EQ(Reads(), 1);

    // A read runs: the fields keep their texts but are disabled.
    ASSERT_TRUE(doc->TryBeginAPConfig());
    page->RefreshAPView();
    EXPECT_FALSE(Child<QPushButton>(*page, "save")->isEnabled());
    doc->EndAPConfig();

    // Not ready in between: the next ready period reads once more.
    ReadAPs({AccessPoint(1, 0, "", "", "")});
    page->RefreshAPView();
    ReadAPs({AccessPoint(1, 0xC0A80102, "", "", "")});
    page->RefreshAPView();
    page->RefreshAPView();
    EXPECT_EQ(Reads(), 2);
    // "Refresh" reads whenever asked.
    QTest::mouseClick(Child<QPushButton>(*page, "refresh"), Qt::LeftButton);
    EXPECT_EQ(Reads(), 3);
}

TEST_F(CAccessPointViewTest, ShowsTheChosenAccessPointNotTheOneAtItsIndex)
{
    // The list's order is the reverse of the sorted combo's.
    ReadAPs({AccessPoint(2, 0x0A000002, "second-net", "WPA2-PSK.", "second-secret"),
             AccessPoint(1, 0x0A000001, "first-net", "WEP", "abcde")});
    doc->SetSelectedAPMac("00:B0:52:00:03:02");
    const auto page = Open<CAccessPointView>();
    auto* combo = Child<QComboBox>(*page, "accessPoint");
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentIndex(), 1);
    page->OnAPConfigReady();
    EXPECT_EQ(Child<QLineEdit>(*page, "ssid")->text(), "second-net");
    EXPECT_EQ(Child<QLineEdit>(*page, "passPhrase")->text(), "second-secret");
    EXPECT_EQ(Child<QComboBox>(*page, "authType")->currentText(), "WPA2-PSK");
    EXPECT_EQ(Child<QLineEdit>(*page, "passPhrase")->echoMode(), QLineEdit::Password);
    Child<QCheckBox>(*page, "readable")->click();
    EXPECT_EQ(Child<QLineEdit>(*page, "passPhrase")->echoMode(), QLineEdit::Normal);
    QTest::mouseClick(Child<QPushButton>(*page, "link"), Qt::LeftButton);
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0].toString(), "http://10.0.0.2");

    // The user chooses the other one: it becomes the selection and is read.
    poster.posted.clear();
    combo->setCurrentIndex(0);
    EXPECT_EQ(doc->GetSelectedAPMac(), "00:B0:52:00:03:01");
    EXPECT_EQ(poster.Names(), (std::vector<std::string>{"ReadAPConfig"}));
}

TEST_F(CAccessPointViewTest, TypesEnableTheFieldsAndSaveSendsWholeTexts)
{
    ReadAPs({AccessPoint(1, 0x0A000001, "", "", "")});
    const auto page = Open<CAccessPointView>();
    page->RefreshAPView();  // the first refresh chose the access point; this one finds it ready
    auto* type = Child<QComboBox>(*page, "authType");
    auto* ssid = Child<QLineEdit>(*page, "ssid");
    auto* pass = Child<QLineEdit>(*page, "passPhrase");
    ASSERT_EQ(type->count(), 11);

    type->setCurrentIndex(kOpen);
    emit type->activated(kOpen);
    EXPECT_TRUE(ssid->isEnabled());
    EXPECT_FALSE(pass->isEnabled());
    type->setCurrentIndex(k8021X);
    emit type->activated(k8021X);
    EXPECT_FALSE(ssid->isEnabled());

    // "Open" with nothing typed: empty texts, and the type's name.
    poster.posted.clear();
    type->setCurrentIndex(kOpen);
    ssid->clear();
    pass->clear();
    QTest::mouseClick(Child<QPushButton>(*page, "save"), Qt::LeftButton);
    ASSERT_EQ(poster.Names(), (std::vector<std::string>{"SaveAPConfig"}));
    EXPECT_EQ(poster.Last<ui::SaveAPConfig>().ssid, "");
    EXPECT_EQ(poster.Last<ui::SaveAPConfig>().passPhrase, "");
    EXPECT_EQ(poster.Last<ui::SaveAPConfig>().authType, "Open");

    // Texts beyond ASCII go out whole, as UTF-8.
    type->setCurrentIndex(kWPA2);
    ssid->setText("Café ☕ Ünïcode");
    pass->setText("pässwörd-ß");
    QTest::mouseClick(Child<QPushButton>(*page, "save"), Qt::LeftButton);
    EXPECT_EQ(poster.Last<ui::SaveAPConfig>().ssid, "Café ☕ Ünïcode");
    EXPECT_EQ(poster.Last<ui::SaveAPConfig>().passPhrase, "pässwörd-ß");
    EXPECT_EQ(poster.Last<ui::SaveAPConfig>().authType, "WPA2-PSK");

    // Failing checks: every box, nothing posted, the fields keep what was typed.
    poster.posted.clear();
    type->setCurrentIndex(kNone);
    ssid->setText("a|b");
    QTest::mouseClick(Child<QPushButton>(*page, "save"), Qt::LeftButton);
    EXPECT_TRUE(poster.posted.empty());
    ASSERT_EQ(prompt.boxes.size(), 3u);
    EXPECT_EQ(prompt.boxes[0].text, kSsidChars);
    EXPECT_EQ(prompt.boxes[2].text, kNoType);
    EXPECT_EQ(prompt.boxes[0].caption, "Error");
    EXPECT_EQ(prompt.boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(ssid->text(), "a|b");
}

} // namespace
