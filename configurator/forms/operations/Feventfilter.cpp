/*
 * Edits a copy of the journal filter in a dialog. The constructor loads the copy into the
 * controls, with one checkable list item per named event code. OkClick validates the controls in a
 * fixed order, writes them back into the copy and accepts only when every check passes.
 * UpdateControls keeps the start and end fields usable only for period index 5 with their box
 * ticked. Local helpers convert between TDateTime and the separate date and time pickers.
 */
#include "Feventfilter.h"

#include "Dmappdata.h"
#include "Umessagebox.h"
#include "ui_Feventfilter.h"

#include <QDate>
#include <QTime>

#include <cmath>

namespace {

QDate ToQDate(TDateTime value)
{
    int y = 0, m = 0, d = 0;
    try {
        // A value that DecodeDate rejects shows today's date in the picker instead of failing the
        // dialog.
        DecodeDate(value, y, m, d);
    } catch (...) {
        return QDate::currentDate();
    }
    return QDate(y, m, d);
}

QTime ToQTime(TDateTime value)
{
    int h = 0, mi = 0, s = 0, ms = 0;
    try {
        // A value that DecodeTime rejects shows midnight.
        DecodeTime(value, h, mi, s, ms);
    } catch (...) {
        return QTime(0, 0);
    }
    return QTime(h, mi, s);
}

TDateTime FromPickers(const QDate& date, const QTime& time)
{
    // Seconds are kept and milliseconds are dropped, since the pickers are read only down to the
    // second.
    return EncodeDate(date.year(), date.month(), date.day()) + EncodeTime(time.hour(), time.minute(), time.second());
}

}  // namespace

std::vector<int> TEventFilterForm::ListedCodes()
{
    std::vector<int> codes;
    // Only codes below EVENT_CODES that have a non-empty name are listed. The others are never
    // shown, and OkClick leaves their Events entries as they were.
    for (int code = 0; code < EVENT_CODES; ++code)
        if (!TAppData::EventName(code).isEmpty())
            codes.push_back(code);
    return codes;
}

TEventFilterForm::TEventFilterForm(const TEventFilterData& data, int cardDisplayType, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::EventFilterForm>()), FData(data)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("EventFilterForm"));
    for (int code : ListedCodes()) {
        auto* item = new QListWidgetItem(TAppData::EventName(code), ui->lbEvents);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The code is stored in the item so that OkClick can write back by code instead of by list
        // position.
        item->setData(Qt::UserRole, code);
        item->setCheckState(FData.Events[size_t(code)] ? Qt::Checked : Qt::Unchecked);
    }
    // Stored indices out of range are clamped to the nearest end: Period 9 shows index 5, and -1
    // shows index 0.
    ui->cbPeriod->setCurrentIndex(std::clamp(FData.Period, 0, 5));
    ui->cbBegin->setChecked(FData.BeginUsed);
    ui->cbEnd->setChecked(FData.EndUsed);
    ui->dtpBeginDate->setDate(ToQDate(FData.Begin));
    ui->dtpBeginTime->setTime(ToQTime(FData.Begin));
    ui->dtpEndDate->setDate(ToQDate(FData.End));
    ui->dtpEndTime->setTime(ToQTime(FData.End));
    // Card 0 means no card and shows an empty field.
    ui->edCard->setText(FData.Card != 0 ? TAppData::CardNumToStr(FData.Card, cardDisplayType) : QString());
    ui->cbDevice->setCurrentIndex(std::clamp(FData.Device, 0, 4));

    connect(ui->cbPeriod, &QComboBox::currentIndexChanged, this, &TEventFilterForm::UpdateControls);
    connect(ui->cbBegin, &QCheckBox::toggled, this, &TEventFilterForm::UpdateControls);
    connect(ui->cbEnd, &QCheckBox::toggled, this, &TEventFilterForm::UpdateControls);
    connect(ui->butSelectAll, &QPushButton::clicked, this, [this] { CheckAll(true); });
    connect(ui->butClearAll, &QPushButton::clicked, this, [this] { CheckAll(false); });
    connect(ui->butReset, &QPushButton::clicked, this, &TEventFilterForm::ResetClick);
    connect(ui->butOk, &QPushButton::clicked, this, &TEventFilterForm::OkClick);
    connect(ui->butCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Called once directly because the connections above only react to later changes.
    UpdateControls();
}

