#pragma once
// The report list of the map page: one row per device, rows in alternating
// colours, single selection of whole rows, columns that can be locked
// against resizing (a locked column of width 0 stays hidden; its cells can
// still be read). Columns can be sized from the font to the texts the
// program writes into them, or to the widest text their format gives.

#include <map>

#include <QColor>
#include <QList>
#include <QStringList>
#include <QTableWidget>

class CListCtrlEx : public QTableWidget
{
    Q_OBJECT

public:
    explicit CListCtrlEx(QWidget* parent = nullptr);

    // Appends a column; cells of it take `align`. Width 0 hides it.
    void InsertColumn(const QString& heading, int width, Qt::Alignment align = Qt::AlignCenter);
    // Appends a column that the list sizes from its font (FitColumns) so
    // that the heading and each of `texts`, the texts the program writes
    // into it, show whole.
    void InsertFittedColumn(const QString& heading, const QStringList& texts, Qt::Alignment align = Qt::AlignCenter);
    // The fitted column that takes the width the others leave.
    void SetFillColumn(int column) { m_fillColumn = column; }
    // Sizes the fitted columns to the list's width: each on one line when
    // all fit beside a vertical scroll bar, else with headings and cells
    // broken at their blanks onto two lines. The last column takes what
    // the scroll bar leaves while it is hidden.
    void FitColumns();
    // The least width that shows `heading` and each of `texts` whole in the
    // list's font, each on one line or broken at its blanks onto `lines`
    // (1 or 2).
    [[nodiscard]] int FitWidth(const QString& heading, const QStringList& texts, int lines = 1) const;
    // A text format as the choices for each of its parts in turn, e.g.
    // {"00".."23"}, {":"}, {"00".."59"}: every text it gives takes one
    // choice of each part.
    using TextParts = QList<QStringList>;
    // The widest text of such a format in the list's font: each part's
    // widest choice after the ones before it.
    [[nodiscard]] QString WidestText(const TextParts& parts) const;
    // The widest MAC address text in the list's font.
    [[nodiscard]] QString WidestMacText() const;
    // For each length a number from 0 to `max` can have, a "%d" text of
    // that length at least as wide as every such number in the list's font
    // (past the first digit, every digit may stand at every place).
    [[nodiscard]] QStringList WidestNumberTexts(int max) const;
    // Resizable: the column is unlocked. Otherwise its divider cannot be
    // dragged and no width below `lockWidth` is taken.
    void SetColumnResizable(int column, int lockWidth, bool resizable);
    [[nodiscard]] bool IsColumnLocked(int column) const { return m_locks.contains(column); }

    // A new empty row at `row`, its cells in the row's colours.
    void InsertItem(int row);
    // Removes the row; the rows below take their new colours.
    void DeleteItem(int row);
    void SetItemText(int row, int column, const QString& text);
    [[nodiscard]] QString GetItemText(int row, int column) const;
    // The first row whose cell in `column` reads `text`; -1 when none does,
    // or `text` is empty.
    [[nodiscard]] int FindItem(int column, const QString& text) const;
    void DeleteAllItems();
    // The row holding the selection mark, -1 for none.
    [[nodiscard]] int GetSelectionMark() const;
    // Gives the row the focus and the selection.
    void SelectItem(int row);

    // The colours of a row: text and background.
    static QColor TextColour(int row);
    static QColor BackgroundColour(int row);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void OnSectionResized(int column, int oldSize, int newSize);
    [[nodiscard]] int HeadingWidth(const QString& heading, int lines) const;
    [[nodiscard]] int CellWidth(const QString& text, int lines) const;
    // Every row from `row` on takes the colours of its place.
    void Recolour(int row);

    std::map<int, int> m_locks;  // column -> lock width
    std::map<int, Qt::Alignment> m_alignments;
    std::map<int, QStringList> m_fitted;  // column -> the program's texts
    int m_fillColumn = -1;
    int m_rowHeight;  // the style's row height
};
