#pragma once
// The main window's split: the navigation tree on the left at a fixed
// width, a divider that cannot be moved, and one page on the right.

#include <functional>

#include <QWidget>

#include "pages/CPageView.h"

class QHBoxLayout;

class CStaticSplitter : public QWidget
{
    Q_OBJECT

public:
    explicit CStaticSplitter(QWidget* parent = nullptr);

    // The two panes, once: the tree of width `treeWidth` and the first page.
    void CreateStatic(QWidget* tree, CPageView* page, int treeWidth);
    [[nodiscard]] CPageView* Page() const { return m_page; }
    [[nodiscard]] QWidget* Tree() const { return m_tree; }

    // Replaces the page by a new one of `kind` made by `create`; nothing
    // (false) when the page already is of that kind or none was made. The
    // old page goes before the new one builds its content.
    bool ReplaceView(ePage kind, const std::function<CPageView*()>& create);

private:
    QHBoxLayout* m_layout;
    QWidget* m_tree = nullptr;
    CPageView* m_page = nullptr;
};
