// The device setup and advanced pages: what they enable, keep and post.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "Tools/ZEM/pages/CAdvancedView.h"
#include "Tools/ZEM/pages/CDeviceSetupView.h"
#include "tests/Tools/ZEM/ZemWidgetFixture.h"

namespace {

using namespace zemtest;

constexpr int32_t kEttrin = 0x2E350F;

template <class Page>
bool Enabled(const Page& page, const char* name)
{
    QWidget* widget = page.template findChild<QWidget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget != nullptr && widget->isEnabled();
}

class SetupPagesTest : public PageFixture
{
};

TEST_F(SetupPagesTest, DeviceSetupEnablesWithADeviceAndPostsTheNameAsTyped)
{
    auto page = Open<CDeviceSetupView>();
    for (const char* name : {"device", "networkName", "useDefault", "setLocal", "setRemote", "setMulticast"}) {
        EXPECT_FALSE(Enabled(*page, name)) << name;
    }
    EXPECT_EQ(Child<QComboBox>(*page, "device")->count(), 0);

    ReadLocal({LocalDevice(2, kEttrin), LocalDevice(1, 3)});
    doc->GetNetworkworkName();
    page->RefreshSetupView();
    auto* combo = Child<QComboBox>(*page, "device");
    auto* name = Child<QLineEdit>(*page, "networkName");
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), "00:B0:52:00:01:01-FW-1");
    EXPECT_EQ(combo->currentText(), "00:B0:52:00:01:02-FW-2");  // the document's selection
    EXPECT_EQ(name->text(), "HomePlugAV");
    for (const char* control : {"device", "networkName", "useDefault", "setLocal", "setRemote", "setMulticast"}) {
        EXPECT_TRUE(Enabled(*page, control)) << control;
    }

    // What the user types survives later refreshes; blanks are posted as typed.
    name->setFocus();
    name->clear();
    QTest::keyClicks(name, " My Net ");
    page->RefreshSetupView();
    EXPECT_EQ(name->text(), " My Net ");
    QTest::mouseClick(Child<QPushButton>(*page, "setLocal"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(*page, "setRemote"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(*page, "setMulticast"), Qt::LeftButton);
    ASSERT_EQ(poster.Names(), (std::vector<std::string>{"SetLocalNetworkName", "SetAllNetworkName", "SetMulticast"}));
    EXPECT_EQ(std::get<ui::SetLocalNetworkName>(poster.posted[0]).networkName, " My Net ");
    EXPECT_EQ(std::get<ui::SetAllNetworkName>(poster.posted[1]).networkName, " My Net ");

    // Another device: the edit empties, the selection follows, refreshes fill it again.
    combo->setCurrentIndex(0);
    EXPECT_EQ(name->text(), "");
    EXPECT_EQ(doc->GetSelectedLocalMac(), "00:B0:52:00:01:01");
    page->RefreshSetupView();
    EXPECT_EQ(name->text(), "HomePlugAV");

    // The default name of the chip family, then posted.
    name->setText("other");
    QTest::mouseClick(Child<QPushButton>(*page, "useDefault"), Qt::LeftButton);
    EXPECT_EQ(name->text(), "HomePlugAV");
    page->RefreshSetupView();
    QTest::mouseClick(Child<QPushButton>(*page, "setLocal"), Qt::LeftButton);
    EXPECT_EQ(poster.Last<ui::SetLocalNetworkName>().networkName, "HomePlugAV");
    EXPECT_EQ(poster.posted.size(), 4u) << "choosing a device posts nothing";
}

TEST_F(SetupPagesTest, ComboIsNotRefilledWhileItsListIsOpen)
{
    ReadLocal({LocalDevice(1, kEttrin)});
    auto page = Open<CDeviceSetupView>();
    auto* combo = Child<QComboBox>(*page, "device");
    combo->showPopup();
    ReadLocal({LocalDevice(1, kEttrin), LocalDevice(2, 3)});
    page->RefreshSetupView();
    EXPECT_EQ(combo->count(), 1);
    combo->hidePopup();
    page->RefreshSetupView();
    EXPECT_EQ(combo->count(), 2);
}

TEST_F(SetupPagesTest, AdvancedStates)
{
    const struct {
        const char* name;
        std::vector<sDeviceInfo> local;
        int16_t upgradeCapability;
        int nniEnabled;
        bool controls, upgrade, checked, sir;
    } kCases[] = {
        {"no device, NNI on", {}, 1, 1, false, false, false, false},
        {"one device, NNI on", {LocalDevice(1, kEttrin)}, 1, 1, true, true, true, true},
        {"one device, NNI off", {LocalDevice(1, kEttrin)}, 1, 0, true, true, false, false},
        {"no upgrades by the OEM", {LocalDevice(1, kEttrin), LocalDevice(2, 3)}, 0, 0, true, false, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        sOEMPrefs prefs = OEMDefaults();
        prefs.upgradeCapability = c.upgradeCapability;
        MakeDoc(prefs);
        ReadLocal(c.local);
        doc->SetNNIFields(c.nniEnabled, 17);
        const auto page = Open<CAdvancedView>();
        for (const char* control : {"device", "reset", "factoryDefaults", "setVlan", "setTos", "targetIsolation"}) {
            EXPECT_EQ(Enabled(*page, control), c.controls) << control;
        }
        EXPECT_EQ(Enabled(*page, "upgrade"), c.upgrade);
        EXPECT_EQ(Child<QCheckBox>(*page, "targetIsolation")->isChecked(), c.checked);
        EXPECT_EQ(Enabled(*page, "sir"), c.sir);
        EXPECT_EQ(Enabled(*page, "setSir"), c.sir);
        if (c.sir) {
            EXPECT_EQ(Child<QLineEdit>(*page, "sir")->text(), "17");
        }
    }
}

TEST_F(SetupPagesTest, AdvancedPostsAndTheNNIControls)
{
    ReadLocal({LocalDevice(1, kEttrin)});
    doc->SetNNIFields(1, 17);
    const auto page = Open<CAdvancedView>();
    for (const char* button : {"reset", "factoryDefaults", "setVlan", "setTos"}) {
        QTest::mouseClick(Child<QPushButton>(*page, button), Qt::LeftButton);
    }
    EXPECT_EQ(poster.Names(), (std::vector<std::string>{"ResetDevice", "FactoryDefaults", "SetVLANTags", "SetTOSBits"}));
    poster.posted.clear();

    // Unchecking posts "0" without a threshold and disables the threshold.
    auto* isolation = Child<QCheckBox>(*page, "targetIsolation");
    isolation->click();
    ASSERT_EQ(poster.Names(), (std::vector<std::string>{"SetNNIConfig"}));
    EXPECT_EQ(poster.Last<ui::SetNNIConfig>().enable, "0");
    EXPECT_EQ(poster.Last<ui::SetNNIConfig>().sir, "");
    EXPECT_FALSE(Enabled(*page, "sir"));
    EXPECT_FALSE(doc->IsNNIUpdated());
    // Checking posts nothing; the refreshes leave the user's controls alone.
    isolation->click();
    EXPECT_EQ(poster.posted.size(), 1u);
    EXPECT_TRUE(Enabled(*page, "sir"));
    auto* sir = Child<QLineEdit>(*page, "sir");
    sir->setFocus();
    sir->clear();
    page->RefreshAdvancedView();
    EXPECT_EQ(sir->text(), "");
    // "Set" with an empty threshold posts "1" and the empty text.
    QTest::mouseClick(Child<QPushButton>(*page, "setSir"), Qt::LeftButton);
    EXPECT_EQ(poster.Last<ui::SetNNIConfig>().enable, "1");
    EXPECT_EQ(poster.Last<ui::SetNNIConfig>().sir, "");
    EXPECT_TRUE(doc->IsNNIUpdated());
}

TEST_F(SetupPagesTest, UpgradeAsksForBothFiles)
{
    const auto empty = Open<CAdvancedView>();
    empty->OnUpgrade();
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.boxes[0].text, "No local devices found.");
    EXPECT_EQ(prompt.boxes[0].caption, "Firmware Upgrade");
    EXPECT_TRUE(files.asked.empty());

    ReadLocal({LocalDevice(1, kEttrin)});
    const auto page = Open<CAdvancedView>();
    // Cancel at the firmware: no second dialog; at the parameter block: nothing posted.
    files.answers = {std::nullopt};
    page->OnUpgrade();
    EXPECT_EQ(files.asked, (std::vector<QString>{"Select Firmware Image | Firmware Image Files (*.nvm)"}));
    files.answers = {QString("/tmp/a.nvm"), std::nullopt};
    page->OnUpgrade();
    EXPECT_EQ(files.asked.back(), "Select PIB File | PIB File (*.pib)");
    EXPECT_TRUE(poster.posted.empty());
    files.answers = {QString("/tmp/ä.nvm"), QString("/tmp/b.pib")};
    QTest::mouseClick(Child<QPushButton>(*page, "upgrade"), Qt::LeftButton);
    ASSERT_EQ(poster.Names(), (std::vector<std::string>{"UpgradeFirmware"}));
    EXPECT_EQ(poster.Last<ui::UpgradeFirmware>().firmwarePath, "/tmp/ä.nvm");
    EXPECT_EQ(poster.Last<ui::UpgradeFirmware>().pibPath, "/tmp/b.pib");
}

} // namespace
