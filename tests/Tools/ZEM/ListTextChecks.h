#pragma once
// Whether a report list shows its texts whole, measured as the header and
// the item delegate lay them out in the list's own font, and the widest of
// the texts a format gives, found by trying each.

#include <string>

#include <QAbstractItemDelegate>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>

#include "Tools/ZEM/widgets/CListCtrlEx.h"

namespace zemtest {

// The heading fits the label rectangle of its section, on as many lines as
// the header wraps it onto.
inline bool HeadingWhole(const CListCtrlEx& list, int column)
{
    const QHeaderView& header = *list.horizontalHeader();
    QStyleOptionHeader option;
    option.initFrom(&header);
    option.rect = QRect(0, 0, header.sectionSize(column), header.height());
    const QRect label = header.style()->subElementRect(QStyle::SE_HeaderLabel, &option, &header);
    const QRect needed = header.fontMetrics().boundingRect(label, static_cast<int>(header.defaultAlignment()),
                                                           list.horizontalHeaderItem(column)->text());
    return needed.width() <= label.width() && needed.height() <= label.height();
}

// The cell's text, laid out as the delegate lays it out in the cell (its
// rectangle is less the grid line), needs no more room than the cell has.
inline bool CellWhole(const CListCtrlEx& list, int row, int column)
{
    const QModelIndex index = list.model()->index(row, column);
    QStyleOptionViewItem option;
    option.initFrom(list.viewport());
    option.widget = &list;
    option.rect = list.visualRect(index);
    if (list.wordWrap()) {
        option.features |= QStyleOptionViewItem::WrapText;
    }
    const QSize needed = list.itemDelegateForIndex(index)->sizeHint(option, index);
    return needed.width() <= option.rect.width() && needed.height() <= option.rect.height();
}

// The headings and cells of the list's shown columns that are cut, one
// "column: text" a line; empty when none is.
inline std::string CutTexts(const CListCtrlEx& list)
{
    QStringList cut;
    for (int column = 0; column < list.columnCount(); ++column) {
        if (list.isColumnHidden(column)) {
            continue;
        }
        const QString heading = list.horizontalHeaderItem(column)->text();
        if (!HeadingWhole(list, column)) {
            cut << heading + ": heading";
        }
        for (int row = 0; row < list.rowCount(); ++row) {
            if (!CellWhole(list, row, column)) {
                cut << QString("%1: %2 (width %3)").arg(heading, list.GetItemText(row, column)).arg(list.columnWidth(column));
            }
        }
    }
    return cut.join('\n').toStdString();
}

// Which of the texts `text(0)` to `text(count - 1)` is widest in `font`,
// found by measuring every one.
template <class Text>
int WidestOf(const QFont& font, int count, Text text)
{
    const QFontMetricsF metrics(font);
    int widest = 0;
    qreal widestWidth = -1;
    for (int n = 0; n < count; ++n) {
        const qreal width = metrics.horizontalAdvance(text(n));
        if (width > widestWidth) {
            widest = n;
            widestWidth = width;
        }
    }
    return widest;
}

// The shown columns fit the list's width: no scrolling sideways.
inline bool FitsItsWidth(const CListCtrlEx& list)
{
    return list.horizontalHeader()->length() <= list.viewport()->width();
}

} // namespace zemtest
