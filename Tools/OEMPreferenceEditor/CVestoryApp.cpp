#include "CVestoryApp.h"

#include <QAction>
#include <QApplication>

#include "CAboutDlg.h"
#include "CMainFrame.h"

CVestoryApp::CVestoryApp() = default;
CVestoryApp::~CVestoryApp() = default;

void CVestoryApp::InitInstance()
{
    QApplication::setStyle("Fusion");
    m_frame = std::make_unique<CMainFrame>(m_prompt);
    m_prompt.SetOwner(m_frame.get());
    QObject::connect(m_frame->AboutAction(), &QAction::triggered, m_frame.get(), [this] { OnAppAbout(); });
    m_frame->show();
}

void CVestoryApp::OnAppAbout()
{
    CAboutDlg about(m_opener, m_frame.get());
    about.exec();
}
