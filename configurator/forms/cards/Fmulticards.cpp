/*
 * Collects, for each card field, whether to leave it unchanged or change it, and Execute hands the
 * result in a TCardChangeParams to the data module's ChangeSelectedCards. Each operation list
 * enables its value widget only while its set item is chosen. A cell-busy choice other than
 * unchanged disables every other line. showEvent resets all operations to unchanged at each show,
 * and Accept checks the choices before it fills FParams and closes the dialog.
 */
#include "Fmulticards.h"

#include "Ucardcontrols.h"
#include "Umessagebox.h"
#include "ui_Fmulticards.h"

#include <algorithm>
#include <iterator>

using namespace CardControls;

namespace {
// Operation lists have unchanged at index 0. The set item is at index 1 in two-item lists and at
// index 2 in three-item lists.
constexpr int kUnchanged = 0;
constexpr int kSet2 = 1;  // "Установить" of a two-item list
constexpr int kSet3 = 2;  // "Установить" of a three-item list
}  // namespace

TMultiCardsForm::TMultiCardsForm(TAppData& data, QWidget* parent)
    : QDialog(parent), FData(data), ui(std::make_unique<Ui::TMultiCardsForm>())
{
    ui->setupUi(this);
    for (QComboBox* c : {ui->cbTzRdr1, ui->cbTzRdr2, ui->cbTzRdr3, ui->cbTzRdr4})
        FillTz(c, false);
    // Both dates start at today, so a date that is set without touching its picker is the current
    // day.
    ui->edActivate->setDate(QDate::currentDate());
    ui->edDeactivate->setDate(QDate::currentDate());
    for (QComboBox* c :
         {ui->cbOpCellBusy, ui->cbOpCardStat, ui->cbOpCheckAPB, ui->cbOpGuest, ui->cbOpActivate, ui->cbOpDeactivate,
          ui->cbOpTzRdr1, ui->cbOpTzRdr2, ui->cbOpTzRdr3, ui->cbOpTzRdr4, ui->cbOpUseLimit})
        connect(c, &QComboBox::currentIndexChanged, this, &TMultiCardsForm::UpdateEnabling);
    connect(ui->butOk, &QPushButton::clicked, this, &TMultiCardsForm::Accept);
    connect(ui->butCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TMultiCardsForm::~TMultiCardsForm() = default;

// The dialog lives only for this call, and Params is read before it is destroyed. Nothing is
// changed when the dialog is cancelled.
bool TMultiCardsForm::Execute(TAppData& data, QWidget* parent)
{
    TMultiCardsForm dlg(data, parent);
    if (TModal::Exec(&dlg) != QDialog::Accepted)
        return false;
    data.ChangeSelectedCards(dlg.Params());
    return true;
}

void TMultiCardsForm::showEvent(QShowEvent* event)
{
    // Every show starts with no change at all, and cbCardStat goes back to its first value too.
    for (QComboBox* c :
         {ui->cbOpCellBusy, ui->cbOpCardStat, ui->cbOpCheckAPB, ui->cbOpGuest, ui->cbOpActivate, ui->cbOpDeactivate,
          ui->cbOpTzRdr1, ui->cbOpTzRdr2, ui->cbOpTzRdr3, ui->cbOpTzRdr4, ui->cbOpUseLimit, ui->cbCardStat})
        c->setCurrentIndex(0);
    for (QComboBox* c : {ui->cbTzRdr1, ui->cbTzRdr2, ui->cbTzRdr3, ui->cbTzRdr4})
        SelectTz(c, TZ_NEVER);
    UpdateEnabling();
    QDialog::showEvent(event);
}

void TMultiCardsForm::UpdateEnabling()
{
    // While the cell-busy operation is anything but unchanged, no other line can be edited.
    const bool lines = ui->cbOpCellBusy->currentIndex() == kUnchanged;
    struct TLine {
        QComboBox* Op;
        QWidget* Value;
        int Set;
    };
    // The APB and guest lines have no value widget, because Accept passes their operation index
    // itself as the value. Set is the operation index at which Value is enabled.
    const TLine all[] = {
        {ui->cbOpCardStat, ui->cbCardStat, kSet2},
        {ui->cbOpCheckAPB, nullptr, kSet3},
        {ui->cbOpGuest, nullptr, kSet3},
        {ui->cbOpActivate, ui->edActivate, kSet3},
        {ui->cbOpDeactivate, ui->edDeactivate, kSet3},
        {ui->cbOpTzRdr1, ui->cbTzRdr1, kSet2},
        {ui->cbOpTzRdr2, ui->cbTzRdr2, kSet2},
        {ui->cbOpTzRdr3, ui->cbTzRdr3, kSet2},
        {ui->cbOpTzRdr4, ui->cbTzRdr4, kSet2},
        {ui->cbOpUseLimit, ui->edUseLimit, kSet3},
    };
    for (const TLine& l : all) {
        l.Op->setEnabled(lines);
        if (l.Value)
            l.Value->setEnabled(lines && l.Op->currentIndex() == l.Set);
    }
}

void TMultiCardsForm::Accept()
{
    // A clearing needs no other operation, so the checks below are skipped for it.
    const bool clear = ui->cbOpCellBusy->currentIndex() != kUnchanged;
    if (!clear) {
        const QComboBox* ops[] = {ui->cbOpCardStat,   ui->cbOpCheckAPB, ui->cbOpGuest,  ui->cbOpActivate,
                                  ui->cbOpDeactivate, ui->cbOpTzRdr1,   ui->cbOpTzRdr2, ui->cbOpTzRdr3,
                                  ui->cbOpTzRdr4,     ui->cbOpUseLimit};
        bool none = std::all_of(std::begin(ops), std::end(ops),
                                [](const QComboBox* c) { return c->currentIndex() == kUnchanged; });
        // Deleting holder names counts as an operation of its own, so it can be the only one
        // chosen.
        if (none && !ui->cbDelCardHolders->isChecked()) {
            TMessageBox::Critical(this, windowTitle(), tr("Не указаны операции изменения данных!"));
            return;
        }
        // Only two dates that are both being set can contradict each other.
        if (ui->cbOpActivate->currentIndex() == kSet3 && ui->cbOpDeactivate->currentIndex() == kSet3 &&
            ui->edDeactivate->date() < ui->edActivate->date()) {
            TMessageBox::Critical(this, windowTitle(), tr("Дата деактивации меньше даты активации!"));
            ui->edDeactivate->setFocus();
            return;
        }
    }
    TCardChangeParams p;
    p.ClearCells = clear;
    // Two-item lists are passed as 0 or 2, and three-item lists as their index 0 to 2, so in both
    // cases 2 means set.
    p.StatusMode = ui->cbOpCardStat->currentIndex() == kSet2 ? 2 : 0;
    p.ApbMode = ui->cbOpCheckAPB->currentIndex();
    p.VisitorMode = ui->cbOpGuest->currentIndex();
    p.ActivateMode = ui->cbOpActivate->currentIndex();
    p.DeactivateMode = ui->cbOpDeactivate->currentIndex();
    const QComboBox* tzOps[4] = {ui->cbOpTzRdr1, ui->cbOpTzRdr2, ui->cbOpTzRdr3, ui->cbOpTzRdr4};
    const QComboBox* tz[4] = {ui->cbTzRdr1, ui->cbTzRdr2, ui->cbTzRdr3, ui->cbTzRdr4};
    for (size_t r = 0; r < 4; ++r) {
        p.TzModes[r] = tzOps[r]->currentIndex() == kSet2 ? 2 : 0;
        // The zone values are read whatever the operation is, and a list with nothing selected
        // gives TZ_NEVER.
        p.TzValues[r] = TzValue(tz[r], TZ_NEVER);
    }
    p.UseLimitMode = ui->cbOpUseLimit->currentIndex();
    // The values are filled whatever their operations are. FromQDate turns an invalid date into 0.
    p.Status = ui->cbCardStat->currentIndex();
    p.ActivateDate = FromQDate(ui->edActivate->date());
    p.DeactivateDate = FromQDate(ui->edDeactivate->date());
    p.UseLimit = ui->edUseLimit->value();
    p.DeleteHolderNames = ui->cbDelCardHolders->isChecked();
    FParams = p;
    accept();
}
