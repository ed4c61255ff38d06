#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "Tools/OEMPreferenceEditor/BrandTexts.h"
#include "Tools/OEMPreferenceEditor/CAboutDlg.h"
#include "Tools/OEMPreferenceEditor/VestoryTestSupport.h"
#include "fixtures/TestEnv.h"
#include "platform/picturebox/CPictureBox.h"

namespace {

TEST(CAboutDlgTest, TextsPictureAndLink)
{
    RecordingOpener opener;
    CAboutDlg about(opener);
    EXPECT_EQ(about.windowTitle(), "About Vestory");
    EXPECT_EQ(Child<QLabel>(about, "product")->text(), "OEM Preference Editor");
    EXPECT_EQ(Child<QLabel>(about, "version")->text(), "2-0-2");
    EXPECT_EQ(Child<QLabel>(about, "release")->text(), "Released: November 01, 2013");
    EXPECT_EQ(Child<QLabel>(about, "copyright")->text().toStdU16String(), brand::kCopyright);
    EXPECT_EQ(Child<CPictureBox>(about, "picture")->BitmapPath(), "./Morvaine_logo.png");

    auto* link = Child<QPushButton>(about, "link");
    EXPECT_EQ(link->text().toStdU16String(), brand::kWebHost);
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0].toString().toStdString(), brand::kMakerUrl);
    EXPECT_TRUE(opener.opened[0].host().endsWith(".example"));

    QTest::mouseClick(Child<QPushButton>(about, "ok"), Qt::LeftButton);
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST(CAboutDlgTest, OnlyWebAddressesAreOpened)
{
    const struct {
        const char* url;
        bool web;
    } kCases[] = {
        {"http://www.morvaine-lumenar.example", true},
        {"HTTPS://www.brasvold-selmaro.example/path?q=1", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://host.example/", false},
        {"www.morvaine-lumenar.example", false},  // no scheme: a relative path
        {"http:///no-host", false},
        {"", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(IUrlOpener::IsWebUrl(QUrl(c.url)), c.web);
    }
}

TEST(CAboutDlgTest, ScreenshotOfTheAboutBox)
{
    RecordingOpener opener;
    CAboutDlg about(opener);
    about.show();
    const QImage shot = about.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    const std::string dir = halvex::test::ArtefactDir();
    if (!dir.empty()) {
        EXPECT_TRUE(shot.save(QString::fromStdString(dir + "/vestory_about.png"), "PNG"));
    }
}

} // namespace
