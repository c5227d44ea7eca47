// Base fixture of every GUI test: settings and side files in a fresh folder,
// a data module on it, the message seam emptied before and after.
#pragma once

#include "Dmappdata.h"
#include "Testappdata.h"
#include "Ugridmodels.h"
#include "Umessagebox.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

class GuiTestBase : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        ClearSeams();
    }

    void TearDown() override
    {
        EXPECT_FALSE(TModal::HasPendingHandler()) << "a scripted dialog was never opened";
        ClearSeams();
    }

    static void ClearSeams()
    {
        TMessageBox::ClearHistory();
        TFileDialog::ClearHistory();
        TModal::ClearHistory();
    }

    template <class T>
    static T* Find(const QObject* parent, const QString& name)
    {
        T* w = parent->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << "no child named " << name.toStdString();
        return w;
    }

    // The text fits the grid's column without being cut, in the bold font of
    // changed rows when bold; the header's title fits as well.
    static ::testing::AssertionResult FitsColumn(QTableView* grid, const QString& field, const QString& text,
                                                 bool bold = true)
    {
        QAbstractItemModel* m = grid->model();
        int column = -1;
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal, GridRole::FieldName).toString() == field ||
                m->headerData(c, Qt::Horizontal).toString() == field)
                column = c;
        if (column < 0)
            return ::testing::AssertionFailure() << "no column " << field.toStdString();
        QFont font = grid->font();
        font.setBold(bold);
        const int margins = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
        const int needed = std::max(QFontMetrics(font).horizontalAdvance(text) + margins,
                                    grid->horizontalHeader()->sectionSizeHint(column));
        if (grid->columnWidth(column) < needed)
            return ::testing::AssertionFailure() << field.toStdString() << ": \"" << text.toStdString() << "\" needs "
                                                 << needed << " px, the column has " << grid->columnWidth(column);
        return ::testing::AssertionSuccess();
    }
};
