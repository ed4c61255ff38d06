// The three device dialogs: their checks, what they post or store, the
// password edit's characters and the name edits' limit.

#include <QLineEdit>
#include <QPushButton>

#include "Tools/ZEM/dialogs/CAddDeviceDlg.h"
#include "Tools/ZEM/widgets/CDakEdit.h"
#include "Tools/ZEM/dialogs/CRenameDeviceDlg.h"
#include "Tools/ZEM/dialogs/CSetDevicePasswordDlg.h"
#include "tests/Tools/ZEM/ZemWidgetFixture.h"

namespace {

using namespace zemtest;

constexpr auto kError = QMessageBox::Critical;
constexpr auto kWarning = QMessageBox::Warning;

class DeviceDialogsTest : public PageFixture
{
protected:
    DeviceDialogsTest() { history->SetDeviceName("00:B0:52:00:02:09", "Office"); }
};

TEST_F(DeviceDialogsTest, AddDeviceRules)
{
    const struct {
        const char* name;
        const char* password;
        const char* box;  // nullptr: accepted
        QMessageBox::Icon icon;
    } kCases[] = {
        {"", "AAAABBBBCCCCDDDD", "Device name cannot be empty.", kError},
        {"   ", "AAAABBBBCCCCDDDD", "Device name cannot be empty.", kError},
        {"oFFICE", "AAAABBBBCCCCDDDD",
         "The device name you have specified is already associated with another device.", kWarning},
        {"Den", "AAAABBBBCCCCDDD", "Invalid DAK.", kError},
        {"Den", "", "Invalid DAK.", kError},
        {" Den ", "AAAABBBBCCCCDDDD", nullptr, kError},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.password);
        prompt.boxes.clear();
        poster.posted.clear();
        CAddDeviceDlg dialog(*history, prompt, poster);
        dialog.show();
        QTest::keyClicks(Child<QLineEdit>(dialog, "name"), c.name);
        QTest::keyClicks(Child<CDakEdit>(dialog, "password"), c.password);
        QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
        if (c.box != nullptr) {
            ASSERT_EQ(prompt.boxes.size(), 1u);
            EXPECT_EQ(prompt.boxes[0].text, c.box);
            EXPECT_EQ(prompt.boxes[0].caption, QString(c.box) == "Invalid DAK." ? "Error" : "Invalid Device Name.");
            EXPECT_EQ(prompt.boxes[0].icon, c.icon);
            EXPECT_TRUE(dialog.isVisible()) << "stays open";
            EXPECT_TRUE(poster.posted.empty());
        } else {
            EXPECT_TRUE(prompt.boxes.empty());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            ASSERT_EQ(poster.Names(), (std::vector<std::string>{"AddDevice"}));
            EXPECT_EQ(poster.Last<ui::AddDevice>().deviceName, "Den");
            EXPECT_EQ(poster.Last<ui::AddDevice>().password, "AAAA-BBBB-CCCC-DDDD");
        }
    }
}

TEST_F(DeviceDialogsTest, RenameRules)
{
    const struct {
        const char* current;
        const char* typed;
        const char* box;
        QMessageBox::Icon icon;
    } kCases[] = {
        {"Hall", "hALL", "Old name and new name cannot be the same.", kError},
        {"Hall", "  ", "Device name cannot be empty.", kError},
        {"Hall", "office",
         "The device name you have specified is already associated with another device.", kWarning},
        {"Hall", " Attic ", nullptr, kError},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.typed);
        prompt.boxes.clear();
        CRenameDeviceDlg dialog(*history, prompt);
        dialog.SetMac("00:B0:52:00:02:01");
        dialog.SetCurrentName(c.current);
        dialog.show();
        EXPECT_EQ(Child<QLineEdit>(dialog, "currentName")->text(), c.current);
        EXPECT_TRUE(Child<QLineEdit>(dialog, "currentName")->isReadOnly());
        QTest::keyClicks(Child<QLineEdit>(dialog, "newName"), c.typed);
        QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
        std::string stored;
        if (c.box != nullptr) {
            ASSERT_EQ(prompt.boxes.size(), 1u);
            EXPECT_EQ(prompt.boxes[0].text, c.box);
            EXPECT_EQ(prompt.boxes[0].caption, "Invalid Device Name.");
            EXPECT_EQ(prompt.boxes[0].icon, c.icon);
            EXPECT_FALSE(history->GetDeviceName("00:B0:52:00:02:01", stored));
        } else {
            EXPECT_EQ(dialog.GetNewName(), "Attic");
            ASSERT_TRUE(history->GetDeviceName("00:B0:52:00:02:01", stored));
            EXPECT_EQ(stored, "Attic");
            // Saved: a fresh history over the file knows it.
            CDeviceHistory reread(history->FilePath(), log);
            ASSERT_TRUE(reread.GetDeviceName("00:B0:52:00:02:01", stored));
            EXPECT_EQ(stored, "Attic");
        }
    }
}

TEST_F(DeviceDialogsTest, PasswordEditTakesDigitsAndUpperCaseOnly)
{
    CSetDevicePasswordDlg dialog(prompt);
    dialog.SetDeviceName("Hall");
    dialog.show();
    auto* edit = Child<CDakEdit>(dialog, "password");
    EXPECT_EQ(edit->displayText(), "____-____-____-____");
    QTest::keyClicks(edit, "ab12CD-!34");
    EXPECT_EQ(edit->Typed(), "12CD34");
    QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.boxes[0].text, "Invalid DAK.");
    EXPECT_EQ(prompt.boxes[0].caption, "Error");
    // Pasted lower case becomes upper case.
    edit->clear();
    edit->insert("qw3tpl7mzn4dhv2c");
    EXPECT_EQ(edit->Typed(), "QW3TPL7MZN4DHV2C");
    QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetPassword(), "QW3T-PL7M-ZN4D-HV2C");
    EXPECT_EQ(prompt.boxes.size(), 1u);
}

TEST_F(DeviceDialogsTest, NameEditsHold259Characters)
{
    CAddDeviceDlg add(*history, prompt, poster);
    CRenameDeviceDlg rename(*history, prompt);
    for (QDialog* dialog : {static_cast<QDialog*>(&add), static_cast<QDialog*>(&rename)}) {
        prompt.boxes.clear();
        dialog->show();
        auto* edit = dialog->findChild<QLineEdit*>(dialog == &add ? "name" : "newName");
        ASSERT_NE(edit, nullptr);
        edit->setText(QString(258, 'n'));
        QTest::keyClicks(edit, "x");
        EXPECT_TRUE(prompt.boxes.empty());
        QTest::keyClicks(edit, "y");
        EXPECT_EQ(edit->text().size(), 259);
        ASSERT_EQ(prompt.boxes.size(), 1u);
        EXPECT_EQ(prompt.boxes[0].text, "Length should be less than 260 characters");
        EXPECT_EQ(prompt.boxes[0].caption, "ZEM");
        EXPECT_EQ(prompt.boxes[0].icon, QMessageBox::Warning);
    }
}

} // namespace
