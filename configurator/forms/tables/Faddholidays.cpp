/*
 * Offers the fixed yearly holidays as a list of ticked rows and maps each row to its calendar
 * days. The constructor fills the list from Items with every row ticked, and the select-all and
 * clear-all buttons tick or untick every row. Accept refuses to close unless at least one row is
 * ticked. A caller then checks Selected for each entry of Dates, whose Item field indexes rows in
 * the same order.
 */
#include "Faddholidays.h"

#include "ui_Faddholidays.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>

namespace {
// The order here is the row order that Dates refers to by index: item 0 is the New Year days and
// item 7 the November holiday.
QStringList Items()
{
    return {
        QCoreApplication::translate("Faddholidays", "1, 2, 3, 4 и 5 января - Новый год"),
        QCoreApplication::translate("Faddholidays", "7 января - Рождество Христово"),
        QCoreApplication::translate("Faddholidays", "23 февраля - День защитника Отечества"),
        QCoreApplication::translate("Faddholidays", "8 марта - Международный женский день"),
        QCoreApplication::translate("Faddholidays", "1 мая - Праздник Весны и Труда"),
        QCoreApplication::translate("Faddholidays", "9 мая - День Победы"),
        QCoreApplication::translate("Faddholidays", "12 июня - День России"),
        QCoreApplication::translate("Faddholidays", "4 ноября - День народного единства"),
    };
}
}  // namespace

// There are twelve dates for eight items because item 0 owns five days; for example, {0, 3, 1} is
// day 3 of month 1 for the New Year item.
const std::array<TAddHolidaysForm::TFixedDate, 12>& TAddHolidaysForm::Dates()
{
    static const std::array<TFixedDate, 12> dates = {{
        {0, 1, 1},
        {0, 2, 1},
        {0, 3, 1},
        {0, 4, 1},
        {0, 5, 1},
        {1, 7, 1},
        {2, 23, 2},
        {3, 8, 3},
        {4, 1, 5},
        {5, 9, 5},
        {6, 12, 6},
        {7, 4, 11},
    }};
    return dates;
}

TAddHolidaysForm::TAddHolidaysForm(QWidget* parent)
    : TTableDialog(parent, QStringLiteral("AddHolidaysForm"),
                   QCoreApplication::translate("Faddholidays", "Добавить праздники"),
                   QCoreApplication::translate("Faddholidays", "    Ежегодные праздники"),
                   QCoreApplication::translate("Faddholidays", "Добавить")),
      ui(std::make_unique<Ui::TAddHolidaysForm>())
{
    ui->setupUi(Body());
    clbHolidays = ui->clbHolidays;
    for (const QString& text : Items()) {
        auto* item = new QListWidgetItem(text, clbHolidays);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    // Widens the list to its widest text plus 40 pixels so that no holiday name is cut off.
    clbHolidays->setMinimumWidth(clbHolidays->sizeHintForColumn(0) + 40);
    connect(ui->butSelectAll, &QPushButton::clicked, this, [this] { CheckAll(true); });
    connect(ui->butClearAll, &QPushButton::clicked, this, [this] { CheckAll(false); });
}

TAddHolidaysForm::~TAddHolidaysForm() = default;

void TAddHolidaysForm::CheckAll(bool on)
{
    for (int i = 0; i < clbHolidays->count(); ++i)
        clbHolidays->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

bool TAddHolidaysForm::Selected(int item) const
{
    // An out-of-range index reads as not ticked instead of touching an item that does not exist.
    return item >= 0 && item < clbHolidays->count() && clbHolidays->item(item)->checkState() == Qt::Checked;
}

// Scans for the first ticked row. With none ticked, Fail receives the list and the message, and
// its result is returned.
bool TAddHolidaysForm::Accept()
{
    for (int i = 0; i < clbHolidays->count(); ++i)
        if (Selected(i))
            return true;
    return Fail(clbHolidays, tr("Не выбран ни один из праздников!"));
}
