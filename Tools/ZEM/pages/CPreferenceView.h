#pragma once
// A placeholder preferences page: one fixed text and the status line.
// Nothing in the program opens it.

#include "CPageView.h"

class CPreferenceView : public CPageView
{
    Q_OBJECT

public:
    explicit CPreferenceView(const sPageContext& context, QWidget* parent = nullptr);
};
