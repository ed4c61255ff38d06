#include "CAboutView.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "IUrlOpener.h"
#include "widgets/PageWidgets.h"
#include "core/CUtilities.h"
#include "core/CWinLog.h"
#include "core/CZEMDoc.h"
#include "platform/FileIO.h"
#include "platform/picturebox/CPictureBox.h"

namespace {

constexpr const char* kMissingNotices =
    "third_party_notices.txt file is missing. The ZEM may not have been properly installed. For additional "
    "copyright information, see the copyright file of the libpcap package in /usr/share/doc.";

constexpr size_t kNoticesMax = 4 * 1024 * 1024;

QString OEMFieldText(const OEMText& field)
{
    return QString::fromStdU16String(std::u16string(OEMTextView(field)));
}

} // namespace

CAboutView::CAboutView(const sPageContext& context, QWidget* parent)
    : CPageView(ePage::About, context, parent),
      m_logo(new CPictureBox(this)),
      m_version(PageLabel("version")),
      m_release(PageLabel("release")),
      m_copyright(PageLabel("copyright")),
      m_link(PageButton("", "link")),
      m_notices(new QPlainTextEdit)
{
    m_logo->setObjectName("logo");
    m_notices->setObjectName("notices");
    m_notices->setReadOnly(true);
    m_notices->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_link->setFlat(true);
    QFont font = m_link->font();
    font.setUnderline(true);
    m_link->setFont(font);
    m_link->setStyleSheet("color: palette(link); text-align: left;");
    m_copyright->setWordWrap(true);

    auto* title = PageLabel("product");
    title->setText("Morvaine Lumenar");
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);

    // The logo sits where the OEM preferences put it; the texts follow below it.
    const sOEMPrefs& prefs = m_ctx.doc.Prefs();
    auto* layout = new QVBoxLayout(this);
    layout->addSpacing(std::max(0, prefs.lgLogoTop + prefs.lgLogoHeight));
    layout->addWidget(title);
    layout->addWidget(m_version);
    layout->addWidget(m_release);
    layout->addWidget(m_copyright);
    layout->addWidget(m_link, 0, Qt::AlignLeft);
    layout->addWidget(new QLabel("License Copyrights:"));
    layout->addWidget(m_notices, 1);

    connect(m_link, &QPushButton::clicked, this, &CAboutView::OnLinkClicked);
}

CAboutView::~CAboutView()
{
    DetachChildren();
}

void CAboutView::OnInitialUpdate()
{
    CPageView::OnInitialUpdate();
    GetVersionInfo();
    ShowLogo();
    UpdateReadMe();
    ShowReleaseDate();
    ShowWebLink();
    ShowCopyright();
}

void CAboutView::GetVersionInfo()
{
    m_ctx.log.Log(3, "---In GetVersionInfo---");
    m_version->setText(QString::fromStdString(CUtilities::GetVersionText()));
    m_ctx.log.Log(3, "---Out GetVersionInfo---");
}

void CAboutView::ShowLogo()
{
    const sOEMPrefs& prefs = m_ctx.doc.Prefs();
    m_logo->setGeometry(prefs.lgLogoLeft, prefs.lgLogoTop, prefs.lgLogoWidth, prefs.lgLogoHeight);
    m_logo->SetBitmapPath(QString::fromStdString(m_ctx.programFolder + "/" + kLogoFile));
    m_logo->raise();
    m_logo->update();
}

QString CAboutView::ReadNotices(const std::string& path, bool& missing)
{
    const sFileBytes file = ReadWholeFile(path, kNoticesMax);
    missing = file.status != eFileRead::Ok;
    if (missing) {
        return kMissingNotices;
    }
    // UTF-8 as written; a byte that is no UTF-8 shows as a replacement
    // character instead of ending the text.
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(file.bytes.data()),
                                     static_cast<qsizetype>(file.bytes.size()));
    text.replace("\r\n", "\n");
    return text;
}

void CAboutView::UpdateReadMe()
{
    m_ctx.log.Log(3, "---In UpdateReadMe---");
    bool missing = false;
    const QString text = ReadNotices(m_ctx.programFolder + "/" + kNoticesFile, missing);
    if (missing) {
        m_ctx.log.Log(0, text.toStdString());
    }
    m_notices->setPlainText(text);
    m_ctx.log.Log(3, "---Out UpdateReadMe---");
}

void CAboutView::ShowReleaseDate()
{
    m_release->setText(QString::fromStdString(CUtilities::GetReleaseText()));
}

void CAboutView::ShowWebLink()
{
    m_linkAddress = OEMFieldText(m_ctx.doc.Prefs().webAddress);
    m_link->setText(m_linkAddress);
}

void CAboutView::ShowCopyright()
{
    m_copyright->setText(OEMFieldText(m_ctx.doc.Prefs().copyright));
}

void CAboutView::OnLinkClicked()
{
    // The address comes from a file other programs write: only web
    // addresses are opened, never a local program or file.
    // A bare host ("www...") is a web address; anything that names a local
    // file or another scheme is refused.
    const QUrl url = QUrl::fromUserInput(m_linkAddress);
    if (IUrlOpener::IsWebUrl(url)) {
        m_ctx.urls.OpenUrl(url);
    }
}
