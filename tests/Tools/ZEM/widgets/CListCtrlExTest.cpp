// The report list offscreen: locked columns, and its measures of the widest
// text a format gives, checked against every text of small formats in the
// desktop's font and in another.

#include <algorithm>
#include <string>
#include <vector>

#include <QApplication>
#include <QFontMetricsF>
#include <QHeaderView>

#include <gtest/gtest.h>

#include "Tools/ZEM/widgets/CListCtrlEx.h"

namespace {

// Every text made of one choice of each part in turn.
QStringList Texts(const CListCtrlEx::TextParts& parts)
{
    QStringList texts = {QString()};
    for (const QStringList& choices : parts) {
        QStringList longer;
        for (const QString& head : texts) {
            for (const QString& choice : choices) {
                longer << head + choice;
            }
        }
        texts = longer;
    }
    return texts;
}

qreal WidestWidth(const QFontMetricsF& metrics, const QStringList& texts)
{
    qreal widest = 0;
    for (const QString& text : texts) {
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    return widest;
}

std::vector<QFont> Fonts()
{
    QFont serif = QApplication::font();
    serif.setFamily("DejaVu Serif");
    serif.setPointSize(13);
    return {QApplication::font(), serif};
}

// A locked column's divider does not move, and no width below its lock is
// taken; unlocked, the column is the user's again.
TEST(CListCtrlExTest, LockedColumnsKeepTheirWidth)
{
    CListCtrlEx list;
    list.InsertColumn("Name", 100);
    list.InsertColumn("Quality", 70);
    list.InsertColumn("Hidden", 0);
    list.SetColumnResizable(1, 70, false);
    list.SetColumnResizable(2, 0, false);
    QHeaderView& header = *list.horizontalHeader();
    EXPECT_EQ(header.sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_EQ(header.sectionResizeMode(1), QHeaderView::Fixed);
    EXPECT_EQ(header.sectionResizeMode(2), QHeaderView::Fixed);
    header.resizeSection(1, 20);
    EXPECT_EQ(list.columnWidth(1), 70);
    header.resizeSection(1, 90);
    EXPECT_EQ(list.columnWidth(1), 90) << "wider than the lock is allowed";
    EXPECT_TRUE(list.isColumnHidden(2));

    list.SetColumnResizable(1, 70, true);
    EXPECT_FALSE(list.IsColumnLocked(1));
    EXPECT_EQ(header.sectionResizeMode(1), QHeaderView::Interactive);
    header.resizeSection(1, 40);
    EXPECT_EQ(list.columnWidth(1), 40);
}

TEST(CListCtrlExTest, TheWidestTextIsTheWidestItsFormatGives)
{
    const QStringList digits = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    const CListCtrlEx::TextParts kFormats[] = {
        {{"1", "11", "W"}, {":"}, {"i", "M"}},
        {{"0", "1", "10", "11", "12"}, {":"}, {"00", "59"}, {" AM", " PM"}},
        {digits, digits, {":"}, digits, {"."}, digits},
        {{"AV", "VA", "WW"}, {"A", "o"}},  // pairs a font may kern
    };
    for (const QFont& font : Fonts()) {
        CListCtrlEx list;
        list.setFont(font);
        const QFontMetricsF metrics(font);
        for (const CListCtrlEx::TextParts& parts : kFormats) {
            const QStringList texts = Texts(parts);
            const QString widest = list.WidestText(parts);
            SCOPED_TRACE(font.toString().toStdString() + ": " + texts.join('|').left(60).toStdString());
            EXPECT_TRUE(texts.contains(widest)) << widest.toStdString();
            EXPECT_GE(metrics.horizontalAdvance(widest), WidestWidth(metrics, texts)) << widest.toStdString();
        }
    }
}

// For each length a number up to the largest can have, one text at least
// as wide as every such number: no wider number is left out.
TEST(CListCtrlExTest, TheWidestNumberOfEachLength)
{
    for (const QFont& font : Fonts()) {
        CListCtrlEx list;
        list.setFont(font);
        const QFontMetricsF metrics(font);
        for (const int largest : {0, 7, 10, 999, 4321}) {
            SCOPED_TRACE(font.toString().toStdString() + ": " + std::to_string(largest));
            const QStringList widest = list.WidestNumberTexts(largest);
            ASSERT_EQ(widest.size(), QString::number(largest).size());
            for (int n = 0; n <= largest; ++n) {
                const QString text = QString::number(n);
                const QString& bound = widest[text.size() - 1];
                ASSERT_EQ(bound.size(), text.size());
                ASSERT_GE(metrics.horizontalAdvance(bound), metrics.horizontalAdvance(text)) << text.toStdString();
            }
        }
    }
}

} // namespace
