#pragma once
// The "Options" page: automatic scanning on or off and its interval, 2 to
// 60 seconds, applied at once to the frame's scan timer.

#include "CPageView.h"

class CUpDownCtrl;
class QCheckBox;
class QLineEdit;

class CPLCOptionsView : public CPageView
{
    Q_OBJECT

public:
    explicit CPLCOptionsView(const sPageContext& context, QWidget* parent = nullptr);
    // Writes the interval shown back into the document.
    ~CPLCOptionsView() override;

    void OnInitialUpdate() override;

    void OnAutoScan();
    // The spin's step `delta` from `pos`: false when refused at an end.
    bool OnIntervalSpin(int pos, int delta);
    // The edit's leading number, in milliseconds (0 without one).
    [[nodiscard]] int GetIntervalMs() const;

private:
    QCheckBox* m_autoScan;     // 1055
    QLineEdit* m_interval;     // 1036
    CUpDownCtrl* m_spin;       // 1056
};
