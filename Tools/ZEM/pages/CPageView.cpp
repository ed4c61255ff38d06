#include "CPageView.h"

#include "core/CZEMDoc.h"

CPageView::CPageView(ePage kind, const sPageContext& context, QWidget* parent)
    : QWidget(parent), m_ctx(context), m_kind(kind)
{
}

void CPageView::OnInitialUpdate()
{
    if (m_status != nullptr) {
        m_status->setText(QString::fromStdString(m_ctx.doc.GetStatusText()));
    }
}

void CPageView::OnStatusText(const QString& text)
{
    if (m_status != nullptr) {
        m_status->setText(text);
    }
}

void CPageView::DetachChildren()
{
    for (QObject* child : findChildren<QObject*>()) {
        child->disconnect(this);
        child->removeEventFilter(this);
    }
}

QLabel* CPageView::MakeStatusLabel()
{
    m_status = new QLabel(this);
    m_status->setObjectName("status");
    m_status->setTextInteractionFlags(Qt::NoTextInteraction);
    return m_status;
}
