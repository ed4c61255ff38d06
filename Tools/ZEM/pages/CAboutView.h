#pragma once
// The "About" page: version and release, the OEM logo, web link and
// copyright line, and the notices of the third-party software, both files
// installed in the program's folder.

#include "CPageView.h"

class CPictureBox;
class QPlainTextEdit;
class QPushButton;

inline constexpr const char* kLogoFile = "oemBig.bmp";
inline constexpr const char* kNoticesFile = "third_party_notices.txt";

class CAboutView : public CPageView
{
    Q_OBJECT

public:
    explicit CAboutView(const sPageContext& context, QWidget* parent = nullptr);
    ~CAboutView() override;

    void OnInitialUpdate() override;
    void OnStatusText(const QString&) override {}  // the page has no status line

    // The notices as the page shows them: the file's text as UTF-8, or the
    // missing-file message (and whether it was missing).
    static QString ReadNotices(const std::string& path, bool& missing);

private:
    void GetVersionInfo();
    void ShowLogo();
    void UpdateReadMe();
    void ShowReleaseDate();
    void ShowWebLink();
    void ShowCopyright();
    void OnLinkClicked();

    CPictureBox* m_logo;       // 1004
    QLabel* m_version;         // 1005
    QLabel* m_release;         // 1008
    QLabel* m_copyright;       // 1037
    QPushButton* m_link;       // 1006
    QPlainTextEdit* m_notices; // 1003
    QString m_linkAddress;
};
