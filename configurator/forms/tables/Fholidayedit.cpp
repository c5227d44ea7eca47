/*
 * Edits one holiday record, held as a flags word and a date. SetValues loads the inputs into the
 * widgets and remembers them. Accept rebuilds the flags and date from the widgets and sets Changed
 * by comparing them with what was loaded, so Flags, Date and Changed are meaningful only after an
 * accepted dialog. Flag bit 0 marks the holiday as in use, bit 1 marks a one-time holiday and bit
 * 2 marks type 2.
 */
#include "Fholidayedit.h"

#include "ui_Fholidayedit.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLabel>

THolidayEditForm::THolidayEditForm(QWidget* parent)
    : TTableDialog(parent, QStringLiteral("HolidayEditForm"),
                   QCoreApplication::translate("Fholidayedit", "Редактирование"),
                   QCoreApplication::translate("Fholidayedit", "    Параметры праздника")),
      ui(std::make_unique<Ui::THolidayEditForm>())
{
    ui->setupUi(Body());
    lblHoliday = ui->lblHoliday;
    cbEnabled = ui->cbEnabled;
    lblDate = ui->lblDate;
    dtpDate = ui->dtpDate;
    lblPersist = ui->lblPersist;
    cbPersist = ui->cbPersist;
    cbPersist->addItems({QCoreApplication::translate("Fholidayedit", "Ежегодный"),
                         QCoreApplication::translate("Fholidayedit", "Однократный")});
    lblType = ui->lblType;
    cbType = ui->cbType;
    cbType->addItems(
        {QCoreApplication::translate("Fholidayedit", "Тип 1"), QCoreApplication::translate("Fholidayedit", "Тип 2")});
    connect(cbEnabled, &QCheckBox::toggled, this, &THolidayEditForm::UpdateEnabled);
    // Runs once so the date and combo fields start out matching the unticked box, before any
    // toggle signal arrives.
    UpdateEnabled();
}

THolidayEditForm::~THolidayEditForm() = default;

void THolidayEditForm::SetValues(int num, int flags, double date)
{
    FInFlags = flags;
    FInDate = date;
    lblHoliday->setText(tr("Праздник %1:").arg(num + 1));
    const bool enabled = flags & 1;
    cbEnabled->setChecked(enabled);
    const QDate stored = DaysToDate(date);
    // A disabled record, or one whose stored date converts to an invalid date, shows today's date
    // instead.
    if (enabled && stored.isValid()) {
        dtpDate->setDate(stored);
    } else {
        dtpDate->setDate(QDate::currentDate());
    }
    // The combo choices come from the flags only for an enabled record; otherwise they reset to
    // yearly and type 1.
    cbPersist->setCurrentIndex(enabled && (flags & 2) ? 1 : 0);
    cbType->setCurrentIndex(enabled && (flags & 4) ? 1 : 0);
    UpdateEnabled();
}

void THolidayEditForm::UpdateEnabled()
{
    const bool on = cbEnabled->isChecked();
    for (QWidget* w :
         {static_cast<QWidget*>(lblDate), static_cast<QWidget*>(dtpDate), static_cast<QWidget*>(lblPersist),
          static_cast<QWidget*>(cbPersist), static_cast<QWidget*>(lblType), static_cast<QWidget*>(cbType)})
        w->setEnabled(on);
}

bool THolidayEditForm::Accept()
{
    if (cbEnabled->isChecked()) {
        // Bit 0 is always set here. One-time adds 2 and type 2 adds 4, so a one-time type 2
        // holiday gives 1 | 2 | 4 = 7.
        FFlags = (cbPersist->currentIndex() == 1 ? 3 : 1) | (cbType->currentIndex() == 1 ? 4 : 0);
        FDate = DateToDays(dtpDate->date());
        FChanged = FFlags != FInFlags || FDate != FInDate;
    } else {
        // Turning a holiday off counts as a change only when it was on, and the record is then
        // zeroed.
        FChanged = (FInFlags & 1) != 0;
        FFlags = 0;
        FDate = 0;
    }
    return true;
}
