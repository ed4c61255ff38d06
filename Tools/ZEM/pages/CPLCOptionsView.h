#pragma once
// The "Options" page: automatic scanning on or off and its interval, 2 to
// 60 seconds, applied at once to the frame's scan timer.

#include "CScanOptionsPage.h"

class CPLCOptionsView : public CScanOptionsPage
{
    Q_OBJECT

public:
    explicit CPLCOptionsView(const sPageContext& context, QWidget* parent = nullptr);
    // Writes the interval shown back into the document.
    ~CPLCOptionsView() override;

    void OnInitialUpdate() override;
    void OnAutoScan() override;

protected:
    // At an end the timer runs at that end, the document's interval untouched.
    void OnSpinEnd(int seconds) override;
    void OnIntervalChanged(int intervalMs) override;
};
