#include "CStaticSplitter.h"

namespace {

// A divider the mouse can neither take nor drag, and that shows no resize cursor.
class CFixedHandle : public QSplitterHandle
{
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void mousePressEvent(QMouseEvent*) override {}
    void mouseMoveEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}
};

} // namespace

CStaticSplitter::CStaticSplitter(QWidget* parent) : QSplitter(Qt::Horizontal, parent)
{
    setChildrenCollapsible(false);
    setOpaqueResize(false);
}

QSplitterHandle* CStaticSplitter::createHandle()
{
    auto* handle = new CFixedHandle(orientation(), this);
    handle->setCursor(Qt::ArrowCursor);
    return handle;
}

void CStaticSplitter::CreateStatic(QWidget* tree, CPageView* page, int treeWidth)
{
    addWidget(tree);
    addWidget(page);
    m_page = page;
    tree->setFixedWidth(treeWidth);
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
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
        replaceWidget(indexOf(old.get()), page);
    } else {
        addWidget(page);
    }
    old.reset();
    m_page = page;
    page->show();
    page->OnInitialUpdate();
    return true;
}
