// Shared pieces of the controller operation dialogs: the operator messages
// an operation raises, shown as message boxes through the seam.
#pragma once

#include "Uctlop.h"
#include "Umessagebox.h"

#include <QLabel>

inline void ShowOpMessage(QWidget* parent, const QString& caption, const QString& text, TOpIcon icon)
{
    switch (icon) {
    case TOpIcon::Information: TMessageBox::Information(parent, caption, text); break;
    case TOpIcon::Warning: TMessageBox::Warning(parent, caption, text); break;
    case TOpIcon::Question: TMessageBox::Question(parent, caption, text); break;
    default: TMessageBox::Critical(parent, caption, text); break;
    }
}

// The status line: its text, shown or hidden.
inline void ShowStatus(QLabel* label, const QString& text, bool visible)
{
    label->setText(text);
    label->setVisible(visible);
}
