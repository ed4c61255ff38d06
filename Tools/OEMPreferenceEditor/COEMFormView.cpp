#include "COEMFormView.h"

#include <algorithm>
#include <limits>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>

#include "COEMPrefsFile.h"
#include "CUpDownCtrl.h"
#include "IPrompt.h"

namespace {

constexpr int kScanMin = 1;
constexpr int kScanMax = 60;
// Text edits leave room for the terminating zero unit of their field.
constexpr int kTextMax = static_cast<int>(std::tuple_size_v<OEMText>) - 1;
constexpr int kOuiMax = static_cast<int>(std::tuple_size_v<OEMOuiText>) - 1;

// Rows sit closer than the style would set them: the window's height is
// fixed, and the quality example may take three lines.
constexpr int kRowSpacing = 2;

const char* const kTitle = "OEM Preference Editor";
const char* const kSaved = "Preferences saved.";
const char* const kSavedCaption = "Success";
const char* const kSaveFailed =
    "Error occurred while saving data. Please make sure you have sufficient privileges.";
const char* const kSaveFailedCaption = "Save";

// Check boxes: object name (the field's), text, field, place in the
// "Functionality" grid.
struct FlagRow {
    const char* name;
    const char* text;
    int16_t sOEMPrefs::*field;
    int row;
    int column;
};
constexpr FlagRow kFlags[] = {
    {"autoScan", "Auto Scan", &sOEMPrefs::autoScan, 0, 0},
    {"showOnlyActive", "Show Only Active", &sOEMPrefs::showOnlyActive, 1, 0},
    {"showRate", "Show Rate", &sOEMPrefs::showRate, 2, 0},
    {"upgradeCapability", "Upgrade Capability", &sOEMPrefs::upgradeCapability, 2, 1},
    {"showQuality", "Show Quality", &sOEMPrefs::showQuality, 3, 0},
    {"timeFormatAMPM", "Time Format AM/PM", &sOEMPrefs::timeFormatAMPM, 3, 1},
    {"apManagement", "AP Management", &sOEMPrefs::apManagement, 4, 0},
};

// Logo number edits (label = field name); the small logo's are hidden. Row
// -1 is the row below the groups.
struct NumberRow {
    const char* name;
    int16_t sOEMPrefs::*field;
    bool hidden;
    int row;
    int column;
};
constexpr NumberRow kLogos[] = {
    {"lgLogoLeft", &sOEMPrefs::lgLogoLeft, false, 1, 0},
    {"lgLogoTop", &sOEMPrefs::lgLogoTop, false, 1, 1},
    {"lgLogoWidth", &sOEMPrefs::lgLogoWidth, false, 2, 0},
    {"lgLogoHeight", &sOEMPrefs::lgLogoHeight, false, 2, 1},
    {"smLogoWidth", &sOEMPrefs::smLogoWidth, true, 3, 0},
    {"smLogoHeight", &sOEMPrefs::smLogoHeight, true, 3, 1},
    {"smLogoLeft", &sOEMPrefs::smLogoLeft, true, -1, 0},
    {"smLogoTop", &sOEMPrefs::smLogoTop, true, -1, 1},
};

// Text edits: the half-width ones share row 0, the wide ones take a row each.
struct TextRow {
    const char* name;
    const char* label;
    int maxLength;
    std::span<char16_t> (*field)(sOEMPrefs&);
    int row;
    int column;
    bool wide;
};
const TextRow kTexts[] = {
    {"vendorName", "Vendor Name", kTextMax, [](sOEMPrefs& p) { return std::span<char16_t>(p.vendorName); }, 0, 0, false},
    {"oui", "OUI", kOuiMax, [](sOEMPrefs& p) { return std::span<char16_t>(p.oui); }, 0, 1, false},
    {"webAddress", "Web Address", kTextMax, [](sOEMPrefs& p) { return std::span<char16_t>(p.webAddress); }, 4, 0, true},
    {"copyright", "Copyright", kTextMax, [](sOEMPrefs& p) { return std::span<char16_t>(p.copyright); }, 5, 0, true},
    {"appName", "App Name", kTextMax, [](sOEMPrefs& p) { return std::span<char16_t>(p.appName); }, 6, 0, true},
};

// Quality combo items (index = qualityType) and the example each shows.
struct QualityRow {
    const char* item;
    const char* example;
};
constexpr QualityRow kQuality[] = {
    {"Linear Rate", "e.g. -, |, ||, |||, |||||, |||||"},
    {"Text Rate", "e.g. -, Offline, Good, Excellent"},
    {"Binary Rate", "e.g. -, Bad , Good"},
    {"Dot Rate", "e.g. -, o , oo, ooo, oooo"},
    {"LED Rate", "e.g. -, =, ==, ===, ====",},
    {"Percentage Rate", "e.g. -, 1-20%, 21-40%, 41-60%, 61-80%"},
    {"Exact Percentage ", "e.g. -, 25%, 52%, 86%, 100%"},
};
constexpr int kQualityCount = static_cast<int>(std::size(kQuality));

// Logo numbers are 16-bit: the user types digits up to 32767; a value that
// came from the file, negative included, stays valid so it saves unchanged.
class CLogoValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        if (input.isEmpty()) {
            return Acceptable;
        }
        bool ok = false;
        const int value = input.toInt(&ok);
        const bool digits = std::all_of(input.begin() + (input.startsWith('-') ? 1 : 0), input.end(),
                                        [](QChar c) { return c >= '0' && c <= '9'; });
        return ok && digits && value >= std::numeric_limits<int16_t>::min() && value <= std::numeric_limits<int16_t>::max()
                   ? Acceptable
                   : Invalid;
    }
};

