#pragma once
// The core's box icons as Qt's.

#include <QMessageBox>

#include "core/IUiBridge.h"

inline QMessageBox::Icon IconOf(eBoxIcon icon)
{
    switch (icon) {
    case eBoxIcon::Information:
        return QMessageBox::Information;
    case eBoxIcon::Error:
        return QMessageBox::Critical;
    case eBoxIcon::Warning:
        return QMessageBox::Warning;
    case eBoxIcon::Question:
        return QMessageBox::Question;
    case eBoxIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}
