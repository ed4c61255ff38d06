#pragma once
// The access-point counterpart of the "Options" page: access-point polling
// on or off and its interval, 2 to 60 seconds, applied to the poll and the
// frame's timer 2. Nothing in the program opens it.

#include "CScanOptionsPage.h"

class CAPOptionsView : public CScanOptionsPage
{
    Q_OBJECT

public:
    explicit CAPOptionsView(const sPageContext& context, QWidget* parent = nullptr);
    // Writes the interval shown back into the document.
    ~CAPOptionsView() override;

    void OnInitialUpdate() override;
    void OnAutoScan() override;

protected:
    void OnIntervalChanged(int intervalMs) override;
};
