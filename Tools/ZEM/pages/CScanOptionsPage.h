#pragma once
// What the powerline and the access-point options pages share: the "Scan
// Options" group (the automatic-scan box, the read-only interval edit, its
// spin without buddy and "sec"), and a spin that stops at 2 and 60 seconds.

#include "CPageView.h"

class CUpDownCtrl;
class QCheckBox;
class QLineEdit;

class CScanOptionsPage : public CPageView
{
    Q_OBJECT

public:
    static constexpr int kMinSeconds = 2;
    static constexpr int kMaxSeconds = 60;

    // The box was clicked (or the page opened): apply it.
    virtual void OnAutoScan() = 0;
    // The spin's step `delta` from `pos`: false when refused at an end,
    // where the edit shows that end.
    bool OnIntervalSpin(int pos, int delta);
    // The edit's leading number, in milliseconds (0 without one).
    [[nodiscard]] int GetIntervalMs() const;

protected:
    CScanOptionsPage(ePage kind, const sPageContext& context, QWidget* parent);

    // The spin's range, the interval in spin and edit, the box; then the box applied.
    void ShowOptions(int intervalMs, bool on);
    // A step refused at the end of `seconds`.
    virtual void OnSpinEnd(int /*seconds*/) {}
    // A step taken to `intervalMs`.
    virtual void OnIntervalChanged(int intervalMs) = 0;

    QCheckBox* m_autoScan;
    QLineEdit* m_interval;
    CUpDownCtrl* m_spin;
};
