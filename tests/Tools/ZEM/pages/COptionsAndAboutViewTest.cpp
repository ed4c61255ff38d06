// The options page over a fake frame's timers, and the About page.

#include <fstream>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "Tools/OEMPreferenceEditor/CUpDownCtrl.h"
#include "Tools/ZEM/pages/CAboutView.h"
#include "Tools/ZEM/pages/CPLCOptionsView.h"
#include "platform/picturebox/CPictureBox.h"
#include "tests/Tools/ZEM/ZemWidgetFixture.h"

namespace {

using namespace zemtest;
using Events = std::vector<std::string>;

class OptionsViewTest : public PageFixture
{
protected:
    void Step(const CPLCOptionsView& page, const char* arrow)
    {
        QTest::mouseClick(Child<QToolButton>(*Child<CUpDownCtrl>(page, "spin"), arrow), Qt::LeftButton);
    }
    QString Shown(const CPLCOptionsView& page) { return Child<QLineEdit>(page, "interval")->text(); }
};

TEST_F(OptionsViewTest, OpeningAppliesTheCheckBoxAtOnce)
{
    doc->SetPLCPollInterval(5000);
    auto page = Open<CPLCOptionsView>();
    EXPECT_EQ(timers.events, Events{"restart 1 5000"});
    EXPECT_EQ(Shown(*page), "5");
    EXPECT_TRUE(Child<QCheckBox>(*page, "autoScan")->isChecked());
    EXPECT_TRUE(Child<CUpDownCtrl>(*page, "spin")->isEnabled());

    timers.events.clear();
    Child<QCheckBox>(*page, "autoScan")->click();
    EXPECT_EQ(timers.events, Events{"stop 1"});
    EXPECT_FALSE(doc->IsAutoScan());
    EXPECT_FALSE(Child<CUpDownCtrl>(*page, "spin")->isEnabled());
    EXPECT_TRUE(Child<QLineEdit>(*page, "interval")->isEnabled());
    Child<QCheckBox>(*page, "autoScan")->click();
    EXPECT_EQ(timers.events, (Events{"stop 1", "restart 1 5000"}));
    EXPECT_TRUE(doc->IsAutoScan());

    // Opened with auto scan off: the timer stops again.
    page.reset();
    timers.events.clear();
    doc->SetAutoScan(false);
    page = Open<CPLCOptionsView>();
    EXPECT_EQ(timers.events, Events{"stop 1"});
    EXPECT_FALSE(Child<CUpDownCtrl>(*page, "spin")->isEnabled());
}

TEST_F(OptionsViewTest, SpinStopsAtTwoAndSixty)
{
    const struct {
        int seconds;
        const char* arrow;
        const char* shown;
        const char* timer;
        int interval;  // the document's afterwards
    } kCases[] = {
        {2, "down", "2", "restart 1 2000", 12345},
        {60, "up", "60", "restart 1 60000", 12345},
        {5, "up", "6", "restart 1 6000", 6000},
        {5, "down", "4", "restart 1 4000", 4000},
        {2, "up", "3", "restart 1 3000", 3000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " " + c.arrow);
        doc->SetPLCPollInterval(c.seconds * 1000);
        auto page = Open<CPLCOptionsView>();
        doc->SetPLCPollInterval(12345);  // an end step leaves it alone
        timers.events.clear();
        Step(*page, c.arrow);
        EXPECT_EQ(Shown(*page), c.shown);
        EXPECT_EQ(timers.events, Events{c.timer});
        EXPECT_EQ(doc->GetPLCPollInterval(), c.interval);
        // Leaving the page writes the interval shown back.
        page.reset();
        EXPECT_EQ(doc->GetPLCPollInterval(), QString(c.shown).toInt() * 1000);
    }
}

class AboutViewTest : public PageFixture
{
protected:
    AboutViewTest() { programFolder = m_dir.Path(); }
    std::string Notices() const { return programFolder + "/third_party_notices.txt"; }
};

TEST_F(AboutViewTest, TextsLogoAndLink)
{
    const auto page = Open<CAboutView>();
    EXPECT_EQ(Child<QLabel>(*page, "product")->text(), "Morvaine Lumenar");
    EXPECT_EQ(Child<QLabel>(*page, "version")->text(), "Version: v7.3, Build 0009");
    EXPECT_EQ(Child<QLabel>(*page, "release")->text(), "Released: December 06, 2017");
    EXPECT_EQ(Child<QLabel>(*page, "copyright")->text(),
              "Copyright (C) 2013 Morvaine Lumenar. All rights reserved.");
    auto* logo = Child<CPictureBox>(*page, "logo");
    EXPECT_EQ(logo->geometry(), QRect(7, 7, 225, 60));
    EXPECT_EQ(logo->BitmapPath().toStdString(), programFolder + "/oemBig.bmp");
    auto* link = Child<QPushButton>(*page, "link");
    EXPECT_EQ(link->text(), "www.morvaine-lumenar.example");
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0].toString(), "http://www.morvaine-lumenar.example");
    page->OnStatusText("ignored");
}

TEST_F(AboutViewTest, OnlyWebAddressesAreOpened)
{
    for (const char16_t* address : {u"file:///etc/passwd", u"/usr/bin/xterm", u"javascript:alert(1)",
                                    u"ftp://host.example/x", u"https://ok.example/page"}) {
        sOEMPrefs prefs = OEMDefaults();
        SetOEMText(prefs.webAddress, address);
        MakeDoc(prefs);
        const auto page = Open<CAboutView>();
        QTest::mouseClick(Child<QPushButton>(*page, "link"), Qt::LeftButton);
    }
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0].toString(), "https://ok.example/page");
}

TEST_F(AboutViewTest, NoticesReadAsUtf8OrTheMissingMessage)
{
    {
        const auto page = Open<CAboutView>();
        const QString text = Child<QPlainTextEdit>(*page, "notices")->toPlainText();
        EXPECT_TRUE(text.startsWith("third_party_notices.txt file is missing. The ZEM may not have been properly "
                                    "installed."));
        EXPECT_TRUE(LogHas("\tLog:- third_party_notices.txt file is missing."));
        EXPECT_EQ(Child<QLabel>(*page, "version")->text(), "Version: v7.3, Build 0009") << "the rest stays";
    }
    // A byte 255 and non-ASCII text: every line shows, the last one too.
    std::ofstream(Notices(), std::ios::binary) << "Qt \xC3\xA9t\xC3\xA9\r\nbad \xFF byte\nlast line";
    const auto page = Open<CAboutView>();
    EXPECT_EQ(Child<QPlainTextEdit>(*page, "notices")->toPlainText(),
              QString::fromUtf8("Qt \xC3\xA9t\xC3\xA9\nbad \xEF\xBF\xBD byte\nlast line"));
}

} // namespace
