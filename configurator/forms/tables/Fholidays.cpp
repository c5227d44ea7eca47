/*
 * Shows the holiday table in a grid and carries out the grid's per-row and bulk actions on
 * Data().cdsHolidays. Editing a row goes through THolidayEditForm, and adding yearly holidays goes
 * through TAddHolidaysForm. Both write rows back and set Data().Modified after a stored write. The
 * bulk change collects its modes through TMultiHolidaysForm and hands them to the application
 * data.
 */
#include "Fholidays.h"

#include "Dmappdata.h"
#include "Faddholidays.h"
#include "Fholidayedit.h"
#include "Fmultiholidays.h"
#include "Ugridmodels.h"
#include "Umessagebox.h"

#include <QCoreApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>

#include <memory>

THolidaysForm::THolidaysForm(TAppData& data, QWidget* parent)
    : TGridForm(data, parent, QStringLiteral("HolidaysForm"),
                QCoreApplication::translate("Fholidays", "Конфигуратор VARTEK Easy - Праздники"),
                QCoreApplication::translate("Fholidays", "  Праздники"), QStringLiteral("dbgHolidays"))
{
    FModel = new THolidaysModel(data, this);
    SetModel(FModel, data.cdsHolidays);
    SetFocusOnShow(true);
    // A strip holding the add button, pushed left by a stretch, is appended to the form's layout.
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(4, 4, 4, 4);
    auto* add = new QPushButton(QCoreApplication::translate("Fholidays", "Добавить ежегодные праздники"), this);
    add->setObjectName(QStringLiteral("butAddHolidays"));
    strip->addWidget(add);
    strip->addStretch(1);
    Layout()->addLayout(strip);
    connect(add, &QPushButton::clicked, this, &THolidaysForm::AddYearlyHolidays);
}

void THolidaysForm::ToggleCheck(int row)
{
    if (row < 0 || row >= Data().cdsHolidays.RecordCount())
        return;
    THolidayRow r = Data().cdsHolidays.At(row);
    r.IS_CHECKED = !r.IS_CHECKED;
    Data().cdsHolidays.PostAt(row, r);  // a refused write is dropped silently
}

void THolidaysForm::EditRow(int row)
{
    THolidaysTable& table = Data().cdsHolidays;
    if (row < 0 || row >= table.RecordCount())
        return;
    const THolidayRow old = table.At(row);
    auto dlg = std::make_unique<THolidayEditForm>(this);
    dlg->SetValues(old.H_NUM, old.H_FLAGS, old.H_DATE);
    // Nothing is written when the dialog is cancelled or reports no change, so Modified keeps its
    // value.
    if (TModal::Exec(dlg.get()) != QDialog::Accepted || !dlg->Changed())
        return;
    THolidayRow r = old;
    r.H_FLAGS = int16_t(dlg->Flags());
    r.H_DATE = dlg->Date();
    r.IS_CHANGED = true;
    // When the table refuses the write, WriteFailed reports it and Modified is left unset.
    if (!table.PostAt(row, r)) {
        WriteFailed();
        return;
    }
    Data().Modified = true;
}

void THolidaysForm::AddYearlyHolidays()
{
    auto dlg = std::make_unique<TAddHolidaysForm>(this);
    if (TModal::Exec(dlg.get()) == QDialog::Accepted) {
        THolidaysTable& table = Data().cdsHolidays;
        // Each ticked item expands to all of its dates: with only the New Year item ticked, five
        // records receive January 1 to 5.
        for (const auto& d : TAddHolidaysForm::Dates()) {
            if (!dlg->Selected(d.Item))
                continue;
            // The table is kept in H_NUM order.
            const int free = table.IndexOf([](const THolidayRow& r) { return !(r.H_FLAGS & 1); });
            if (free < 0) {
                TMessageBox::Critical(this, windowTitle(), tr("Не могу добавить праздники! Нет свободных записей."));
                // Stops at the first date that finds no free record; dates already written stay in
                // place.
                break;
            }
            THolidayRow r = table.At(free);
            r.H_FLAGS = 1;
            // Every date is built in one fixed year. Flags 1 marks an enabled, yearly, type 1
            // holiday.
            r.H_DATE = DateToDays(QDate(2009, d.Month, d.Day));
            r.IS_CHANGED = true;
            if (table.PostAt(free, r))
                Data().Modified = true;
        }
    }
    FocusGrid();
}

void THolidaysForm::SelectAll(bool value)
{
    Data().CheckAllHolidays(value);
}

void THolidaysForm::ChangeSelected()
{
    // With no ticked holiday, the dialog is not opened.
    if (!Data().AnyHolidayChecked()) {
        TMessageBox::Critical(window(), MessageCaption(), tr("Не выбрано ни одного праздника!"));
        return;
    }
    bool clear = false;
    int persistMode = 0;
    int typeMode = 0;
    if (TMultiHolidaysForm::Execute(window(), clear, persistMode, typeMode))
        Data().ChangeSelectedHolidays(clear, persistMode, typeMode);
    FocusGrid();
}