TEventFilterForm::~TEventFilterForm() = default;

void TEventFilterForm::UpdateControls()
{
    const bool custom = ui->cbPeriod->currentIndex() == 5;
    ui->cbBegin->setEnabled(custom);
    ui->cbEnd->setEnabled(custom);
    const bool begin = custom && ui->cbBegin->isChecked();
    const bool end = custom && ui->cbEnd->isChecked();
    ui->dtpBeginDate->setEnabled(begin);
    ui->dtpBeginTime->setEnabled(begin);
    ui->dtpEndDate->setEnabled(end);
    ui->dtpEndTime->setEnabled(end);
}

void TEventFilterForm::CheckAll(bool on)
{
    for (int i = 0; i < ui->lbEvents->count(); ++i)
        ui->lbEvents->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void TEventFilterForm::ResetClick()
{
    ui->cbPeriod->setCurrentIndex(0);
    ui->edCard->clear();
    ui->cbDevice->setCurrentIndex(0);
    // The start and end boxes keep their state; with period 0, UpdateControls leaves them
    // disabled.
    CheckAll(true);
}

void TEventFilterForm::OkClick()
{
    const QString caption = TMessageBox::AppTitle();
    const bool custom = ui->cbPeriod->currentIndex() == 5;
    // Both moments are read from the pickers even when unused or disabled, and they are stored as
    // read.
    const TDateTime begin = FromPickers(ui->dtpBeginDate->date(), ui->dtpBeginTime->time());
    const TDateTime end = FromPickers(ui->dtpEndDate->date(), ui->dtpEndTime->time());
    if (custom && !ui->cbBegin->isChecked() && !ui->cbEnd->isChecked()) {
        TMessageBox::Critical(this, caption, tr("Не указано начало и окончание диапазона!"));
        return;
    }
    // With only the end set, the end is compared with 0, so any end after day 0 passes. With both
    // set, an end equal to the start is rejected.
    if (custom && ui->cbEnd->isChecked() && end <= (ui->cbBegin->isChecked() ? begin : 0)) {
        TMessageBox::Critical(this, caption, tr("Конечная дата и время меньше или равна начальной!"));
        return;
    }
    // A negative result marks text that StrToCardNum could not read. The checks run in order, and
    // the first failure keeps the dialog open with its message.
    const int32_t card = TAppData::StrToCardNum(ui->edCard->text());
    if (card < 0) {
        TMessageBox::Critical(this, caption, tr("Неверно указан номер карты!"));
        ui->edCard->setFocus();
        return;
    }
    bool anyEvent = false;
    for (int i = 0; i < ui->lbEvents->count(); ++i)
        anyEvent = anyEvent || ui->lbEvents->item(i)->checkState() == Qt::Checked;
    if (!anyEvent) {
        TMessageBox::Critical(this, caption, tr("Не выбрано ни одного события!"));
        ui->lbEvents->setFocus();
        return;
    }
    // Written only after all checks pass, so a rejected attempt leaves the copy as it was.
    FData.Period = ui->cbPeriod->currentIndex();
    FData.BeginUsed = ui->cbBegin->isChecked();
    FData.EndUsed = ui->cbEnd->isChecked();
    FData.Begin = begin;
    FData.End = end;
    FData.Card = card;
    FData.Device = ui->cbDevice->currentIndex();
    for (int i = 0; i < ui->lbEvents->count(); ++i) {
        const QListWidgetItem* item = ui->lbEvents->item(i);
        FData.Events[size_t(item->data(Qt::UserRole).toInt())] = item->checkState() == Qt::Checked;
    }
    accept();
}
