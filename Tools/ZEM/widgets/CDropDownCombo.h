#pragma once
// A drop-down list that tells when its list opens and closes (a page does
// not refill it while the user is choosing) and refills without reporting
// a change: only the user's choices are reported.

#include <string>
#include <vector>

#include <QComboBox>

class CDropDownCombo : public QComboBox
{
    Q_OBJECT

public:
    explicit CDropDownCombo(QWidget* parent = nullptr);

    // The lines, with `selected` chosen (-1: none), reporting nothing.
    void Refill(const std::vector<std::string>& lines, int selected);

    void showPopup() override;
    void hidePopup() override;

signals:
    void PopupShown();
    void PopupHidden();
};
