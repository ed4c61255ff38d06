#include "CLocalDeviceCombo.h"

#include "core/CUtilities.h"
#include "core/CZEMDoc.h"

CLocalDeviceCombo::CLocalDeviceCombo(CZEMDoc& doc, QWidget* parent) : CDropDownCombo(parent), m_doc(doc)
{
    setObjectName("device");
    connect(this, &CDropDownCombo::PopupShown, this, [this] { m_refill = false; });
    connect(this, &CDropDownCombo::PopupHidden, this, [this] { m_refill = true; });
    // Connected first, so a page's own handler sees the new selection.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (const auto mac = CUtilities::MacOfComboLine(itemText(index).toStdString())) {
            m_doc.SetSelectedLocalMac(*mac);
        }
    });
}

void CLocalDeviceCombo::RefillFromDoc()
{
    if (!m_refill) {
        return;
    }
    const sComboFill fill = CUtilities::FillLocalCombo(m_doc.CopyLocalDeviceList(), m_doc.GetSelectedLocalMac());
    Refill(fill.lines, fill.selected);
    if (fill.newSelection) {
        m_doc.SetSelectedLocalMac(*fill.newSelection);
    }
}
