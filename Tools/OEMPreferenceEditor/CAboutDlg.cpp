#include "CAboutDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "BrandTexts.h"
#include "IUrlOpener.h"
#include "ReleaseText.h"
#include "platform/picturebox/CPictureBox.h"

namespace {
// Relative to the current folder, as the program has always looked for it.
const char* const kLogoPath = "./Morvaine_logo.png";
const char* const kProductText = "OEM Preference Editor";
const char* const kVersionText = "2-0-2";
constexpr std::string_view kReleaseDate = "20131101";
} // namespace

CAboutDlg::CAboutDlg(IUrlOpener& opener, QWidget* parent)
    : QDialog(parent)
    , m_opener(opener)
    , m_picture(new CPictureBox)
    , m_link(new QPushButton(QString::fromStdU16String(std::u16string(brand::kWebHost))))
{
    setWindowTitle("About Vestory");
    setFixedSize(291, 366);

    m_picture->setObjectName("picture");
    m_picture->setFixedHeight(120);
    m_picture->SetBitmapPath(kLogoPath);

    // A link drawn as one: a flat button with underlined link-coloured text.
    m_link->setObjectName("link");
    m_link->setFlat(true);
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->setAutoDefault(false);
    QFont font = m_link->font();
    font.setUnderline(true);
    m_link->setFont(font);
    m_link->setStyleSheet("color: palette(link); text-align: left;");
    connect(m_link, &QPushButton::clicked, this, &CAboutDlg::OnLinkClicked);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_picture);
    layout->addWidget(m_link);
    const std::pair<const char*, QString> kTexts[] = {
        {"product", kProductText},
        {"version", kVersionText},
        {"release", QString::fromStdString(ReleaseText(kReleaseDate))},
        {"copyright", QString::fromStdU16String(std::u16string(brand::kCopyright))},
    };
    for (const auto& [name, text] : kTexts) {
        auto* label = new QLabel(text);
        label->setObjectName(name);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    layout->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ok");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

void CAboutDlg::OnLinkClicked()
{
    const QUrl url(QString::fromUtf8(brand::kMakerUrl.data(), static_cast<qsizetype>(brand::kMakerUrl.size())));
    if (IUrlOpener::IsWebUrl(url)) {
        m_opener.OpenUrl(url);
    }
}
