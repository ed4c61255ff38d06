#include "CListCtrlEx.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionHeader>

namespace {

// The width of `text` on one line or, with `lines` 2, on two lines broken
// at the blank that leaves the longer line shortest.
qreal TextWidth(const QFontMetricsF& metrics, const QString& text, int lines)
{
    qreal best = metrics.horizontalAdvance(text);
    if (lines < 2) {
        return best;
    }
    for (qsizetype blank = text.indexOf(' '); blank >= 0; blank = text.indexOf(' ', blank + 1)) {
        const qreal first = metrics.horizontalAdvance(text.left(blank).trimmed());
        const qreal second = metrics.horizontalAdvance(text.mid(blank + 1).trimmed());
        best = std::min(best, std::max(first, second));
    }
    return best;
}

int Ceil(qreal width)
{
    return static_cast<int>(std::ceil(width));
}

// Each character of `characters` as a choice of its own.
QStringList Choices(QStringView characters)
{
    QStringList choices;
    for (const QChar character : characters) {
        choices << QString(character);
    }
    return choices;
}

} // namespace

CListCtrlEx::CListCtrlEx(QWidget* parent) : QTableWidget(parent), m_rowHeight(verticalHeader()->defaultSectionSize())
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
    header->setToolTip(heading); // a column the user narrowed cuts its heading
    setHorizontalHeaderItem(column, header);
    m_alignments[column] = align | Qt::AlignVCenter;
    if (width <= 0) {
        setColumnHidden(column, true);
    } else {
        setColumnWidth(column, width);
    }
}

void CListCtrlEx::InsertFittedColumn(const QString& heading, const QStringList& texts, Qt::Alignment align)
{
    const int column = columnCount();
    InsertColumn(heading, FitWidth(heading, texts), align);
    m_fitted[column] = texts;
    // The last column reaches the right edge, whether a scroll bar shows or not.
    horizontalHeader()->setStretchLastSection(true);
}

int CListCtrlEx::HeadingWidth(const QString& heading, int lines) const
{
    // The header draws its text inside the label rectangle of the section.
    const QHeaderView& header = *horizontalHeader();
    QStyleOptionHeader option;
    option.initFrom(&header);
    option.rect = QRect(0, 0, 100, header.height());
    const QRect label = header.style()->subElementRect(QStyle::SE_HeaderLabel, &option, &header);
    const int margins = option.rect.width() - label.width();
    return Ceil(TextWidth(QFontMetricsF(header.font()), heading, lines)) + margins;
}

int CListCtrlEx::CellWidth(const QString& text, int lines) const
{
    // The item delegate keeps this margin on either side of a cell's text,
    // and the grid line takes a pixel of the cell.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return Ceil(TextWidth(QFontMetricsF(font()), text, lines)) + 2 * margin + (showGrid() ? 1 : 0);
}

int CListCtrlEx::FitWidth(const QString& heading, const QStringList& texts, int lines) const
{
    int width = HeadingWidth(heading, lines);
    for (const QString& text : texts) {
        width = std::max(width, CellWidth(text, lines));
    }
    return width;
}

QString CListCtrlEx::WidestText(const TextParts& parts) const
{
    const QFontMetricsF metrics(font());
    QString widest;
    for (const QStringList& choices : parts) {
        // Measured after the text so far, so that a pair the font kerns counts as drawn.
        QString best;
        qreal bestWidth = -1;
        for (const QString& choice : choices) {
            const qreal width = metrics.horizontalAdvance(widest + choice);
            if (width > bestWidth) {
                best = choice;
                bestWidth = width;
            }
        }
        widest += best;
    }
    return widest;
}

QString CListCtrlEx::WidestMacText() const
{
    const QStringList hex = Choices(u"0123456789ABCDEF");
    TextParts parts;
    for (int byte = 0; byte < 6; ++byte) {
        if (byte > 0) {
            parts << QStringList{":"};
        }
        parts << hex << hex;
    }
    return WidestText(parts);
}

QStringList CListCtrlEx::WidestNumberTexts(int max) const
{
    const QString largest = QString::number(std::max(max, 0));
    QStringList texts;
    for (qsizetype length = 1; length <= largest.size(); ++length) {
        // A longer number has no leading zero; one of the largest length
        // starts with no digit above the largest's.
        const QChar first = length == largest.size() ? largest.front() : QChar('9');
        const QChar lowest = length == 1 ? QChar('0') : QChar('1');
        QStringList leading;
        for (char16_t digit = lowest.unicode(); digit <= first.unicode(); ++digit) {
            leading << QString(QChar(digit));
        }
        TextParts parts{leading};
        for (qsizetype rest = 1; rest < length; ++rest) {
            parts << Choices(u"0123456789");
        }
        texts << WidestText(parts);
    }
    return texts;
}

void CListCtrlEx::FitColumns()
{
    if (m_fitted.empty()) {
        return;
    }
    // Room beside a vertical scroll bar, so that more rows bring no
    // horizontal one.
    const int room = width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width();
    std::map<int, int> widths;
    int lines = 1;
    int spare = 0;
    for (;; ++lines) {
        widths.clear();
        int sum = 0;
        for (int column = 0; column < columnCount(); ++column) {
            if (isColumnHidden(column)) {
                continue;
            }
            const auto fitted = m_fitted.find(column);
            int width = fitted == m_fitted.end()
                            ? columnWidth(column)
                            : FitWidth(horizontalHeaderItem(column)->text(), fitted->second, lines);
            if (const auto lock = m_locks.find(column); lock != m_locks.end()) {
                width = std::max(width, lock->second);
            }
            widths[column] = width;
            sum += width;
        }
        spare = room - sum;
        if (spare >= 0 || lines == 2) {
            break;
        }
    }
    const bool twoLines = lines == 2;
    setWordWrap(twoLines);
    QHeaderView& header = *horizontalHeader();
    header.setDefaultAlignment(twoLines ? Qt::AlignCenter | Qt::Alignment(Qt::TextWordWrap) : Qt::AlignCenter);
    header.setMinimumHeight(twoLines ? header.sizeHint().height() + header.fontMetrics().lineSpacing() : 0);
    verticalHeader()->setDefaultSectionSize(std::max(m_rowHeight, lines * fontMetrics().lineSpacing() + 1));
    if (spare > 0 && widths.contains(m_fillColumn)) {
        widths[m_fillColumn] += spare;
    }
    for (const auto& [column, width] : widths) {
        setColumnWidth(column, width);
    }
}

void CListCtrlEx::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    FitColumns();
}

void CListCtrlEx::changeEvent(QEvent* event)
{
    QTableWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        FitColumns();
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
        // A text longer than its column (a name the user typed) shows whole on hover.
        cell->setToolTip(text);
    }
}

QString CListCtrlEx::GetItemText(int row, int column) const
{
    const QTableWidgetItem* cell = item(row, column);
    return cell != nullptr ? cell->text() : QString();
}

int CListCtrlEx::FindItem(int column, const QString& text) const
{
    for (int row = 0; !text.isEmpty() && row < rowCount(); ++row) {
        if (GetItemText(row, column) == text) {
            return row;
        }
    }
    return -1;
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
