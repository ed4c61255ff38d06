#include "CPreferenceView.h"

#include <QVBoxLayout>

#include "widgets/PageWidgets.h"

CPreferenceView::CPreferenceView(const sPageContext& context, QWidget* parent)
    : CPageView(ePage::Preference, context, parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageText("Preferences"));
    layout->addStretch();
    layout->addWidget(MakeStatusLabel());
}
