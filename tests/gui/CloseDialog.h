// The three ways an operator closes a dialog: the window's close button,
// Escape, and the dialog's own "Отмена" or "Закрыть".
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

enum class CloseBy { Window, Escape, Button };

inline constexpr CloseBy AllCloses[] = {CloseBy::Window, CloseBy::Escape, CloseBy::Button};

inline void CloseDialog(QDialog* dlg, CloseBy how)
{
    switch (how) {
    case CloseBy::Window: dlg->close(); break;
    case CloseBy::Escape: QTest::keyClick(dlg, Qt::Key_Escape); break;
    case CloseBy::Button: {
        for (auto* b : dlg->findChildren<QPushButton*>())
            if (b->text() == "Отмена" || b->text() == "Закрыть") {
                b->click();
                return;
            }
        ADD_FAILURE() << "no close button in " << dlg->objectName().toStdString();
    }
    }
}

inline const char* CloseName(CloseBy how)
{
    return how == CloseBy::Window ? "window" : how == CloseBy::Escape ? "Escape" : "button";
}
