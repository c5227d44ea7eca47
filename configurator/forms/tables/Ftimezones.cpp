/*
 * Shows the configuration's time zones in the shared grid over data.cdsTimeZones through a
 * TTimeZonesModel. Ticking flips a row's IS_CHECKED in the table. Editing hands the zone's number
 * and four interval texts to TTzEditForm and posts the result back. Select-all and clearing of
 * ticked rows are passed to the data module.
 */
#include "Ftimezones.h"

#include "Dmappdata.h"
#include "Ftzedit.h"
#include "Ugridmodels.h"
#include "Umessagebox.h"

#include <memory>
#include <QCoreApplication>

TTimeZonesForm::TTimeZonesForm(TAppData& data, QWidget* parent)
    : TGridForm(data, parent, QStringLiteral("TimeZonesForm"),
                QCoreApplication::translate("Ftimezones", "Конфигуратор VARTEK Easy -  Временные зоны"),
                QCoreApplication::translate("Ftimezones", "  Временные зоны"), QStringLiteral("dbgTimeZones"))
{
    FModel = new TTimeZonesModel(data, this);
    SetModel(FModel, data.cdsTimeZones);
}

void TTimeZonesForm::ToggleCheck(int row)
{
    // Rows outside the table are ignored.
    if (row < 0 || row >= Data().cdsTimeZones.RecordCount())
        return;
    TTimeZoneRow r = Data().cdsTimeZones.At(row);
    r.IS_CHECKED = !r.IS_CHECKED;
    Data().cdsTimeZones.PostAt(row, r);
}

void TTimeZonesForm::EditRow(int row)
{
    TTimeZonesTable& table = Data().cdsTimeZones;
    if (row < 0 || row >= table.RecordCount())
        return;
    const TTimeZoneRow old = table.At(row);
    auto dlg = std::make_unique<TTzEditForm>(this);
    dlg->SetValues(old.TZ_NUM, {old.INT1, old.INT2, old.INT3, old.INT4});
    // Nothing is written when the dialog is cancelled or its intervals equal the old ones, so an
    // unchanged OK leaves the configuration unmodified.
    if (TModal::Exec(dlg.get()) != QDialog::Accepted || !dlg->Changed())
        return;
    TTimeZoneRow r = old;
    for (int i = 0; i < 4; ++i)
        r.SetInt(i, dlg->Intervals()[size_t(i)]);
    r.IS_CHANGED = true;
    // Modified is set only after the table has taken the row; a failed post is reported and leaves
    // the flag as it was.
    if (!table.PostAt(row, r)) {
        WriteFailed();
        return;
    }
    Data().Modified = true;
}

void TTimeZonesForm::SelectAll(bool value)
{
    Data().CheckAllTimeZones(value);
}

void TTimeZonesForm::ChangeSelected()
{
    ClearTicked(Data().AnyTimeZoneChecked(), tr("Не выбрано ни одной временной зоны!"),
                tr("Очистить выбранные временные зоны?"), &TAppData::ClearSelectedTimeZones);
}
