/*
 * Edits the template for enrolled cards in a fixed-size dialog. SetOptions keeps a copy and loads
 * it into the controls, and the check boxes enable their date and limit fields through
 * ApplyEnabling. accept validates the dates, writes the controls back over the kept copy and
 * closes.
 */
#include "Faddcardopt.h"

#include "Umessagebox.h"
#include "ui_Faddcardopt.h"

#include <cmath>

namespace {
const QDate DayZero(1899, 12, 30);

QDate ToDate(TDateTime value)
{
    // Floors the value so the time of day is dropped: 2.75 gives day 2, which is 1900-01-01, and
    // -0.5 gives day -1, which is 1899-12-29.
    return DayZero.addDays(static_cast<qint64>(std::floor(value)));
}

TDateTime FromDate(const QDate& date)
{
    return static_cast<TDateTime>(DayZero.daysTo(date));
}
}  // namespace

TAddCardOptForm::TAddCardOptForm(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::AddCardOptForm>())
{
    ui->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    FTz[0] = ui->cbTzRdr1;
    FTz[1] = ui->cbTzRdr2;
    FTz[2] = ui->cbTzRdr3;
    FTz[3] = ui->cbTzRdr4;
    for (QComboBox* list : FTz)
        for (const TTzChoice& c : TAppData::FillTzCombo(false))
            list->addItem(c.Text, c.Value);
    for (QCheckBox* box : {ui->cbActivate, ui->cbDeactivate, ui->cbUseLimit})
        connect(box, &QCheckBox::clicked, this, &TAddCardOptForm::ApplyEnabling);
    connect(ui->butOk, &QPushButton::clicked, this, &TAddCardOptForm::accept);
    connect(ui->butCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Fills the controls from the default-constructed template, so they start consistent even if
    // the caller never calls SetOptions.
    SetOptions(FOptions);
}

TAddCardOptForm::~TAddCardOptForm() = default;

void TAddCardOptForm::SetOptions(const TCardOptions& options)
{
    FOptions = options;
    ui->cbCheckAPB->setChecked(options.Flags & 4);
    ui->cbGuest->setChecked(options.Flags & 16);
    const QDate today = QDate::currentDate();
    ui->cbActivate->setChecked(options.Activate != 0);
    ui->edActivate->setDate(options.Activate != 0 ? ToDate(options.Activate) : today);
    ui->cbDeactivate->setChecked(options.Deactivate != 0);
    ui->edDeactivate->setDate(options.Deactivate != 0 ? ToDate(options.Deactivate) : today);
    const int tz[4] = {options.TzRdr1, options.TzRdr2, options.TzRdr3, options.TzRdr4};
    // A right that is not among the combo's values makes findData return -1 and leaves the list
    // with no selection; accept then keeps that right unchanged.
    for (int i = 0; i < 4; ++i)
        FTz[i]->setCurrentIndex(FTz[i]->findData(tz[i]));
    ui->cbUseLimit->setChecked(options.UseLimit != 255);
    if (options.UseLimit != 255)
        ui->edUseLimit->setValue(options.UseLimit);
    // setChecked does not emit clicked, so the enabling is applied here instead of through the
    // connected slot.
    ApplyEnabling();
}

void TAddCardOptForm::ApplyEnabling()
{
    ui->edActivate->setEnabled(ui->cbActivate->isChecked());
    ui->edDeactivate->setEnabled(ui->cbDeactivate->isChecked());
    ui->edUseLimit->setEnabled(ui->cbUseLimit->isChecked());
}

void TAddCardOptForm::accept()
{
    if (ui->cbActivate->isChecked() && ui->cbDeactivate->isChecked() &&
        ui->edDeactivate->date() < ui->edActivate->date()) {
        TMessageBox::Critical(this, windowTitle(), tr("Дата деактивации меньше даты активации!"));
        ui->edDeactivate->setFocus();
        return;
    }
    TCardOptions o = FOptions;
    // Replaces only bits 4 and 16 and keeps all the others: Flags 37 with the APB box off and the
    // guest box on gives 37 & ~20 = 33, then 33 | 16 = 49.
    o.Flags = (o.Flags & ~(4 | 16)) | (ui->cbCheckAPB->isChecked() ? 4 : 0) | (ui->cbGuest->isChecked() ? 16 : 0);
    o.Activate = ui->cbActivate->isChecked() ? FromDate(ui->edActivate->date()) : 0;
    o.Deactivate = ui->cbDeactivate->isChecked() ? FromDate(ui->edDeactivate->date()) : 0;
    int* tz[4] = {&o.TzRdr1, &o.TzRdr2, &o.TzRdr3, &o.TzRdr4};
    for (int i = 0; i < 4; ++i)
        if (FTz[i]->currentIndex() >= 0)  // no selection: the right stays
            *tz[i] = FTz[i]->currentData().toInt();
    // 255 stands for an unchecked use limit, matching how SetOptions reads it.
    o.UseLimit = ui->cbUseLimit->isChecked() ? ui->edUseLimit->value() : 255;
    FOptions = o;
    QDialog::accept();
}
