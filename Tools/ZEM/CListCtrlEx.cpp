#include "CListCtrlEx.h"

#include <QHeaderView>
#include <QSignalBlocker>

CListCtrlEx::CListCtrlEx(QWidget* parent) : QTableWidget(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setShowGrid(true);
    setWordWrap(false);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &CListCtrlEx::OnSectionResized);
}

void CListCtrlEx::InsertColumn(const QString& heading, int width, Qt::Alignment align)
{
    const int column = columnCount();
    setColumnCount(column + 1);
    auto* header = new QTableWidgetItem(heading);
    header->setToolTip(heading); // the fixed widths cut longer headings
    setHorizontalHeaderItem(column, header);
    m_alignments[column] = align | Qt::AlignVCenter;
    if (width <= 0) {
        setColumnHidden(column, true);
    } else {
        setColumnWidth(column, width);
    }
}

void CListCtrlEx::SetColumnResizable(int column, int lockWidth, bool resizable)
{
    if (resizable) {
        m_locks.erase(column);
        horizontalHeader()->setSectionResizeMode(column, QHeaderView::Interactive);
        return;
    }
    m_locks[column] = lockWidth;
    horizontalHeader()->setSectionResizeMode(column, QHeaderView::Fixed);
}

void CListCtrlEx::OnSectionResized(int column, int /*oldSize*/, int newSize)
{
    const auto lock = m_locks.find(column);
    if (lock == m_locks.end() || isColumnHidden(column) || newSize >= lock->second) {
        return;
    }
    // A locked column never takes a width below its lock.
    const QSignalBlocker blocker(horizontalHeader());
    horizontalHeader()->resizeSection(column, lock->second);
}

QColor CListCtrlEx::TextColour(int row)
{
    return row % 2 == 0 ? QColor(128, 37, 0) : QColor(0, 0, 0);
}

QColor CListCtrlEx::BackgroundColour(int row)
{
    return row % 2 == 0 ? QColor(253, 241, 249) : QColor(196, 238, 254);
}

void CListCtrlEx::InsertItem(int row)
{
    insertRow(row);
    for (int column = 0; column < columnCount(); ++column) {
        auto* item = new QTableWidgetItem;
        item->setTextAlignment(m_alignments[column]);
        setItem(row, column, item);
    }
    // Rows below the new one moved.
    Recolour(row);
}

void CListCtrlEx::DeleteItem(int row)
{
    if (row < 0 || row >= rowCount()) {
        return;
    }
    removeRow(row);
    Recolour(row);
}

void CListCtrlEx::Recolour(int row)
{
    for (int r = row; r < rowCount(); ++r) {
        for (int column = 0; column < columnCount(); ++column) {
            if (QTableWidgetItem* cell = item(r, column)) {
                cell->setForeground(TextColour(r));
                cell->setBackground(BackgroundColour(r));
            }
        }
    }
}

void CListCtrlEx::SetItemText(int row, int column, const QString& text)
{
    if (QTableWidgetItem* cell = item(row, column)) {
        cell->setText(text);
        // The columns keep their fixed widths, so a cut text shows whole on hover.
        cell->setToolTip(text);
    }
}

QString CListCtrlEx::GetItemText(int row, int column) const
{
    const QTableWidgetItem* cell = item(row, column);
    return cell != nullptr ? cell->text() : QString();
}

void CListCtrlEx::DeleteAllItems()
{
    setRowCount(0);
}

int CListCtrlEx::GetSelectionMark() const
{
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    return ranges.isEmpty() ? -1 : ranges.front().topRow();
}

void CListCtrlEx::SelectItem(int row)
{
    setCurrentCell(row, 0);
    selectRow(row);
}