// A number from an edit: 0 when empty or not a number, as the dialog's
// integer read gives.
int EditNumber(const QLineEdit* edit)
{
    bool ok = false;
    const int value = edit->text().toInt(&ok);
    return ok ? value : 0;
}

// A field's text for its edit, cut to the edit's length without halving a
// surrogate pair (a file may fill the field to its last unit).
QString EditText(std::u16string_view text, int maxLength)
{
    auto n = std::min(text.size(), static_cast<std::size_t>(maxLength));
    if (n > 0 && n < text.size() && QChar::isHighSurrogate(text[n - 1])) {
        --n;
    }
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(n));
}

} // namespace

COEMFormView::COEMFormView(IPrompt& prompt, QWidget* parent)
    : QWidget(parent)
    , m_prompt(prompt)
{
    BuildForm();
}

void COEMFormView::BuildForm()
{
    auto* functionality = new QGroupBox("Functionality");
    auto* fgrid = new QGridLayout(functionality);
    fgrid->setVerticalSpacing(kRowSpacing);
    for (const FlagRow& row : kFlags) {
        auto* box = new QCheckBox(row.text);
        box->setObjectName(row.name);
        fgrid->addWidget(box, row.row, row.column);
        m_flags.emplace_back(row.field, box);
    }
    // Rows of their own in the grid keep the style's spacing across.
    auto* scan = new QHBoxLayout;
    scan->setSpacing(fgrid->horizontalSpacing());
    m_scanInterval = new QLineEdit;
    m_scanInterval->setObjectName("scanInterval");
    m_scanInterval->setReadOnly(true);
    m_scanInterval->setFixedWidth(40);
    m_scanSpin = new CUpDownCtrl;
    m_scanSpin->setObjectName("scanIntervalSpin");
    scan->addWidget(new QLabel("Scan Interval"));
    scan->addWidget(m_scanInterval);
    scan->addWidget(m_scanSpin);
    scan->addWidget(new QLabel("sec"));
    scan->addStretch();
    fgrid->addLayout(scan, 0, 1);
    connect(m_scanSpin, &CUpDownCtrl::DeltaPos, this, &COEMFormView::OnDeltaposScanInterval);

    auto* quality = new QHBoxLayout;
    quality->setSpacing(fgrid->horizontalSpacing());
    m_qualityType = new QComboBox;
    m_qualityType->setObjectName("qualityType");
    for (const QualityRow& row : kQuality) {
        m_qualityType->addItem(row.item);
    }
    // The combo never narrower than its longest item; the example takes the
    // rest of the row and breaks onto more lines where the font needs them.
    m_qualityType->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_qualityExample = new QLabel;
    m_qualityExample->setObjectName("qualityExample");
    m_qualityExample->setWordWrap(true);
    QSizePolicy examplePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    examplePolicy.setHeightForWidth(true);
    m_qualityExample->setSizePolicy(examplePolicy);
    quality->addWidget(new QLabel("Quality Type"));
    quality->addWidget(m_qualityType);
    quality->addWidget(m_qualityExample, 1);
    fgrid->addLayout(quality, 5, 0, 1, 2);
    // Only a change by the user shows the example, never one by the program.
    connect(m_qualityType, &QComboBox::activated, this, &COEMFormView::OnCbnSelchangeQualityType);

    auto* vendor = new QGroupBox("Vendor");
    auto* vgrid = new QGridLayout(vendor);
    vgrid->setVerticalSpacing(kRowSpacing);
    auto* bottom = new QHBoxLayout;
    for (const NumberRow& row : kLogos) {
        auto* label = new QLabel(row.name);
        auto* edit = new QLineEdit;
        edit->setObjectName(row.name);
        edit->setValidator(new CLogoValidator(edit));
        if (row.row < 0) {
            bottom->addWidget(label);
            bottom->addWidget(edit);
        } else {
            vgrid->addWidget(label, row.row, row.column * 2);
            vgrid->addWidget(edit, row.row, row.column * 2 + 1);
        }
        // Only hidden ones are touched: showing a widget before it has a
        // parent maps it as a window of its own on the display.
        if (row.hidden) {
            label->hide();
            edit->hide();
        }
        m_logos.emplace_back(row.field, edit);
    }
    for (const TextRow& row : kTexts) {
        auto* edit = new QLineEdit;
        edit->setObjectName(row.name);
        edit->setMaxLength(row.maxLength);
        vgrid->addWidget(new QLabel(row.label), row.row, row.column * 2);
        vgrid->addWidget(edit, row.row, row.column * 2 + 1, 1, row.wide ? 3 : 1);
        m_texts.emplace_back(row.field, edit);
    }

    auto* preferences = new QGroupBox("Preferences");
    auto* pbox = new QVBoxLayout(preferences);
    pbox->addWidget(functionality);
    pbox->addWidget(vendor);

    m_save = new QPushButton("Save");
    m_save->setObjectName("save");
    m_save->setDefault(true);
    bottom->addStretch();
    bottom->addWidget(m_save);
    connect(m_save, &QPushButton::clicked, this, &COEMFormView::OnBnClickedSave);

    auto* top = new QVBoxLayout(this);
    top->addWidget(preferences);
    top->addLayout(bottom);
    top->addStretch();
}

