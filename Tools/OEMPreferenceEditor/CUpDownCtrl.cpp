#include "CUpDownCtrl.h"

#include <algorithm>
#include <tuple>

#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

CUpDownCtrl::CUpDownCtrl(QWidget* parent)
    : QWidget(parent)
    , m_up(new QToolButton(this))
    , m_down(new QToolButton(this))
{
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (auto [button, arrow, name, delta] : {std::tuple{m_up, Qt::UpArrow, "up", 1},
                                              std::tuple{m_down, Qt::DownArrow, "down", -1}}) {
        button->setObjectName(name);
        button->setArrowType(arrow);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(16, 11);
        layout->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, delta = delta] { Step(delta); });
    }
}

void CUpDownCtrl::SetRange(int lower, int upper)
{
    m_lower = std::min(lower, upper);
    m_upper = std::max(lower, upper);
    SetPos(m_pos);
}

void CUpDownCtrl::SetPos(int pos)
{
    m_pos = std::clamp(pos, m_lower, m_upper);
}

void CUpDownCtrl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up) {
        Step(1);
    } else if (event->key() == Qt::Key_Down) {
        Step(-1);
    } else {
        QWidget::keyPressEvent(event);
    }
}

void CUpDownCtrl::Step(int delta)
{
    emit DeltaPos(m_pos, delta);
    SetPos(m_pos + delta);
}
