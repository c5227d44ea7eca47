/*
 * Collects the settings for a series of new cards and hands them to TAppData::AddCards. Execute
 * builds a fresh dialog and runs it modally. Accept validates the fields and stores them in
 * FOptions before closing with ok, and only then does Execute pass Options() on. A cancelled
 * dialog adds nothing.
 */
#include "Faddcards.h"

#include "Ucardcontrols.h"
#include "Umessagebox.h"
#include "ui_Faddcards.h"

using namespace CardControls;

TAddCardsForm::TAddCardsForm(TAppData& data, QWidget* parent)
    : QDialog(parent), FData(data), ui(std::make_unique<Ui::TAddCardsForm>())
{
    ui->setupUi(this);
    // The zone lists are filled once here; showEvent then resets each one to TZ_NEVER.
    for (QComboBox* c : {ui->cbTzRdr1, ui->cbTzRdr2, ui->cbTzRdr3, ui->cbTzRdr4})
        FillTz(c, false);
    ui->edActivate->setDate(QDate::currentDate());
    ui->edDeactivate->setDate(QDate::currentDate());
    // The date pickers and the use limit follow their check boxes; showEvent also runs
    // UpdateEnabling, so the first state matches the boxes.
    for (QCheckBox* c : {ui->cbActivate, ui->cbDeactivate, ui->cbUseLimit})
        connect(c, &QCheckBox::toggled, this, &TAddCardsForm::UpdateEnabling);
    connect(ui->butOk, &QPushButton::clicked, this, &TAddCardsForm::Accept);
    connect(ui->butCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TAddCardsForm::~TAddCardsForm() = default;

bool TAddCardsForm::Execute(TAppData& data, QWidget* parent)
{
    TAddCardsForm dlg(data, parent);
    if (TModal::Exec(&dlg) != QDialog::Accepted)
        return false;
    data.AddCards(dlg.Options());
    return true;
}

void TAddCardsForm::showEvent(QShowEvent* event)
{
    ui->edCardNum->clear();
    ui->edCardCount->setValue(1);
    for (QComboBox* c : {ui->cbTzRdr1, ui->cbTzRdr2, ui->cbTzRdr3, ui->cbTzRdr4})
        SelectTz(c, TZ_NEVER);
    UpdateEnabling();
    QDialog::showEvent(event);
}

void TAddCardsForm::UpdateEnabling()
{
    ui->edActivate->setEnabled(ui->cbActivate->isChecked());
    ui->edDeactivate->setEnabled(ui->cbDeactivate->isChecked());
    ui->edUseLimit->setEnabled(ui->cbUseLimit->isChecked());
}

void TAddCardsForm::Accept()
{
    auto fail = [this](const QString& text, QWidget* focus) {
        TMessageBox::Critical(this, windowTitle(), text);
        focus->setFocus();
    };
    // Checks run in order and stop at the first failure, which shows the message and puts the
    // focus on the field to correct. The date order is checked only when both dates are in use.
    if (ui->edCardNum->text().trimmed().isEmpty())
        return fail(tr("Не указан номер карточки!"), ui->edCardNum);
    const int32_t card = TAppData::StrToCardNum(ui->edCardNum->text());
    if (card == -1)
        return fail(tr("Неверно указан номер карточки!"), ui->edCardNum);
    if (ui->cbActivate->isChecked() && ui->cbDeactivate->isChecked() &&
        ui->edDeactivate->date() < ui->edActivate->date())
        return fail(tr("Дата деактивации меньше даты активации!"), ui->edDeactivate);

    TCardOptions o;
    o.CardNum = card;
    o.Count = ui->edCardCount->value();
    // 3 sets bits 1 and 2, the bits the cell editor sets for a used cell with its second status;
    // cbCheckAPB adds 4 and cbGuest adds 16, so both ticked gives 23.
    o.Flags = 3 | (ui->cbCheckAPB->isChecked() ? 4 : 0) | (ui->cbGuest->isChecked() ? 16 : 0);
    // 0 stands for no date, the same value the cell editor shows as an unticked date.
    o.Activate = ui->cbActivate->isChecked() ? FromQDate(ui->edActivate->date()) : 0;
    o.Deactivate = ui->cbDeactivate->isChecked() ? FromQDate(ui->edDeactivate->date()) : 0;
    o.TzRdr1 = TzValue(ui->cbTzRdr1, TZ_NEVER);
    o.TzRdr2 = TzValue(ui->cbTzRdr2, TZ_NEVER);
    o.TzRdr3 = TzValue(ui->cbTzRdr3, TZ_NEVER);
    o.TzRdr4 = TzValue(ui->cbTzRdr4, TZ_NEVER);
    // 255 means no limit, as in the cell editor.
    o.UseLimit = ui->cbUseLimit->isChecked() ? ui->edUseLimit->value() : 255;
    FOptions = o;
    accept();
}
