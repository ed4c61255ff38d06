#pragma once
// An up-down (spin) control without a buddy: two arrow buttons and the arrow
// keys. It reports each step before its position changes, so the form writes
// the edit beside it by its own rule.

#include <QWidget>

class QToolButton;

class CUpDownCtrl : public QWidget
{
    Q_OBJECT

public:
    explicit CUpDownCtrl(QWidget* parent = nullptr);

    void SetRange(int lower, int upper);
    // Clamped into the range, as the control keeps its own position.
    void SetPos(int pos);
    int GetPos() const { return m_pos; }

signals:
    // The current position and the change (+1 up, -1 down), before the
    // position moves (it stays at the end of the range).
    void DeltaPos(int pos, int delta);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Step(int delta);

    QToolButton* m_up;
    QToolButton* m_down;
    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
};
