#pragma once
// The main window's split: the navigation tree on the left at a fixed
// width, one page on the right. The divider cannot be moved.

#include <functional>
#include <memory>

#include <QSplitter>

#include "CPageView.h"

class CStaticSplitter : public QSplitter
{
    Q_OBJECT

public:
    explicit CStaticSplitter(QWidget* parent = nullptr);

    // The two panes, once: the tree of width `treeWidth` and the first page.
    void CreateStatic(QWidget* tree, CPageView* page, int treeWidth);
    [[nodiscard]] CPageView* Page() const { return m_page; }

    // Replaces the page by a new one of `kind` made by `create`; nothing
    // (false) when the page already is of that kind or none was made. The
    // old page goes before the new one builds its content.
    bool ReplaceView(ePage kind, const std::function<CPageView*()>& create);

protected:
    QSplitterHandle* createHandle() override;

private:
    CPageView* m_page = nullptr;
};
