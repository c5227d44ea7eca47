/*
 * Asks for one bulk change to apply to every ticked holiday: either clearing them, or setting
 * their yearly or one-time mode and their type. Execute opens the dialog modally and copies the
 * choices to its out-parameters only when the dialog is accepted. Row 0 of each list means no
 * change, and Accept refuses the dialog when all three lists are left at no change.
 */
#include "Fmultiholidays.h"

#include "ui_Fmultiholidays.h"

#include "Umessagebox.h"

#include <QCoreApplication>
#include <QComboBox>
#include <QLabel>

TMultiHolidaysForm::TMultiHolidaysForm(QWidget* parent)
    : TTableDialog(parent, QStringLiteral("MultiHolidaysForm"),
                   QCoreApplication::translate("Fmultiholidays", "Изменить выбранное"),
                   QCoreApplication::translate("Fmultiholidays", "    Редактирование выбранных праздников")),
      ui(std::make_unique<Ui::TMultiHolidaysForm>())
{
    ui->setupUi(Body());
    cbStatus = ui->cbStatus;
    cbStatus->addItems({QCoreApplication::translate("Fmultiholidays", "Без изменений"),
                        QCoreApplication::translate("Fmultiholidays", "Запретить")});
    lblPersist = ui->lblPersist;
    cbPersist = ui->cbPersist;
    cbPersist->addItems({QCoreApplication::translate("Fmultiholidays", "Без изменений"),
                         QCoreApplication::translate("Fmultiholidays", "Ежегодный"),
                         QCoreApplication::translate("Fmultiholidays", "Однократный")});
    lblType = ui->lblType;
    cbType = ui->cbType;
    cbType->addItems({QCoreApplication::translate("Fmultiholidays", "Без изменений"),
                      QCoreApplication::translate("Fmultiholidays", "Тип 1"),
                      QCoreApplication::translate("Fmultiholidays", "Тип 2")});
    connect(cbStatus, &QComboBox::currentIndexChanged, this, &TMultiHolidaysForm::UpdateEnabled);
    // Runs once so the mode and type fields start out matching the initial status.
    UpdateEnabled();
}

TMultiHolidaysForm::~TMultiHolidaysForm() = default;

void TMultiHolidaysForm::UpdateEnabled()
{
    // Clearing makes the mode and type choices meaningless, so those lists are disabled, although
    // their values are still returned.
    const bool on = !Clear();
    for (QWidget* w : {static_cast<QWidget*>(lblPersist), static_cast<QWidget*>(cbPersist),
                       static_cast<QWidget*>(lblType), static_cast<QWidget*>(cbType)})
        w->setEnabled(on);
}

bool TMultiHolidaysForm::Execute(QWidget* parent, bool& clear, int& persistMode, int& typeMode)
{
    // A local dialog, destroyed on return whether or not it was accepted.
    TMultiHolidaysForm dlg(parent);
    if (TModal::Exec(&dlg) != QDialog::Accepted)
        return false;
    clear = dlg.Clear();
    persistMode = dlg.PersistMode();
    typeMode = dlg.TypeMode();
    return true;
}

bool TMultiHolidaysForm::Clear() const
{
    // Row 1 of the status list is the clear operation.
    return cbStatus->currentIndex() == 1;
}

int TMultiHolidaysForm::PersistMode() const
{
    // Row 0 is no change, 1 is yearly and 2 is one-time; no selection counts as no change.
    return std::max(cbPersist->currentIndex(), 0);
}

int TMultiHolidaysForm::TypeMode() const
{
    return std::max(cbType->currentIndex(), 0);
}

bool TMultiHolidaysForm::Accept()
{
    // Choosing clear alone passes, because the status index is then 1.
    if (cbStatus->currentIndex() <= 0 && PersistMode() == 0 && TypeMode() == 0)
        return Fail(cbStatus, tr("Не указаны операции изменения данных!"));
    return true;
}
