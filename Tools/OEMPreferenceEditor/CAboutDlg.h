#pragma once
// "About Vestory": the brand picture, a link to the maker's site, the
// program's name, version, release date and copyright.

#include <QDialog>

class QPushButton;
class CPictureBox;
class IUrlOpener;

class CAboutDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CAboutDlg(IUrlOpener& opener, QWidget* parent = nullptr);

    // Opens the maker's address, only when it is an http(s) one.
    void OnLinkClicked();

private:
    IUrlOpener& m_opener;
    CPictureBox* m_picture;
    QPushButton* m_link;
};
