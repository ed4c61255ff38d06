#pragma once
// The editor's main window: fixed at 408 x 500, one menu "&About", the form
// as its only content. Ctrl+N starts a new document: the file is read again
// and unsaved edits go.

#include <QMainWindow>

class QAction;
class COEMFormView;
class IPrompt;

class CMainFrame : public QMainWindow
{
    Q_OBJECT

public:
    explicit CMainFrame(IPrompt& prompt, QWidget* parent = nullptr);

    COEMFormView* FormView() const { return m_form; }
    QAction* AboutAction() const { return m_about; }

    void OnFileNew();

private:
    COEMFormView* m_form;
    QAction* m_about;
};
