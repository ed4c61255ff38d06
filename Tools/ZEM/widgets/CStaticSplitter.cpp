#include "CStaticSplitter.h"

#include <memory>

#include <QFrame>
#include <QHBoxLayout>

CStaticSplitter::CStaticSplitter(QWidget* parent) : QWidget(parent), m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void CStaticSplitter::CreateStatic(QWidget* tree, CPageView* page, int treeWidth)
{
    m_tree = tree;
    m_page = page;
    tree->setFixedWidth(treeWidth);
    // The bar between the panes: drawn, but nothing to take hold of.
    auto* divider = new QFrame;
    divider->setObjectName("divider");
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    m_layout->addWidget(tree);
    m_layout->addWidget(divider);
    m_layout->addWidget(page, 1);
}

bool CStaticSplitter::ReplaceView(ePage kind, const std::function<CPageView*()>& create)
{
    if (m_page != nullptr && m_page->Kind() == kind) {
        return false;
    }
    CPageView* page = create();
    if (page == nullptr) {
        return false;
    }
    // The old page goes first: it writes back what it holds as it goes.
    std::unique_ptr<CPageView> old(m_page);
    if (old) {
        delete m_layout->replaceWidget(old.get(), page);
    } else {
        m_layout->addWidget(page, 1);
    }
    old.reset();
    m_page = page;
    page->show();
    page->OnInitialUpdate();
    return true;
}
