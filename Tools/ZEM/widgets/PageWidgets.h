#pragma once
// Small builders the pages share: named buttons, wrapped texts, group boxes.

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

// A push button with a hand cursor that never takes Enter as default.
inline QPushButton* PageButton(const char* text, const char* name)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    return button;
}

// A fixed text that wraps.
inline QLabel* PageText(const char* text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// A label the page fills.
inline QLabel* PageLabel(const char* name)
{
    auto* label = new QLabel;
    label->setObjectName(name);
    return label;
}
