#pragma once
// The editor's one form over an OEM preference record: it loads the file (or
// the defaults) into its controls and saves them back when Save is pressed.

#include <span>
#include <utility>
#include <vector>

#include <QWidget>

#include "OEMPrefs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class CUpDownCtrl;
class IPrompt;

class COEMFormView : public QWidget
{
    Q_OBJECT

public:
    explicit COEMFormView(IPrompt& prompt, QWidget* parent = nullptr);

    // Title, spin range, then the file into the record and the record into
    // the controls. Run at start and for each new document (Ctrl+N).
    void OnInitialUpdate();

    void LoadPrefs();
    // False when the file could not be written (the old one is then whole).
    [[nodiscard]] bool SavePrefs();
    void PrefsToControls();
    int ControlsToPrefs();

    void OnBnClickedSave();
    void OnCbnSelchangeQualityType();
    void OnDeltaposScanInterval(int pos, int delta);

    const sOEMPrefs& Prefs() const { return m_prefs; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildForm();

    IPrompt& m_prompt;
    sOEMPrefs m_prefs{};

    // Controls by the record field they show; each one's object name is the
    // field's name.
    std::vector<std::pair<int16_t sOEMPrefs::*, QCheckBox*>> m_flags;
    std::vector<std::pair<int16_t sOEMPrefs::*, QLineEdit*>> m_logos;
    std::vector<std::pair<std::span<char16_t> (*)(sOEMPrefs&), QLineEdit*>> m_texts;
    QLineEdit* m_scanInterval = nullptr;
    CUpDownCtrl* m_scanSpin = nullptr;
    QComboBox* m_qualityType = nullptr;
    QLabel* m_qualityExample = nullptr;
    QPushButton* m_save = nullptr;
};
