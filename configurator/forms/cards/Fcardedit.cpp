/*
 * Edits one card cell in a modal dialog. SetValues stores the input twice, as FInput and FValues,
 * and showEvent paints the widgets from FInput. Accept validates the widgets, builds the new cell
 * from FInput plus the widgets, and sets FChanged by comparing the two with SameCell. Values()
 * always carries the holder name as typed; its other fields take the new values only when FChanged
 * is set.
 */
#include "Fcardedit.h"

#include "Dmappdata.h"
#include "Ucardcontrols.h"
#include "Umessagebox.h"
#include "ui_Fcardedit.h"

#include <QLayout>
#include <QRegularExpression>

using namespace CardControls;

bool TCardEditValues::SameCell(const TCardEditValues& o) const
{
    // CellNum and HolderName are left out, so a renamed holder alone does not count as a change of
    // the cell.
    return Flags == o.Flags && CardNum == o.CardNum && Activate == o.Activate && Deactivate == o.Deactivate &&
           Pin == o.Pin && Tzr == o.Tzr && UseLimit == o.UseLimit;
}

TCardEditForm::TCardEditForm(TAppData& data, QWidget* parent)
    : QDialog(parent), FData(data), ui(std::make_unique<Ui::TCardEditForm>())
{
    ui->setupUi(this);
    // The dialog takes the size of its layout and cannot be resized.
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    for (QComboBox* c : {ui->cbTzRdr1, ui->cbTzRdr2, ui->cbTzRdr3, ui->cbTzRdr4})
        FillTz(c, false);
    for (QCheckBox* c : {ui->cbCellUsed, ui->cbActivate, ui->cbDeactivate, ui->cbUseLimit})
        connect(c, &QCheckBox::toggled, this, &TCardEditForm::UpdateEnabling);
    connect(ui->edCardNum, &QLineEdit::textChanged, this, &TCardEditForm::CardNumChanged);
    connect(ui->butOk, &QPushButton::clicked, this, &TCardEditForm::Accept);
    connect(ui->butCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TCardEditForm::~TCardEditForm() = default;

void TCardEditForm::SetValues(const TCardEditValues& values)
{
    FInput = values;
    FValues = values;
    FChanged = false;
}

void TCardEditForm::showEvent(QShowEvent* event)
{
    const TCardEditValues& v = FInput;
    ui->cbCellUsed->setChecked(v.Flags & 1);
    ui->lblCellNum->setText(tr("Ячейка номер %1:").arg(v.CellNum));
    ui->edCardNum->setText(FData.CardNumToStr(v.CardNum));
    // With bit 2 clear the status shows item 0, with bits 2 and 8 item 2, and with bit 2 alone
    // item 1. For example, Flags 11 (1|2|8) shows item 2; Accept maps the items back the same way.
    ui->cbCardStatus->setCurrentIndex(!(v.Flags & 2) ? 0 : (v.Flags & 8) ? 2 : 1);
    ui->edUserName->setText(v.HolderName);
    ui->cbCheckAPB->setChecked(v.Flags & 4);
    ui->cbGuest->setChecked(v.Flags & 16);
    const QDate today = QDate::currentDate();
    // A zero date means none, so the box is unticked. The picker shows today whenever the value
    // gives no valid QDate.
    auto showDate = [&](TDateTime value, QCheckBox* used, QDateEdit* picker) {
        QDate d = ToQDate(value);
        used->setChecked(value != 0);
        picker->setDate(d.isValid() ? d : today);
    };
    showDate(v.Activate, ui->cbActivate, ui->edActivate);
    showDate(v.Deactivate, ui->cbDeactivate, ui->edDeactivate);
    ui->edPIN->setText(QString::number(v.Pin));
    QComboBox* tz[4] = {ui->cbTzRdr1, ui->cbTzRdr2, ui->cbTzRdr3, ui->cbTzRdr4};
    for (int r = 0; r < 4; ++r)
        if (!SelectTz(tz[r], v.Tzr[size_t(r)]))
            tz[r]->setCurrentIndex(-1);  // a value no item stands for is kept as it is
    ui->cbUseLimit->setChecked(v.UseLimit != 255);
    // With no limit (255), the spin box keeps whatever value it had.
    if (v.UseLimit != 255)
        ui->edUseLimit->setValue(v.UseLimit);
    UpdateEnabling();
    QDialog::showEvent(event);
}

void TCardEditForm::UpdateEnabling()
{
    const bool used = ui->cbCellUsed->isChecked();
    QWidget* cell[] = {ui->lblCellNum, ui->edCardNum,  ui->cbCardStatus, ui->edUserName, ui->cbCheckAPB,
                       ui->cbGuest,    ui->cbActivate, ui->cbDeactivate, ui->edPIN,      ui->cbTzRdr1,
                       ui->cbTzRdr2,   ui->cbTzRdr3,   ui->cbTzRdr4,     ui->cbUseLimit};
    for (QWidget* w : cell)
        w->setEnabled(used);
    // Labels whose object names start with lblText follow the used box too, so a new label named
    // that way needs no code here.
    for (QLabel* l : findChildren<QLabel*>(QRegularExpression(QStringLiteral("^lblText"))))
        l->setEnabled(used);
    // The date pickers and the limit need both the used box and their own box.
    ui->edActivate->setEnabled(used && ui->cbActivate->isChecked());
    ui->edDeactivate->setEnabled(used && ui->cbDeactivate->isChecked());
    ui->edUseLimit->setEnabled(used && ui->cbUseLimit->isChecked());
}

void TCardEditForm::CardNumChanged(const QString& text)
{
    int32_t card = TAppData::StrToCardNum(text);
    // Only a parsable number looks up the holder, and the result replaces whatever name was typed;
    // an unparsable number leaves the name as it is.
    if (card != -1)
        ui->edUserName->setText(FData.GetCardholderName(card));
}

bool TCardEditForm::Fail(const QString& text, QWidget* focus)
{
    TMessageBox::Critical(this, windowTitle(), text);
    focus->setFocus();
    return false;
}

void TCardEditForm::Accept()
{
    const bool used = ui->cbCellUsed->isChecked();
    const QString pinText = ui->edPIN->text().trimmed();
    bool pinOk = true;
    int pin = 0;
    // Fields are checked only for a used cell; an unused cell is cleared below, whatever the
    // widgets hold.
    if (used) {
        if (ui->edCardNum->text().trimmed().isEmpty()) {
            Fail(tr("Не указан номер карточки!"), ui->edCardNum);
            return;
        }
        if (TAppData::StrToCardNum(ui->edCardNum->text()) == -1) {
            Fail(tr("Неверно указан номер карточки!"), ui->edCardNum);
            return;
        }
        if (ui->cbActivate->isChecked() && ui->cbDeactivate->isChecked() &&
            ui->edDeactivate->date() < ui->edActivate->date()) {
            Fail(tr("Дата деактивации меньше даты активации!"), ui->edDeactivate);
            return;
        }
        // An empty PIN field means no PIN, which the cell keeps as 0.
        if (!pinText.isEmpty()) {
            // The PIN is parsed in base 10 and must be in 0..65535, so 70000 or -1 is refused; the
            // value then fits the 16-bit Pin.
            pin = pinText.toInt(&pinOk, 10);
            pinOk = pinOk && pin >= 0 && pin <= 65535;
        }
        if (!pinOk) {
            Fail(tr("Неверно указан ПИН (значение вне диапазона 0...65535)!"), ui->edPIN);
            return;
        }
    }

    TCardEditValues out = FInput;
    if (used) {
        // Bit 1 marks the cell used. Status item 1 adds 2 and item 2 adds 2|8, so item 2 with the
        // APB box gives 15.
        int flags = 1;
        switch (ui->cbCardStatus->currentIndex()) {
        case 1: flags |= 2; break;
        case 2: flags |= 2 | 8; break;
        default: break;
        }
        if (ui->cbCheckAPB->isChecked())
            flags |= 4;
        if (ui->cbGuest->isChecked())
            flags |= 16;
        out.Flags = uint8_t(flags);
        out.CardNum = TAppData::StrToCardNum(ui->edCardNum->text());
        out.Activate = ui->cbActivate->isChecked() ? FromQDate(ui->edActivate->date()) : 0;
        out.Deactivate = ui->cbDeactivate->isChecked() ? FromQDate(ui->edDeactivate->date()) : 0;
        out.Pin = uint16_t(pin);
        QComboBox* tz[4] = {ui->cbTzRdr1, ui->cbTzRdr2, ui->cbTzRdr3, ui->cbTzRdr4};
        for (int r = 0; r < 4; ++r)
            out.Tzr[size_t(r)] = uint8_t(TzValue(tz[r], FInput.Tzr[size_t(r)]));
        out.UseLimit = ui->cbUseLimit->isChecked() ? uint8_t(ui->edUseLimit->value()) : uint8_t(255);
        FChanged = !out.SameCell(FInput);
    } else {
        out.Flags = 0;
        out.CardNum = 0;
        out.Activate = 0;
        out.Deactivate = 0;
        out.Pin = 0;
        out.Tzr = {255, 255, 255, 255};
        out.UseLimit = 255;
        // Clearing a cell counts as a change only if the cell was in use before; an unused cell
        // stays unchanged.
        FChanged = FInput.Flags != 0;
    }
    // Without a change, FValues keeps the inputs, so the caller writes the cell back as it was.
    if (FChanged)
        FValues = out;
    // The holder name is returned even when FChanged is false; the card window stores it in the
    // cardholder list on its own.
    FValues.HolderName = ui->edUserName->text();
    accept();
}