void COEMFormView::OnInitialUpdate()
{
    window()->setWindowTitle(kTitle);
    m_scanSpin->SetRange(kScanMin, kScanMax);
    LoadPrefs();
    PrefsToControls();
}

void COEMFormView::LoadPrefs()
{
    COEMPrefsFile::Read(COEMPrefsFile::DefaultPath(), m_prefs);
}

bool COEMFormView::SavePrefs()
{
    return COEMPrefsFile::Write(COEMPrefsFile::DefaultPath(), m_prefs);
}

void COEMFormView::PrefsToControls()
{
    for (auto [field, box] : m_flags) {
        box->setChecked(m_prefs.*field != 0);
    }
    m_scanSpin->SetPos(m_prefs.scanInterval);
    m_scanInterval->setText(QString::number(m_prefs.scanInterval));
    const int quality = m_prefs.qualityType;
    m_qualityType->setCurrentIndex(quality >= 0 && quality < kQualityCount ? quality : 0);
    for (auto [field, edit] : m_texts) {
        edit->setText(EditText(OEMTextView(field(m_prefs)), edit->maxLength()));
        edit->setCursorPosition(0);  // a text longer than its edit shows from its start
    }
    for (auto [field, edit] : m_logos) {
        edit->setText(QString::number(m_prefs.*field));
    }
}

int COEMFormView::ControlsToPrefs()
{
    for (auto [field, box] : m_flags) {
        m_prefs.*field = box->isChecked() ? 1 : 0;
    }
    // Saved as shown: the main program clamps what it reads.
    m_prefs.scanInterval = EditNumber(m_scanInterval);
    m_prefs.qualityType = static_cast<int16_t>(m_qualityType->currentIndex());
    for (auto [field, edit] : m_texts) {
        SetOEMText(field(m_prefs), edit->text().toStdU16String());
    }
    for (auto [field, edit] : m_logos) {
        m_prefs.*field = static_cast<int16_t>(std::clamp(EditNumber(edit), int{std::numeric_limits<int16_t>::min()},
                                                         int{std::numeric_limits<int16_t>::max()}));
    }
    return 1;
}

void COEMFormView::OnBnClickedSave()
{
    ControlsToPrefs();
    if (SavePrefs()) {
        m_prompt.ShowMessage(kSaved, kSavedCaption, QMessageBox::NoIcon);
    } else {
        m_prompt.ShowMessage(kSaveFailed, kSaveFailedCaption, QMessageBox::Warning);
    }
}

void COEMFormView::OnCbnSelchangeQualityType()
{
    const int index = m_qualityType->currentIndex();
    m_qualityExample->setText(kQuality[index >= 0 && index < kQualityCount ? index : 0].example);
}

void COEMFormView::OnDeltaposScanInterval(int pos, int delta)
{
    if (pos <= kScanMin && delta < 0) {
        m_scanInterval->setText(QString::number(kScanMin));
    } else if (pos >= kScanMax && delta > 0) {
        m_scanInterval->setText(QString::number(kScanMax));
    } else {
        m_scanInterval->setText(QString::number(pos + delta));
    }
}

void COEMFormView::keyPressEvent(QKeyEvent* event)
{
    // Save is the form's default button: Enter in any control presses it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_save->click();
        return;
    }
    QWidget::keyPressEvent(event);
}
