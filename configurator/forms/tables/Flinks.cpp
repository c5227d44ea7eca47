/*
 * Shows the event link table in a grid and applies the grid's row actions to Data().cdsLinks.
 * Editing copies a row into TLinkEditForm and writes the dialog's values back. The bulk action
 * clears the ticked links through ClearTicked.
 */
#include "Flinks.h"

#include "Dmappdata.h"
#include "Flinkedit.h"
#include "Ugridmodels.h"
#include "Umessagebox.h"

#include <memory>
#include <QCoreApplication>

TLinksForm::TLinksForm(TAppData& data, QWidget* parent)
    : TGridForm(data, parent, QStringLiteral("LinksForm"),
                QCoreApplication::translate("Flinks", "Конфигуратор VARTEK Easy - Связи событий"),
                QCoreApplication::translate("Flinks", "  Связи событий"), QStringLiteral("dbgLinks"))
{
    FModel = new TLinksModel(data, this);
    SetModel(FModel, data.cdsLinks);
    SetFocusOnShow(true);
}

void TLinksForm::ToggleCheck(int row)
{
    if (row < 0 || row >= Data().cdsLinks.RecordCount())
        return;
    TLinkRow r = Data().cdsLinks.At(row);
    r.IS_CHECKED = !r.IS_CHECKED;
    // The result of PostAt is not checked here.
    Data().cdsLinks.PostAt(row, r);
}

void TLinksForm::EditRow(int row)
{
    TLinksTable& table = Data().cdsLinks;
    if (row < 0 || row >= table.RecordCount())
        return;
    const TLinkRow old = table.At(row);
    auto dlg = std::make_unique<TLinkEditForm>(this);
    dlg->SetValues(old.LinkNumber,
                   TLinkValues{old.EV_CODE, old.EV_SOURCE, old.ACTION, old.DEVICE, old.L_DATA, old.L_FILTER});
    // A cancelled or unchanged edit leaves the row and Modified as they were.
    if (TModal::Exec(dlg.get()) != QDialog::Accepted || !dlg->Changed())
        return;
    const TLinkValues& v = dlg->Values();
    TLinkRow r = old;
    // Each dialog value is narrowed to int16_t to fit the row's fields.
    r.EV_CODE = int16_t(v.EvCode);
    r.EV_SOURCE = int16_t(v.EvSource);
    r.ACTION = int16_t(v.Action);
    r.DEVICE = int16_t(v.Device);
    r.L_DATA = int16_t(v.Data);
    r.L_FILTER = int16_t(v.Filter);
    r.IS_CHANGED = true;
    // When the table refuses the write, WriteFailed reports it and the data is not marked
    // modified.
    if (!table.PostAt(row, r)) {
        WriteFailed();
        return;
    }
    Data().Modified = true;
}

void TLinksForm::SelectAll(bool value)
{
    Data().CheckAllLinks(value);
}

void TLinksForm::ChangeSelected()
{
    // Passes whether any link is ticked, the message for none ticked, the confirmation question,
    // and the member that clears the ticked links.
    ClearTicked(Data().AnyLinkChecked(), tr("Не выбрано ни одной связи событий!"),
                tr("Очистить выбранные связи событий?"), &TAppData::ClearSelectedLinks);
}
