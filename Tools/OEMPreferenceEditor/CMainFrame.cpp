#include "CMainFrame.h"

#include <QAction>
#include <QMenuBar>

#include "COEMFormView.h"

namespace {
constexpr int kWidth = 408;
constexpr int kHeight = 500;
} // namespace

CMainFrame::CMainFrame(IPrompt& prompt, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_form(new COEMFormView(prompt))
{
    setObjectName("mainFrame");
    setFixedSize(kWidth, kHeight);
    m_about = menuBar()->addMenu("&About")->addAction("About Vestory...");
    m_about->setObjectName("aboutAction");

    auto* newDocument = new QAction(this);
    newDocument->setShortcut(QKeySequence::New);
    addAction(newDocument);
    connect(newDocument, &QAction::triggered, this, &CMainFrame::OnFileNew);

    setCentralWidget(m_form);
    m_form->OnInitialUpdate();
}

void CMainFrame::OnFileNew()
{
    m_form->OnInitialUpdate();
}
