#pragma once
// The navigation tree: the powerline pages, the wireless page when the OEM
// preferences enable access-point management, and About. Choosing an item
// with a page asks the frame to show it.

#include <functional>

#include <QTreeWidget>

#include "pages/CPageView.h"

class CWinLog;

class COptionsView : public QTreeWidget
{
    Q_OBJECT

public:
    COptionsView(CWinLog& log, std::function<void(ePage)> switchView, QWidget* parent = nullptr);

    // Builds the tree once; the "WIFI Network" group only with `apManagement`.
    void OnInitialUpdate(bool apManagement);
    // The item of a page (the first when two share a kind), or none.
    [[nodiscard]] QTreeWidgetItem* ItemOf(ePage page) const;

private:
    void OnSelchanged(QTreeWidgetItem* current);

    CWinLog& m_log;
    std::function<void(ePage)> m_switchView;
};
