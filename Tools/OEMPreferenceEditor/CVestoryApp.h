#pragma once
// The editor's application: Fusion style, the main window with its form, and
// the About box from the menu.

#include <memory>

#include "IPrompt.h"
#include "IUrlOpener.h"

class CMainFrame;

class CVestoryApp
{
public:
    CVestoryApp();
    ~CVestoryApp();

    // Creates and shows the main window (the QApplication must exist).
    void InitInstance();
    void OnAppAbout();

    CMainFrame* MainFrame() const { return m_frame.get(); }

private:
    CMessageBoxPrompt m_prompt;
    CDesktopUrlOpener m_opener;
    std::unique_ptr<CMainFrame> m_frame;
};
