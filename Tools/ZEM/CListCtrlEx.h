#pragma once
// The report list of the map page: one row per device, rows in alternating
// colours, single selection of whole rows, columns that can be locked
// against resizing (a locked column of width 0 stays hidden; its cells can
// still be read).

#include <map>

#include <QColor>
#include <QTableWidget>

class CListCtrlEx : public QTableWidget
{
    Q_OBJECT

public:
    explicit CListCtrlEx(QWidget* parent = nullptr);

    // Appends a column; cells of it take `align`. Width 0 hides it.
    void InsertColumn(const QString& heading, int width, Qt::Alignment align = Qt::AlignCenter);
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
    void DeleteAllItems();
    // The row holding the selection mark, -1 for none.
    [[nodiscard]] int GetSelectionMark() const;
    // Gives the row the focus and the selection.
    void SelectItem(int row);

    // The colours of a row: text and background.
    static QColor TextColour(int row);
    static QColor BackgroundColour(int row);

private:
    void OnSectionResized(int column, int oldSize, int newSize);
    // Every row from `row` on takes the colours of its place.
    void Recolour(int row);

    std::map<int, int> m_locks;  // column -> lock width
    std::map<int, Qt::Alignment> m_alignments;
};
