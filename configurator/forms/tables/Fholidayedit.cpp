#include "Fholidayedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>

THolidayEditForm::THolidayEditForm(QWidget* parent)
    : TTableDialog(parent, QStringLiteral("HolidayEditForm"), QStringLiteral("Редактирование"),
                   QStringLiteral("    Параметры праздника"))
{
    QWidget* body = Body();
    auto* grid = new QGridLayout(body);
    lblHoliday = new QLabel(body);
    lblHoliday->setObjectName(QStringLiteral("lblHoliday"));
    cbEnabled = new QCheckBox(QStringLiteral("Разрешен"), body);
    cbEnabled->setObjectName(QStringLiteral("cbEnabled"));
    lblDate = new QLabel(QStringLiteral("Дата:"), body);
    dtpDate = new QDateEdit(body);
    dtpDate->setObjectName(QStringLiteral("dtpDate"));
    dtpDate->setCalendarPopup(true);
    dtpDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    lblPersist = new QLabel(QStringLiteral("Действие:"), body);
    cbPersist = new QComboBox(body);
    cbPersist->setObjectName(QStringLiteral("cbPersist"));
    cbPersist->addItems({QStringLiteral("Ежегодный"), QStringLiteral("Однократный")});
    lblType = new QLabel(QStringLiteral("Тип:"), body);
    cbType = new QComboBox(body);
    cbType->setObjectName(QStringLiteral("cbType"));
    cbType->addItems({QStringLiteral("Тип 1"), QStringLiteral("Тип 2")});
    grid->addWidget(lblHoliday, 0, 0);
    grid->addWidget(cbEnabled, 0, 1);
    grid->addWidget(lblDate, 1, 0);
    grid->addWidget(dtpDate, 1, 1);
    grid->addWidget(lblPersist, 2, 0);
    grid->addWidget(cbPersist, 2, 1);
    grid->addWidget(lblType, 3, 0);
    grid->addWidget(cbType, 3, 1);
    connect(cbEnabled, &QCheckBox::toggled, this, &THolidayEditForm::UpdateEnabled);
    UpdateEnabled();
}

void THolidayEditForm::SetValues(int num, int flags, double date)
{
    FInFlags = flags;
    FInDate = date;
    lblHoliday->setText(QStringLiteral("Праздник %1:").arg(num + 1));
    const bool enabled = flags & 1;
    cbEnabled->setChecked(enabled);
    const QDate stored = DaysToDate(date);
    if (enabled && stored.isValid()) {
        dtpDate->setDate(stored);
    } else {
        dtpDate->setDate(QDate::currentDate());
    }
    cbPersist->setCurrentIndex(enabled && (flags & 2) ? 1 : 0);
    cbType->setCurrentIndex(enabled && (flags & 4) ? 1 : 0);
    UpdateEnabled();
}

void THolidayEditForm::UpdateEnabled()
{
    const bool on = cbEnabled->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(lblDate), static_cast<QWidget*>(dtpDate),
                       static_cast<QWidget*>(lblPersist), static_cast<QWidget*>(cbPersist),
                       static_cast<QWidget*>(lblType), static_cast<QWidget*>(cbType)})
        w->setEnabled(on);
}

bool THolidayEditForm::Accept()
{
    if (cbEnabled->isChecked()) {
        FFlags = (cbPersist->currentIndex() == 1 ? 3 : 1) | (cbType->currentIndex() == 1 ? 4 : 0);
        FDate = DateToDays(dtpDate->date());
        FChanged = FFlags != FInFlags || FDate != FInDate;
    } else {
        FChanged = (FInFlags & 1) != 0;
        FFlags = 0;
        FDate = 0;
    }
    return true;
}
