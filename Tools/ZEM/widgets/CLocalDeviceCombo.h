#pragma once
// The "Selected Local Device" list of the setup and advanced pages: filled
// from the document's local devices (not while the user has it open), and
// the user's choice becomes the document's selected local device.

#include "CDropDownCombo.h"

class CZEMDoc;

class CLocalDeviceCombo : public CDropDownCombo
{
    Q_OBJECT

public:
    explicit CLocalDeviceCombo(CZEMDoc& doc, QWidget* parent = nullptr);

    void RefillFromDoc();

private:
    CZEMDoc& m_doc;
    bool m_refill = true;  // clear while the list is open
};
